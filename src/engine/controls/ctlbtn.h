// Push button, check box and radio button: a caption with an optional hot
// key, keyboard activation through registered keys, flashing and clicks.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTLBTN_STYLE_ESCAPE = 0x2000;
inline constexpr uint32_t CTLBTN_STYLE_DEFAULT = 0x4000;
inline constexpr uint32_t CTLBTN_STYLE_CHECKBOX = 0x8000;
inline constexpr uint32_t CTLBTN_STYLE_CLICK_ON_PRESS = 0x10000;
inline constexpr uint32_t CTLBTN_STYLE_NO_BOX = 0x20000;
inline constexpr uint32_t CTLBTN_STYLE_RADIO = 0x40000;
inline constexpr uint32_t CTLBTN_STYLE_GROUP = 0x80000;
inline constexpr uint32_t CTLBTN_STYLE_WIDTH_MASK = 0x300000;
inline constexpr uint32_t CTLBTN_STYLE_ENTER_SPACE = 0x400000;

inline constexpr int32_t CTLBTN_NOTIFY_CLICK = 6;
inline constexpr int32_t CTLBTN_NOTIFY_CHECKED = 7;
inline constexpr int32_t CTLBTN_NOTIFY_UNCHECKED = 8;

// Messages: 70 click, 71 set checked, 72 is checked, 73 is pushed, 74 image
// index, 75 image list, 76 coded
// caption, 77 flash period (pointer to float or null), 78 plain caption, 79
// draw the caption (text record), 80 check-box metrics asked of skins.
inline constexpr uint32_t CTLBTN_MSG_CLICK = 70;
inline constexpr uint32_t CTLBTN_MSG_SET_CHECKED = 71;
inline constexpr uint32_t CTLBTN_MSG_IS_CHECKED = 72;
inline constexpr uint32_t CTLBTN_MSG_IS_PUSHED = 73;
inline constexpr uint32_t CTLBTN_MSG_SET_IMAGE_INDEX = 74;
inline constexpr uint32_t CTLBTN_MSG_SET_IMAGE_LIST = 75;  // HFrameImageList or null
inline constexpr uint32_t CTLBTN_MSG_SET_CODED_TEXT = 76;
inline constexpr uint32_t CTLBTN_MSG_FLASH = 77;
inline constexpr uint32_t CTLBTN_MSG_SET_TEXT = 78;
inline constexpr uint32_t CTLBTN_MSG_DRAW_TEXT = 79;
inline constexpr uint32_t CTLBTN_MSG_BOX_METRICS = 80;

// The answer to CTLBTN_MSG_BOX_METRICS.
struct CtlBtnBoxMetrics {
    float boxHeight;
    float boxWidth;
    float gap;
};

int32_t CtlBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void CtlBtnSetCodedText(FrameId frameId, const char16_t *coded);
void CtlBtnSetText(FrameId frameId, const char16_t *text);
