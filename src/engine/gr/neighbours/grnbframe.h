// Stand-ins for the modules the device hands its frames to that are not
// built yet: the lights, the fonts and the glyph
// rasteriser cache. They do the least their callers rely on and log each
// call so tests can check what the device asked, in order. Replaced when
// the real modules land.
#pragma once
#include "engine/gr/grbound.h"
#include "engine/gr/grmodelqueue.h"

#include <cstdint>
#include <string>
#include <vector>

class CIGrModel;
struct GrSubmodel;

// Lights: the device's end-of-pass and end-of-frame steps.
void GrLightEndPass();
// The lights' frame counter.
void GrLightEndFrame();

void GrFontEndFrame();
void GrRasterCacheTrim(bool all);

// Test controls and the call log ("GrLightEndPass", "GrRasterCacheTrim 1",
// "GrFontEndFrame", ...).
const std::vector<std::string> &GrNbFrameGetLog();
void GrNbFrameReset();
