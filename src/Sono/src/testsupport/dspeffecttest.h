// Test helpers of the effect units: a graph at a chosen rate, units made from
// a built-in description, blocks run through a unit's read callback, and
// measures of known signals (sine level, zero crossings, DFT magnitude).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "Sono/src/dspeffect.h"
#include "Sono/src/testsupport/dsptest.h"

namespace dsptest {

// |H(e^jw)| of b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2.
inline double BiquadGain(double b0, double b1, double b2, double a0, double a1, double a2, double hz, int rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / double(rate));
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}

class EffectTest : public GraphTest {
  protected:
    // Reopens the graph at another rate and channel layout.
    void Reopen(int rate, int outputChannels = 2, int maxInputChannels = 6) {
        Close();
        DspGraphFormat f = DspGraphDefaultFormat();
        f.outputRate = rate;
        f.outputChannels = outputChannels;
        f.maxInputChannels = maxInputChannels;
        Open(f);
    }

    DspUnit *Effect(const DspDescription *d) {
        return Unit(*d);
    }

    template <class T> static T *Record(DspUnit *u) {
        return static_cast<T *>(u->state.pluginData);
    }

    static void Set(DspUnit *u, int index, float value) {
        ASSERT_EQ(DspUnitSetParameter(u, index, value), SONO_RESULT_OK);
    }

    static float Get(DspUnit *u, int index, std::string *text = nullptr) {
        float v = -12345.0f;
        char t[32] = {};
        EXPECT_EQ(DspUnitGetParameter(u, index, &v, t, 32), SONO_RESULT_OK);
        if (text)
            *text = t;
        return v;
    }

    // Runs the interleaved signal through the unit in blocks of at most
    // 1024 frames, in place when asked.
    static std::vector<float> Process(DspUnit *u, const std::vector<float> &in, int channels, bool inPlace = false,
                                      int outChannels = 0) {
        if (!outChannels)
            outChannels = channels;
        const size_t frames = in.size() / size_t(channels);
        std::vector<float> work = in;
        std::vector<float> out(frames * size_t(outChannels), -99.0f);
        for (size_t at = 0; at < frames; at += 1024) {
            const uint32_t n = uint32_t(std::min<size_t>(1024, frames - at));
            float *src = work.data() + at * size_t(channels);
            float *dst = inPlace ? src : out.data() + at * size_t(outChannels);
            u->state.instance = u;
            EXPECT_EQ(u->description.read(&u->state, src, dst, n, channels, outChannels), SONO_RESULT_OK);
        }
        return inPlace ? work : out;
    }

    // amplitude sin(2 pi f t) on every channel.
    static std::vector<float> Sine(double hz, int rate, size_t frames, int channels, float amplitude = 0.5f) {
        std::vector<float> s(frames * size_t(channels));
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                s[i * size_t(channels) + size_t(c)] =
                    amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / double(rate)));
        return s;
    }

    // Peak amplitude of a sine on one channel from frame `from` on, by its RMS.
    static double Level(const std::vector<float> &s, int channel, int channels, size_t from) {
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = from * size_t(channels) + size_t(channel); i < s.size(); i += size_t(channels), ++n)
            sum += double(s[i]) * double(s[i]);
        return n ? std::sqrt(2.0 * sum / double(n)) : 0.0;
    }

    // Magnitude of the DFT of one channel at hz, normalised to a sine's
    // amplitude.
    static double Magnitude(const std::vector<float> &s, int channel, int channels, size_t from, double hz,
                            int rate) {
        std::complex<double> acc = 0.0;
        size_t n = 0;
        for (size_t i = from; i * size_t(channels) + size_t(channel) < s.size(); ++i, ++n)
            acc += double(s[i * size_t(channels) + size_t(channel)]) *
                   std::polar(1.0, -2.0 * M_PI * hz * double(i) / double(rate));
        return n ? 2.0 * std::abs(acc) / double(n) : 0.0;
    }
};

}  // namespace dsptest
