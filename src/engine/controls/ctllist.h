// Multi-column list: rows of cells in fixed-proportion columns, an optional
// header row, a vertical scroll bar child, one selected row and reports of
// clicks, hover and drags to the parent. Only the rows on screen are
// measured, laid out and drawn.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/gr/grmodel.h"

inline constexpr uint32_t CTL_LIST_STYLE_HEADER = 0x2000;
inline constexpr uint32_t CTL_LIST_STYLE_SCROLLBAR_LEFT = 0x4000;
inline constexpr uint32_t CTL_LIST_STYLE_NO_SELECTION = 0x8000;
inline constexpr uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
inline constexpr uint32_t CTL_LIST_STYLE_OWNER_DRAW = 0x20000;
inline constexpr uint32_t CTL_LIST_STYLE_SHOW_SCROLLBAR = 0x40000;

inline constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;

// Cell flags.
inline constexpr uint32_t CTL_LIST_FLAG_UNSELECTABLE = 0x1;  // read from column 0
inline constexpr uint32_t CTL_LIST_FLAG_SINGLE_LINE = 0x2;

inline constexpr uint32_t CTL_LIST_MSG_ADD_ROW = 70;        // CtlListItem[columns]
inline constexpr uint32_t CTL_LIST_MSG_CLEAR = 71;
inline constexpr uint32_t CTL_LIST_MSG_REMOVE_ROW = 72;     // row or -1 (selected)
inline constexpr uint32_t CTL_LIST_MSG_REFRESH = 73;        // CtlListCellRef, -1 = every
inline constexpr uint32_t CTL_LIST_MSG_FIND = 74;           // CtlListItem
inline constexpr uint32_t CTL_LIST_MSG_HIT_TEST = 75;       // CtlListHit
inline constexpr uint32_t CTL_LIST_MSG_GET_ITEM = 76;       // CtlListItem
inline constexpr uint32_t CTL_LIST_MSG_GET_COUNT = 77;      // out u32, header included
inline constexpr uint32_t CTL_LIST_MSG_METRICS = 78;        // out CtlListMetrics, asked of skins
inline constexpr uint32_t CTL_LIST_MSG_GET_FIRST = 79;      // out u32
inline constexpr uint32_t CTL_LIST_MSG_GET_SELECTION = 80;  // out i32
inline constexpr uint32_t CTL_LIST_MSG_LEFT_RELEASE = 81;   // CtlListPoint, to itself
inline constexpr uint32_t CTL_LIST_MSG_MOVE_ROW = 82;       // CtlListMove
inline constexpr uint32_t CTL_LIST_MSG_RIGHT_RELEASE = 83;  // CtlListPoint, to itself
inline constexpr uint32_t CTL_LIST_MSG_SET_IMAGE_LIST = 84;  // HFrameImageList or null
inline constexpr uint32_t CTL_LIST_MSG_SET_ITEM = 85;       // CtlListItem
inline constexpr uint32_t CTL_LIST_MSG_SCROLL_TO = 86;      // row
inline constexpr uint32_t CTL_LIST_MSG_PUSH_SCROLL_CLASS = 87;  // FrameProc
inline constexpr uint32_t CTL_LIST_MSG_SELECT = 88;         // row or -1, no notification
inline constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT = 89;      // FrameTextMsg, to itself
inline constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT_UNSELECTABLE = 90;
inline constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91;
inline constexpr uint32_t CTL_LIST_MSG_SORT = 92;           // CtlListSortBy

// Notifications; param1 points to the record named, or is the value named.
inline constexpr int32_t CTL_LIST_NOTIFY_DOUBLE_CLICK = 6;   // CtlListNotifyPoint
inline constexpr int32_t CTL_LIST_NOTIFY_ROW_REMOVED = 7;    // row index
inline constexpr int32_t CTL_LIST_NOTIFY_PRESS = 8;          // CtlListNotifyPress
inline constexpr int32_t CTL_LIST_NOTIFY_DRAW_CELL = 9;      // CtlListNotifyDraw
inline constexpr int32_t CTL_LIST_NOTIFY_LEFT_RELEASE = 10;  // CtlListNotifyPoint
inline constexpr int32_t CTL_LIST_NOTIFY_MEASURE_CELL = 11;  // CtlListNotifyMeasure
inline constexpr int32_t CTL_LIST_NOTIFY_DRAG_END = 12;      // CtlListNotifyDrag
inline constexpr int32_t CTL_LIST_NOTIFY_DRAG_MOVE = 13;
inline constexpr int32_t CTL_LIST_NOTIFY_DROP = 14;
inline constexpr int32_t CTL_LIST_NOTIFY_DRAG_OVER = 15;
inline constexpr int32_t CTL_LIST_NOTIFY_RIGHT_RELEASE = 16;  // CtlListNotifyPoint
inline constexpr int32_t CTL_LIST_NOTIFY_SELECTED = 17;       // the selected row
inline constexpr int32_t CTL_LIST_NOTIFY_ENTER_CELL = 18;     // CtlListNotifyHover
inline constexpr int32_t CTL_LIST_NOTIFY_LEAVE_CELL = 19;

