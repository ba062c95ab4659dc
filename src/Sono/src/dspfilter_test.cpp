/*
 * Sends sines and steady levels through each filter unit and compares the result with gains that
 * the helpers at the top work out in double precision. Later tests pin what a response curve
 * cannot show: clamped cutoffs, exact silence or pass-through at extreme settings, when histories
 * are cleared, and channels outside the mask. Parameters set on a unit reach its coefficients only
 * in the Process or read call that follows, so checks on a record come after one.
 */
#include "Sono/src/dspfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

// The gain helpers compute at this rate, so a test that reopens at another rate cannot compare
// against them.
constexpr int kRate = 48000;
using Cx = std::complex<double>;

class FilterTest : public dsptest::EffectTest {};

// One sample of delay at this frequency, as a point on the unit circle: 12000 Hz at 48000 is a
// quarter turn, giving -i.
Cx Z1(double hz) {
    return std::polar(1.0, -2.0 * M_PI * hz / kRate);
}

// Responses worked out here from each filter's design, not from the unit.
double EqGain(double f0, double octaves, double g, double hz) {
    // At the centre the cosine terms cancel and the ratio left is (alpha * g) / (alpha / g), so
    // the peak is g squared: 2.5 gives 6.25 and 0.2 gives 0.04.
    const double w = 2.0 * M_PI * f0 / kRate, alpha = std::sin(w) * octaves / 2.0, c = std::cos(w);
    return dsptest::BiquadGain(1 + alpha * g, -2 * c, 1 - alpha * g, 1 + alpha / g, -2 * c, 1 - alpha / g, hz, kRate);
}

