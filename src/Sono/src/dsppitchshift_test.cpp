/*
 * Tests the pitch shifter at two levels: the bare FFT against a directly summed transform, and the
 * whole unit by feeding it sine waves and measuring what comes out. The unit tests build a unit
 * from its description, set parameters by index where needed (0 pitch, 1 frame size, 2 overlap, 3
 * channel limit) and push interleaved samples through it. The last test also looks into the unit's
 * own record, to see that its queues hold still.
 */
#include "Sono/src/dsppitchshift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

constexpr int kRate = 48000;

class PitchTest : public dsptest::EffectTest {};

TEST_F(PitchTest, FftMatchesTheDirectTransformBothWays) {
    for (int n : {256, 1024}) {
        // Seeding with n gives the same input on each run, so a failure can be repeated.
        std::mt19937 rng{uint32_t(n)};
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> x(size_t(2 * n));
        for (float &v : x)
            v = dist(rng);
        std::vector<float> y = x;
        SonoDspPitchFft(y.data(), n, -1);
        for (int k : {0, 1, 7, n / 2, n - 1}) {
            std::complex<double> want = 0.0;
            for (int t = 0; t < n; ++t)
                want += std::complex<double>(x[size_t(2 * t)], x[size_t(2 * t + 1)]) *
                        std::polar(1.0, -2.0 * M_PI * double(k) * double(t) / double(n));
            // A sum of n random terms grows with sqrt(n), and the allowed error grows with it:
            // 0.032 for 256 points, 0.064 for 1024.
            EXPECT_NEAR(y[size_t(2 * k)], want.real(), 2e-3 * std::sqrt(double(n))) << n << " bin " << k;
            EXPECT_NEAR(y[size_t(2 * k + 1)], want.imag(), 2e-3 * std::sqrt(double(n))) << n << " bin " << k;
        }
        // Neither direction scales, so forward followed by inverse returns n times the input;
        // hence the division by n below.
        SonoDspPitchFft(y.data(), n, 1);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i] / float(n), x[i], 1e-4f) << n << " " << i;
    }
}

TEST_F(PitchTest, OutputSoundsAtThePitchRatio) {
    // 937.5 Hz is bin 20 of a 1024-point frame at 48 kHz.
    const double hz = 937.5;
    // The shifted tones of 468.75, 1406.25 and 1875 Hz are bins 10, 30 and 40 of such a frame.
    for (float pitch : {0.5f, 1.0f, 1.5f, 2.0f}) {
        DspUnit *u = Effect(SonoDspPitchShiftGetDescription());
        Set(u, 0, pitch);
        const auto out = Process(u, Sine(hz, kRate, 24576, 2, 0.5f), 2);
        for (int ch = 0; ch < 2; ++ch) {
            const double total = Level(out, ch, 2, 4096);
            const double at = Magnitude(out, ch, 2, 4096, hz * pitch, kRate);
            EXPECT_GT(total, 0.1) << pitch;
            EXPECT_GT(at, 0.9 * total) << pitch << " channel " << ch;
            // At ratio 1 the old and the new pitch coincide, so a search for leftovers of the
            // input tone would find the wanted one.
            if (pitch != 1.0f) {
                EXPECT_LT(Magnitude(out, ch, 2, 4096, hz, kRate), 0.05 * total) << pitch;
            }
        }
    }
}

TEST_F(PitchTest, UnitPitchReturnsTheInputDelayedByOneFrame) {
    // The frame that completes at a sample starts to play at the next one:
    // the delay is the frame size. 1100 Hz is off every bin and no whole
    // number of its periods fits the frame or the frame less a hop, so a
    // wrong delay cannot pass for the right one.
    for (int size : {256, 1024, 4096}) {
        DspUnit *u = Effect(SonoDspPitchShiftGetDescription());
        Set(u, 1, float(size));
        const size_t frames = 8 * size_t(size);
        const auto in = Sine(1100, kRate, frames, 1);
        const auto out = Process(u, in, 1);
        for (size_t latency : {size_t(size), size_t(size - size / 4)}) {
            double cross = 0.0, power = 0.0;
            // Starting three frame sizes in leaves out the start-up and keeps i - latency from
            // going below zero.
            for (size_t i = 3 * size_t(size); i < frames; ++i) {
                cross += double(out[i]) * in[i - latency];
                power += double(in[i - latency]) * in[i - latency];
            }
            // This is the least-squares gain of the output against the delayed input. With it
            // taken out, the residual measures a mismatch in shape or time, not in level.
            const double gain = cross / power;
            double residual = 0.0;
            for (size_t i = 3 * size_t(size); i < frames; ++i)
                residual += std::pow(out[i] - gain * in[i - latency], 2.0);
            if (latency == size_t(size)) {
                // Four Hann windows squared overlap to 1.5.
                EXPECT_NEAR(gain, 1.5, 0.05) << size;
                EXPECT_LT(std::sqrt(residual / power), 0.05) << size;
            } else {
                EXPECT_GT(std::sqrt(residual / power), 0.3) << size;
            }
        }
    }
}

TEST_F(PitchTest, SizesOverlapAndChannels) {
    DspUnit *u = Effect(SonoDspPitchShiftGetDescription());
    std::string text;
    // Sizes round up to a power of two within 256 to 4096: 300 gives 512 although 256 is nearer.
    for (auto [asked, got] :
         {std::pair{1000.0f, 1024.0f}, {300.0f, 512.0f}, {5000.0f, 4096.0f}, {256.0f, 256.0f}, {100.0f, 256.0f}}) {
        Set(u, 1, asked);
        EXPECT_EQ(Get(u, 1, &text), got) << asked;
        EXPECT_EQ(text, std::to_string(int(got)));
    }
    Set(u, 2, 8);
    EXPECT_EQ(Get(u, 2), 4.0f);
    Set(u, 3, 1);
    const auto in = Sine(1000, kRate, 2048, 2);
    EXPECT_EQ(Process(u, in, 2), in);  // one state, two channels
}

TEST_F(PitchTest, SilentBlockLeavesTheQueuesWhereTheyWere) {
    DspUnit *u = Effect(SonoDspPitchShiftGetDescription());
    auto *r = Record<SonoDspPitchShift>(u);
    Process(u, Sine(1000, kRate, 1500, 2), 2);
    const int rover = r->states[0].rover;
    const float queued = r->states[0].inQueue[rover - 1];
    // These samples are about 1e-7 rather than zero, yet the output must be exactly zero and the
    // queues must not move.
    const auto out = Process(u, std::vector<float>(2048, 0.0001f / 1024.0f), 2);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(r->states[0].rover, rover);
    EXPECT_EQ(r->states[0].inQueue[rover - 1], queued);
}

}  // namespace
