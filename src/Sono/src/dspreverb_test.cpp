/*
 * Runs the reverb unit on sines and an impulse and compares the output with the input channel by
 * channel. Exact equality is expected where a channel must be passed through, and a difference
 * from the plain dry signal shows that the tail is sounding.
 */
#include "Sono/src/dspreverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

constexpr int kRate = 48000;

class ReverbTest : public dsptest::EffectTest {};

// The model scales what it is given: wet 0.33 is stored as 0.99, dry 0.66 as 1.32. A room size of
// 1.5 is clamped to 1.0, which the model holds as 0.98.
TEST_F(ReverbTest, ParametersMapOntoTheModel) {
    DspUnit *u = Effect(SonoDspReverbGetDescription());
    auto *r = Record<SonoDspReverb>(u);
    EXPECT_FLOAT_EQ(r->model.wet, 0.99f);
    EXPECT_FLOAT_EQ(r->model.dry, 1.32f);
    std::string text;
    Set(u, 5, 0.7f);
    EXPECT_EQ(Get(u, 5, &text), 1.0f);
    EXPECT_EQ(text, "FREEZE");
    Set(u, 5, 0.3f);
    EXPECT_EQ(Get(u, 5, &text), 0.0f);
    EXPECT_EQ(text, "NORMAL");
    Set(u, 0, 1.5f);
    EXPECT_FLOAT_EQ(Get(u, 0, &text), 1.0f);
    EXPECT_EQ(text, "1.00");
    EXPECT_FLOAT_EQ(r->model.roomSize, 0.98f);
}

TEST_F(ReverbTest, OnlyTheFirstTwoChannelsReverberate) {
    DspUnit *u = Effect(SonoDspReverbGetDescription());
    auto in = Sine(440, kRate, 4000, 4, 0.3f);
    for (bool inPlace : {false, true}) {
        const auto out = Process(u, in, 4, inPlace);
        for (size_t i = 0; i < 4000; ++i) {
            ASSERT_EQ(out[i * 4 + 2], in[i * 4 + 2]) << i;
            ASSERT_EQ(out[i * 4 + 3], in[i * 4 + 3]) << i;
        }
        // Dry 0.66 doubled by the model until the tail arrives.
        if (!inPlace) {
            EXPECT_NEAR(out[10 * 4], in[10 * 4] * 1.32f, 1e-6f);
        }
        EXPECT_GT(std::fabs(out[3000 * 4] - in[3000 * 4] * 1.32f), 1e-3f);
    }
}

TEST_F(ReverbTest, MonoBlockStaysInsideTheBlock) {
    DspUnit *u = Effect(SonoDspReverbGetDescription());
    // Eight extra samples of 9 follow the block in both buffers, so a write past the end, or a
    // read of them into the model, would show.
    std::vector<float> block(1024 + 8, 9.0f);
    for (size_t i = 0; i < 1024; ++i)
        block[i] = i == 0 ? 1.0f : 0.0f;
    std::vector<float> out(block.size(), 9.0f);
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_EQ(u->description.read(&u->state, block.data(), out.data(), 1024, 1, 1), SONO_RESULT_OK);
    for (size_t i = 1024; i < out.size(); ++i)
        EXPECT_EQ(out[i], 9.0f) << i;  // nothing written past the block
    // The tail sounds, and stays small: the 9s after the block never feed it.
    float peak = 0.0f;
    // Sample 0 carries the impulse itself, so the peak is taken from sample 1 on, in the output of
    // the third pass.
    for (size_t i = 1; i < 1024; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 1e-4f);
    EXPECT_LT(peak, 0.5f);
}

TEST_F(ReverbTest, MaskedSideIsCopied) {
    DspUnit *u = Effect(SonoDspReverbGetDescription());
    // Bit 1 alone leaves the right channel active, so the left must come through unchanged. 0xFFFC
    // clears both low bits and the whole block must equal the input.
    u->state.speakerMask = 0x2;
    const auto in = Sine(440, kRate, 3000, 2, 0.3f);
    const auto out = Process(u, in, 2);
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(out[i * 2], in[i * 2]) << i;
    EXPECT_NE(out[2500 * 2 + 1], in[2500 * 2 + 1]);
    u->state.speakerMask = 0xFFFC;
    EXPECT_EQ(Process(u, in, 2), in);
}

}  // namespace
