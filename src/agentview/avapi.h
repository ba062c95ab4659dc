// The agent view's module entry points: start, stop, the per-tick update
// and the render pass of the game screen.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HGrModel);
template <class T>
class TArray;

// The map must be current.
void AvInitialize();
void AvShutdown();
// Nothing at all happens for 0 seconds.
void AvUpdate(float seconds);
void AvRender(float seconds, TArray<HGrModel> *models, uint32_t *firstViewModel, uint32_t *viewModelCount);
void AvLogSaved();
