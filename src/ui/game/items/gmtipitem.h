// Item tooltips: an item's name over its description from the item
// client's text builders, for client items, PvP items, unlocks, pairs of
// items, stacks and elements. Every item tip rebuilds its texts when its item
// changes or leaves an inventory.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children (mark-up texts).
inline constexpr int32_t GM_TIP_ITEM_CHILD_DESC = 0;
inline constexpr int32_t GM_TIP_ITEM_CHILD_NAME = 1;
inline constexpr int32_t GM_TIP_ITEM_CHILD_DESC2 = 2;  // second item, or the stack line
inline constexpr int32_t GM_TIP_ITEM_CHILD_NAME2 = 3;

// The tooltip frame style that asks for the owner's level in descriptions.
inline constexpr uint32_t GM_TIP_ITEM_STYLE_OWNER_LEVEL = 0x1000;
inline constexpr uint32_t GM_TIP_ITEM_WIDTH_MAX = 400;
inline constexpr float GM_TIP_ITEM_GAP = 5;

// Texts.
inline constexpr uint32_t GM_TIP_ITEM_TEXT_STACKS = 1060;  // name, whole stacks, stack size
inline constexpr uint32_t GM_TIP_ITEM_TEXT_STACK = 1061;   // name, stack size
inline constexpr uint32_t GM_TIP_ITEM_TEXT_ELEMENT = 2457;
inline constexpr uint32_t GM_TIP_ITEM_TEXT_ELEMENT_ALT = 2458;

struct GmTipItemParam {
    uint32_t itemId;  // client item, PvP item index or unlock
    uint32_t textFlags;
};
struct GmTipItemExParam {
    uint32_t itemId;
    uint32_t overrideValue;
    uint32_t textFlags;
};
struct GmTipItemPairParam {
    uint32_t itemId;
    uint32_t secondItemId;
    uint32_t textFlags;
};
struct GmTipItemStackParam {
    uint32_t itemId;
    uint32_t stackSize;
    uint32_t textFlags;
};

int32_t GmTipItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmTipPvpItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmTipUnlockItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmTipItemExProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmTipItemPairProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmTipItemStackProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create parameter: u32 element index.
int32_t GmTipElementProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The coded stack line of a quantity in stacks of stackSize (not 0).
const char16_t *GmTipItemStackText(const char16_t *codedName, uint32_t quantity, uint32_t stackSize);
