/*
 * Checks how a connection carries a matrix of speaker levels and a volume, how changes to them
 * ramp in, and how mixing adds the result to an output buffer. Most tests get a connection from
 * Edge(), load levels or a volume, and then either mix and compare samples or read the
 * connection's fields. A change of level or volume may start a ramp, so tests that need exact
 * products mix past it or call DspConnectionEndRamp first. The last two tests cover the pools that
 * hand out connections and level matrices.
 */
#include "Sono/src/dspconnection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Sono/src/dsppool.h"
#include "Sono/src/testsupport/dsptest.h"

namespace {

// Wires the fixture's mixer to itself, so a test gets a connection with both ends attached without
// making units of its own. DetachedInputGivesNoDefaults builds a bare connection instead, because
// it needs one without an input.
class ConnectionTest : public dsptest::GraphTest {
  protected:
    DspConnection *Edge() {
        DspConnection *c = nullptr;
        Connect(Mixer(), Mixer(), &c);
        return c;
    }
};

// Mixes frames of a mono DC of 1.0 into stereo and returns the left channel.
std::vector<float> MixDc(DspConnection *c, uint32_t frames) {
    // With an input of 1.0 and a zeroed output, a left sample equals the gain used for that frame,
    // so a ramp can be read straight from the result. The zero fill matters because mixing adds to
    // the buffer.
    std::vector<float> in(frames, 1.0f), out(size_t(frames) * 2, 0.0f), left(frames);
    DspConnectionMix(c, out.data(), in.data(), 2, 1, frames);
    for (uint32_t i = 0; i < frames; ++i)
        left[i] = out[size_t(i) * 2];
    return left;
}

// The step from 1.0 to 0.5 is spread over 64 samples, and sample i has gain 1 - 0.5 * i / 64. The
// first sample therefore still has the old gain, and sample 32 has 0.75.
TEST_F(ConnectionTest, VolumeRampsOverSixtyFourSamples) {
    DspConnection *c = Edge();
    DspConnectionSetIdentity(c);
    DspConnectionSetMix(c, 0.5f);
    EXPECT_EQ(c->rampSamples, 64);
    std::vector<float> a = MixDc(c, 40);
    EXPECT_EQ(c->rampSamples, 24);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_NEAR(a[i], 1.0f - 0.5f * float(i) / 64.0f, 1e-5f) << i;
    // This block starts 40 samples into the ramp, at 1 - 0.5 * 40 / 64 = 0.6875. It uses the 24
    // samples left and then holds steady for 16, so a ramp has to survive the end of one block and
    // finish inside another.
    std::vector<float> b = MixDc(c, 40);
    EXPECT_EQ(c->rampSamples, 0);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_NEAR(b[i], 1.0f - 0.5f * float(40 + i) / 64.0f, 1e-5f) << i;
    for (uint32_t i = 24; i < 40; ++i)
        EXPECT_EQ(b[i], 0.5f) << "the 65th sample on uses volume x target exactly";
}

// Volume is held to -1..1. A request for 2.0 becomes 1.0, which the connection already has after
// the identity set-up, so no ramp may start.
TEST_F(ConnectionTest, VolumeIsClampedAndRepeatsStartNoRamp) {
    DspConnection *c = Edge();
    DspConnectionSetIdentity(c);
    DspConnectionSetMix(c, 2.0f);
    EXPECT_EQ(c->volume, 1.0f);
    EXPECT_EQ(c->rampSamples, 0);
    DspConnectionSetMix(c, -3.0f);
    EXPECT_EQ(c->volume, -1.0f);
}

TEST_F(ConnectionTest, DefaultLevelsFollowTheSpeakerMode) {
    // Rows are stored one after the other with `in` levels each, so with six inputs, row 1 and
    // column 4 is entry 10, or 0.49. The last case uses a mode that yields all zeros and still
    // returns OK.
    struct Case {
        int mode, in;
        float pan;
        std::vector<float> rows;  // two rows of `in` levels
    } cases[] = {
        {2, 1, 0.0f, {0.70710678f, 0.70710678f}},
        {1000, 1, 0.0f, {0.5f, 0.5f}},
        {2, 1, -1.0f, {1, 0}},
        {2, 2, 0.5f, {0.5f, 0, 0, 1}},
        {2, 6, 0.0f, {1, 0, 0.707f, 0, -0.872f, -0.49f, 0, 1, 0.707f, 0, 0.49f, 0.872f}},
        {5, 1, 1.0f, {0, 1}},
        {2, 3, 0.0f, {1, 0, 0, 0, 1, 0}},
        {1, 3, 0.0f, {1, 1, 1, 0, 0, 0}},
        {9, 2, 0.0f, {0, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        // A new connection for each case keeps one case's levels from becoming the ramp start of
        // the next, which the check on current below relies on.
        DspConnection *c = Edge();
        ASSERT_EQ(DspConnectionSetDefaultLevels(c, k.pan, 2, k.in, k.mode), SONO_RESULT_OK);
        EXPECT_EQ(c->levelsBuilt, 1);
        for (int r = 0; r < 2; ++r)
            for (int j = 0; j < k.in; ++j)
                EXPECT_NEAR(c->target[r][j], k.rows[size_t(r * k.in + j)], 1e-6f)
                    << "mode " << k.mode << " in " << k.in << " at " << r << "," << j;
        // A fresh connection fades in from silence.
        EXPECT_EQ(c->current[0][0], 0.0f);
    }
}

TEST_F(ConnectionTest, DetachedInputGivesNoDefaults) {
    DspConnection c{};
    EXPECT_EQ(DspConnectionSetDefaultLevels(&c, 0, 2, 1, 2), SONO_RESULT_INTERNAL);
}

// Levels are given row by row, one row per output. The third argument is the number of inputs and
// sets the stride, so 0.3 is output 1, input 0. Reading back with three columns moves 0.4 to index
// 1 * 3 + 1 = 4, and the column never set reads as zero.
TEST_F(ConnectionTest, SetAndGetLevels) {
    DspConnection *c = Edge();
    const float levels[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(DspConnectionSetLevels(c, nullptr, 2), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(DspConnectionSetLevels(c, levels, 2, 2), SONO_RESULT_OK);
    EXPECT_EQ(c->target[1][0], 0.3f);
    EXPECT_EQ(c->target[1][2], 0.0f);
    float back[2 * 3];
    ASSERT_EQ(DspConnectionGetLevels(c, back, 3), SONO_RESULT_OK);
    EXPECT_EQ(back[1], 0.2f);
    EXPECT_EQ(back[4], 0.4f);
    EXPECT_EQ(back[5], 0.0f);
    // A count below the matrix's columns reads only what fits.
    float narrow[2] = {-1, -1};
    ASSERT_EQ(DspConnectionGetLevels(c, narrow, 1), SONO_RESULT_OK);
    EXPECT_EQ(narrow[0], 0.1f);
    EXPECT_EQ(narrow[1], 0.3f);
}

// Cross levels of 0.00005 count as zero. Were they mixed, out[0] would be 0.5 * 1 + 0.00005 * 2 =
// 0.5001 and fail the exact comparison.
TEST_F(ConnectionTest, TinyCrossLevelsMixOnlyTheDiagonal) {
    DspConnection *c = Edge();
    const float levels[4] = {0.5f, 0.00005f, 0.00005f, 0.25f};
    DspConnectionSetLevels(c, levels, 2, 2);
    DspConnectionEndRamp(c);
    const float in[4] = {1, 2, 1, 2};
    float out[4] = {};
    DspConnectionMix(c, out, in, 2, 2, 2);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.5f);
}

TEST_F(ConnectionTest, ZeroVolumeAddsNothingAfterTheRamp) {
    DspConnection *c = Edge();
    DspConnectionSetIdentity(c);
    DspConnectionSetMix(c, 0.0f);
    // These 64 frames use up the whole ramp, so the next block must be exactly zero and not merely
    // close.
    MixDc(c, 64);
    std::vector<float> after = MixDc(c, 16);
    for (float v : after)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(ConnectionTest, VectorAndScalarMixesAgree) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1, 1);
    // The graph is reopened with eight channels each way because the largest shape below is 8x8.
    Close();
    DspGraphFormat f = DspGraphDefaultFormat();
    f.outputChannels = 8;
    f.maxInputChannels = 8;
    Open(f);
    const std::pair<int, int> shapes[] = {{2, 1}, {2, 2}, {6, 1}, {6, 2}, {6, 6}, {8, 1}, {8, 2}, {8, 8}, {3, 5}};
    for (auto [oc, ic] : shapes) {
        for (bool diagonal : {true, false}) {
            DspConnection *c = Edge();
            std::vector<float> levels(size_t(oc) * size_t(ic), 0.0f);
            // Mono input gets a random level in each row whatever the diagonal flag says; wider
            // inputs fill only the diagonal or the whole matrix.
            for (int j = 0; j < oc; ++j)
                for (int k = 0; k < ic; ++k)
                    levels[size_t(j * ic + k)] = (j == k || (ic == 1)) ? dist(rng) : (diagonal ? 0.0f : dist(rng));
            if (diagonal && oc == ic && oc >= 6)
                for (int j = 0; j < oc; ++j)
                    levels[size_t(j * ic + j)] = 1.0f;
            DspConnectionSetLevels(c, levels.data(), ic, oc);
            DspConnectionEndRamp(c);
            // 203 is not a multiple of four (4 * 50 + 3), so a mix that works in groups of four
            // frames also has a remainder to handle.
            const uint32_t n = 203;
            std::vector<float> in(size_t(n) * size_t(ic)), base(size_t(n) * size_t(oc));
            for (float &v : in)
                v = dist(rng);
            for (float &v : base)
                v = dist(rng);
            // Both runs start from the same random output, so a mix that overwrites instead of
            // adding is caught. The two paths must match bit for bit, while the double-precision
            // reference allows 1e-5.
            std::vector<float> a = base, b = base, want = base;
            SonoSetVectorPaths(true);
            DspConnectionMix(c, a.data(), in.data(), oc, ic, n);
            SonoSetVectorPaths(false);
            DspConnectionMix(c, b.data(), in.data(), oc, ic, n);
            for (uint32_t s = 0; s < n; ++s)
                for (int j = 0; j < oc; ++j) {
                    double acc = want[s * unsigned(oc) + unsigned(j)];
                    for (int k = 0; k < ic; ++k)
                        acc += double(levels[size_t(j * ic + k)]) * in[s * unsigned(ic) + unsigned(k)];
                    want[s * unsigned(oc) + unsigned(j)] = float(acc);
                }
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i], b[i]) << oc << "x" << ic << " at " << i;
                ASSERT_NEAR(a[i], want[i], 1e-5f) << oc << "x" << ic << " at " << i;
            }
        }
    }
}

