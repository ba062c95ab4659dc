// Frame list: item frames created through the list, kept in order by an
// optional sort function, stacked from the top (or placed by the caller's
// layout function) and measured as a whole. The selectable variant adds one
// selection.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_FRAMELIST_STYLE_KEEP_HIDDEN = 0x2000;
inline constexpr uint32_t CTL_FRAMELIST_STYLE_WIDEST_ITEM = 0x4000;
inline constexpr uint32_t CTL_FRAMELIST_STYLE_SELECTION_MOVES = 0x8000;
inline constexpr uint32_t CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000;

inline constexpr int32_t CTL_FRAMELIST_NOTIFY_ITEM = 6;      // param1: const FrameMsgNotify *
inline constexpr int32_t CTL_FRAMELIST_NOTIFY_CLEARED = 7;   // param1: the old code
inline constexpr int32_t CTL_FRAMELIST_NOTIFY_SELECTED = 8;  // param1: the new code

// Relations of 73, 74 and 79.
inline constexpr int32_t CTL_FRAMELIST_AFTER = 0;
inline constexpr int32_t CTL_FRAMELIST_BEFORE = 1;
inline constexpr int32_t CTL_FRAMELIST_FIRST = 2;
inline constexpr int32_t CTL_FRAMELIST_LAST = 3;

struct CtlFrameListItems {
    const FrameId *frames;
    uint32_t count;
};
// Non-zero when a must come after b.
using CtlFrameListSortFunc = int32_t (*)(FrameId a, FrameId b);
using CtlFrameListLayoutFunc = void (*)(const CtlFrameListItems *items, const FrameMsgSize *size);
using CtlFrameListMeasureFunc = void (*)(const CtlFrameListItems *items, const FrameMsgMeasure *measure);

struct CtlFrameListNewItem {
    uint32_t styles;
    int32_t childCode;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlFrameListQuery {
    int32_t relation;
    int32_t siblingCode;
    FrameId *frameId;
    int32_t *childCode;
};

struct CtlFrameListMove {
    int32_t childCode;
    int32_t relation;
    int32_t siblingCode;
};

struct CtlFrameListShow {
    int32_t childCode;
    int32_t show;
};

int32_t CtlFrameListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CtlFrameListSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);

FrameId CtlFrameListAddItem(FrameId list, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam);
void CtlFrameListGetItem(FrameId list, int32_t relation, int32_t siblingCode, FrameId *frameId, int32_t *childCode);
void CtlFrameListGetShownItem(FrameId list, int32_t relation, int32_t siblingCode, FrameId *frameId,
                              int32_t *childCode);
FrameId CtlFrameListGetItemFrameId(FrameId list, int32_t childCode);
FrameRect CtlFrameListGetItemRect(FrameId list, int32_t childCode);
bool CtlFrameListIsEmpty(FrameId list);
bool CtlFrameListIsItemShown(FrameId list, int32_t childCode);
void CtlFrameListMoveItem(FrameId list, int32_t childCode, int32_t relation, int32_t siblingCode);
void CtlFrameListSort(FrameId list);
void CtlFrameListSetMeasureFunc(FrameId list, CtlFrameListMeasureFunc func);
void CtlFrameListSetSortFunc(FrameId list, CtlFrameListSortFunc func);
void CtlFrameListShowItem(FrameId list, int32_t childCode, int32_t show);
void CtlFrameListClearSelection(FrameId list);
bool CtlFrameListGetSelection(FrameId list, int32_t *childCode);
void CtlFrameListSelectItem(FrameId list, int32_t childCode);
