// The sound-card unit: the root of the mix. It mixes its inputs like any
// effect unit into float samples and converts the block to the device's
// sample format. The sample conversion is shared by the whole library.
#pragma once
#include <cstdint>

#include "Sono/src/dspunit.h"

struct SoundCardUnit : DspUnit {
    SonoResult setDescription(const DspDescription *description) override;
    SonoResult execute(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                       int speakerMode) override;
    SonoResult release(bool freeMemory) override;

    float *convertBuffer = nullptr;  // null when the device takes float
    void *convertMemory = nullptr;
};

// Converts count samples between float (format 5) and any sample format;
// strides count samples, gain scales every sample. 15 when neither side is
// float; other source formats write nothing.
SonoResult DspConvert(void *destination, const void *source, int destinationFormat, int sourceFormat,
                      uint32_t count, int destinationStride, int sourceStride, float gain);
