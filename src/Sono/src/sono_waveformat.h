#pragma once
// The format record a codec fills for each sub-sound and from which a sound
// takes its format.

#include <cstdint>

struct SonoWaveFormat {
    char name[256];
    int32_t format;  // SonoSampleFormat
    int32_t channels;
    int32_t frequency;
    uint32_t lengthBytes;
    uint32_t lengthPcm;
    int32_t blockAlign;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint32_t mode;
    uint32_t channelMask;
};
