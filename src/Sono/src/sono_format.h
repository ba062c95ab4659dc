#pragma once
// Sample formats and the size arithmetic the whole library uses.

#include <cstdint>

#include "Sono/src/sono_common.h"

enum SonoSampleFormat : int32_t {
    SONO_FORMAT_NONE = 0,
    SONO_FORMAT_PCM8 = 1,
    SONO_FORMAT_PCM16 = 2,
    SONO_FORMAT_PCM24 = 3,
    SONO_FORMAT_PCM32 = 4,
    SONO_FORMAT_FLOAT = 5,
    SONO_FORMAT_BLOCK14 = 6,  // 14 samples in 8 bytes
    SONO_FORMAT_BLOCK64 = 7,  // 64 samples in 36 bytes
    SONO_FORMAT_BLOCK28 = 8,  // 28 samples in 16 bytes
    SONO_FORMAT_FRAMES1 = 9,  // compressed frames, taken as they are
    SONO_FORMAT_FRAMES2 = 10,
};

// 25 for a format above 10.
SonoResult SonoFormatBits(int32_t format, int32_t *outBits);
SonoResult SonoBytesFromSamples(uint32_t samples, uint32_t *outBytes, int32_t channels, int32_t format);
// 37 for 0 channels.
SonoResult SonoSamplesFromBytes(uint32_t bytes, uint32_t *outSamples, int32_t channels, int32_t format);

// The names the mixing core and the outputs use for the same arithmetic.
inline SonoResult SonoSamplesToBytes(uint32_t samples, uint32_t *outBytes, int32_t channels, int32_t format) {
    return SonoBytesFromSamples(samples, outBytes, channels, format);
}
inline SonoResult SonoBytesToSamples(uint32_t bytes, uint32_t *outSamples, int32_t channels, int32_t format) {
    return SonoSamplesFromBytes(bytes, outSamples, channels, format);
}
