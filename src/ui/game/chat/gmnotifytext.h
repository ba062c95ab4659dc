// One-line notices of the game screen ("NotifyText" queue, the game view's
// child 96): each waits its turn, shows for as long as it takes to read (at
// least 4 seconds) and fades out.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_NOTIFY_TEXT_CHILD_TEXT = 0;
inline constexpr int32_t GM_NOTIFY_TEXT_TIMER = 0;
inline constexpr float GM_NOTIFY_TEXT_FADE_SECONDS = 1;
inline constexpr float GM_NOTIFY_TEXT_MIN_SECONDS = 4;
inline constexpr uint32_t GM_NOTIFY_TEXT_COLOR = 0xFFF0F0F0;
inline constexpr int32_t GM_NOTIFY_TEXT_STYLE = 8;

// A queued notice; the create param points at {coded text}.
int32_t GmNotifyTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The queue itself (a pop-up frame queue of its own priority).
int32_t GmNotifyTextQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out);
