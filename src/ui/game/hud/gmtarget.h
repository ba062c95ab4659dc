// The Target frame of the game view: the player's chosen target as an
// agent status frame over a background tinted with the target's name
// colour, and a button that clears the target. It is shown only while a
// target is chosen by hand.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_TARGET_CHILD_STATUS = 0;
inline constexpr int32_t GM_TARGET_CHILD_BACKGROUND = 1;
inline constexpr int32_t GM_TARGET_CHILD_CLEAR = 2;
inline constexpr uint32_t GM_TARGET_STATUS_STYLE = 0x20100;
inline constexpr uint32_t GM_TARGET_TINT_ALPHA = 128;
inline constexpr uint32_t GM_TARGET_TITLE = 750;

int32_t GmTargetProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The tint given to the background (0 none).
uint32_t GmTargetGetTint(FrameId frameId);
