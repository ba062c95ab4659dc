// Tabbed pages: child pages shown one at a time under a row of tab buttons.
// Page codes are 0 and up; the tab of page c is the child with code ~c. The
// tabs shrink to fit one row, or wrap into more rows.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;
inline constexpr uint32_t CTL_PAGE_STYLE_FIT_PAGE_HEIGHT = 0x8000;
inline constexpr uint32_t CTL_PAGE_STYLE_FIT_PAGE_WIDTH = 0x10000;
inline constexpr uint32_t CTL_PAGE_STYLE_MULTI_ROW = 0x20000;

inline constexpr int32_t CTL_PAGE_NOTIFY_SELECTED = 6;     // param1: page code
inline constexpr int32_t CTL_PAGE_NOTIFY_PAGE_NOTIFY = 7;  // param1: CtlPageNotify *

inline constexpr uint32_t CTL_PAGE_MSG_ADD_PAGE = 70;          // CtlPageItem, out page frame id
inline constexpr uint32_t CTL_PAGE_MSG_DISABLE_TAB = 71;       // page code
inline constexpr uint32_t CTL_PAGE_MSG_ENABLE_TAB = 72;        // page code
inline constexpr uint32_t CTL_PAGE_MSG_GET_SELECTED = 73;      // out i32
inline constexpr uint32_t CTL_PAGE_MSG_GET_PAGE_FRAME = 74;    // page code, out frame id
inline constexpr uint32_t CTL_PAGE_MSG_GET_PAGE_CODE = 75;     // tab code, out i32
inline constexpr uint32_t CTL_PAGE_MSG_IS_PAGE_ENABLED = 76;   // page code, out i32
inline constexpr uint32_t CTL_PAGE_MSG_SELECT = 77;            // page code, no notification
inline constexpr uint32_t CTL_PAGE_MSG_TAB_METRICS = 78;       // 1 while the row is hidden, out CtlPageMetrics

struct CtlPageItem {
    const char16_t *text;  // coded tab text
    uint32_t styles;
    int32_t code;
    FrameProc proc;
    uintptr_t createParam;
};

// Asked of the control's most-derived class; the control answers defaults.
struct CtlPageMetrics {
    FrameProc pageClass;  // pushed on every page, null for none
    FrameProc tabClass;   // pushed on every tab, null for none
    float leftMargin;
    float tabGap;
    float pageGap;
    float tabHeight;
    float minTabWidth;
};

struct CtlPageNotify {
    int32_t pageCode;
    int32_t notifyCode;
    intptr_t value;
};

inline bool IsBtnCode(int32_t code) {
    return code < 0;
}

int32_t CtlPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
FrameId CtlPageAddPage(FrameId frameId, const CtlPageItem &item);
FrameId CtlPageGetPageFrame(FrameId frameId, int32_t pageCode);
int32_t CtlPageGetPageCode(FrameId frameId, int32_t tabCode);
int32_t CtlPageIsPageEnabled(FrameId frameId, int32_t pageCode);
