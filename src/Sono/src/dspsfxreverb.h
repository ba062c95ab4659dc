// The "SFX Reverb" unit: the room reverb engine driven by the environmental
// reverb properties. Property edits are held pending and applied at the next
// block with a processed channel, so one set of changes lands together.
#pragma once
#include "Sono/src/dspeffect.h"
#include "Sono/src/sfxdsp.h"

inline constexpr int SONO_DSP_TYPE_SFXREVERB = 18;

// In the order the setters run.
struct SonoSfxReverbProps {
    int32_t room;    // mB
    int32_t roomHF;  // mB
    float roomRolloffFactor;
    float decayTime;  // s
    float decayHFRatio;
    int32_t reflections;  // mB
    float reflectionsDelay;  // s
    int32_t reverb;  // mB
    float reverbDelay;  // s
    float diffusion;  // %
    float density;    // %
    float hfReference;  // Hz
};

struct SonoDspSfxReverb {
    SfxReverbEngine engine;
    SonoSfxReverbProps current, pending;
    int32_t roomLF, pendingRoomLF;  // mB
    float lfReference, pendingLfReference;  // Hz
    bool changed;
    float dryLevel;  // mB as last set
    float dryGain;
    int32_t rate;
    int32_t stages;  // rotation stages: log2 of the line count
    uint16_t lastMask;
};

const DspDescription *SonoDspSfxReverbGetDescription();
