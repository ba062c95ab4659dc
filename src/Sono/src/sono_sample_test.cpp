/*
 * Checks the software sample's loop guard, wrapping locks and release. The fixture fills 16-bit
 * samples with 100 plus their index, so a value tells which position it was copied from. The guard
 * tests compare the frames past the loop end while a loop is on, then some turn it off to see the
 * true data return. Release is tested apart with a bare sample, because the fixture sets a system.
 */
#include "Sono/src/sono_sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct SampleFixture : ::testing::Test {
    void Make(int channels, uint32_t frames) {
        ASSERT_EQ(SoftwareSampleCreate(&s, 2, channels, frames, 48000.0f), SONO_RESULT_OK);
        // Set after Create, which clears the struct. Release only needs it to be non-null here, as
        // no stop callback is installed.
        s.system = this;
        auto *d = reinterpret_cast<int16_t *>(s.data);
        for (uint32_t i = 0; i < frames * uint32_t(channels); ++i)
            d[i] = int16_t(100 + i);
    }
    void TearDown() override {
        if (s.dataMemory) {
            EXPECT_EQ(SoftwareSampleRelease(&s), SONO_RESULT_OK);
        }
    }
    // The index counts samples, not frames: in stereo, frame f and channel k is at f * 2 + k.
    int16_t At(int64_t i) const { return reinterpret_cast<const int16_t *>(s.data)[i]; }
    SoftwareSample s{};
};

TEST_F(SampleFixture, NormalLoopGuardRepeatsTheLoopStartAndLoopOffRestores) {
    Make(1, 32);
    ASSERT_EQ(SoftwareSampleSetLoopPoints(&s, 4, 16), SONO_RESULT_OK);  // loop end 20
    ASSERT_EQ(SoftwareSampleSetMode(&s, SONO_MODE_LOOP_NORMAL), SONO_RESULT_OK);
    // Positions 20 to 23 should read 104 to 107 while looping and 120 to 123 once the loop is off.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(20 + i), At(4 + i)) << i;
    // A second refresh (every unlock does one) must keep the true data saved.
    ASSERT_EQ(SoftwareSampleUnlock(&s, nullptr, nullptr, 0, 0), SONO_RESULT_OK);
    ASSERT_EQ(SoftwareSampleSetMode(&s, SONO_MODE_LOOP_OFF), SONO_RESULT_OK);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(20 + i), 100 + 20 + i) << i;
}

// Two channels need a 16-byte guard, more than the inline buffer holds, so this also runs the heap
// save. Guard frame 10 must equal frame 9: samples 20 and 21 read 118 and 119, left and right not
// swapped.
TEST_F(SampleFixture, BidirectionalGuardMirrorsTheLoopEndFrameByFrame) {
    Make(2, 16);
    ASSERT_EQ(SoftwareSampleSetLoopPoints(&s, 0, 10), SONO_RESULT_OK);
    ASSERT_EQ(SoftwareSampleSetMode(&s, SONO_MODE_LOOP_BIDI), SONO_RESULT_OK);
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(At((10 + j) * 2 + k), 100 + (9 - j) * 2 + k) << j << "," << k;
}

TEST_F(SampleFixture, LockWrapsAtTheEndAndRefusesRangesPastTheData) {
    Make(1, 100);  // 200 bytes
    struct Case {
        uint32_t offset, length;
        SonoResult result;
        uint32_t len1, len2;
        bool wraps;
    } cases[] = {
        {160, 100, SONO_RESULT_OK, 40, 60, true},
        {0, 200, SONO_RESULT_OK, 200, 0, false},
        {10, 20, SONO_RESULT_OK, 20, 0, false},
        {0, 201, SONO_RESULT_BAD_ARGUMENT, 0, 0, false},
        {200, 1, SONO_RESULT_BAD_ARGUMENT, 0, 0, false},
    };
    for (const Case &c : cases) {
        void *p1 = nullptr, *p2 = nullptr;
        // Starting at 9 shows that the lock itself writes the zeros expected for refused and
        // unwrapped ranges.
        uint32_t l1 = 9, l2 = 9;
        EXPECT_EQ(SoftwareSampleLock(&s, c.offset, c.length, &p1, &p2, &l1, &l2), c.result) << c.offset;
        EXPECT_EQ(l1, c.len1);
        EXPECT_EQ(l2, c.len2);
        if (c.result == SONO_RESULT_OK) {
            EXPECT_EQ(p1, s.data + c.offset);
        }
        EXPECT_EQ(p2, c.wraps ? static_cast<void *>(s.data) : nullptr);
    }
}

TEST_F(SampleFixture, LockInsideTheGuardShowsTheTrueData) {
    Make(1, 32);
    ASSERT_EQ(SoftwareSampleSetLoopPoints(&s, 0, 16), SONO_RESULT_OK);
    ASSERT_EQ(SoftwareSampleSetMode(&s, SONO_MODE_LOOP_NORMAL), SONO_RESULT_OK);
    void *p1 = nullptr;
    uint32_t l1 = 0;
    // The loop ends at frame 16, byte 32, so the guard covers bytes 32 to 39 and this lock starts
    // right on it. The first sample must read 116, the true value, not the 100 copied from the
    // loop start.
    ASSERT_EQ(SoftwareSampleLock(&s, 32, 8, &p1, nullptr, &l1, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(static_cast<int16_t *>(p1)[0], 100 + 16);
    static_cast<int16_t *>(p1)[1] = 7;
    ASSERT_EQ(SoftwareSampleUnlock(&s, p1, nullptr, l1, 0), SONO_RESULT_OK);
    EXPECT_EQ(At(17), At(1));  // guard back over the edit
    ASSERT_EQ(SoftwareSampleSetMode(&s, SONO_MODE_LOOP_OFF), SONO_RESULT_OK);
    EXPECT_EQ(At(17), 7);  // the edit was kept as the true data
}

TEST(SampleRelease, WithoutSystemIsRefusedAndStopErrorsKeepTheSample) {
    SoftwareSample s{};
    ASSERT_EQ(SoftwareSampleCreate(&s, 5, 1, 8, 44100.0f), SONO_RESULT_OK);
    EXPECT_EQ(SoftwareSampleRelease(&s), SONO_RESULT_NOT_INITIALISED);
    s.system = &s;
    // The failing callback shows that a stop error is passed on and the data pointer survives.
    // Removing it lets the last release skip the stop step and free the data.
    s.stopChannels = [](void *, SoftwareSample *) { return SonoResult(SONO_RESULT_INTERNAL); };
    EXPECT_EQ(SoftwareSampleRelease(&s), SONO_RESULT_INTERNAL);
    EXPECT_NE(s.data, nullptr);
    s.stopChannels = nullptr;
    EXPECT_EQ(SoftwareSampleRelease(&s), SONO_RESULT_OK);
    EXPECT_EQ(s.data, nullptr);
}

}  // namespace
