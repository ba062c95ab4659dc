/*
 * Drives the reverb unit through its parameter calls and blocks of samples, then checks both the
 * returned audio and the engine record behind it. The tests set parameters by number and then run
 * a block, because property edits reach the engine only with a processed block. Of the numbers
 * used, 0 is the dry level and 1, 4, 5, 8, 10 and 12 are room, decay time, decay HF ratio, reverb,
 * diffusion and HF reference.
 */
#include "Sono/src/dspsfxreverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

constexpr int kRate = 48000;

class SfxReverbUnitTest : public dsptest::EffectTest {
  protected:
    // The full speaker mask makes blocks count as processed; with a mask of 0 the unit hands its
    // input through instead.
    DspUnit *Make() {
        DspUnit *u = Effect(SonoDspSfxReverbGetDescription());
        u->state.speakerMask = 0xFFFF;
        return u;
    }
    static SonoDspSfxReverb *R(DspUnit *u) { return Record<SonoDspSfxReverb>(u); }
};

TEST_F(SfxReverbUnitTest, PendingPropertiesApplyAtTheNextReadAndDryLevelAtOnce) {
    DspUnit *u = Make();
    EXPECT_EQ(Get(u, 1), -10000);
    EXPECT_EQ(Get(u, 4), 1.0f);
    std::string text;
    EXPECT_EQ(Get(u, 12, &text), 5000);
    EXPECT_EQ(text, "5000.000000");
    Set(u, 1, -1000.4f);
    EXPECT_EQ(Get(u, 1), -10000);  // still the applied value
    Set(u, 0, -10000);
    // -10000 mB is -100 dB, so the gain is 10^(-10000 / 2000) = 1e-5, and it holds before a block
    // has run.
    EXPECT_FLOAT_EQ(R(u)->dryGain, 1e-5f);
    EXPECT_EQ(Get(u, 0), -10000);
    Process(u, std::vector<float>(64 * 2, 0.0f), 2);
    // Room is a whole number of mB, so the -1000.4 set above reads back as -1000 and its text has
    // no decimals.
    EXPECT_EQ(Get(u, 1, &text), -1000);
    EXPECT_EQ(text, "-1000");
    float v;
    char t[32];
    EXPECT_EQ(DspUnitSetParameter(u, 15, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(DspUnitGetParameter(u, 15, &v, t, 32), SONO_RESULT_BAD_ARGUMENT);

    // A decay HF ratio above 1 asks for an HF gain above 1: no damping at all.
    Set(u, 5, 1.5f);
    Process(u, std::vector<float>(64 * 2, 0.0f), 2);
    for (const SfxLateLine &l : R(u)->engine.lines)
        EXPECT_EQ(l.dampTarget, 1.0f);
    // Diffusion 0: no mixing between lines and no loop scaling.
    Set(u, 10, 0);
    Process(u, std::vector<float>(64 * 2, 0.0f), 2);
    EXPECT_EQ(R(u)->engine.rotation.target, 0.0f);
    EXPECT_EQ(R(u)->engine.loopScale.target, 1.0f);
}

TEST_F(SfxReverbUnitTest, MaskedBlocksPassAndResetTheEngineOnce) {
    DspUnit *u = Make();
    Set(u, 1, 0);
    Set(u, 8, 0);
    const auto in = Sine(440, kRate, 2048, 2, 0.3f);
    Process(u, in, 2);
    SfxReverbEngine &e = R(u)->engine;
    // Sums magnitudes so that positive and negative samples cannot cancel out and look like a
    // cleared buffer.
    auto preEnergy = [&] {
        double s = 0;
        for (uint32_t i = 0; i < e.pre.size; ++i)
            s += std::fabs(e.pre.buffer[i]);
        return s;
    };
    EXPECT_GT(preEnergy(), 0);
    u->state.speakerMask = 0;
    EXPECT_EQ(Process(u, in, 2), in);
    EXPECT_EQ(preEnergy(), 0);
    EXPECT_EQ(R(u)->lastMask, 0);
    // A block of 3,000 frames right after that reset to 1,024 goes through whole.
    u->state.speakerMask = 0xFFFF;
    const auto longIn = Sine(440, kRate, 3000, 2, 0.3f);
    std::vector<float> out(longIn.size());
    std::vector<float> work = longIn;
    // Calls read directly to pass all 3000 frames in one block. The output starts at zero, so a
    // nonzero left sample in the last frame, index 5998, shows that the block was filled to its
    // end.
    EXPECT_EQ(u->description.read(&u->state, work.data(), out.data(), 3000, 2, 2), SONO_RESULT_OK);
    EXPECT_NE(out[2 * 2999], 0.0f);
}

// An impulse's tail falls 30 dB in half the decay time (no HF damping).
TEST_F(SfxReverbUnitTest, ImpulseDecayFollowsTheDecayTime) {
    for (float decay : {0.8f, 2.0f}) {
        DspUnit *u = Make();
        Set(u, 0, -10000);  // wet only
        Set(u, 1, 0);
        Set(u, 8, 0);
        Set(u, 4, decay);
        Set(u, 5, 1.0f);
        const size_t frames = size_t(kRate * decay * 1.2f);
        std::vector<float> in(frames * 2, 0.0f);
        in[0] = in[1] = 1;
        const auto out = Process(u, in, 2);
        const size_t window = kRate / 50;
        auto energy = [&](size_t start) {
            double s = 0;
            for (size_t j = start; j < start + window; ++j)
                s += double(out[2 * j]) * out[2 * j] + double(out[2 * j + 1]) * out[2 * j + 1];
            return s;
        };
        // Measuring starts 0.2 s in, past the onset. For a decay of 0.8 s the 960-frame windows
        // start near frames 9600 and 28800 of about 46080, so both fit.
        const size_t ref = size_t(kRate * 0.2f);
        const double db = 10 * std::log10(energy(ref + size_t(kRate * decay * 0.5f)) / energy(ref));
        EXPECT_NEAR(db, -30, 6) << "decay " << decay;
    }
}

}  // namespace
