/*
 * Drives the echo, the two-channel feedback echo, the chorus and the flange through their
 * parameters and checks what comes out, mostly by sending an impulse in and looking at which
 * frames it returns and how large. The tests create a unit with Effect, set parameters by index
 * and run interleaved blocks through Process; where the output cannot show enough, they read the
 * unit's record for line lengths, stored samples and clearing. A unit keeps its line between
 * Process calls, so successive calls on one unit continue the same signal, and several tests
 * depend on that.
 */
#include "Sono/src/dspdelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Sono/src/testsupport/dspeffecttest.h"

namespace {

// One millisecond is 48 frames at this rate, so the delays below turn into whole frame counts: 10
// ms is 480 frames.
constexpr int kRate = 48000;

class DelayTest : public dsptest::EffectTest {};

// Silence with one frame of the given amplitude on all channels; at must be below frames.
std::vector<float> Impulse(size_t frames, int channels, float amplitude = 1.0f, size_t at = 0) {
    std::vector<float> s(frames * size_t(channels), 0.0f);
    for (int c = 0; c < channels; ++c)
        s[at * size_t(channels) + size_t(c)] = amplitude;
    return s;
}

// Frames of one channel whose magnitude exceeds the floor.
std::vector<size_t> Hits(const std::vector<float> &s, int channel, int channels, float floor = 1e-6f) {
    std::vector<size_t> at;
    // Walks whole frames of the interleaved block; the strict comparison drops exact zeros as well
    // as rounding residue up to the floor.
    for (size_t i = 0; i * size_t(channels) < s.size(); ++i)
        if (std::fabs(s[i * size_t(channels) + size_t(channel)]) > floor)
            at.push_back(i);
    return at;
}

TEST_F(DelayTest, EchoRepeatsAnImpulseAtItsDelayWithItsDecay) {
    struct Case {
        float decay, dry, wet;
    } cases[] = {{0.5f, 1, 1}, {0, 1, 1}, {1, 0, 0.5f}, {0.25f, 0.3f, 0.7f}};
    for (const Case &c : cases) {
        DspUnit *u = Effect(SonoDspEchoGetDescription());
        Set(u, 0, 10);  // 480 frames
        Set(u, 1, c.decay);
        Set(u, 3, c.dry);
        Set(u, 4, c.wet);
        const auto out = Process(u, Impulse(2000, 2), 2);
        // The line keeps 16-bit values: each repeat is truncated.
        double v = 1.0;
        // At decay 0.5 the repeat at frame 480 has the full size, and 0.5 x 32767 = 16383.5 is
        // then cut to 16383, so the one at frame 960 is 0.499985 instead of 0.5.
        for (size_t i = 0; i < 2000; ++i) {
            double want = 0.0;
            if (i == 0) {
                want = c.dry;
            } else if (i % 480 == 0) {
                // The repeat is taken before the decay is applied, so the decay first shows in the
                // second repeat.
                want = c.wet * v;
                v = std::trunc(v * c.decay * 32767.0) / 32767.0;
            }
            if (i == 0)
                v = std::trunc(1.0 * 32767.0) / 32767.0;
            ASSERT_NEAR(out[i * 2], want, 1e-6) << c.decay << " frame " << i;
            ASSERT_EQ(out[i * 2 + 1], out[i * 2]);
        }
    }
}

TEST_F(DelayTest, EchoLineSizeAndChannelLimit) {
    DspUnit *u = Effect(SonoDspEchoGetDescription());
    auto *r = Record<SonoDspEcho>(u);
    EXPECT_EQ(r->length, 24000u);
    // 24000 frames x 2 channels x 2 bytes.
    EXPECT_EQ(r->lineBytes, 96000u);
    Set(u, 2, 1);
    Set(u, 0, 100);
    EXPECT_EQ(r->lineChannels, 1);
    EXPECT_EQ(r->lineBytes, 4800u * 2u);
    // A stereo block is wider than the line: it passes unchanged, and a mask
    // change does not clear past the line.
    u->state.speakerMask = 0x2;
    const auto in = Sine(440, kRate, 600, 2);
    EXPECT_EQ(Process(u, in, 2), in);
    // Mono goes through it.
    const auto mono = Impulse(5000, 1);
    u->state.speakerMask = 0xFFFF;
    // 5000 frames hold just one repeat, since the second would come at frame 9600.
    EXPECT_EQ(Hits(Process(u, mono, 1), 0, 1), (std::vector<size_t>{0, 4800}));
}

TEST_F(DelayTest, EchoLimitsTheStoredSumAndClearsAChangedChannel) {
    DspUnit *u = Effect(SonoDspEchoGetDescription());
    Set(u, 0, 1);  // 48 frames
    Set(u, 1, 1);
    auto *r = Record<SonoDspEcho>(u);
    auto in = Impulse(49, 2, 0.5f);
    // The line is 48 frames long, so frame 48 lands on row 0 again: 0.9 plus the stored 0.5 at
    // full decay makes 1.4, which must stop at 32767 instead of wrapping.
    in[48 * 2] = in[48 * 2 + 1] = 0.9f;
    Process(u, in, 2);
    EXPECT_EQ(r->line[0], 32767);
    EXPECT_EQ(r->line[1], 32767);
    // Only bit 1 of the mask changes, so the right column is wiped while the left sample in row 0
    // has to survive.
    u->state.speakerMask = 0xFFFD;
    Process(u, Impulse(1, 2, 0.0f), 2);
    EXPECT_EQ(r->line[0], 32767);
    EXPECT_EQ(r->line[1], 0);
}

TEST_F(DelayTest, ItEchoFeedsBackPerSide) {
    DspUnit *u = Effect(SonoDspItEchoGetDescription());
    Set(u, 2, 10);  // left 480 frames
    Set(u, 3, 25);  // right 1200 frames
    const auto out = Process(u, Impulse(3000, 2), 2);
    // w = f = 0.5: the dry half at once, then w f^(k-1) at each multiple.
    EXPECT_EQ(Hits(out, 0, 2), (std::vector<size_t>{0, 480, 960, 1440, 1920, 2400, 2880}));
    EXPECT_EQ(Hits(out, 1, 2), (std::vector<size_t>{0, 1200, 2400}));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[480 * 2], 0.5f);
    EXPECT_FLOAT_EQ(out[960 * 2], 0.25f);
    // Frame 2880 is the sixth repeat on the left, 0.5 x 0.5^5, while frame 2400 is only the second
    // on the right, 0.5 x 0.5.
    EXPECT_FLOAT_EQ(out[2880 * 2], 0.5f / 32.0f);
    EXPECT_FLOAT_EQ(out[2400 * 2 + 1], 0.25f);
}

