// Helpers of the weapon-set bar: telling its set frames which set is drawn
// as the active one, and fitting its four square cells into a size. Cells
// step 0.75 of a side apart, so n cells in a line span n - (n - 1) / 4 sides.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_WEAPON_BAR_SETS = 4;  // ITEM_PLAYER_EQUIP_SETS
// Child code of the set frame of set i: GM_WEAPON_BAR_CHILD_SET + i.
inline constexpr int32_t GM_WEAPON_BAR_CHILD_SET = 0x10000000;
// Sent to each set frame {first word, set index}; the layout of the UI
// notification of a changed active equipment set.
inline constexpr uint32_t GM_WEAPON_BAR_MSG_SET = 0x100000E7;
inline constexpr float GM_WEAPON_BAR_OVERLAP = 0.25f;

struct GmWeaponBarSetMsg {
    uint32_t first;
    uint32_t setIndex;
};

// Sends every set frame of the bar the set to draw as active; missing set
// frames are skipped.
void GmWeaponBarShowSet(FrameId bar, uint32_t setIndex);
// Columns 1, 2 or 4, rows 4 / columns, and the cell side that fits size.
void GmWeaponBarFitGrid(FrameSize size, uint32_t *columns, uint32_t *rows, float *cellSide);
