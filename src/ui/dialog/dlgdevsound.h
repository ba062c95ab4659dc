// The game masters' 3-D sound tuning dialog: sliders for the sound manager's
// distance model (roll-off, minimum, maximum and default distance), applied
// at once and kept for the life of the process, and one slider per sound
// category whose values are only shown. Not localised. Only one exists at a
// time; the game view creates it (style 0x20) and pushes the dialog skin.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Child codes: four rows of {label, slider, value text}, the two derived
// distances, then one row per category from DLG_DEV_SOUND_CATEGORY_FIRST.
inline constexpr int32_t DLG_DEV_SOUND_ROLL_OFF = 1;
inline constexpr int32_t DLG_DEV_SOUND_MIN_DIST = 4;
inline constexpr int32_t DLG_DEV_SOUND_MAX_DIST = 7;
inline constexpr int32_t DLG_DEV_SOUND_DEF_DIST = 10;
inline constexpr int32_t DLG_DEV_SOUND_DEF_MIN = 12;
inline constexpr int32_t DLG_DEV_SOUND_DEF_MAX = 13;
inline constexpr int32_t DLG_DEV_SOUND_CATEGORY_FIRST = 14;  // its label; +1 slider, +2 value
inline constexpr uint32_t DLG_DEV_SOUND_CATEGORIES = 23;
inline constexpr uint32_t DLG_DEV_SOUND_CONTROLS = 83;
inline constexpr int32_t DLG_DEV_SOUND_WIDTH = 404;
inline constexpr int32_t DLG_DEV_SOUND_HEIGHT = 720;

int32_t DlgDevSoundProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The attenuation last set for category k (0 at every opening).
int32_t DlgDevSoundGetCategoryValue(uint32_t k);
// Puts the distance model back to its start values (tests; the values
// otherwise live for the program).
void DlgDevSoundResetDistances();
