/*
 * Tests the base voice without an output or a mixer: a recording subclass catches the volume and
 * pan that the base derives, and a dummy pointer stands for the sound. The cases cover the pool
 * count, speaker folding, loop ranges, position units and mode merging. They write voice members
 * directly to set up a state, then check what the calls made of it.
 */
#include "Sono/src/sono_channel_real.h"

#include <gtest/gtest.h>

#include "Sono/src/sono_channelpool.h"

namespace {

// Records what the base behaviour asks of a voice.
class RecordingVoice : public ChannelVoice {
public:
    SonoResult SetVolume(float v) override {
        volume = v;
        return SONO_RESULT_OK;
    }
    SonoResult SetPan(float p, float fb) override {
        pan = p;
        frontBack = fb;
        return SONO_RESULT_OK;
    }
    // -9 lies outside what the folding can produce with these inputs, so a value still at -9 shows
    // that the setter was not called.
    float volume = -9, pan = -9, frontBack = -9;
};

// The base tests the sound pointer just for null, so the address of any static object will do. It
// must not be dereferenced.
SonoSound *FakeSound() {
    static int s_token;
    return reinterpret_cast<SonoSound *>(&s_token);
}

// Describes 16-bit audio at 44100 Hz without a sentence.
ChannelVoiceSource Source(int32_t channels, uint32_t length) {
    return ChannelVoiceSource{channels, length, 44100.0f, 2, nullptr, 0};
}

TEST(ChannelVoice, InitAndDefaults) {
    RecordingVoice v;
    EXPECT_EQ(v.loopCount, -1);
    EXPECT_EQ(v.minFrequency, 100.0f);
    EXPECT_EQ(v.maxFrequency, 1000000.0f);
    // Dirty values, so that the zeros checked below must come from Init.
    v.flags = 0x30;
    v.mode = 7;
    ASSERT_EQ(v.Init(4, nullptr, nullptr, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(v.index, 4);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.mode, 0u);
    EXPECT_EQ(v.ready, 1);
    bool b = true;
    EXPECT_EQ(v.IsVirtual(&b), SONO_RESULT_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(v.IsPlaying(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(v.GetPaused(nullptr), SONO_RESULT_BAD_ARGUMENT);
    // Starts as a non-null pointer to show that GetHeadUnit clears it even though it returns an
    // error.
    DspUnit *head = reinterpret_cast<DspUnit *>(&b);
    EXPECT_EQ(v.GetHeadUnit(&head), SONO_RESULT_NEEDS_SOFTWARE);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(v.GetSpectrum(), SONO_RESULT_NEEDS_SOFTWARE);
}

TEST(ChannelVoice, AllocationAndStopCountInThePool) {
    SonoChannelPool pool;
    RecordingVoice v;
    v.pool = &pool;
    ChannelVoiceSource s = Source(1, 1000);
    // A leftover position, which the allocation must set back to 0.
    v.position = 77;
    ASSERT_EQ(v.AllocateForSound(FakeSound(), &s), SONO_RESULT_OK);
    EXPECT_EQ(pool.inUse, 1);
    EXPECT_EQ(v.position, 0u);
    EXPECT_EQ(v.length, 1000u);
    v.flags = SONO_VOICE_IN_USE | SONO_VOICE_PAUSED;
    ASSERT_EQ(v.Stop(true, true, false), SONO_RESULT_OK);
    EXPECT_EQ(pool.inUse, 0);
    // Both earlier state bits are gone: 0x30 has become 0x80.
    EXPECT_EQ(v.flags, uint32_t(SONO_VOICE_STOPPED));
    v.SetPaused(true);
    bool paused = false;
    v.GetPaused(&paused);
    EXPECT_TRUE(paused);
    v.SetPaused(false);
    v.GetPaused(&paused);
    EXPECT_FALSE(paused);
    pool.inUse = 0;  // the pool owns nothing here
}

TEST(ChannelVoice, SpeakerMixOnMonoAndMultichannelSounds) {
    const float frontLeft[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    RecordingVoice mono;
    ChannelVoiceSource s = Source(1, 100);
    mono.AllocateForSound(FakeSound(), &s);
    // The levels sum to 1, so the volume is the parent's 0.6. All the weight is on index 0, which
    // gives full left and full front.
    mono.SetSpeakerMix(frontLeft, 0.6f);
    EXPECT_FLOAT_EQ(mono.volume, 0.6f);
    EXPECT_EQ(mono.pan, -1.0f);
    EXPECT_EQ(mono.frontBack, 1.0f);

    const float levels[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    RecordingVoice right;
    ChannelVoiceSource st = Source(2, 100);
    right.AllocateForSound(FakeSound(), &st);
    // Index 5 is odd, so the pan is hard right, and the volume is levels[5].
    right.subChannel = 5;
    right.SetSpeakerMix(levels, 0.5f);
    EXPECT_EQ(right.volume, 0.6f);  // the speaker's own level, not scaled
    EXPECT_EQ(right.pan, 1.0f);
    // There is no ninth level, so the call must leave the volume as it was.
    right.subChannel = 9;
    right.volume = -9;
    right.SetSpeakerMix(levels, 0.5f);
    EXPECT_EQ(right.volume, -9.0f);
}

TEST(ChannelVoice, LevelMatrixBecomesVolumeAndBalance) {
    RecordingVoice v;
    v.subChannel = 1;
    // Six speakers, stride 2: this voice's column is the second.
    const float m[12] = {0, 0.2f, 0, 0.5f, 0, 0, 0, 0, 0, -0.4f, 0, 0};
    v.SetSpeakerLevels(m, 6, 2, 0.5f);
    EXPECT_FLOAT_EQ(v.volume, 0.5f);  // 0.2 + 0.5 + 0.4 capped at 1
    EXPECT_FLOAT_EQ(v.pan, 0.5f - 0.2f - 0.4f);  // right 1; left 0 and back left 4
    v.volume = -9;
    // A null matrix must not reach SetVolume.
    v.LevelsToVolumePan(nullptr, 6, 2, 1.0f);
    EXPECT_EQ(v.volume, -9.0f);
}

TEST(ChannelVoice, LoopPointsMustLieInTheSound) {
    RecordingVoice v;
    EXPECT_EQ(v.SetLoopPoints(0, 10), SONO_RESULT_BAD_ARGUMENT);  // no sound
    ChannelVoiceSource s = Source(1, 1000);
    v.AllocateForSound(FakeSound(), &s);
    // 200 + 800 ends exactly at the sound's length of 1000, the largest range allowed from that
    // start; one sample more is refused.
    EXPECT_EQ(v.SetLoopPoints(200, 800), SONO_RESULT_OK);
    EXPECT_EQ(v.loopStart, 200u);
    EXPECT_EQ(v.SetLoopPoints(200, 801), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(v.SetLoopPoints(1000, 0), SONO_RESULT_BAD_ARGUMENT);
    // The two refused calls must not have disturbed the range stored before.
    EXPECT_EQ(v.loopLength, 800u);
}

TEST(ChannelVoice, PositionsInEveryUnit) {
    RecordingVoice v;
    const uint32_t sentence[3] = {100, 250, 400};
    // At 1000 Hz one millisecond is one sample, and two channels of 2 bytes make a frame of 4
    // bytes, so 120 bytes are 30 samples. The entries add up to the length of 750.
    ChannelVoiceSource s{2, 750, 1000.0f, 2, sentence, 3};
    EXPECT_EQ(v.SetPosition(5, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);  // no sound: nothing
    v.AllocateForSound(FakeSound(), &s);
    struct Case {
        uint32_t set, setUnit, getUnit, want;
    } cases[] = {
        {120, SONO_TIMEUNIT_MS, SONO_TIMEUNIT_PCM, 120},
        {120, SONO_TIMEUNIT_PCMBYTES, SONO_TIMEUNIT_PCM, 30},
        {9999, SONO_TIMEUNIT_PCM, SONO_TIMEUNIT_PCM, 750},
        {300, SONO_TIMEUNIT_PCM | SONO_TIMEUNIT_BUFFERED, SONO_TIMEUNIT_PCMBYTES, 1200},
        {300, SONO_TIMEUNIT_PCM, SONO_TIMEUNIT_SENTENCE, 1},
        {300, SONO_TIMEUNIT_PCM, SONO_TIMEUNIT_SENTENCE_SUBSOUND, 1},
        {300, SONO_TIMEUNIT_PCM, SONO_TIMEUNIT_SENTENCE_PCM, 200},
        {360, SONO_TIMEUNIT_PCM, SONO_TIMEUNIT_SENTENCE_MS, 10},
        {100, SONO_TIMEUNIT_PCM, SONO_TIMEUNIT_SENTENCE, 1},
    };
    // Sets in one unit and reads in another. Position 300 is 200 samples into entry 1, position
    // 360 is 10 into entry 2, and position 100, the exact end of entry 0, already belongs to entry
    // 1. The request for 9999 is cut to 750.
    for (const Case &c : cases) {
        ASSERT_EQ(v.SetPosition(c.set, c.setUnit), SONO_RESULT_OK);
        uint32_t got = 0;
        ASSERT_EQ(v.GetPosition(&got, c.getUnit), SONO_RESULT_OK);
        EXPECT_EQ(got, c.want) << c.set << " " << c.setUnit << " -> " << c.getUnit;
    }
    uint32_t got = 0;
    // 0x8 is not one of the defined units, and both directions must refuse it.
    EXPECT_EQ(v.SetPosition(1, 0x8), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(v.GetPosition(&got, 0x8), SONO_RESULT_UNSUPPORTED_FORMAT);
    // A sound without a sentence has no entries, so asking for the current one is a bad argument.
    ChannelVoiceSource plain = Source(1, 100);
    v.AllocateForSound(FakeSound(), &plain);
    EXPECT_EQ(v.GetPosition(&got, SONO_TIMEUNIT_SENTENCE), SONO_RESULT_BAD_ARGUMENT);
}

// The first case gives two loop bits at once and expects the first tested to win; the last applies
// nothing and expects every bit kept.
TEST(ChannelVoice, ModeKeepsOneOfEachExclusiveGroup) {
    struct Case {
        uint32_t before, applied, after;
    } cases[] = {
        {SONO_MODE_LOOP_OFF, SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI, SONO_MODE_LOOP_NORMAL},
        {SONO_MODE_3D_WORLD_RELATIVE, SONO_MODE_3D_HEAD_RELATIVE, SONO_MODE_3D_HEAD_RELATIVE},
        {SONO_MODE_3D_LOG_ROLLOFF, SONO_MODE_3D_CUSTOM_ROLLOFF, SONO_MODE_3D_CUSTOM_ROLLOFF},
        {0x40000000, 0x80000000, 0x80000000},
        {SONO_MODE_LOOP_NORMAL | SONO_MODE_3D, 0, SONO_MODE_LOOP_NORMAL | SONO_MODE_3D},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelVoiceApplyMode(c.before, c.applied), c.after) << std::hex << c.before << " " << c.applied;

    RecordingVoice v;
    v.mode = SONO_MODE_3D;
    // All factors start at 0.5, so a reading of 1 proves that the switch to 2-D reset them.
    ChannelVoice3dFactors f{0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    v.SetMode(SONO_MODE_2D, &f);
    EXPECT_EQ(v.mode, uint32_t(SONO_MODE_2D));
    EXPECT_EQ(f.doppler, 1.0f);
    EXPECT_EQ(f.distanceGain, 1.0f);
    v.SetMode(SONO_MODE_3D, nullptr);
    EXPECT_EQ(v.mode, uint32_t(SONO_MODE_3D));
    // With the hardware bit set the request for 2-D is accepted but changes nothing.
    v.mode = SONO_MODE_3D | SONO_MODE_HARDWARE;
    v.SetMode(SONO_MODE_2D, nullptr);
    EXPECT_EQ(v.mode, uint32_t(SONO_MODE_3D | SONO_MODE_HARDWARE));
}

}  // namespace
