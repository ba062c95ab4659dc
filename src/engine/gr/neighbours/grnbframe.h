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


// Lights: every lit submodel takes the next GrNbLightSetSlotsPerSubmodel
// free slots of the batch and a DDI_CMD_SET_LIGHT for each; false when the
// batch has no room for them (the batch's first submodel then takes all
// slots, a later one none).
bool GrLightSelect(uint32_t deviceId, void *lightZone, const void *secondLights, const GrBound *bound,
                   uint32_t flags, uint32_t *lightMask, uint32_t *usedSlots, void *scratch);
uint32_t GrLightGetAmbient();
void GrLightEndPass();
// The lights' frame counter.
void GrLightEndFrame();

void GrFontEndFrame();
void GrRasterCacheTrim(bool all);

// Test controls and the call log ("GrLightEndPass", "GrRasterCacheTrim 1",
// "GrModelQueueRelease 2", ...).
void GrNbLightSetSlotsPerSubmodel(uint32_t slots);
void GrNbLightSetAmbient(uint32_t argb);
const std::vector<std::string> &GrNbFrameGetLog();
void GrNbFrameReset();
