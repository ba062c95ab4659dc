/*
 * Checks the compressor, the normalizer and the distortion against closed formulas, mostly with
 * constant signals whose settled output can be worked out by hand. Blocks are long enough for
 * envelopes and peak memories to settle, or a formula follows them frame by frame. State carries
 * over between Process calls on one unit, which some tests use to prepare it, and the distortion
 * tests choose the vector or scalar path before they create a unit.
 */
#include "Sono/src/dspdynamics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Sono/src/dspkernel.h"
#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

constexpr int kRate = 48000;

class DynamicsTest : public dsptest::EffectTest {};

// Interleaved block with the same value in all samples, so the measured peak is constant.
std::vector<float> Dc(float v, size_t frames, int channels = 2) {
    return std::vector<float>(frames * size_t(channels), v);
}

TEST_F(DynamicsTest, CompressorSettlesAtTheThresholdTimesMakeUp) {
    struct Case {
        float thresholdDb, makeUpDb, input, settled;
    } cases[] = {
        {0, 0, 0.5f, 0.5f},                    // below the threshold: untouched
        {-6, 0, 1.0f, 1.0f / 1.9952623f},      // the envelope approaches 1.995
        {-6, 6, 1.0f, 1.0f},                   // make-up restores it
        {-20, 10, -0.8f, -0.1f * 3.1622777f},  // negative samples by their size
        {-60, 0, 0.25f, 0.001f},
    };
    for (const Case &c : cases) {
        DspUnit *u = Effect(SonoDspCompressorGetDescription());
        Set(u, 0, c.thresholdDb);
        Set(u, 3, c.makeUpDb);
        // 24000 frames are ten times the default attack of 2400 frames, which leaves about e^-10
        // of the starting distance, well inside the relative tolerance of 1e-3.
        const auto out = Process(u, Dc(c.input, 24000), 2);
        EXPECT_NEAR(out.back(), c.settled, 1e-3f * std::fabs(c.settled)) << c.thresholdDb << " " << c.makeUpDb;
    }
}

TEST_F(DynamicsTest, CompressorGainReductionFollowsTheAttackOnAStep) {
    DspUnit *u = Effect(SonoDspCompressorGetDescription());
    Set(u, 0, -6);
    Set(u, 1, 20);  // attack ms
    auto in = Dc(0.1f, 4800);
    const auto step = Dc(1.0f, 9600);
    in.insert(in.end(), step.begin(), step.end());
    const auto out = Process(u, in, 2);
    const double threshold = std::pow(10.0, -6 * 0.05);
    const double c = std::exp(-1000.0 / (20.0 * kRate));
    // Below the threshold the envelope has been releasing from 1 towards
    // 0.1 / threshold for 4800 frames (release 50 ms).
    const double quiet = 0.1 / threshold;
    // Two release times pass in 4800 frames: 0.2 + 0.8 x e^-2 is about 0.31, still below 1 when
    // the step arrives.
    const double env = quiet + (1.0 - quiet) * std::pow(std::exp(-1000.0 / (50.0 * kRate)), 4800.0);
    const double level = 1.0 / threshold;
    for (size_t n : {0, 10, 480, 960, 4800}) {
        // n + 1, because the first frame of the step already moves the envelope before its gain is
        // taken. At n = 480 the envelope is about 0.97 and the gain still 1; at n = 960 it is
        // about 1.38 and the gain 0.73.
        const double e = level + (env - level) * std::pow(c, double(n + 1));
        const double want = e <= 1.0 ? 1.0 : 1.0 / e;
        EXPECT_NEAR(out[(4800 + n) * 2], want, 1e-3) << n;
        EXPECT_EQ(out[(4800 + n) * 2 + 1], out[(4800 + n) * 2]);  // one gain for all channels
    }
}

TEST_F(DynamicsTest, CompressorMaskedBlockKeepsItsState) {
    DspUnit *u = Effect(SonoDspCompressorGetDescription());
    Set(u, 0, -12);
    Process(u, Dc(0.9f, 500), 2);
    auto *r = Record<SonoDspCompressor>(u);
    const SonoDspCompressor before = *r;
    // Bits 0 and 1 are clear, so neither channel of the stereo block is processed.
    u->state.speakerMask = 0xFFFC;
    const auto in = Dc(0.3f, 700);
    EXPECT_EQ(Process(u, in, 2), in);
    EXPECT_EQ(r->envelope, before.envelope);
    EXPECT_EQ(r->peak[0], before.peak[0]);
    // An index past the table writes nothing.
    float v = 7.0f;
    char text[32] = "x";
    // The compressor has parameters 0 to 3; index 4 returns OK but must leave the value and the
    // text alone.
    EXPECT_EQ(u->description.getParameter(&u->state, 4, &v, text), SONO_RESULT_OK);
    EXPECT_EQ(v, 7.0f);
    EXPECT_STREQ(text, "x");
}

