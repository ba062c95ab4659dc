// The frame system inside the UI's event context: start-up on a graphics
// device, the tick, render, input, message and screen-size handlers, the UI
// metrics derived from the screen and the UI scale, the language switch,
// frame capture and shutdown.
#pragma once
#include <cstdint>

#include "engine/gr/grdev.h"

void FrameInitialize(HGrDevice device);
void FrameShutdown();
bool FrameIsInitialized();
// Each render clears the screen to this colour before the frames draw (0:
// none, as the frame system's own drawing covers the screen); cheaper than
// a full-screen quad on a software renderer.
void FrameSetClearColor(uint32_t argb);
void FrameSetUiScale(int32_t step);
int32_t FrameGetUiScale();
int32_t FrameIsUiScaleAuto();
float FrameGetUiScaleFactor();
// flags bit 0: keep fonts and layout; bit 1: passed on in the broadcast.
void FrameSetLanguage(int32_t language, uint32_t flags);

// Smoothed and raw seconds of the last tick (tests).
void FrameGetTickSeconds(float *smoothed, float *raw);
