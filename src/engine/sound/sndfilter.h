// Level meters: follow the peak level of decoded PCM and hand a smoothed
// level back in step with playback. Meters chain; a call on the head reaches
// every meter of the chain.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/sound/snddevice.h"

struct CSndMeter {
    int32_t refCount;
    SndWaveFormat format;
    uint32_t ringLength;
    uint32_t timeStep;
    CSndMeter *next;
    std::vector<float> ring;
    uint32_t readIndex;
    uint32_t writeIndex;
    uint32_t blockSize;
    uint32_t blockCount;
    float peak;
    float level;
    float velocity;
    bool hasData;
};

inline constexpr uint32_t SND_METER_PLAIN = 0;

// Only the plain kind exists; another kind fails an assertion.
CSndMeter *SndMeterCreate(uint32_t kind);
void SndMeterInit(CSndMeter *meter, const SndWaveFormat *wfx, uint32_t ringLength);
void SndMeterFeed(CSndMeter *head, const int16_t *samples, uint32_t bytes);
float SndMeterReadLevel(CSndMeter *meter);
void SndMeterSetTimeStep(CSndMeter *head, uint32_t ms);
void SndMeterReset(CSndMeter *head);
void SndMeterAddRef(CSndMeter *head);
void SndMeterRelease(CSndMeter *head);
