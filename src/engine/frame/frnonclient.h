// The non-client area of a frame: its title and hot-key label (coded texts
// decoded for it, again after a language change), and the mouse on the
// elements its classes report through the hit test: the close element, the
// borders and corners that resize it and the caption that moves it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Hit-test results of the non-client elements.
inline constexpr int32_t FRAME_HIT_MISS = 0;
inline constexpr int32_t FRAME_HIT_CLIENT = 1;
inline constexpr int32_t FRAME_HIT_CLOSE = 2;
inline constexpr int32_t FRAME_HIT_TOP_LEFT = 4;
inline constexpr int32_t FRAME_HIT_TOP_RIGHT = 5;
inline constexpr int32_t FRAME_HIT_BOTTOM_RIGHT = 6;
inline constexpr int32_t FRAME_HIT_BOTTOM_LEFT = 7;
inline constexpr int32_t FRAME_HIT_TOP = 8;
inline constexpr int32_t FRAME_HIT_RIGHT = 9;
inline constexpr int32_t FRAME_HIT_BOTTOM = 10;
inline constexpr int32_t FRAME_HIT_LEFT = 11;
inline constexpr int32_t FRAME_HIT_CAPTION = 12;

void FrameSetTitle(FrameId frameId, const char16_t *encodedTitle);
void FrameSetTitleHotkey(FrameId frameId, const char16_t *encodedHotkey);
// The decoded texts, empty until the decode arrives. The title must have
// been set.
const char16_t *FrameGetTitle(FrameId frameId);
// Whether a title was set (FrameGetTitle may be asked).
bool FrameHasTitle(FrameId frameId);
// The coded title as set (empty when none was).
const char16_t *FrameGetTitleCoded(FrameId frameId);
const char16_t *FrameGetTitleHotkey(FrameId frameId);
