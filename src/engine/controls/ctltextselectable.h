// Selectable text: the item control of selectable frame lists. One row of
// text with an optional number column; it highlights under the mouse, asks
// its list to select it, reports clicks and decodes its coded text itself.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE = 0x2000;
inline constexpr uint32_t CTL_TEXTSEL_STYLE_SINGLE_LINE = 0x4000;
inline constexpr uint32_t CTL_TEXTSEL_STYLE_SELECT_ON_HOVER = 0x8000;

inline constexpr int32_t CTL_TEXTSEL_NOTIFY_UNSELECT = 6;
inline constexpr int32_t CTL_TEXTSEL_NOTIFY_SELECT_ME = 7;
inline constexpr int32_t CTL_TEXTSEL_NOTIFY_CLICK = 8;  // param1: const FrameMsgMouse *
inline constexpr int32_t CTL_TEXTSEL_NOTIFY_DECODED = 9;

inline constexpr uint32_t CTL_TEXTSEL_MSG_DESELECT = 70;
inline constexpr uint32_t CTL_TEXTSEL_MSG_SELECT = 71;
inline constexpr uint32_t CTL_TEXTSEL_MSG_GET_NUMBER = 72;
inline constexpr uint32_t CTL_TEXTSEL_MSG_IS_SELECTABLE = 73;
inline constexpr uint32_t CTL_TEXTSEL_MSG_IS_SELECTED = 74;
inline constexpr uint32_t CTL_TEXTSEL_MSG_GET_TEXT = 75;
inline constexpr uint32_t CTL_TEXTSEL_MSG_SET_NUMBER = 76;
inline constexpr uint32_t CTL_TEXTSEL_MSG_SET_SELECTABLE = 77;
inline constexpr uint32_t CTL_TEXTSEL_MSG_SET_CODED_TEXT = 78;
inline constexpr uint32_t CTL_TEXTSEL_MSG_SET_TEXT = 79;
inline constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_TEXT = 80;
inline constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_NUMBER = 81;
inline constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_BACKGROUND = 82;

struct CtlTextSelectableNumber {
    int32_t number;  // -1 = none
    float width;
};

int32_t CtlTextSelectableProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t> *out);
void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width);
// Natural order: runs of digits compare by value. Above 0 when a sorts after b.
int32_t CtlTextSelectableCompareStrings(const char16_t *a, const char16_t *b);
// The sort function of frame lists of these items.
int32_t CtlTextSelectableCompare(FrameId a, FrameId b);
