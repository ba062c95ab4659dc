// Large two-line captions in the middle of their parent: the title fades
// in, a second later the subtitle, both hold and the caption fades out.
// Only one caption is wanted at a time: showing one closes the others.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_LABEL_CHILD_TITLE = 0;
inline constexpr int32_t GM_LABEL_CHILD_SUBTITLE = 1;
inline constexpr int32_t GM_LABEL_TIMER_TITLE = 0;
inline constexpr int32_t GM_LABEL_TIMER_SUBTITLE = 1;
inline constexpr int32_t GM_LABEL_TIMER_FADE_OUT = 2;
inline constexpr int32_t GM_LABEL_TITLE_STYLE = 10;
inline constexpr uint32_t GM_LABEL_SUBTITLE_STYLE_LARGE = 8;
inline constexpr uint32_t GM_LABEL_SUBTITLE_STYLE = 9;
inline constexpr float GM_LABEL_LINE_GAP = 12;
inline constexpr float GM_LABEL_SUBTITLE_DELAY = 1;
inline constexpr float GM_LABEL_CLOSE_SECONDS = 1;
inline constexpr float GM_LABEL_DEFAULT_SECONDS = 4;
inline constexpr float GM_LABEL_FADE_SECONDS = 2;
// The map label: its delay and hold.
inline constexpr float GM_LABEL_AREA_DELAY = 3;
inline constexpr float GM_LABEL_AREA_HOLD = 6;
inline constexpr int32_t GM_LABEL_AREA_CHILD = 0;
// The mission that never names its map.
inline constexpr uint32_t GM_LABEL_MISSION_UNNAMED = 646;

// The caller's texts are copied by the label's text children.
struct GmLabelParams {
    const char16_t *title;
    const char16_t *subtitle;  // null or empty: none
    uint32_t subtitleLarge;
    float seconds;  // 0 or less: GM_LABEL_DEFAULT_SECONDS
    uint32_t color; // 0: the text styles' own colour
};

// The create param of a label frame. The label keeps hold << 16 | fade, in
// whole seconds, as its user data.
struct GmLabelRecord {
    const char16_t *title;
    const char16_t *subtitle;
    uint32_t subtitleStyle;
    uint32_t color;
    float delay;
    float hold;
    float fade;
};

// Closes every label, then shows one as the parent's child of that code.
FrameId GmLabelShow(FrameId parent, int32_t code, const GmLabelParams *params);
// The name of the map the player has entered, as the view's child 0.
void GmLabelShowArea(FrameId view);
// Every label fades out over a second and goes.
void GmLabelCloseAll();
int32_t GmLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The live labels, ascending (tests).
uint32_t GmLabelGetCount();
