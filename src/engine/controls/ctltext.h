// Text label: one coded or plain text in the frame's text style. With
// CTLTEXT_STYLE_MODEL it keeps its text models so their colour can change
// without a rebuild.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTLTEXT_STYLE_CENTER = 0x4000;
inline constexpr uint32_t CTLTEXT_STYLE_RIGHT = 0x8000;
inline constexpr uint32_t CTLTEXT_STYLE_BOTTOM = 0x10000;
inline constexpr uint32_t CTLTEXT_STYLE_VCENTER = 0x20000;
inline constexpr uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000;
inline constexpr uint32_t CTLTEXT_STYLE_MODEL = 0x100000;

inline constexpr int32_t CTLTEXT_NOTIFY_TEXT = 6;

// 70 stored text, 71 colour, 72 displayed text, 73 model colour (pointer),
// 74 colour (pointer), 75 font flags, 76 coded text, 77 plain text.
inline constexpr uint32_t CTLTEXT_MSG_GET_TEXT = 70;
inline constexpr uint32_t CTLTEXT_MSG_GET_COLOR = 71;
inline constexpr uint32_t CTLTEXT_MSG_GET_DECODED = 72;
inline constexpr uint32_t CTLTEXT_MSG_SET_MODEL_COLOR = 73;
inline constexpr uint32_t CTLTEXT_MSG_SET_COLOR = 74;
inline constexpr uint32_t CTLTEXT_MSG_SET_FONT_FLAGS = 75;
inline constexpr uint32_t CTLTEXT_MSG_SET_CODED_TEXT = 76;
inline constexpr uint32_t CTLTEXT_MSG_SET_TEXT = 77;

int32_t CtlTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void CtlTextGetDecodedText(FrameId frameId, TArray<char16_t> *out);
void CtlTextSetCodedText(FrameId frameId, const char16_t *coded);
void CtlTextSetText(FrameId frameId, const char16_t *text);
