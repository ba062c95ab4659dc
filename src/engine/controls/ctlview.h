// Scroll view: one page seen through a clipping frame, with scroll bars when
// the page is larger than the room and an optional header above it. Control
// messages it does not own go on to the page, so a view can stand for it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_VIEW_STYLE_PAGE_BOTTOM = 0x2000;
inline constexpr uint32_t CTL_VIEW_STYLE_PAGE_RIGHT = 0x4000;
inline constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;
inline constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;
inline constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;
inline constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;
inline constexpr uint32_t CTL_VIEW_STYLE_ALWAYS_BARS = 0x80000;

inline constexpr int32_t CTL_VIEW_CODE_CLIP = 0;
inline constexpr int32_t CTL_VIEW_CODE_HEADER = 1;
inline constexpr int32_t CTL_VIEW_CODE_HBAR = 2;
inline constexpr int32_t CTL_VIEW_CODE_VBAR = 3;

inline constexpr uint32_t CTL_VIEW_MSG_GET_HEADER = 0x7fffffff;
inline constexpr uint32_t CTL_VIEW_MSG_GET_HSCROLL = 0x7ffffffe;
inline constexpr uint32_t CTL_VIEW_MSG_BAR_SKIN = 0x7ffffffd;  // out FrameProc, asked of skins
inline constexpr uint32_t CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc;
inline constexpr uint32_t CTL_VIEW_MSG_GET_VSCROLL = 0x7ffffffb;
inline constexpr uint32_t CTL_VIEW_MSG_SHOW_BARS = 0x7ffffffa;
inline constexpr uint32_t CTL_VIEW_MSG_SCROLL_TO_RECT = 0x7ffffff9;
inline constexpr uint32_t CTL_VIEW_MSG_SET_HEADER = 0x7ffffff8;
inline constexpr uint32_t CTL_VIEW_MSG_SET_HPOS = 0x7ffffff7;
inline constexpr uint32_t CTL_VIEW_MSG_SET_WHEEL_STEP = 0x7ffffff6;
inline constexpr uint32_t CTL_VIEW_MSG_SET_PAGE = 0x7ffffff5;
inline constexpr uint32_t CTL_VIEW_MSG_SET_VPOS = 0x7ffffff4;
inline constexpr uint32_t CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3;

// Raised to the parent when a layout changed the page's size.
inline constexpr int32_t CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7fffffff;

struct CtlViewScrollData {
    int32_t pageSize;
    int32_t min;
    int32_t max;
    int32_t pos;
};

struct CtlViewPageSizeChange {
    FrameSize oldSize;
    CtlViewScrollData oldH;
    CtlViewScrollData oldV;
    FrameSize newSize;
    CtlViewScrollData newH;
    CtlViewScrollData newV;
};

// Create parameter of the view and payload of the page and header messages.
struct CtlViewChild {
    uint32_t styles;
    FrameProc proc;
    uintptr_t createParam;
};

int32_t CtlViewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
FrameId CtlViewGetHeader(FrameId view);
CtlViewScrollData CtlViewGetHScrollData(FrameId view);
FrameId CtlViewGetPage(FrameId view);
CtlViewScrollData CtlViewGetVScrollData(FrameId view);
void CtlViewShowScrollBars(FrameId view, int32_t show);
void CtlViewScrollToRect(FrameId view, const FrameRect &rect);
void CtlViewSetHeader(FrameId view, const CtlViewChild &header);
void CtlViewSetHScrollPos(FrameId view, int32_t pos);
void CtlViewSetWheelStep(FrameId view, int32_t step);
void CtlViewSetPage(FrameId view, const CtlViewChild &page);
void CtlViewSetVScrollPos(FrameId view, int32_t pos);
void CtlViewShowHeader(FrameId view, int32_t show);
