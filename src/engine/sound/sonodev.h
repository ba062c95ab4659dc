#pragma once
// The sound device that mixes in software inside the sound library: every
// sound is a raw 16-bit sound made from memory, every play a library
// channel, and every library call runs under one device lock because the
// decode thread creates, locks and releases sounds while the main thread
// plays them.

#include <cstdint>

#include "engine/sound/snddevice.h"

// The device the manager registers for setting 1; it is registered when the
// program starts.
CSndDevice *SndGetSonoDevice();

// What the device opened, for the start-up's report: the library's output
// and the driver's name; "none" before a successful Init.
const char *SonoDeviceGetOutputName();

// The library output the device selects at its next Init, with the extra
// driver data handed to it (the wav writer's file name); type 0 lets the
// library choose. This platform has no device-specific variables for it.
void SonoDeviceSetOutput(int32_t outputType, const char *extraDriverData);

// The software voices the device asks for at its next Init (0: 128, one per
// channel). With fewer, plays beyond them go on silently on virtual voices
// until a voice frees up.
void SonoDeviceSetSoftwareVoices(int32_t count);

// Play positions come in bytes of the sound's data, the unit the stream
// refill works in.
