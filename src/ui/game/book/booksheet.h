// The page-flip book's sheets: each shows one spread (two half pages in page
// holders); the front sheet of a turn shows its halves clipped and shifted
// around the fold, with two shading strips along it. The page base class
// draws every half page's parchment and gives its insets.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr float BK_BOOK_WIDTH = 512;
inline constexpr float BK_BOOK_HEIGHT = 450;
inline constexpr float BK_HALF_WIDTH = 256;

// Sheet messages: 70 BkTurnMsg, 71 {i32 page}: -1 none, 0 contents, n page n.
inline constexpr uint32_t BK_SHEET_MSG_TURN = 70;
inline constexpr uint32_t BK_SHEET_MSG_PAGE = 71;
inline constexpr uint32_t BK_SIDE_BACKWARD = 0;
inline constexpr uint32_t BK_SIDE_FORWARD = 1;
inline constexpr uint32_t BK_SIDE_NONE = 2;
struct BkTurnMsg {
    float position;  // 0..512
    uint32_t isBack;
    uint32_t side;
};

// Sheet children.
inline constexpr int32_t BK_SHEET_LEFT = 0;
inline constexpr int32_t BK_SHEET_RIGHT = 1;
inline constexpr int32_t BK_SHEET_SHADE_A = 2;
inline constexpr int32_t BK_SHEET_SHADE_B = 3;
inline constexpr int32_t BK_SHEET_TOC_LEFT = 4;
inline constexpr int32_t BK_SHEET_TOC_RIGHT = 5;

// Sheet notifications to the book: 6 book action, 9 {page} add, 10 remove,
// 12 {page} add from the contents, 13 {page} go to.
inline constexpr int32_t BK_SHEET_NOTIFY_ACTION = 6;
inline constexpr int32_t BK_SHEET_NOTIFY_ADD = 9;
inline constexpr int32_t BK_SHEET_NOTIFY_REMOVE = 10;
inline constexpr int32_t BK_SHEET_NOTIFY_TOC_ADD = 12;
inline constexpr int32_t BK_SHEET_NOTIFY_GO_TO = 13;

// Half-page notifications to their holder: 6 {page} add, 7 book action
// (contents: 7 {page} go to), 8 remove.
inline constexpr int32_t BK_HALF_NOTIFY_ADD = 6;
inline constexpr int32_t BK_HALF_NOTIFY_ACTION = 7;
inline constexpr int32_t BK_HALF_NOTIFY_GO_TO = 7;
inline constexpr int32_t BK_HALF_NOTIFY_REMOVE = 8;

// Where a sheet places its halves and strips for a turn state.
struct BkTurnGeometry {
    bool hidden;  // front sheet without a turn: nothing shown
    float w;      // width of each visible half
    float xA;
    float xB;
    float offB;   // child offset of half B
    uint32_t mirror;
    bool showA;
    bool showB;
    bool stripLeft;   // the strip left of the fold
    bool stripRight;
    bool swapped;     // strip B lies left of the fold
    float stripW;
    float alpha;
};
BkTurnGeometry BkSheetGetTurnGeometry(float position, uint32_t isBack, uint32_t side);
float BkShadeGetAlpha(float position);

int32_t BkSheetProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Page holder: 0x7FFFFFFF BkHolderContent replaces its content (child 0);
// messages from 70 up go on to the content.
inline constexpr uint32_t BK_HOLDER_MSG_CONTENT = 0x7FFFFFFF;
struct BkHolderContent {
    uint32_t styles;
    FrameProc proc;
    uintptr_t createParam;
};
int32_t BkPageHolderProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Page base: 70 {variant} (1 = left page without picture), 71 {side}
// (0 left, 1 right, 2 no background).
inline constexpr uint32_t BK_PAGE_BASE_MSG_VARIANT = 70;
inline constexpr uint32_t BK_PAGE_BASE_MSG_SIDE = 71;
inline constexpr uint32_t BK_PAGE_SIDE_LEFT = 0;
inline constexpr uint32_t BK_PAGE_SIDE_RIGHT = 1;
inline constexpr uint32_t BK_PAGE_SIDE_NONE = 2;
int32_t BkPageBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The part of a frame that its clipping ancestors let show, in the frame's
// own units (origin its bottom-left); empty when none. The renderer draws
// every frame in its own rectangle, so a half page paints only this part.
FrameRect BkPageGetShownRect(FrameId frame);
// The art file the base draws for a half (-1 none) and its insets.
int32_t BkPageBaseGetArt(FrameId half);
FrameRect BkPageBaseGetInsets(uint32_t bookType, uint32_t side);

// Fold strips: 70 {mirror}; the mirror flag is one per class.
inline constexpr uint32_t BK_SHADE_MSG_MIRROR = 70;
int32_t BkShadeAProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t BkShadeBProc(const FrameMsgHdr *hdr, const void *msg, void *out);