TEST_F(DelayTest, ItEchoAllWetIsAPureDelay) {
    DspUnit *u = Effect(SonoDspItEchoGetDescription());
    // Fully wet and without feedback, each side gives a single copy, 96 frames late on the left
    // and 144 on the right. The line holds floats, so the copy can be compared exactly.
    Set(u, 0, 100);
    Set(u, 1, 0);
    Set(u, 2, 2);
    Set(u, 3, 3);
    const auto in = Sine(440, kRate, 1000, 4);
    const auto out = Process(u, in, 4);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[i * 4 + 0], i >= 96 ? in[(i - 96) * 4] : 0.0f) << i;
        ASSERT_EQ(out[i * 4 + 1], i >= 144 ? in[(i - 144) * 4 + 1] : 0.0f) << i;
        ASSERT_EQ(out[i * 4 + 2], in[i * 4 + 2]);  // past the first two: untouched
        ASSERT_EQ(out[i * 4 + 3], in[i * 4 + 3]);
    }
    // Mono echoes with the left delay.
    Process(u, std::vector<float>(1000, 0.0f), 1);
    // The 1000 silent frames before this push the earlier sine out of the 96-frame line, so only
    // the impulse can show.
    EXPECT_EQ(Hits(Process(u, Impulse(300, 1), 1), 0, 1), (std::vector<size_t>{96}));
}

