/*
 * Runs the oscillator as a unit through the shared effect fixture and inspects the tone it
 * produces. Pitch and amplitude are checked by measuring single frequencies in one second of
 * output, the saw by its slope and wraps, and noise by its statistics. The parameter test also
 * reaches into the unit's record to see which state a change resets.
 */
#include "Sono/src/dsposcillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

constexpr int kRate = 48000;

class OscillatorTest : public dsptest::EffectTest {
  protected:
    std::vector<float> Tone(DspUnit *u, size_t frames) {
        // Silence is enough as input, since the oscillator overwrites it.
        std::vector<float> in(frames, 0.0f);
        return Process(u, in, 1);
    }
};

TEST_F(OscillatorTest, EachShapeSoundsAtTheSetFrequency) {
    // The fundamental of each shape at unit amplitude.
    const struct {
        int type;
        double fundamental;
    } shapes[] = {
        {SONO_OSC_SINE, 1.0},
        {SONO_OSC_SQUARE, 4.0 / M_PI},
        {SONO_OSC_SAW_UP, 2.0 / M_PI},
        {SONO_OSC_SAW_DOWN, 2.0 / M_PI},
        {SONO_OSC_TRIANGLE, 8.0 / (M_PI * M_PI)},
    };
    for (const auto &s : shapes) {
        for (double hz : {220.0, 1000.0, 3000.0}) {
            DspUnit *u = Effect(SonoDspOscillatorGetDescription());
            Set(u, 0, float(s.type));
            Set(u, 1, float(hz));
            // One second holds a whole number of cycles at each tested frequency and at half of
            // it, which keeps the measurement of one from leaking into the other.
            const auto out = Tone(u, kRate);
            EXPECT_NEAR(Magnitude(out, 0, 1, 0, hz, kRate), s.fundamental, 0.02) << s.type << " at " << hz;
            // A shape that took two periods to repeat, such as a square whose level turned only
            // once per cycle, would show up at half the frequency.
            EXPECT_LT(Magnitude(out, 0, 1, 0, hz / 2, kRate), 0.02) << s.type << " at " << hz;
            const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
            EXPECT_GE(*lo, -1.0f - 1e-5f);
            EXPECT_LE(*hi, 1.0f + 1e-5f);
        }
    }
}

TEST_F(OscillatorTest, SawRisesByTheIncrementAndWraps) {
    Reopen(44100);
    DspUnit *u = Effect(SonoDspOscillatorGetDescription());
    Set(u, 0, SONO_OSC_SAW_UP);
    const auto out = Tone(u, 2000);
    // The frequency is left at its default of 220 Hz. The saw spans 2 units per cycle, so each
    // sample rises by 2 * 220 / 44100, about 0.01.
    EXPECT_NEAR(out[1] - out[0], 2.0f * 220.0f / 44100.0f, 1e-6f);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    std::vector<size_t> wraps;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] < out[i - 1])
            wraps.push_back(i);
    ASSERT_GE(wraps.size(), 5u);
    // A cycle is about 200.45 samples, so single gaps between wraps vary by a sample; averaging
    // four of them evens that out.
    EXPECT_NEAR(double(wraps[4] - wraps[0]) / 4.0, 44100.0 / 220.0, 1.0);
}

TEST_F(OscillatorTest, ParametersAndTheirTexts) {
    DspUnit *u = Effect(SonoDspOscillatorGetDescription());
    std::string text;
    Set(u, 0, 3.7f);
    EXPECT_EQ(Get(u, 0, &text), 3.0f);
    EXPECT_EQ(text, "saw down");
    Set(u, 0, 4);
    EXPECT_EQ(Get(u, 0, &text), 4.0f);
    EXPECT_EQ(text, "triangle");
    Set(u, 1, 440);
    EXPECT_EQ(Get(u, 1, &text), 440.0f);
    EXPECT_EQ(text, "440.00");
    // A new frequency restarts the square's level but keeps its phase.
    Set(u, 0, SONO_OSC_SQUARE);
    Tone(u, 100);
    auto *r = Record<SonoDspOscillator>(u);
    // Forcing the level to -1 makes the reset visible whatever the 100 samples left there.
    r->level = -1;
    const float phase = r->phase;
    Set(u, 1, 880);
    EXPECT_EQ(r->level, 1);
    EXPECT_EQ(r->phase, phase);
}

TEST_F(OscillatorTest, NoiseIsUniformWithinTheRange) {
    DspUnit *u = Effect(SonoDspOscillatorGetDescription());
    Set(u, 0, SONO_OSC_NOISE);
    const auto out = Tone(u, 48000);
    double sum = 0.0, square = 0.0;
    for (float v : out) {
        ASSERT_GE(v, -1.0f);
        // The upper bound is strict because the largest output is 32767 / 16384 - 1.
        ASSERT_LT(v, 1.0f);
        sum += v;
        square += double(v) * v;
    }
    EXPECT_NEAR(sum / 48000.0, 0.0, 0.02);
    EXPECT_NEAR(square / 48000.0, 1.0 / 3.0, 0.02);  // variance of U(-1, 1)
}

}  // namespace
