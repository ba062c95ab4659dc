/*
 * Tests the voice pool with fake voices whose playing state each test sets by hand. The fixture
 * builds a pool over its own array of voices and releases it after the test, so the voices outlive
 * the pool. The tests cover refused arguments, claims from any slot with their rollback, claims of
 * a named slot, and a pool with no slots.
 */
#include "Sono/src/sono_channelpool.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a real voice: IsPlaying reports the public field, and Release just records the
// call, which suits voices that live inside the fixture.
class FakeVoice : public SonoRealChannel {
public:
    SonoResult IsPlaying(bool *out) override {
        *out = playing;
        return SONO_RESULT_OK;
    }
    void Release(bool) override { released = true; }
    bool playing = false;
    bool released = false;
};

class SonoChannelPoolTest : public ::testing::Test {
protected:
    // The value of n must not exceed 4, the size of the voices array. The ASSERT macros need a
    // function that returns void, as this one does.
    void Make(int32_t n) {
        pool = SonoChannelPoolCreate();
        ASSERT_NE(pool, nullptr);
        ASSERT_EQ(pool->Init(nullptr, nullptr, n), SONO_RESULT_OK);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(pool->SetVoice(i, &voices[i], nullptr), SONO_RESULT_OK);
    }
    void TearDown() override {
        if (pool)
            pool->Release();
    }
    SonoChannelPool *pool = nullptr;
    FakeVoice voices[4];
};

TEST_F(SonoChannelPoolTest, ArgumentsAreChecked) {
    SonoChannelPool *bad = SonoChannelPoolCreate();
    EXPECT_EQ(bad->Init(nullptr, nullptr, -1), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoChannelPoolInit(bad, nullptr, nullptr, -1), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoChannelPoolInit(nullptr, nullptr, nullptr, 1), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoChannelPoolSet(nullptr, 0, &voices[0], nullptr), SONO_RESULT_BAD_ARGUMENT);
    // Release works after a failed Init: count is still 0, so its loop visits no voice.
    bad->Release();
    Make(2);
    EXPECT_EQ(voices[1].index, 1);
    EXPECT_EQ(voices[1].pool, pool);
    EXPECT_EQ(voices[1].loopCount, -1);
    EXPECT_EQ(pool->SetVoice(2, &voices[2], nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->SetVoice(0, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    SonoRealChannel *voice = nullptr;
    EXPECT_EQ(pool->GetVoice(-1, &voice), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->GetVoice(1, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->GetVoice(1, &voice), SONO_RESULT_OK);
    EXPECT_EQ(voice, &voices[1]);
    EXPECT_EQ(pool->GetCount(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->GetInUse(nullptr), SONO_RESULT_BAD_ARGUMENT);
    // Starts at a value other than 0 so that the reset by the failing Claim can be seen.
    int32_t claimed = 5;
    EXPECT_EQ(pool->Claim(nullptr, -1, 1, &claimed, false), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(claimed, 0);
}

TEST_F(SonoChannelPoolTest, ClaimingMoreThanAreFreeGivesThemAllBack) {
    Make(4);
    voices[0].playing = true;
    voices[2].flags = SONO_VOICE_RESERVED;
    SonoRealChannel *out[4] = {};
    int32_t claimed = 0;
    // Voice 0 is playing and voice 2 is reserved, so voices 1 and 3 are found. Two is less than
    // three, so both are given back and marked stopped.
    EXPECT_EQ(pool->Claim(out, -1, 3, &claimed, false), SONO_RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(claimed, 2);
    for (int i = 1; i < 4; i += 2)
        EXPECT_EQ(voices[i].flags & (SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED | SONO_VOICE_STOPPED),
                  SONO_VOICE_STOPPED)
            << i;

    // Allowing reserved voices makes three; the reserved mark is dropped.
    EXPECT_EQ(pool->Claim(out, -1, 3, &claimed, true), SONO_RESULT_OK);
    EXPECT_EQ(claimed, 3);
    EXPECT_EQ(out[0], &voices[1]);
    EXPECT_EQ(out[1], &voices[2]);
    EXPECT_EQ(out[2], &voices[3]);
    EXPECT_EQ(voices[2].flags, SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED);
    // Voices 1 to 3 are now claimed and voice 0 is still playing, so not even one is left.
    EXPECT_EQ(pool->Claim(out, -1, 1, &claimed, true), SONO_RESULT_NO_FREE_CHANNEL);
}

TEST_F(SonoChannelPoolTest, ClaimByIndexTakesTheVoiceWhateverItsState) {
    Make(2);
    voices[1].flags = SONO_VOICE_IN_USE | SONO_VOICE_STOPPED;
    voices[1].playing = true;
    SonoRealChannel *out[2] = {};
    // A successful claim by index does not write the claimed count, so the 7 must survive it.
    int32_t claimed = 7;
    EXPECT_EQ(pool->Claim(out, 1, 1, &claimed, false), SONO_RESULT_OK);
    EXPECT_EQ(out[0], &voices[1]);
    EXPECT_EQ(claimed, 7);
    EXPECT_EQ(voices[1].flags, SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED);
    EXPECT_EQ(pool->Claim(out, 0, 2, &claimed, false), SONO_RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(pool->Claim(out, 2, 1, &claimed, false), SONO_RESULT_NO_FREE_CHANNEL);
    // The 0 comes from the call with index 2, which is out of range; the call before it, asking
    // for 2 voices by index, leaves the count alone.
    EXPECT_EQ(claimed, 0);
}

TEST_F(SonoChannelPoolTest, EmptyPoolHasNoArrayAndNeverGivesAVoice) {
    Make(0);
    EXPECT_EQ(pool->voices, nullptr);
    SonoRealChannel *out[1] = {};
    int32_t claimed = 0;
    EXPECT_EQ(pool->Claim(out, -1, 1, &claimed, false), SONO_RESULT_NO_FREE_CHANNEL);
    // Index 0 is already outside a pool of count 0, so the null array is never read.
    EXPECT_EQ(pool->Claim(out, 0, 1, &claimed, false), SONO_RESULT_NO_FREE_CHANNEL);
    int32_t n = -1;
    EXPECT_EQ(pool->GetCount(&n), SONO_RESULT_OK);
    EXPECT_EQ(n, 0);
}

}  // namespace
