// The oscillator unit: a mono tone generator that replaces its input with a
// sine, square, rising or falling saw, triangle or noise at the set
// frequency.
#pragma once
#include <cstdint>

#include "Sono/src/dspeffect.h"

inline constexpr int SONO_OSC_SINE = 0;
inline constexpr int SONO_OSC_SQUARE = 1;
inline constexpr int SONO_OSC_SAW_UP = 2;
inline constexpr int SONO_OSC_SAW_DOWN = 3;
inline constexpr int SONO_OSC_TRIANGLE = 4;
inline constexpr int SONO_OSC_NOISE = 5;

struct SonoDspOscillator {
    int32_t type;
    float frequency;
    float increment;  // frequency / rate
    float phase;
    int32_t level;   // +1 or -1
    uint32_t noise;  // the unit's own random sequence
};

const DspDescription *SonoDspOscillatorGetDescription();
