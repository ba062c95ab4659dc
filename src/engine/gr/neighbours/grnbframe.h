// The lights' end-of-pass and end-of-frame steps the device calls, logged so
// tests can check what the device asked, in order.
#pragma once
#include "engine/gr/grbound.h"
#include "engine/gr/grmodelqueue.h"

#include <cstdint>
#include <string>
#include <vector>

class CIGrModel;
struct GrSubmodel;

// Lights: the ambient colour of a batch and the device's end-of-pass and
// end-of-frame steps.
uint32_t GrLightGetAmbient();
void GrLightEndPass();
// The lights' frame counter.
void GrLightEndFrame();

// Test controls and the call log ("GrLightEndPass", "GrLightEndFrame").
void GrNbLightSetAmbient(uint32_t argb);
const std::vector<std::string> &GrNbFrameGetLog();
void GrNbFrameReset();
