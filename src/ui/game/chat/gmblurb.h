// The blurb item: short notices of one or more lines from the character
// client, shown one blurb at a time by the game view's "Blurb" pop-up queue
// (its child 94). Each shown blurb fades in, stays 21 seconds and fades out;
// a click dismisses it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_BLURB_CHILD_LIST = 0;
// Children of a line frame.
inline constexpr int32_t GM_BLURB_LINE_CHILD_TEXT = 0;
inline constexpr int32_t GM_BLURB_LINE_CHILD_BULLET = 1;

// Flags of a blurb line.
inline constexpr uint32_t GM_BLURB_LINE_HEADING = 0x1;
inline constexpr uint32_t GM_BLURB_LINE_NEW_BLURB = 0x2;

// Timers: the time shown, then the fade out.
inline constexpr int32_t GM_BLURB_TIMER_SHOWN = 0;
inline constexpr int32_t GM_BLURB_TIMER_FADED = 1;
inline constexpr float GM_BLURB_SHOWN_SECONDS = 21;
inline constexpr float GM_BLURB_FADE_SECONDS = 1;
inline constexpr float GM_BLURB_MAX_WIDTH = 500;
// The notice sound, an archive file.
inline constexpr uint32_t GM_BLURB_SOUND_FILE = 144773;

inline constexpr uint32_t GM_BLURB_HEADING_COLOR = 0xFFFFEAB8;
inline constexpr int32_t GM_BLURB_HEADING_TEXT_STYLE = 8;
inline constexpr int32_t GM_BLURB_LINE_TEXT_STYLE = 7;

// The blurb item's procedure.
int32_t GmBlurbProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The "Blurb" queue: a pop-up frame queue that holds one blurb item.
int32_t GmBlurbQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out);
