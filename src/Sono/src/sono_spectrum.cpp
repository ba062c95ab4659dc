/*
 * Turns a block of one channel of an interleaved ring into n / 2 clamped magnitudes with an
 * in-place FFT. A quarter-wave cosine table, filled once, serves both the windows and the twiddle
 * factors through SpectrumCos. SpectrumAnalyse holds the analyser's lock from loading the shared
 * work arrays until the results are copied out.
 */
#include "Sono/src/sono_spectrum.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

struct SpectrumAnalyser {
    std::mutex lock;
    bool prepared = false;
    float re[SONO_SPECTRUM_MAX];
    float im[SONO_SPECTRUM_MAX];
    float cosTable[8192];
};

SpectrumAnalyser s_analyser;
std::once_flag s_prepareOnce;

void Prepare() {
    for (int k = 0; k < 8192; ++k)
        s_analyser.cosTable[k] = float(std::cos(double(k) * M_PI / 16384.0));
}

// Mirrors the low bits of v: with bits = 4, 3 (0011) gives 12 (1100).
uint32_t BitReverse(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i, v >>= 1)
        r = (r << 1) | (v & 1);
    return r;
}

float Window(int32_t window, uint32_t i, uint32_t n) {
    const float u = float(i) / float(n);
    switch (window) {
    case SONO_WINDOW_TRIANGLE:
        return 1.0f - std::fabs(2.0f * u - 1.0f);
    case SONO_WINDOW_HAMMING:
        return 0.54f - 0.46f * SpectrumCos(u);
    case SONO_WINDOW_HANN:
        return 0.5f * (1.0f - SpectrumCos(u));
    case SONO_WINDOW_BLACKMAN:
        return 0.42f - 0.5f * SpectrumCos(u) + 0.08f * SpectrumCos(2.0f * u);
    case SONO_WINDOW_BLACKMAN_HARRIS:
        return 0.35875f - 0.48829f * SpectrumCos(u) + 0.14128f * SpectrumCos(2.0f * u) -
               0.01168f * SpectrumCos(3.0f * u);
    default:
        return 1.0f;
    }
}

}  // namespace

float SpectrumCos(float x) {
    std::call_once(s_prepareOnce, Prepare);
    // Cosine is even, so the sign can go; one period is 32768 steps. For x = 0.3, b = 9830 lies in
    // the second quarter and reads -t[6553], about -0.309.
    const int64_t s = std::llabs(int64_t(x * 32768.0f));
    const int64_t b = s % 32768;
    const float *t = s_analyser.cosTable;
    switch (b / 8192) {
    case 0:
        return t[b];
    case 1:
        // The mirrored quarters count down from 16383 rather than 16384, or b = 8192 would index
        // one past the table.
        return -t[16383 - b];
    case 2:
        return -t[b - 16384];
    default:
        return t[32767 - b];
    }
}

SonoResult SpectrumAnalyse(const float *ring, uint32_t start, uint32_t ringLength, float *out, uint32_t n,
                           int32_t channel, int32_t channels, int32_t window) {
    if (!ring || !out || n < 128 || n > SONO_SPECTRUM_MAX || (n & (n - 1)) || ringLength == 0 || channels <= 0 ||
        channel < 0 || channel >= channels)
        return SONO_RESULT_BAD_ARGUMENT;
    std::call_once(s_prepareOnce, Prepare);
    std::lock_guard<std::mutex> guard(s_analyser.lock);
    float *re = s_analyser.re;
    float *im = s_analyser.im;
    int bits = 0;
    while ((1u << bits) < n)
        ++bits;
    uint32_t pos = start % ringLength;
    for (uint32_t i = 0; i < n; ++i) {
        re[i] = ring[size_t(pos) * size_t(channels) + size_t(channel)] * Window(window, i, n) / float(n);
        im[i] = 1e-8f;
        if (++pos >= ringLength)
            pos = 0;
    }
    uint32_t groups = 1;
    for (uint32_t h = n / 2; h >= 1; h /= 2, groups *= 2) {
        for (uint32_t j = 0; j < groups; ++j) {
            // The input stays in natural order, so the twiddle angles come bit-reversed: with n =
            // 1024, j = 1 gives 256 / 1024, a quarter turn.
            const float e = float(BitReverse(2 * j, bits)) / float(n);
            const float cr = SpectrumCos(e);
            // With e in turns, cos(e - 0.25) is the sine of e.
            const float ci = SpectrumCos(e - 0.25f);
            const uint32_t base = 2 * h * j;
            for (uint32_t p = base; p < base + h; ++p) {
                const uint32_t q = p + h;
                const float r = cr * re[q] + ci * im[q];
                const float t = cr * im[q] - ci * re[q];
                re[q] = re[p] - r;
                re[p] = re[p] + r;
                im[q] = im[p] - t;
                im[p] = im[p] + t;
            }
        }
        if (h == 1)
            break;
    }
    for (uint32_t i = 0; i < n / 2; ++i) {
        // The butterflies leave bin i at its bit-reversed index.
        const uint32_t k = BitReverse(i, bits);
        const float m = 2.5f * std::sqrt(re[k] * re[k] + im[k] * im[k]);
        out[i] = m < 1.0f ? m : 1.0f;
    }
    return SONO_RESULT_OK;
}
