#pragma once
// What "Sono WinMM Output" does the same over either platform's device (ALSA
// here, the waveform-audio functions on Windows): its result codes, what a
// refused open means, the formats its caps are probed with and its table of
// entry points. Each platform's file defines the entry points.

#include <cstdint>

#include "Sono/src/sono_pluginfactory.h"

inline constexpr SonoResult WINMM_RESULT_DEVICE_BUSY = 55;
inline constexpr SonoResult WINMM_RESULT_BUFFER_FAILED = 56;
inline constexpr SonoResult WINMM_RESULT_DEVICE_FAILED = 57;
inline constexpr SonoResult WINMM_RESULT_FORMAT_REFUSED = 59;
inline constexpr SonoResult WINMM_RESULT_RECORD_FAILED = 68;
// Recording cycles this many blocks of WinmmRecordBlockFrames.
inline constexpr int32_t WINMM_RECORD_BLOCKS = 100;

// Why a device would not open.
enum WinmmRefusal : int32_t { WINMM_REFUSED_BUSY, WINMM_REFUSED_FORMAT, WINMM_REFUSED_OTHER };
// Playback: 55, an unsupported format, or the output's failed start.
SonoResult WinmmPlayRefused(WinmmRefusal why);
// Recording: 55, 59 or 56.
SonoResult WinmmRecordRefused(WinmmRefusal why);

// The caps bits of the formats a device opens in at 44100 Hz; `opens` tries
// one format.
using WinmmProbe = bool (*)(void *context, int32_t format, int32_t bits, int32_t channels);
uint32_t WinmmProbeCaps(WinmmProbe opens, void *context);

// The platform's entry points.
int32_t WinmmStateSize();
SonoResult WinmmCountDrivers(SonoOutputState *state, int32_t *outCount);
SonoResult WinmmDriverName(SonoOutputState *state, int32_t id, char *name, int32_t nameLength);
SonoResult WinmmDriverCaps(SonoOutputState *state, int32_t id, uint32_t *outCaps);
SonoResult WinmmOpen(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t channels,
                     int32_t *format, uint32_t, int32_t, void *);
SonoResult WinmmClose(SonoOutputState *state);
SonoResult WinmmStart(SonoOutputState *state);
SonoResult WinmmStop(SonoOutputState *state);
SonoResult WinmmNativeHandle(SonoOutputState *state, void **outHandle);
SonoResult WinmmPlayCursor(SonoOutputState *state, uint32_t *outSamples);
SonoResult WinmmLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                          uint32_t *l1, uint32_t *l2);
SonoResult WinmmRecordCountDrivers(SonoOutputState *state, int32_t *outCount);
SonoResult WinmmRecordDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength, uint32_t *);
SonoResult WinmmRecordStart(SonoOutputState *state, int32_t index, void *soundHandle, int32_t);
SonoResult WinmmRecordStop(SonoOutputState *state);
SonoResult WinmmRecordCursor(SonoOutputState *state, uint32_t *out);
SonoResult WinmmRecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                uint32_t *l1, uint32_t *l2);