struct CtlListItem {
    static constexpr uint32_t FIELD_DATA = 0x1;
    static constexpr uint32_t FIELD_FLAGS = 0x2;
    static constexpr uint32_t FIELD_IMAGES = 0x4;
    static constexpr uint32_t FIELD_INDEX = 0x8;
    static constexpr uint32_t FIELD_VALUE = 0x10;
    static constexpr uint32_t FIELD_TEXT = 0x20;
    static constexpr uint32_t FIELD_STYLE = 0x40;  // colour and text style

    uint32_t fieldMask;
    uint32_t dataBytes;
    void *data;
    uint32_t flags;
    uint32_t imageCount;
    uint32_t *images;  // image-list indices
    uint32_t index;    // row
    uint32_t column;
    uint32_t value;
    uint32_t textSize;  // buffer size in characters when reading
    char16_t *text;     // coded string written, or buffer read
    uint32_t colour;
    uint32_t textStyle;
};

// Create parameter; may be null for one column of the whole width.
struct CtlListCreate {
    uint32_t columns;
    const float *widths;  // columns - 1 fractions; the last column takes the rest
    const CtlListItem *headerItems;  // one per column, with CTL_LIST_STYLE_HEADER
};

struct CtlListMetrics {
    FrameProc scrollProc;
    float leftBorder;
    float bottomBorder;
    float rightBorder;
    float topBorder;
    float rowGap;
    float columnGap;
};

struct CtlListCellRef {
    int32_t row;
    int32_t column;
};

struct CtlListHit {
    float x;
    float y;
    int32_t *row;
    int32_t *column;
};

struct CtlListPoint {
    int32_t row;
    int32_t column;
    float x;
    float y;
};

struct CtlListMove {
    uint32_t srcIndex;
    uint32_t dstIndex;
};

// Rows compared by their cells of one column, each seen as a CtlListItem
// (text the decoded text, or null); non-zero when a must come after b.
using CtlListSortFunc = int32_t (*)(const CtlListItem *a, const CtlListItem *b);
struct CtlListSortBy {
    uint32_t column;
    CtlListSortFunc func;
};

struct CtlListNotifyPoint {
    int32_t row;
    int32_t column;
    float x;  // in the parent
    float y;
};

struct CtlListNotifyPress {
    int32_t row;
    int32_t column;
    uint32_t value;
    float x;  // in the parent
    float y;
    float cellX;
    float cellY;
    float cellW;
    float cellH;
    uint32_t buttons;
    uint32_t modifiers;
};

struct CtlListNotifyDraw {
    int32_t row;
    int32_t column;
    FrameRect rect;  // {0, 0, width, height}
    float x;         // the cell's place in the list
    float y;
    TArray<HGrModel> *models;  // the cell's models: draw into them
};

struct CtlListNotifyMeasure {
    int32_t row;
    int32_t column;
    float maxWidth;
    float maxHeight;
    FrameSize *size;  // zeroed
};

struct CtlListNotifyDrag {
    int32_t row;
    uint32_t value;  // of the row's column-0 cell
    float x;         // in the parent
    float y;
    float cellX;
    float cellY;
    const void *msg;  // the frame message's record
};

struct CtlListNotifyHover {
    int32_t row;
    int32_t column;
    uint32_t value;
    float x;  // in the parent
    float y;
    float cellX;
    float cellY;
};

// Cells' texts are decoded with request parameters taken in turn from one
// counter shared by all lists, a cell's columns left to right; this is the
// next one.
uint32_t CtlListGetNextTextId();

int32_t CtlListProc(const FrameMsgHdr *hdr, const void *msg, void *out);

void CtlListAddRow(FrameId list, const CtlListItem *items);
void CtlListRemoveRow(FrameId list, int32_t row);
uint32_t CtlListGetCount(FrameId list);
uint32_t CtlListGetFirstShown(FrameId list);
int32_t CtlListGetSelection(FrameId list);
void CtlListSelect(FrameId list, int32_t row);
void CtlListScrollTo(FrameId list, uint32_t row);
void CtlListMoveRow(FrameId list, uint32_t srcIndex, uint32_t dstIndex);
void CtlListGetItem(FrameId list, CtlListItem *item);
void CtlListSetItem(FrameId list, const CtlListItem *item);
int32_t CtlListFind(FrameId list, CtlListItem *item);
CtlListCellRef CtlListHitTest(FrameId list, FramePoint point);
void CtlListSort(FrameId list, uint32_t column, CtlListSortFunc func);