double HighpassGain(double f0, double q, double hz) {
    // The numerator sums to zero at DC, and at the cutoff the gain equals q, so q 6 lifts a sine
    // at f0 six times.
    const double w = 2.0 * M_PI * f0 / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return dsptest::BiquadGain((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha, hz, kRate);
}

double SimpleGain(double f0, double hz) {
    const double c = kRate / M_PI;
    // Below rate / pi (about 15279 Hz) this is x / (1 + x) with x = 2 pi f0 / rate, so 2000 Hz
    // gives about 0.207. Above it a straight line runs from 2/3 up to 1 at 22000, so 18000 Hz
    // gives about 0.80. The one-pole stage is then applied twice.
    const double a =
        f0 > c ? (f0 - c) / ((22000 - c) * 3) + 2.0 / 3.0 : (1.0 / kRate) / (1.0 / kRate + 1.0 / (2 * M_PI * f0));
    const Cx stage = a / (1.0 - (1.0 - a) * Z1(hz));
    return std::abs(stage * stage);
}

double TwoPoleGain(double f0, double resonance, double hz) {
    const double w = 2.0 * M_PI * f0 / kRate;
    // Each resonance step takes 0.1875 dB off the damping: 100 gives -18.75 dB, a factor of about
    // 0.115. Whatever the damping, 1 - f0c - f1 equals g, which keeps the gain at DC at 1.
    const double damping = std::pow(10.0, -resonance * 0.1875 / 20.0);
    double d = std::min((1 - 2 * damping) * w, 2.0);
    d = (2 * damping - d) / w;
    const double e = 1.0 / (w * w);
    const double g = 1 / (1 + d + e), f0c = (d + 2 * e) / (1 + d + e), f1 = -e / (1 + d + e);
    const Cx z = Z1(hz);
    return std::abs(g / (1.0 - f0c * z - f1 * z * z));
}

// Fourth-order Butterworth (damping divided by the resonance) through the
// bilinear transform with the cutoff prewarped.
double FourPoleGain(double f0, double q, double hz) {
    const Cx z = Z1(hz);
    const Cx s = 2.0 * kRate * (1.0 - z) / (1.0 + z);
    // Prewarping makes s / W exactly i at f0, where each section leaves only its damping term. The
    // two dampings multiply to the square root of 2, so the gain there is q * q / sqrt(2), about
    // 11.3 for q 4.
    const double W = 2.0 * kRate * std::tan(M_PI * f0 / kRate);
    Cx h = 1.0;
    for (double b1 : {2 * std::cos(3 * M_PI / 8), 2 * std::cos(M_PI / 8)})
        h /= 1.0 + (b1 / q) * s / W + (s / W) * (s / W);
    return std::abs(h);
}

// The params are set from index 0 upwards, and expected returns a linear gain, not decibels.
struct ResponseCase {
    const char *name;
    const DspDescription *(*describe)();
    std::vector<float> params;
    std::function<double(double)> expected;
};

TEST_F(FilterTest, SineLevelFollowsTheComputedResponse) {
    const ResponseCase cases[] = {
        {"eq boost", SonoDspParamEqGetDescription, {1000, 1, 2.5f}, [](double f) { return EqGain(1000, 1, 2.5, f); }},
        {"eq cut",
         SonoDspParamEqGetDescription,
         {3000, 0.5f, 0.2f},
         [](double f) { return EqGain(3000, 0.5, 0.2, f); }},
        {"highpass", SonoDspHighpassGetDescription, {1000, 1}, [](double f) { return HighpassGain(1000, 1, f); }},
        {"highpass resonant",
         SonoDspHighpassGetDescription,
         {2000, 6},
         [](double f) { return HighpassGain(2000, 6, f); }},
        {"simple", SonoDspLowpassSimpleGetDescription, {2000}, [](double f) { return SimpleGain(2000, f); }},
        {"simple above rate/pi",
         SonoDspLowpassSimpleGetDescription,
         {18000},
         [](double f) { return SimpleGain(18000, f); }},
        {"two-pole", SonoDspItLowpassGetDescription, {5000, 1}, [](double f) { return TwoPoleGain(5000, 1, f); }},
        {"two-pole resonant",
         SonoDspItLowpassGetDescription,
         {3000, 100},
         [](double f) { return TwoPoleGain(3000, 100, f); }},
        {"four-pole", SonoDspLowpassGetDescription, {2000, 1}, [](double f) { return FourPoleGain(2000, 1, f); }},
        {"four-pole resonant",
         SonoDspLowpassGetDescription,
         {4000, 4},
         [](double f) { return FourPoleGain(4000, 4, f); }},
    };
    // Whole cycles over the measured 16000 frames.
    const double freqs[] = {99, 999, 2001, 3000, 4002, 12000};
    // The measured stretch is a third of a second, so multiples of 3 Hz fit it exactly: 999 Hz
    // makes 333 cycles.
    for (const ResponseCase &c : cases) {
        for (double hz : freqs) {
            DspUnit *u = Effect(c.describe());
            for (size_t i = 0; i < c.params.size(); ++i)
                Set(u, int(i), c.params[i]);
            const auto out = Process(u, Sine(hz, kRate, 24000, 2, 0.25f), 2);
            // The fixed 1e-5 in the tolerance matters where little is left: the 1000 Hz high-pass
            // passes about 0.0025 of the 99 Hz sine, and 0.3% of that is below 1e-5.
            const double want = c.expected(hz) * 0.25;
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(Magnitude(out, ch, 2, 8000, hz, kRate), want, 0.003 * want + 1e-5)
                    << c.name << " at " << hz << " Hz, channel " << ch;
        }
    }
}

TEST_F(FilterTest, FlatAndDesignPointsHoldForTheDefaults) {
    // Gain 1 leaves the EQ flat; the four-pole filter is 3 dB down at its
    // cutoff; the resonant two-pole filter peaks at its cutoff.
    EXPECT_NEAR(EqGain(8000, 1, 1, 3000), 1.0, 1e-9);
    EXPECT_NEAR(FourPoleGain(2000, 1, 2000), std::sqrt(0.5), 1e-9);
    EXPECT_GT(TwoPoleGain(3000, 100, 3000), 3.0);

    // No parameter is set, so this covers the defaults. The tolerance leaves room for rounding and
    // the small input offset.
    DspUnit *eq = Effect(SonoDspParamEqGetDescription());
    const auto in = Sine(999, kRate, 4096, 2);
    const auto out = Process(eq, in, 2);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 1e-5) << i;
}

TEST_F(FilterTest, DcSettlesAtUnityThroughTheLowPasses) {
    for (auto describe :
         {SonoDspLowpassSimpleGetDescription, SonoDspItLowpassGetDescription, SonoDspLowpassGetDescription}) {
        DspUnit *u = Effect(describe());
        const auto out = Process(u, std::vector<float>(2 * 8192, 0.5f), 2);
        EXPECT_NEAR(out[out.size() - 1], 0.5f, 1e-4) << describe()->name;
    }
}

TEST_F(FilterTest, CutoffLimitsFollowTheRate) {
    Reopen(44100);
    DspUnit *eq = Effect(SonoDspParamEqGetDescription());
    Set(eq, 0, 22000);
    // Half the rate less 100: 22050 - 100.
    EXPECT_FLOAT_EQ(Get(eq, 0), 21950.0f);
    DspUnit *hp = Effect(SonoDspHighpassGetDescription());
    Set(hp, 0, 22000);
    EXPECT_FLOAT_EQ(Get(hp, 0), 22000.0f);  // 22040 is above it
    Reopen(32000);
    hp = Effect(SonoDspHighpassGetDescription());
    Set(hp, 0, 22000);
    // Half the rate less 10: 16000 - 10.
    EXPECT_FLOAT_EQ(Get(hp, 0), 15990.0f);
}