TEST_F(ConnectionTest, PoolGrowsByBlocksAndReusesReleased) {
    Close();
    DspGraphFormat f = DspGraphDefaultFormat();
    f.channelCount = 64;
    Open(f);
    DspConnectionPool &pool = graph.connectionPool;
    EXPECT_EQ(pool.blockSize, 256);
    // 256 connections fill the first block exactly, so the next one has to open a second block.
    std::vector<DspConnection *> taken(256);
    for (DspConnection *&c : taken)
        ASSERT_EQ(DspConnectionPoolAllocate(&pool, &c, true), SONO_RESULT_OK);
    EXPECT_EQ(DspConnectionPoolBlockCount(&pool), 1);
    DspConnection *extra = nullptr;
    ASSERT_EQ(DspConnectionPoolAllocate(&pool, &extra, true), SONO_RESULT_OK);
    EXPECT_EQ(DspConnectionPoolBlockCount(&pool), 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(extra) % 16, reinterpret_cast<uintptr_t>(taken[0]) % 16);
    ASSERT_EQ(DspConnectionPoolRelease(&pool, taken[5], true), SONO_RESULT_OK);
    DspConnection *again = nullptr;
    ASSERT_EQ(DspConnectionPoolAllocate(&pool, &again, true), SONO_RESULT_OK);
    // The released connection comes back ahead of the unused ones in the second block, and no
    // third block is made.
    EXPECT_EQ(again, taken[5]);
    EXPECT_EQ(DspConnectionPoolBlockCount(&pool), 2);
    EXPECT_EQ(DspConnectionPoolRelease(&pool, nullptr, true), SONO_RESULT_BAD_ARGUMENT);
    DspConnectionPool idle{};
    EXPECT_EQ(DspConnectionPoolAllocate(&idle, &again, false), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(DspConnectionPoolInit(&idle, &graph, -1, 2, 2), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(ConnectionTest, SpeakerMatrixHandedOutAgainIsZeroed) {
    float *m = nullptr;
    ASSERT_EQ(SpeakerLevelsPoolAllocate(&graph.speakerLevels, &m), SONO_RESULT_OK);
    const size_t floats = size_t(graph.outputChannels) * size_t(graph.maxInputChannels);
    for (size_t i = 0; i < floats; ++i)
        m[i] = 3.0f;
    SpeakerLevelsPoolRelease(&graph.speakerLevels, m);
    float *again = nullptr;
    ASSERT_EQ(SpeakerLevelsPoolAllocate(&graph.speakerLevels, &again), SONO_RESULT_OK);
    // The same address must come back, otherwise the zero check would be looking at fresh memory
    // and not at the matrix filled with 3.0.
    EXPECT_EQ(again, m);
    for (size_t i = 0; i < floats; ++i)
        EXPECT_EQ(again[i], 0.0f);
    float stranger = 0;
    SpeakerLevelsPoolRelease(&graph.speakerLevels, &stranger);  // ignored
}

}  // namespace
