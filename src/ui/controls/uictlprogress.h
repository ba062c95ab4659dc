// The game's bars, four skins over the engine's progress control: the
// action bar (casting and action), the fill bar (health and energy), the
// rectangle bar (plain value rectangles) and the stat bar (experience and
// stats). The engine control keeps value, maximum and text; the skins draw
// the fill sources, borders, fades, flashes and rate arrows.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Action bar: skins 0-3 have art, 4 is none (the placeholder fill).
inline constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;
inline constexpr uint32_t UI_CTL_PROGRESS_ACTION_MSG_FLASH = 80;      // flash kind 0
inline constexpr uint32_t UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT = 81;  // flash kind 1
inline constexpr uint32_t UI_CTL_PROGRESS_ACTION_MSG_SKIN = 82;       // 0..4

// Fill bar.
inline constexpr uint32_t UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR = 80;  // ARGB
inline constexpr uint32_t UI_CTL_PROGRESS_FILL_MSG_FILL_COLOR = 81;    // ARGB
inline constexpr uint32_t UI_CTL_PROGRESS_FILL_MSG_ARROWS = 82;        // signed count

// Rectangle bar.
inline constexpr uint32_t UI_CTL_PROGRESS_RECT_MSG_FLASH = 80;
inline constexpr uint32_t UI_CTL_PROGRESS_RECT_MSG_COLOR = 81;  // ARGB
inline constexpr uint32_t UI_CTL_PROGRESS_RECT_LAYER_BACKGROUND = 0;
inline constexpr uint32_t UI_CTL_PROGRESS_RECT_LAYER_FOREGROUND = 1;

// Stat bar: skins 0-8 have art, 9 is none; colour ids 0-7 pick the team
// colour of skin 5, 8 is none.
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;
inline constexpr uint32_t COLOR_IDS = 8;
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_OPTION1 = 80;  // bool
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_VALUE2 = 81;   // second fill value
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_ARROWS = 82;   // signed count
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_OPTION2 = 83;  // bool
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_SKIN = 84;     // 0..9
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_COLOR_ID = 85; // 0..8
// Stat bar styles: the large frame art without insets, a text that is
// always drawn, and skin changes without the cross-fade.
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS = 0x8000;
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_STYLE_LARGE = 0x10000;
inline constexpr uint32_t UI_CTL_PROGRESS_STAT_STYLE_NO_FADE = 0x20000;

// The two colours of the fill drawn where a bar has no fill-source art.
inline constexpr uint32_t UI_CTL_PROGRESS_PLACEHOLDER_FILLED = 0xffff00ff;
inline constexpr uint32_t UI_CTL_PROGRESS_PLACEHOLDER_EMPTY = 0xff800080;

int32_t UiCtlProgressActionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlProgressFillProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlProgressRectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlProgressStatProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The fill of value out of maximum in the bar [x0, x1] for an image of
// width imageWidth whose column a sits at the fill's end and whose edge
// columns a and b frame it: up to three spans {x0, x1, u0, u1} in image
// columns (u in [0, imageWidth]), the outer ones stretching the image's
// first or last column to the bar's ends.
struct UiCtlProgressSpan {
    float x0, x1;
    float u0, u1;
};
uint32_t UiCtlProgressFillSpans(float x0, float x1, uint32_t value, uint32_t maximum, float imageWidth, float a,
                                float b, UiCtlProgressSpan spans[3]);
// The smoothstep of a fade with t seconds left of T: 0 at the start, 1 at
// the end (and for T <= 0).
float UiCtlProgressEase(float t, float T);
// Per channel from the old colour to the new one by the eased fade.
uint32_t UiCtlProgressFadeColor(uint32_t from, uint32_t to, float t, float T);
// Rate arrows: where each of |count| arrows of the given height goes in the
// bar (only those inside it, nearest the middle first).
uint32_t UiCtlProgressArrowRects(const FrameRect &bar, int32_t count, float arrowHeight, float textWidth,
                                 FrameRect *rects, uint32_t capacity);
