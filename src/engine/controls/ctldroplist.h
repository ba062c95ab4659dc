// Drop list: a closed choice box showing the selected item's text, whose
// list of items drops open below it (above it without room below). Items
// are coded strings with a data word, optionally kept sorted.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_DROPLIST_STYLE_TYPE_AHEAD = 0x1000;  // also takes the focus
inline constexpr uint32_t CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000;

// Child code of the open list.
inline constexpr int32_t CTL_LIST = 0;

inline constexpr int32_t CTL_DROPLIST_NOTIFY_SELECTED = 6;  // param1: new index
inline constexpr int32_t CTL_DROPLIST_NOTIFY_CLOSED = 7;
inline constexpr int32_t CTL_DROPLIST_NOTIFY_OPENED = 8;

inline constexpr uint32_t CTL_DROPLIST_MSG_ADD = 70;               // CtlDropListAdd
inline constexpr uint32_t CTL_DROPLIST_MSG_ADD_UNSELECTABLE = 71;  // CtlDropListAdd
inline constexpr uint32_t CTL_DROPLIST_MSG_REMOVE_ALL = 72;
inline constexpr uint32_t CTL_DROPLIST_MSG_CLOSE = 73;
inline constexpr uint32_t CTL_DROPLIST_MSG_GET_COUNT = 74;      // pointer to u32
inline constexpr uint32_t CTL_DROPLIST_MSG_SKIN = 75;           // out CtlDropListSkin, asked of skins
inline constexpr uint32_t CTL_DROPLIST_MSG_GET_SELECTION = 76;  // pointer to i32
inline constexpr uint32_t CTL_DROPLIST_MSG_GET_TEXT = 77;       // CtlDropListText
inline constexpr uint32_t CTL_DROPLIST_MSG_GET_DATA = 78;       // CtlDropListData, data written back
inline constexpr uint32_t CTL_DROPLIST_MSG_OPEN = 79;
inline constexpr uint32_t CTL_DROPLIST_MSG_SET_MAX_HEIGHT = 80;  // pointer to float
inline constexpr uint32_t CTL_DROPLIST_MSG_SELECT = 81;          // index, -1 = the last
inline constexpr uint32_t CTL_DROPLIST_MSG_SET_SORT = 82;        // CtlDropListSortFunc or null
inline constexpr uint32_t CTL_DROPLIST_MSG_SET_DATA = 83;        // CtlDropListData, index -1 = the last
inline constexpr uint32_t CTL_DROPLIST_MSG_DRAW_TEXT = 84;       // FrameTextMsg, to itself

struct CtlDropListAdd {
    const char16_t *coded;
    uint32_t data;
};

struct CtlDropListText {
    uint32_t index;
    uint32_t maxChars;  // with the terminator
    char16_t *buffer;
};

struct CtlDropListData {
    int32_t index;
    uint32_t data;
};

// Answer of CTL_DROPLIST_MSG_SKIN: the open list's procedure (null: the
// plain list on black) and its offsets from the field.
struct CtlDropListSkin {
    FrameProc listProc;
    float dx;
    float widthAdded;
    float dyBelow;
    float dyAbove;
};

// Non-zero when item A must come after item B.
using CtlDropListSortFunc = int32_t (*)(const char16_t *textA, uint32_t dataA, const char16_t *textB,
                                        uint32_t dataB);

int32_t CtlDropListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void CtlDropListAddItem(FrameId frameId, const char16_t *coded, uint32_t data);
void CtlDropListAddUnselectableItem(FrameId frameId, const char16_t *coded, uint32_t data);
void CtlDropListClose(FrameId frameId);
uint32_t CtlDropListGetCount(FrameId frameId);
int32_t CtlDropListGetSelection(FrameId frameId);
void CtlDropListGetItemText(FrameId frameId, uint32_t index, uint32_t maxChars, char16_t *buffer);
uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index);
void CtlDropListOpen(FrameId frameId);
void CtlDropListSetMaxHeight(FrameId frameId, float maxHeight);
void CtlDropListSetItemData(FrameId frameId, int32_t index, uint32_t data);
bool CtlDropListIsOpen(FrameId frameId);
// Items are decoded with request parameters taken in turn from one counter
// shared by every drop list; this is the next one.
uint32_t CtlDropListGetNextDecodeParam();