TEST_F(DynamicsTest, NormalizeLiftsThePeakWithinItsLimits) {
    struct Case {
        float fadeMs, lowest, maxAmp, input, settled;
    } cases[] = {
        {100, 0.1f, 20, 0.5f, 1.0f},     // gain 2
        {100, 0.1f, 20, 0.001f, 0.01f},  // quiet: the floor caps the gain at 10
        {100, 0.1f, 5, 0.001f, 0.005f},  // or the maximum amplification
        {100, 0.0f, 20, 0.001f, 0.02f},  // no floor: the maximum
        {0, 0.1f, 20, 0.5f, 1.0f},       // no fade: at once
        {100, 0.0f, 20, 0.0f, 0.0f},     // silence over no floor stays silent
    };
    for (const Case &c : cases) {
        DspUnit *u = Effect(SonoDspNormalizeGetDescription());
        Set(u, 0, c.fadeMs);
        Set(u, 1, c.lowest);
        Set(u, 2, c.maxAmp);
        // 9600 frames are twice the 100 ms fade, so the peak has had time to fall from 1 to the
        // floor or to the input.
        const auto out = Process(u, Dc(c.input, 9600), 2);
        EXPECT_NEAR(out.back(), c.settled, 1e-5f) << c.fadeMs << " " << c.lowest << " " << c.maxAmp;
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    DspUnit *u = Effect(SonoDspNormalizeGetDescription());
    // Without a fade the starting peak of 1 is gone in the first frame: it drops to the floor of
    // 0.1, the input raises it to 0.25, and the gain is 4 at once.
    Set(u, 0, 0);
    const auto once = Process(u, Dc(0.25f, 2), 2);
    EXPECT_FLOAT_EQ(once[0], 1.0f);
}

TEST_F(DynamicsTest, NormalizeGainRisesAsThePeakFalls) {
    DspUnit *u = Effect(SonoDspNormalizeGetDescription());
    // Full-scale input holds the peak memory at 1, so the fall measured next starts from a known
    // value.
    Process(u, Dc(1.0f, 10), 2);
    const auto out = Process(u, Dc(0.01f, 24000), 2);
    // The peak memory falls by 1 / (5 s x rate) per frame from 1.
    for (size_t n : {1000, 12000, 23999}) {
        const double peak = 1.0 - double(n + 1) / (5.0 * kRate);
        // At frame 23999 the peak has lost 24000 / 240000 = 0.1, so 0.01 comes out as 0.01 / 0.9.
        EXPECT_NEAR(out[n * 2], 0.01 / peak, 1e-5) << n;
    }
}

TEST_F(DynamicsTest, DistortionShapesBySoftClipping) {
    struct Case {
        float level, input, output;
    } cases[] = {
        {0, 0.3f, 0.3f},       {0.5f, 1.0f, 1.0f},  {0.5f, 0.25f, 0.5f},
        {0.5f, -0.25f, -0.5f}, {1, 0.5f, 0.99995f}, {1, -0.01f, -0.99505f},
    };
    for (bool vector : {false, true}) {
        // Must come before Effect, because the unit reads this setting only when it is created.
        SonoSetVectorPaths(vector);
        for (const Case &c : cases) {
            DspUnit *u = Effect(SonoDspDistortionGetDescription());
            Set(u, 0, c.level);
            // 13 stereo frames are 26 samples, not a multiple of four, so the four-wide kernel
            // also has a remainder to shape.
            const auto out = Process(u, Dc(c.input, 13), 2);
            for (float v : out)
                ASSERT_NEAR(v, c.output, 1e-3f) << c.level << " " << c.input << " vector " << vector;
        }
    }
}

TEST_F(DynamicsTest, DistortionMaskedChannelIsTheInputToTheLastFrame) {
    for (bool vector : {false, true}) {
        SonoSetVectorPaths(vector);
        DspUnit *u = Effect(SonoDspDistortionGetDescription());
        // Only the left channel is processed, so even with vector paths on the unit has to take
        // the scalar way and copy the right channel.
        u->state.speakerMask = 0x1;
        const auto in = Sine(440, kRate, 1021, 2, 0.3f);
        // In place, the masked channel must survive in the same buffer; with separate buffers it
        // must be copied over.
        for (bool inPlace : {false, true}) {
            const auto out = Process(u, in, 2, inPlace);
            for (size_t i = 0; i < in.size(); i += 2) {
                ASSERT_EQ(out[i + 1], in[i + 1]) << i / 2;
                // The default level 0.5 gives k = 2, so the curve is 3x / (1 + 2|x|).
                ASSERT_NEAR(out[i], 3 * in[i] / (1 + 2 * std::fabs(in[i])), 1e-3) << i / 2;
            }
        }
    }
}

}  // namespace
