// The item-colour page of character creation: one slot frame for each
// dyeable starting armour piece (creation slots 0-4: head, torso, legs,
// hands, feet) with the item's icon and a pick of the creation dye colours;
// the head slot also has a check box that shows the head piece on the
// stage. Choices go to the creation context, which sends the dye requests.
// Create parameter: the CrContext.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CR_ITEM_COLOR_SLOTS = 5;
// Child codes of the page: slot frames 0-4 (the creation slot), their
// labels at slot + CR_ITEM_COLOR_LABEL_CODE.
inline constexpr int32_t CR_ITEM_COLOR_LABEL_CODE = 5;
// Children of a slot frame.
inline constexpr int32_t CR_ITEM_COLOR_CHILD_SHOW_HEAD = 0;
inline constexpr int32_t CR_ITEM_COLOR_CHILD_ICON = 1;
inline constexpr int32_t CR_ITEM_COLOR_CHILD_COLORS = 2;

// Slot frame messages: the colour (a dye colour value), the item (0 none),
// repaint the icon.
inline constexpr uint32_t CR_ITEM_COLOR_MSG_SET_COLOR = 70;
inline constexpr uint32_t CR_ITEM_COLOR_MSG_SET_ITEM = 71;
inline constexpr uint32_t CR_ITEM_COLOR_MSG_REPAINT = 72;
// Slot frame notifications to the page: show the head piece {on}; a colour
// picked {slot, colour index}.
inline constexpr int32_t CR_ITEM_COLOR_NOTIFY_SHOW_HEAD = 6;
inline constexpr int32_t CR_ITEM_COLOR_NOTIFY_COLOR = 7;

inline constexpr uint32_t CR_ITEM_COLOR_SOUND = 175330;
inline constexpr uint32_t CR_ITEM_COLOR_TEXT_SHOW_HEAD = 409;
// Slot frames away from the mouse are dimmed to this opacity.
inline constexpr float CR_ITEM_COLOR_DIM = 0.1f;
inline constexpr float CR_ITEM_COLOR_FADE_SECONDS = 0.25f;
// Head pieces of these model types take no colour.
inline constexpr uint32_t CR_ITEM_COLOR_HEAD_MODEL_PLAIN_A = 6;
inline constexpr uint32_t CR_ITEM_COLOR_HEAD_MODEL_PLAIN_B = 9;

// The creation dye colours in pick order; count out.
const uint32_t *CrItemColorDyeList(uint32_t *count);
// The opacity a slot frame starts with for a profession.
float CrItemColorInitialOpacity(uint32_t profession, uint32_t slot);

int32_t CrItemColorPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CrItemColorSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);
