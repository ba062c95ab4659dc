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

// Lights: the device's end-of-pass and end-of-frame steps.
void GrLightEndPass();
// The lights' frame counter.
void GrLightEndFrame();

// Test controls and the call log ("GrLightEndPass", "GrLightEndFrame").
const std::vector<std::string> &GrNbFrameGetLog();
void GrNbFrameReset();
