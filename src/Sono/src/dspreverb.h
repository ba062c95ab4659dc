// The room reverb unit: the comb reverb model on the first two channels,
// its six parameters mapped one to one onto the model's settings.
#pragma once
#include "Sono/src/dspcombreverb.h"
#include "Sono/src/dspeffect.h"

struct SonoDspReverb {
    CombReverbModel model;
};

const DspDescription *SonoDspReverbGetDescription();
