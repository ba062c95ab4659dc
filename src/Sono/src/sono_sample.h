#pragma once
// A sound whose whole PCM data sits in memory for the software mixer. A few
// guard frames past the loop end repeat the loop's start (or mirror its end
// for a ping-pong loop) so the interpolating kernels may read past the loop
// end without testing for the wrap.

#include <cstdint>

#include "Sono/src/sono_common.h"

inline constexpr uint32_t SONO_SAMPLE_GUARD_FRAMES = 4;
// Open states of a sound: ready, loading, failed.
inline constexpr int32_t SONO_OPENSTATE_READY = 0;
inline constexpr int32_t SONO_OPENSTATE_LOADING = 1;
inline constexpr int32_t SONO_OPENSTATE_ERROR = 2;
inline constexpr uint32_t SONO_SAMPLE_BUSY = 0x1;

struct SoftwareSample;
// Stops every channel that plays the sample; runs before its data is freed.
using SoftwareSampleStopChannels = SonoResult (*)(void *system, SoftwareSample *sample);

struct SoftwareSample {
    void *system;
    SoftwareSampleStopChannels stopChannels;
    int32_t format;  // 1..5: PCM 8/16/24/32-bit, float
    int32_t channels;
    int32_t capacityChannels;  // the data and guard room were made for this many
    float rate;
    uint32_t lengthSamples;  // frames
    uint32_t lengthBytes;
    uint32_t loopStart;  // frames
    uint32_t loopLength;
    uint32_t mode;  // SONO_MODE_LOOP_* bits
    int32_t openState;
    uint32_t busy;

    uint8_t *data;
    void *dataMemory;
    uint8_t *guardSave;
    uint8_t guardInline[8];
    uint8_t guardActive;
    uint32_t guardOffset;  // byte offset the saved bytes came from
};

// Bytes of one sample of one channel for formats 1..5; 0 otherwise.
uint32_t SoftwareSampleBytesPerSample(int32_t format);
// Allocates zeroed data for frames x channels with guard room on both sides.
// 37 for a bad format or channel count, 42 when memory runs out.
SonoResult SoftwareSampleCreate(SoftwareSample *sample, int32_t format, int32_t channels, uint32_t frames,
                                float rate);
// The same frames of another channel count, in the room the sample was made
// with; 37 for a count outside 1..capacityChannels. The data is left as it
// is: the caller refills it.
SonoResult SoftwareSampleReshape(SoftwareSample *sample, int32_t channels);
SonoResult SoftwareSampleSetMode(SoftwareSample *sample, uint32_t mode);
SonoResult SoftwareSampleSetLoopPoints(SoftwareSample *sample, uint32_t start, uint32_t length);
void SoftwareSampleRefreshGuard(SoftwareSample *sample);
SonoResult SoftwareSampleLock(SoftwareSample *sample, uint32_t offset, uint32_t length, void **ptr1, void **ptr2,
                              uint32_t *len1, uint32_t *len2);
SonoResult SoftwareSampleUnlock(SoftwareSample *sample, void *ptr1, void *ptr2, uint32_t len1, uint32_t len2);
void SoftwareSampleSetData(SoftwareSample *sample, void *data);
// Waits for a load on the sample to end, stops its channels and frees the
// data. 77 without a system.
SonoResult SoftwareSampleRelease(SoftwareSample *sample);
