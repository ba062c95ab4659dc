// Link-like button made of text: a colour that follows the mouse, the hand
// cursor, and a click on release (or on press) from the mouse, Enter or
// Space.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS = 0x2000;
inline constexpr uint32_t CTLTEXTBTN_STYLE_KEEP_MODELS = 0x4000;

inline constexpr int32_t CTLTEXTBTN_NOTIFY_CLICK = 6;
inline constexpr int32_t CTLTEXTBTN_NOTIFY_HOVER = 7;
inline constexpr int32_t CTLTEXTBTN_NOTIFY_TEXT = 8;

inline constexpr uint32_t CTLTEXTBTN_MSG_CLICK = 70;
inline constexpr uint32_t CTLTEXTBTN_MSG_GET_COLOR = 71;
inline constexpr uint32_t CTLTEXTBTN_MSG_GET_HOVER_COLOR = 72;
inline constexpr uint32_t CTLTEXTBTN_MSG_GET_TEXT = 73;
inline constexpr uint32_t CTLTEXTBTN_MSG_GET_TEXT_LENGTH = 74;
inline constexpr uint32_t CTLTEXTBTN_MSG_SET_COLOR = 75;
inline constexpr uint32_t CTLTEXTBTN_MSG_SET_FONT_FLAGS = 76;
inline constexpr uint32_t CTLTEXTBTN_MSG_SET_HOVER_COLOR = 77;
inline constexpr uint32_t CTLTEXTBTN_MSG_SET_MODEL_COLOR = 78;
inline constexpr uint32_t CTLTEXTBTN_MSG_SET_CODED_TEXT = 79;
inline constexpr uint32_t CTLTEXTBTN_MSG_SET_TEXT = 80;

inline constexpr uint32_t CTLTEXTBTN_COLOR = 0xff64beeb;
inline constexpr uint32_t CTLTEXTBTN_HOVER_COLOR = 0xff78d2ff;

// Payload of 73 and 80: a buffer (73) or text (80) and a character limit.
struct CtlTextBtnBuffer {
    char16_t *text;
    uint32_t maxChars;
};

int32_t CtlTextBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void CtlTextBtnGetText(FrameId frameId, char16_t *buffer, uint32_t maxChars);
void CtlTextBtnSetFontFlags(FrameId frameId, uint32_t fontFlags);
void CtlTextBtnSetCodedText(FrameId frameId, const char16_t *coded);
void CtlTextBtnSetText(FrameId frameId, const char16_t *text, uint32_t maxChars);
