// Input-method reading window: the syllables typed so far, side by side or
// one per line, with one of them highlighted.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_IME_READING_MAX = 20;
// 70 sets the reading (FrameMsgImeReading); 71 draws a text record (to itself).
inline constexpr uint32_t CTL_IME_READING_MSG_SET = 70;
inline constexpr uint32_t CTL_IME_READING_MSG_DRAW_TEXT = 71;

int32_t CtlImeReadingProc(const FrameMsgHdr *hdr, const void *msg, void *out);
