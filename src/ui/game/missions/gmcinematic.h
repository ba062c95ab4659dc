// The cut-scene effects over the game view (its child 1): letterbox bars,
// the skip button and vote count, subtitles, caption labels and full-screen
// colour fades, driven by the cinematic and mission clients' notifications.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of the effects frame.
inline constexpr int32_t GM_CINEMATIC_CHILD_SKIP = 0;
inline constexpr int32_t GM_CINEMATIC_CHILD_BAR_BOTTOM = 1;
inline constexpr int32_t GM_CINEMATIC_CHILD_BAR_TOP = 2;
inline constexpr int32_t GM_CINEMATIC_CHILD_OVERLAY = 3;
inline constexpr int32_t GM_CINEMATIC_CHILD_CAPTION = 4;
inline constexpr int32_t GM_CINEMATIC_CHILD_SKIP_COUNT = 5;
inline constexpr int32_t GM_CINEMATIC_CHILD_SUBTITLE = 6;

// Created in the start-up cinematic mode: the screen starts black.
inline constexpr uint32_t GM_CINEMATIC_STYLE_START_BLACK = 0x1000;

// Notifications the frame answers.
inline constexpr uint32_t GM_CINEMATIC_MSG_SKIP_VOTES = 0x10000074;  // {count, total}
inline constexpr uint32_t GM_CINEMATIC_MSG_START = 0x10000075;       // data pointer or null
inline constexpr uint32_t GM_CINEMATIC_MSG_SUBTITLE = 0x10000076;    // GmCinematicSubtitle
inline constexpr uint32_t GM_CINEMATIC_MSG_CAPTION = 0x10000077;     // GmCinematicCaption
inline constexpr uint32_t GM_CINEMATIC_MSG_BARS = 0x10000078;        // {flag}
inline constexpr uint32_t GM_CINEMATIC_MSG_END = 0x10000079;
inline constexpr uint32_t GM_CINEMATIC_MSG_NO_SKIP = 0x1000007A;
inline constexpr uint32_t GM_CINEMATIC_MSG_FADE_OUT = 0x1000007B;    // {float seconds}
inline constexpr uint32_t GM_CINEMATIC_MSG_FADE_IN = 0x1000007C;     // GmCinematicFadeIn
inline constexpr uint32_t GM_CINEMATIC_MSG_PLAYER_FLAGS = 0x1000008A;

// The key that toggles the bars for players with flag 4, and its modifiers.
inline constexpr uint32_t GM_CINEMATIC_KEY_BARS = 66;
inline constexpr uint32_t GM_CINEMATIC_KEY_BARS_MODIFIERS = 6;

struct GmCinematicSubtitle {
    const char16_t *coded;
    uint32_t ms;
};
struct GmCinematicCaption {
    const char16_t *first;
    const char16_t *second;
    uint32_t ms;
};
struct GmCinematicFadeIn {
    float seconds;
    uint32_t argb;
    uint32_t texOp;
};

int32_t GmCinematicProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Height of each letterbox bar on a screen of w x h: together the bars take
// what a 1.85:1 picture leaves, but at least an eighth and at most half of h.
float GmCinematicBarHeight(float w, float h);
// {0, bar height, 0, bar height} for the current screen, for windows that
// keep clear of the bars.
void GmCinematicGetBarInsets(FrameRect *insets);
// Covers the effects frame in a colour: from transparent over seconds, or at
// once when seconds is not above 0.
void GmCinematicFade(FrameId frame, uint32_t argb, uint32_t texOp, float seconds);
