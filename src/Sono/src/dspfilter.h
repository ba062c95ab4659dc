// The filter units: parametric EQ (one peaking band), resonant high-pass,
// the cheap two-stage low-pass, the resonant two-pole low-pass with its
// resonance on a 0-127 scale, and the resonant fourth-order low-pass. Each
// takes its targets from set-parameter and remakes its coefficients in the
// mixer thread at the next block. A tiny offset of alternating sign is added
// to every input so that decaying histories never turn denormal.
#pragma once
#include <cstdint>

#include "Sono/src/dspeffect.h"

struct SonoDspParamEq {
    float target[3];   // centre, octave range, gain
    float current[3];  // what the coefficients were made from
    float b0, b1, b2, a0, a1, a2;
    float history[DSP_EFFECT_MAX_CHANNELS][4];  // x1, x2, y1, y2
    float offset;
};

struct SonoDspHighpass {
    float targetCutoff, targetQ;
    float cutoff, q;
    float b0, b1, b2, a0, a1, a2;
    float history[DSP_EFFECT_MAX_CHANNELS][4];
    float offset;
};

struct SonoDspLowpassSimple {
    float targetCutoff, cutoff;
    float a, b;
    float stage[DSP_EFFECT_MAX_CHANNELS][2];
    float offset;
};

struct SonoDspItLowpass {
    float targetCutoff, targetResonance;
    float cutoff, resonance;
    float g, f0, f1;
    float history[DSP_EFFECT_MAX_CHANNELS][2];  // y1, y2
    float offset;
};

struct SonoDspLowpassSection {
    float proto[6];  // analog a0, a1, a2, b0, b1, b2
    float c[4];
    float lastGain;
};

struct SonoDspLowpass {
    float targetCutoff, targetResonance;
    float cutoff, resonance;
    SonoDspLowpassSection section[2];
    float gain;
    float history[DSP_EFFECT_MAX_CHANNELS][2][2];  // [channel][section][h1, h2]
    float offset;
};

const DspDescription *SonoDspParamEqGetDescription();
const DspDescription *SonoDspHighpassGetDescription();
const DspDescription *SonoDspLowpassSimpleGetDescription();
const DspDescription *SonoDspItLowpassGetDescription();
const DspDescription *SonoDspLowpassGetDescription();

// Coefficients from the current values at the given rate (exposed for the
// tests, which compute the filters' responses from them).
void SonoDspParamEqMake(SonoDspParamEq *eq, int rate);
void SonoDspHighpassMake(SonoDspHighpass *hp, int rate);
void SonoDspLowpassSimpleMake(SonoDspLowpassSimple *lp, int rate);
void SonoDspItLowpassMake(SonoDspItLowpass *lp, int rate);
void SonoDspLowpassMake(SonoDspLowpass *lp, int rate);
