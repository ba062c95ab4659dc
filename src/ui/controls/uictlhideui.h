// The hide-interface countdown: a check button; while it is checked and
// the player leaves mouse and keyboard alone for a second, it counts ten
// seconds down on its label and then hides the interface and the cursor
// until the next input.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_HIDE_UI_MSG_ARM = 71;  // non-zero arms, zero disarms
inline constexpr uint32_t UI_CTL_HIDE_UI_TEXT = 50513;
inline constexpr int32_t TIMER_COUNTDOWN_DELAY = 1;

int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, const void *msg, void *out);