TEST_F(FilterTest, HighpassExtremesSilenceOrPass) {
    for (int rate : {48000, 44100}) {
        Reopen(rate);
        DspUnit *hp = Effect(SonoDspHighpassGetDescription());
        Set(hp, 0, 22000);
        const auto out = Process(hp, Sine(440, rate, 2048, 2), 2);
        for (float v : out)
            ASSERT_EQ(v, 0.0f) << rate;
        // The same unit goes straight from silence to pass-through, and the vectors must match bit
        // for bit, so neither the offset nor old history may reach the output.
        Set(hp, 0, 1.5f);
        const auto in = Sine(440, rate, 2048, 2);
        EXPECT_EQ(Process(hp, in, 2), in);
    }
}

TEST_F(FilterTest, HighpassClearsItsHistoryOnlyOnALargeCutoffMove) {
    DspUnit *hp = Effect(SonoDspHighpassGetDescription());
    auto *r = Record<SonoDspHighpass>(hp);
    const auto in = Sine(7000, kRate, 512, 2);
    Process(hp, in, 2);
    std::vector<float> none(2);
    Set(hp, 0, 5500);
    // A read of zero frames applies the new cutoff without running samples, which would overwrite
    // the history being checked.
    hp->description.read(&hp->state, none.data(), none.data(), 0, 2, 2);
    EXPECT_NE(r->history[0][2], 0.0f);  // a 500 Hz move keeps them
    Set(hp, 0, 6500);
    hp->description.read(&hp->state, none.data(), none.data(), 0, 2, 2);
    EXPECT_EQ(r->history[0][2], 0.0f);  // 1000 Hz clears them
}

TEST_F(FilterTest, SimpleLowpassAtTheTopPassesAndKeepsItsStages) {
    DspUnit *lp = Effect(SonoDspLowpassSimpleGetDescription());
    auto *r = Record<SonoDspLowpassSimple>(lp);
    Process(lp, Sine(440, kRate, 256, 2), 2);
    // An unchanged value afterwards shows that the top setting skips the stages instead of running
    // them with a coefficient of 1.
    const float kept = r->stage[1][1];
    Set(lp, 0, 22000);
    const auto in = Sine(440, kRate, 1024, 2);
    EXPECT_EQ(Process(lp, in, 2), in);
    EXPECT_EQ(r->stage[1][1], kept);
    // Both branches of the coefficient meet at rate / pi.
    const float c = kRate * 0.31830987f;
    // At c the lower branch gives 2 / (1 + 2). One hertz higher the line adds only about 0.00005,
    // inside the tolerance.
    SonoDspLowpassSimple a{}, b{};
    a.cutoff = c;
    b.cutoff = c + 1.0f;
    SonoDspLowpassSimpleMake(&a, kRate);
    SonoDspLowpassSimpleMake(&b, kRate);
    EXPECT_NEAR(a.a, 2.0f / 3.0f, 1e-4);
    EXPECT_NEAR(b.a, 2.0f / 3.0f, 1e-4);
}

TEST_F(FilterTest, TwoPoleAtOneHertzFallsSilent) {
    DspUnit *lp = Effect(SonoDspItLowpassGetDescription());
    Process(lp, Sine(440, kRate, 256, 2), 2);
    Set(lp, 0, 1);
    const auto out = Process(lp, Sine(440, kRate, 1024, 2), 2);
    auto *r = Record<SonoDspItLowpass>(lp);
    // With these coefficients the output is 2 * y1 - y2, which would carry on a ramp from old
    // history (0.3 after 0.2 gives 0.4). Silence therefore also needs the history zeroed.
    EXPECT_EQ(r->g, 0.0f);
    EXPECT_EQ(r->f0, 2.0f);
    EXPECT_EQ(r->f1, -1.0f);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(r->history[0][0], 0.0f);
}

TEST_F(FilterTest, MaskedChannelPassesThroughEveryFilter) {
    const std::pair<const DspDescription *(*)(), std::vector<float>> cases[] = {
        {SonoDspParamEqGetDescription, {5001, 1, 0.05f}},
        {SonoDspHighpassGetDescription, {15000}},
        {SonoDspLowpassSimpleGetDescription, {300}},
        {SonoDspItLowpassGetDescription, {300}},
        {SonoDspLowpassGetDescription, {300}},
    };
    for (const auto &[describe, params] : cases) {
        DspUnit *u = Effect(describe());
        for (size_t i = 0; i < params.size(); ++i)
            Set(u, int(i), params[i]);
        // Only channel 0 is filtered, so the odd samples, channel 1, must come out exactly as they
        // went in.
        u->state.speakerMask = 0x1;
        const auto in = Sine(5001, kRate, 3000, 2);
        for (bool inPlace : {false, true}) {
            const auto out = Process(u, in, 2, inPlace);
            for (size_t i = 1; i < in.size(); i += 2)
                ASSERT_EQ(out[i], in[i]) << describe()->name << " frame " << i / 2;
            EXPECT_LT(Level(out, 0, 2, 1000), 0.5 * Level(in, 0, 2, 1000)) << describe()->name;
        }
    }
}

}  // namespace
