// The resampler unit: turns source frames at one rate into the mixer's rate.
// It keeps a ring of two blocks of source frames, refills it a block at a
// time from its read callback (or, as the stream variant, from its own DSP
// inputs) and reads it at a 32.32 position stepped by a 32.32 speed. It also
// starts and stops sounds at exact mixer-clock samples and keeps the play
// position of the sound, wrapping it over loops.
#pragma once
#include <cstdint>

#include "Sono/src/dspunit.h"

inline constexpr uint32_t DSP_SOURCE_ENDLESS = 0xFFFFFFFFu;
inline constexpr uint32_t DSP_LOOP_NORMAL = 0x2;

struct DspResampler : DspUnit {
    DspResampler();
    SonoResult read(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                    int speakerMode) override;
    SonoResult setDescription(const DspDescription *description) override;
    SonoResult setPosition(uint32_t position, bool recurse) override;
    SonoResult release(bool freeMemory) override;
    SonoResult setInput(DspUnit *unit) override;

    uint64_t sourcePosition;
    uint64_t speed;
    float frequency;
    int32_t outputRate;
    uint64_t readPosition;
    void *ringAllocation;
    uint8_t *ringData;
    int32_t ringChannels;
    int32_t blockLength;
    int32_t ringLength;
    int32_t fillPosition;
    int32_t endMarker;
    int32_t guardFrames;
    int32_t blocksToFill;
    // Set by the owning channel.
    uint32_t sourceLength;
    uint32_t loopStart;
    uint32_t loopLength;
    int32_t loopCount;
    uint32_t loopMode;
    uint64_t startClock;
    uint64_t stopClock;

  private:
    SonoResult ReadSource(float *in, float **out, uint32_t *length);
    SonoResult ReadStream(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                          int speakerMode);
    size_t FrameBytes() const;
    void CopyWrap();
    int32_t formatInRing;
};

// speed = frequency / output rate in 32.32, truncated.
void DspResamplerSetFrequency(DspResampler *unit, float frequency);
