#pragma once
// The output whose voices are software mixer voices: every output that mixes
// in software uses it for its channels.

#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_output.h"

constexpr int32_t SONO_OUTPUT_SOFTWARE_TYPE = -2;
constexpr int32_t SONO_SOFTWARE_MAX_SAMPLE_CHANNELS = 16;

class SonoSoftwareOutput : public SonoOutput {
public:
    explicit SonoSoftwareOutput(SonoSystem *system);
    void Release() override;
    // One pool serving 2-D and 3-D, count software voices in one array.
    virtual SonoResult CreateSoftwareVoices(int32_t count);

    void *voiceMemory;  // the allocation; voiceArray starts at its first cache-line boundary
    SoftwareChannel *voiceArray;
    int32_t voiceCount;
};

const SonoOutputDescription *SonoSoftwareOutputGetDescription();
// Allocates the software output of a system; null when memory runs out.
SonoSoftwareOutput *SonoSoftwareOutputCreate(SonoSystem *system);
