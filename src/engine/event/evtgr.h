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
// Lets go of the bound device now (nothing when none is bound) and leaves no
// release for the context's end. A GL device can only be torn down on the
// thread its context is current on, so the interface lets go when it shuts
// down on the interactive context's thread rather than when the context ends.
void EventReleaseGrDevice();
