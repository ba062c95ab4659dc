#pragma once
// The spectrum analyser behind a voice's spectrum request: the newest block
// of a channel's captured output, windowed, through a forward FFT, as
// normalised magnitudes. One process-wide instance; requests are served one
// at a time.

#include <cstdint>

#include "Sono/src/sono_common.h"

inline constexpr uint32_t SONO_SPECTRUM_MAX = 16384;

enum : int32_t {
    SONO_WINDOW_RECT = 0,
    SONO_WINDOW_TRIANGLE = 1,
    SONO_WINDOW_HAMMING = 2,
    SONO_WINDOW_HANN = 3,
    SONO_WINDOW_BLACKMAN = 4,
    SONO_WINDOW_BLACKMAN_HARRIS = 5,
};

// cos(2 pi x) from the quarter-period table.
float SpectrumCos(float x);
// Writes n / 2 magnitudes of n frames of one channel of an interleaved ring
// read from start (wrapping at ringLength). n is a power of two from 128 to
// 16384, else 37.
SonoResult SpectrumAnalyse(const float *ring, uint32_t start, uint32_t ringLength, float *out, uint32_t n,
                           int32_t channel, int32_t channels, int32_t window);
