// The graphics device of the interactive context. The event layer holds a
// handle of its own on the device the interface draws with, so the device
// stays alive until the context ends, whatever order the interface closes
// its own handle in.
#pragma once
#include "engine/gr/grdev.h"

// Binds the device (once; it must be valid) and registers the release of
// the event layer's handle as the context's device-release procedure.
void EventSetGrDevice(HGrDevice device);
// The event layer's handle on the bound device; null while none is bound.
HGrDevice EventGetGrDevice();