TEST_F(DelayTest, ItEchoBuffersFollowTheRateAndTheDelays) {
    for (auto [rate, length] : {std::pair{48000, 48u}, std::pair{44100, 44u}}) {
        Reopen(rate);
        DspUnit *u = Effect(SonoDspItEchoGetDescription());
        Set(u, 2, 1);
        // 1 ms at 44100 Hz is 44.1 frames, and the length keeps the whole 44.
        EXPECT_EQ(Record<SonoDspItEcho>(u)->length[0], length) << rate;
    }
    Reopen(kRate);
    DspUnit *u = Effect(SonoDspItEchoGetDescription());
    auto *r = Record<SonoDspItEcho>(u);
    Process(u, Sine(440, kRate, 30000, 2), 2);
    float *left = r->buffer[0];
    const float kept = left[100];
    ASSERT_NE(kept, 0.0f);
    // Feedback has no part in the buffer size, so changing it must keep both the allocation and
    // the echo stored in it. A new delay clears both sides, even when only the left one changes.
    Set(u, 1, 20);
    EXPECT_EQ(r->buffer[0], left);
    EXPECT_EQ(r->buffer[0][100], kept);
    Set(u, 2, 400);
    EXPECT_EQ(r->length[0], 19200u);
    EXPECT_EQ(r->buffer[1][100], 0.0f);  // both cleared
    std::string text;
    Set(u, 0, 33.3f);
    EXPECT_NEAR(Get(u, 0, &text), 33.3f, 1e-4f);
    EXPECT_EQ(text, "33.3");
    // This parameter is a switch: 0.7 reads back as 1.
    Set(u, 4, 0.7f);
    EXPECT_EQ(Get(u, 4, &text), 1.0f);
    EXPECT_EQ(text, "on");
}

TEST_F(DelayTest, ChorusLineLengthAndDryPath) {
    DspUnit *u = Effect(SonoDspChorusGetDescription());
    auto *r = Record<SonoDspChorus>(u);
    EXPECT_EQ(r->length, 3840u);
    Set(u, 4, 0);
    // A delay of zero still leaves a line of four rows.
    EXPECT_EQ(r->length, 4u);
    Set(u, 0, 1);
    for (int i = 1; i <= 3; ++i)
        Set(u, i, 0);
    const auto in = Sine(440, kRate, 2000, 2);
    const auto out = Process(u, in, 2);
    // The dry path carries a factor of 32768 / 32767, so a dry mix of 1 is not bit-exact here, as
    // it is for the flange.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], in[i] * 32768.0f / 32767.0f);
    // The 2000 frames before are a multiple of the four rows, so this frame lands in row 0, where
    // both ends of the 16-bit range can be read.
    Process(u, std::vector<float>{2.0f, -3.0f}, 2);
    EXPECT_EQ(r->line[0], 32767);
    EXPECT_EQ(r->line[1], -32768);
}

TEST_F(DelayTest, ChorusWithoutDepthDelaysByHalfItsLine) {
    DspUnit *u = Effect(SonoDspChorusGetDescription());
    Set(u, 4, 10);  // 960 rows
    Set(u, 6, 0);
    Set(u, 0, 0);
    Set(u, 1, 0.2f);
    Set(u, 2, 0.1f);
    Set(u, 3, 0.05f);
    const auto out = Process(u, Impulse(2000, 2, 1.0f, 10), 2);
    // Without depth the three taps meet at half the line: 10 + 960 / 2 = 490. Their mixes add up
    // there: 0.2 + 0.1 + 0.05 = 0.35.
    EXPECT_EQ(Hits(out, 0, 2), (std::vector<size_t>{490}));
    EXPECT_NEAR(out[490 * 2], 0.35f, 1e-6f);
    EXPECT_EQ(out[490 * 2 + 1], out[490 * 2]);
}

