// The delay-line units: the echo with one delay for all channels in a 16-bit
// line, the two-channel feedback echo of module players with a delay per
// side, the three-tap chorus and the swept flange. Every line lives in the
// unit's record and is sized for the channels it is read with; channels past
// what a line holds pass through untouched.
#pragma once
#include <cstdint>

#include "Sono/src/dspeffect.h"

struct SonoDspEcho {
    float delayMs, decay, dry, wet;
    int32_t maxChannels;   // as set; 0 = the mixer's channel count
    int32_t lineChannels;  // M: channels the line has room for
    int16_t *line;
    uint32_t lineBytes;
    uint32_t length;  // L frames
    uint32_t position;
    int32_t rate;
    uint16_t lastMask;
};

struct SonoDspItEcho {
    float wet, feedback;
    float delayMs[2];
    uint8_t pan;  // stored and reported only
    float *buffer[2];
    uint32_t bufferBytes[2];
    uint32_t position[2];
    uint32_t length[2];
    int32_t rate;
    uint16_t lastMask;
};

struct SonoDspChorus {
    float value[8];  // dry, tap 1-3 mixes, delay ms, rate Hz, depth, feedback
    int32_t rate;
    int16_t *line;  // rows of lineChannels samples, capacity rows plus a guard row
    uint32_t lineBytes;
    int32_t lineChannels;
    uint32_t capacity;
    uint32_t length;    // L rows in use
    uint32_t position;  // P, the write row
    float tap[3];
    float phase, increment;
    uint16_t lastMask;
};

struct SonoDspFlange {
    float dry, wet, depth, rateHz;
    int32_t rate;
    int16_t *line;
    uint32_t lineBytes;
    int32_t lineChannels;
    uint32_t capacity;
    uint32_t length;
    uint32_t position;
    float tap;
    float phase, increment;
};

const DspDescription *SonoDspEchoGetDescription();
const DspDescription *SonoDspItEchoGetDescription();
const DspDescription *SonoDspChorusGetDescription();
const DspDescription *SonoDspFlangeGetDescription();
