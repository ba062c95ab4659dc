// The level units: the peak compressor with attack and release and a make-up
// gain, the normalizer that lifts the signal's falling peak to full scale,
// and the soft-clipping distortion.
#pragma once
#include <cstdint>

#include "Sono/src/dspeffect.h"

struct SonoDspCompressor {
    float fall;  // peak fall per sample
    float attackMs, attackCoef;
    float releaseMs, releaseCoef;
    float thresholdDb, threshold;
    float gainDb, gain;
    float envelope;
    float peak[DSP_EFFECT_MAX_CHANNELS];
};

struct SonoDspNormalize {
    float fadeMs, lowest, maxAmp;
    float fall;
    float peak;
    int32_t rate;
};

struct SonoDspDistortion {
    float level;
    bool vector;  // shape whole blocks with the four-wide kernel
};

const DspDescription *SonoDspCompressorGetDescription();
const DspDescription *SonoDspNormalizeGetDescription();
const DspDescription *SonoDspDistortionGetDescription();
