// The pitch shifter unit: changes pitch without changing duration. Each
// channel is cut into overlapping windowed frames; every frame is analysed
// by an FFT, each bin's true frequency is estimated from its phase advance,
// bins are moved by the pitch ratio and the frame is resynthesised by
// overlap-add (a phase vocoder). The output lags the input by the frame
// size less one hop.
#pragma once
#include <cstdint>

#include "Sono/src/dspeffect.h"

inline constexpr int SONO_PITCH_MAX_FFT = 4096;

struct SonoDspPitchChannel {
    float inQueue[SONO_PITCH_MAX_FFT];
    float outQueue[SONO_PITCH_MAX_FFT];
    float lastPhase[SONO_PITCH_MAX_FFT / 2 + 4];
    float sumPhase[SONO_PITCH_MAX_FFT / 2 + 4];
    float accum[2 * SONO_PITCH_MAX_FFT];
    const float *window;
    int32_t rover;
    int32_t size;
    int32_t log2Size;
    bool clearPhases;
};

struct SonoDspPitchShift {
    float pitch;
    int32_t size;  // N, a power of two from 256 to 4096
    int32_t log2Size;
    int32_t overlap;  // always 4
    int32_t maxChannels;
    int32_t rate;
    int32_t stateCount;
    SonoDspPitchChannel *states;
    float window[SONO_PITCH_MAX_FFT];
    // The FFT's twiddle factors for the current size: cos and sin of
    // 2 pi k / N for k < N / 2, read from the library's cosine table.
    float twiddleCos[SONO_PITCH_MAX_FFT / 2];
    float twiddleSin[SONO_PITCH_MAX_FFT / 2];
    // Frequency-domain scratch of one frame; each unit has its own so that
    // systems mixing on different threads never share it.
    float work[2 * SONO_PITCH_MAX_FFT];
    float anaFreq[SONO_PITCH_MAX_FFT];
    float anaMag[SONO_PITCH_MAX_FFT];
    float synFreq[SONO_PITCH_MAX_FFT];
    float synMag[SONO_PITCH_MAX_FFT];
};

const DspDescription *SonoDspPitchShiftGetDescription();
// In-place FFT of n interleaved complex values, sign -1 forward and +1
// inverse, without scaling.
void SonoDspPitchFft(float *buffer, int n, int sign);
