// The dye dialog: the player drops up to four dyes into the slots, sees the
// item on the character in the mixed colour, and sends the dye request.
// Mixes that would waste the dyes (mixed kinds, one colour repeated, the
// colours the item already has) show a warning and keep Apply off.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr const char16_t *GM_DYE_FORM = u"GmView-Dye";

inline constexpr int32_t GM_DYE_CHILD_APPLY = 0;
inline constexpr int32_t GM_DYE_CHILD_CANCEL = 1;
inline constexpr int32_t GM_DYE_CHILD_SLOT_FIRST = 2;  // "Dye1".."Dye4"
inline constexpr int32_t GM_DYE_CHILD_PREVIEW = 6;
inline constexpr int32_t GM_DYE_CHILD_WARNING = 8;
inline constexpr uint32_t GM_DYE_SLOTS = 4;

inline constexpr uint32_t GM_DYE_BUTTON_STYLE = 0x20000;
inline constexpr uint32_t GM_DYE_PREVIEW_STYLE = 0x1040;
inline constexpr uint32_t GM_DYE_WARNING_COLOR = 0xFFFC423B;
inline constexpr int32_t GM_DYE_SIZE_W = 400;
inline constexpr int32_t GM_DYE_SIZE_H = 600;

inline constexpr uint32_t GM_DYE_TEXT_APPLY = 56283;
inline constexpr uint32_t GM_DYE_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_DYE_TEXT_COLOR_JOIN = 9;
inline constexpr uint32_t GM_DYE_SOUND_APPLY = 91632;

// Warnings, in the order they are looked for.
inline constexpr uint32_t GM_DYE_WARN_NONE = 1;  // the empty text
inline constexpr uint32_t GM_DYE_WARN_NO_ITEM = 56451;
inline constexpr uint32_t GM_DYE_WARN_NO_DYE = 56450;
inline constexpr uint32_t GM_DYE_WARN_MIXED_KINDS = 56400;
inline constexpr uint32_t GM_DYE_WARN_ONE_COLOR = 56453;
inline constexpr uint32_t GM_DYE_WARN_SAME_COLORS = 56452;

inline constexpr uint32_t GM_DYE_ITEM_TYPE_DYE = 10;
inline constexpr uint32_t GM_DYE_ITEM_FLAG_NO_DYE = 0x200;
inline constexpr uint32_t GM_DYE_DRAG_KIND_SLOT = 2;   // a dye taken out of a slot
inline constexpr uint32_t GM_DYE_DRAG_KIND_ITEM = 5;   // an item from the inventory
inline constexpr int32_t GM_DYE_ACCEPT = 3;
inline constexpr uint32_t GM_DYE_SLOT_IMAGE_FLAGS = 1024;
inline constexpr uint32_t GM_DYE_SLOT_HOVER_FLAG = 0x800;
inline constexpr uint32_t GM_DYE_NO_COLOR = 0xFF808080;

// Slot message: empty the slot.
inline constexpr uint32_t GM_DYE_SLOT_MSG_CLEAR = 77;
// Preview message: the mix (by value).
inline constexpr uint32_t GM_DYE_PREVIEW_MSG_MIX = 84;
inline constexpr int32_t GM_DYE_NOTIFY_CHANGED = 6;  // slots: param1 the new dye or 0
inline constexpr int32_t GM_DYE_NOTIFY_DROPPED = 8;  // preview: param1 the item or 0

// Create parameter: a pointer to this (or null).
struct GmDyeCreate {
    uint32_t firstDye;
    uint32_t itemId;
};

// Whether the controlled character may dye the item.
bool GmDyeCanDyeItem(uint32_t itemId);
// The mix of dyes' colour words: each dye's colours, lowest first, shifted
// in after the ones before; cut to four colours.
uint32_t GmDyeMix(const uint32_t *dyeWords, uint32_t count);
// The warning a mix earns: the item (0 none), the dyes' colour words.
uint32_t GmDyeWarning(uint32_t itemId, uint32_t mix, const uint32_t *dyeWords, uint32_t count);
// 2-bit counters of each colour of a word (colour c at bits 2c, 2c + 1).
uint32_t GmDyeColorSet(uint32_t word);
// The preview's camera mode for an equipment slot; 14 for none.
uint32_t GmDyeCameraMode(uint32_t equipSlot);
// The preview's backdrop: the average of the mix's colours, grey for none.
uint32_t GmDyeBackdropColor(uint32_t mix);
// A dye item's colour word, false when it has none.
bool GmDyeGetColorWord(uint32_t dyeItem, uint32_t *word);

int32_t GmDyeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmDyeSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmDyePreviewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
