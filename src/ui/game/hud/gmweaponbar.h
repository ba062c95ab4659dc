// Helpers of the weapon-set bar: telling its set frames which set is drawn
// as the active one, and fitting its four square cells into a size. Cells
// step 0.75 of a side apart, so n cells in a line span n - (n - 1) / 4 sides.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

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
void GmWeaponBarNotifySlots(FrameId bar, uint32_t setIndex);
// Columns 1, 2 or 4, rows 4 / columns, and the cell side that fits size.
void GmWeaponBarGrid(FrameSize size, uint32_t *columns, uint32_t *rows, float *cellSide);

// The HUD bar itself (game view child 113): the four sets as overlapping
// square slots, the active one full size, the others shrunk and faded.
// Clicks, keys and cycling ask the server to switch; a weapon dropped on
// the active slot is equipped. Preference flags 13..16 show the slots.
inline constexpr uint32_t GM_WEAPON_BAR_MSG_USE = 70;    // value: set
inline constexpr uint32_t GM_WEAPON_BAR_MSG_CYCLE = 71;  // value: non-zero next, 0 previous
inline constexpr uint32_t GM_WEAPON_BAR_MSG_REFUSED = 0x100000E8;
inline constexpr uint32_t GM_WEAPON_BAR_MSG_ITEMS = 0x100000E9;  // {u32, set}
inline constexpr uint32_t GM_WEAPON_BAR_MSG_ITEM_CHANGED = 0x10000172;
inline constexpr uint32_t GM_WEAPON_BAR_MSG_PREF = 0x1000013F;  // {flag, value}
inline constexpr uint32_t GM_WEAPON_BAR_MSG_EQUIP = 0x1000019D;  // {item, agent}
inline constexpr uint32_t GM_WEAPON_BAR_PREF_FIRST = 13;
inline constexpr int32_t GM_WEAPON_BAR_NOTIFY_USE = 6;
inline constexpr uint32_t GM_WEAPON_BAR_DRAG_ITEM = 5;
inline constexpr int32_t GM_WEAPON_BAR_ACCEPT = 6;
inline constexpr float GM_WEAPON_BAR_SLOT_UNITS = 52;
inline constexpr float GM_WEAPON_BAR_INACTIVE = 0.75f;
inline constexpr uint32_t GM_WEAPON_BAR_LAYER = 4;
inline constexpr uint32_t GM_WEAPON_BAR_ART_BACKGROUND = 144758;
inline constexpr uint32_t GM_WEAPON_BAR_ART_KEYS = 143032;
inline constexpr uint32_t GM_WEAPON_BAR_FRAME_KEY_FIRST = 129;
inline constexpr uint32_t GM_WEAPON_BAR_KEY_CELL_NONE = 24;
inline constexpr uint32_t GM_WEAPON_BAR_REMAP_ENTRIES = 117;

int32_t GmWeaponBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmWeaponBarSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Asks for set (when nothing is pending and the set's slot is shown).
void GmWeaponBarUseSet(FrameId bar, uint32_t set);
// The next (or previous) shown set after `from`, or `from` when none.
uint32_t GmWeaponBarNextShownSet(uint32_t from, bool next);
void GmWeaponBarCycle(FrameId bar, bool next);
// The label-texture cell of an OS key: digits and keypad digits 1..9 are
// 0..8, 0 is 9, the keys 0x20..0x2b 10..21, anything else 24.
uint32_t GmWeaponBarKeyCell(uint32_t osKey);
// The model colour's alpha at size factor f (0 at 0.75, 255 at 1).
uint32_t GmWeaponBarAlpha(float f);
// The slot model: a 52 x 52 quad drawn with the set material (submodel 0)
// and the 24 x 24 key label in its top-left corner (submodel 1). Its
// texture transforms: 0 the background's well (the left half of its art),
// 1 its rim (the right half), 2 the label's cell, 3 the item icons.
inline constexpr uint32_t GM_WEAPON_BAR_MAX_LAYERS = 6;  // MAX_LAYERS
inline constexpr float GM_WEAPON_BAR_LABEL_UNITS = 24;
inline constexpr uint32_t GM_WEAPON_BAR_CATEGORY = 6;
inline constexpr uint32_t GM_WEAPON_BAR_TEX_WELL = 0;
inline constexpr uint32_t GM_WEAPON_BAR_TEX_RIM = 1;
inline constexpr uint32_t GM_WEAPON_BAR_TEX_LABEL = 2;
inline constexpr uint32_t GM_WEAPON_BAR_TEX_ITEMS = 3;
inline constexpr float GM_WEAPON_BAR_ITEM_SHIFT = -0.09375f;
// The slot background twice (well, then rim) and the icons of the second
// and the first item over it, without the layers of missing items. The
// caller closes the material; null when the background is not loaded.
HGrMaterial GmWeaponBarSetMaterial(uint32_t first, uint32_t second);
// The slot model with the set material and the label of key cell `cell`;
// the caller closes it. Null without a material or the label art.
HGrModel GmWeaponBarCreateModel(HGrMaterial setMaterial, uint32_t cell);
// Points the label's texture transform at cell `cell` of the label art.
void GmWeaponBarSetLabelCell(HGrModel model, uint32_t cell);
// The slot's model (null before its first paint).
HGrModel GmWeaponBarSlotModel(FrameId slot);
// The slot's set being switched to (-1 none) and the current set.
int32_t GmWeaponBarGetPending(FrameId bar);
uint32_t GmWeaponBarGetCurrent(FrameId bar);
// A slot's size factor 0.75..1.
float GmWeaponBarSlotFactor(FrameId slot);
