#pragma once
// What "Sono WASAPI Output" does the same over either platform's device (ALSA
// here, Core Audio on Windows): the timer feed that writes each mixer block
// into the open render stream, the entry points that only pass to that
// stream, and the table of entry points. Each platform's file defines its
// stream and the entry points that touch its device.

#include <cstdint>

#include "Sono/src/sono_output_feed.h"
#include "Sono/src/sono_pluginfactory.h"

inline constexpr SonoResult WASAPI_RESULT_DEVICE_FAILED = 57;
inline constexpr uint32_t WASAPI_FLAG_EXCLUSIVE = 0x100;

// The platform's open render stream.
struct WasapiStream;

// Sets `feed` to write the mixer's blocks of `state` into `stream`.
void WasapiFeedSetUp(OutputTimerFeed *feed, WasapiStream *stream, SonoOutputState *state, uint32_t blockLength,
                     int32_t blocks, int32_t rate, int32_t channels, int32_t format);
// The device ran dry with its cursor at `samples`: mixing goes on from the
// block after the cursor's.
void WasapiFeedRestart(OutputTimerFeed *feed, uint32_t samples);

// The platform's stream while one is open, else null, and what it does.
WasapiStream *WasapiStreamOf(SonoOutputState *state);
SonoResult WasapiStreamPlayCursor(WasapiStream *stream, uint32_t *outSamples);
// A block of `length` bytes to write into (none while the device has no room
// for it), and its release to the device.
SonoResult WasapiStreamLock(WasapiStream *stream, uint32_t length, void **p1, uint32_t *l1);
SonoResult WasapiStreamUnlock(WasapiStream *stream, uint32_t l1);

// The platform's entry points.
int32_t WasapiStateSize();
SonoResult WasapiCountDrivers(SonoOutputState *state, int32_t *outCount);
SonoResult WasapiDriverName(SonoOutputState *state, int32_t id, char *name, int32_t nameLength);
SonoResult WasapiDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength, uint32_t *outId);
SonoResult WasapiDriverCapsRates(SonoOutputState *state, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                 int32_t *outMaxRate, int32_t *outSpeakerMode);
SonoResult WasapiOpen(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t channels,
                      int32_t *format, int32_t *speakerMode, uint32_t blockLength, int32_t blocks, void *);
SonoResult WasapiClose(SonoOutputState *state);
SonoResult WasapiStart(SonoOutputState *state);
SonoResult WasapiStop(SonoOutputState *state);
SonoResult WasapiNativeHandle(SonoOutputState *state, void **outHandle);
SonoResult WasapiRecordCountDrivers(SonoOutputState *state, int32_t *outCount);
SonoResult WasapiRecordDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength,
                                  uint32_t *outId);
SonoResult WasapiRecordStart(SonoOutputState *state, int32_t driver, void *soundHandle, int32_t);
SonoResult WasapiRecordStop(SonoOutputState *state);
SonoResult WasapiRecordCursor(SonoOutputState *state, uint32_t *out);
SonoResult WasapiRecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                 uint32_t *l1, uint32_t *l2);