TEST_F(DelayTest, ChorusUnmaskingClearsOnlyThatColumn) {
    DspUnit *u = Effect(SonoDspChorusGetDescription());
    auto *r = Record<SonoDspChorus>(u);
    // 5000 frames are more than the 3840 rows, so both columns are full before the mask changes.
    Process(u, Sine(440, kRate, 5000, 2), 2);
    u->state.speakerMask = 0x1;
    Process(u, Sine(440, kRate, 10, 2), 2);
    u->state.speakerMask = 0x3;
    Process(u, std::vector<float>(2, 0.0f), 2);
    int left = 0, right = 0;
    for (uint32_t row = 0; row < r->length; ++row) {
        left += r->line[row * uint32_t(r->lineChannels)] != 0;
        right += r->line[row * uint32_t(r->lineChannels) + 1] != 0;
    }
    EXPECT_GT(left, 1000);
    EXPECT_LE(right, 1);  // only the row written after the change
}

TEST_F(DelayTest, FlangeLineFollowsDepthAndKeepsFullScale) {
    DspUnit *u = Effect(SonoDspFlangeGetDescription());
    auto *r = Record<SonoDspFlange>(u);
    EXPECT_EQ(r->length, 480u);
    Set(u, 2, 0.01f);
    EXPECT_EQ(r->length, 4u);
    Process(u, std::vector<float>{1.0f, -1.0f}, 2);
    // Full scale is 32768, so 1.0 has to be held at 32767 while -1.0 fits exactly.
    EXPECT_EQ(r->line[0], 32767);
    EXPECT_EQ(r->line[1], -32768);
    std::string text;
    EXPECT_FLOAT_EQ(Get(u, 0, &text), 0.45f);
    // The value is a fraction but its text is in percent.
    EXPECT_EQ(text, "45.0");
    Set(u, 0, 1);
    Set(u, 1, 0);
    const auto in = Sine(440, kRate, 3000, 2);
    EXPECT_EQ(Process(u, in, 2), in);
}

TEST_F(DelayTest, FlangeTapDelaysByTheSweep) {
    DspUnit *u = Effect(SonoDspFlangeGetDescription());
    Set(u, 0, 0);
    Set(u, 1, 1);
    Set(u, 3, 0);  // the sweep stands at its middle
    const auto out = Process(u, Impulse(1000, 2, 1.0f, 5), 2);
    const auto hits = Hits(out, 0, 2);
    ASSERT_FALSE(hits.empty());
    // Half of the 480 rows is 240 frames. The impulse may be spread over neighbouring frames, so
    // the test bounds where it falls and compares the sum, not a single sample.
    EXPECT_GE(hits.front(), 5u + 235u);
    EXPECT_LE(hits.back(), 5u + 245u);
    double sum = 0.0;
    for (size_t i : hits)
        sum += out[i * 2];
    EXPECT_NEAR(sum, 32767.0 / 32768.0, 1e-5);
}

TEST_F(DelayTest, FlangeProcessesEveryChannelOfAWideInput) {
    // Inputs may be wider than the output: six channels into a stereo mix.
    Reopen(kRate, 2, 6);
    DspUnit *u = Effect(SonoDspFlangeGetDescription());
    Set(u, 0, 0);
    Set(u, 1, 1);
    const auto out = Process(u, Impulse(2000, 6), 6);
    for (int c = 0; c < 6; ++c) {
        const auto hits = Hits(out, c, 6);
        ASSERT_FALSE(hits.empty()) << c;
        EXPECT_GT(hits.front(), 200u) << c;
        // The channels of a frame must share one sweep position; stepping it per channel would
        // move the hits apart.
        EXPECT_EQ(hits, Hits(out, 0, 6)) << c;
    }
}

}  // namespace
