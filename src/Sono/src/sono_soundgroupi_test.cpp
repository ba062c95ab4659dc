/*
 * Checks how groups move between the active and idle lists and how muting fades channels, through
 * a whole system rather than bare structs. The fixture starts a system with six channels and
 * shares one PCM buffer between the sounds it makes. A test sets the clock by hand and runs one
 * update per tick, so the fade steps have exact expected values. The results are read from the
 * channel objects and from the system's two lists.
 */
#include "Sono/src/sono_soundgroupi.h"

#include <gtest/gtest.h>

#include <vector>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

constexpr uint32_t kLoop2d = 0x184A;

class SoundGroupTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        handle = Create();
        system = Object(handle);
        // Six channels leave room for the four plays of the muting test, so the limit being tested
        // is the group's.
        ASSERT_EQ(system->SetSoftwareChannels(6), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(6, 0, nullptr), SONO_RESULT_OK);
        pcm.assign(9600, 1000);
    }
    HSonoSound Make() {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        // The length is in bytes: 9600 samples of 2 bytes make 19200, or 200 ms of mono at 48000
        // Hz.
        info.length = uint32_t(pcm.size() * 2);
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        HSonoSound sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()), kLoop2d, &info, &sound),
                  SONO_RESULT_OK);
        return sound;
    }
    HSonoChannel Play(HSonoSound sound, float volume) {
        HSonoChannel c = 0;
        EXPECT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &c), SONO_RESULT_OK);
        EXPECT_EQ(SonoChannelSetVolume(c, volume), SONO_RESULT_OK);
        return c;
    }
    float Fade(HSonoChannel c) {
        SonoChannel *channel = nullptr;
        EXPECT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
        // -1 lies outside the 0 to 1 range of the expected fades, so a channel that fails to
        // validate cannot pass a comparison by chance.
        return channel ? channel->groupFade : -1.0f;
    }
    // The clock counts microseconds, so a tick of 10 adds 10000. Time is set before the update so
    // that the update sees the step.
    void Tick(uint64_t ms) {
        now += ms * 1000;
        SetMicroseconds(now);
        ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    }
    // Compares link addresses around a circular list, which ends when the walk is back at the
    // head.
    static bool InList(const SonoLink *list, const SonoSoundGroup *group) {
        for (const SonoLink *at = list->next; at != list; at = at->next)
            if (at == &group->link)
                return true;
        return false;
    }

    HSonoSystem handle = nullptr;
    SonoSystem *system = nullptr;
    std::vector<int16_t> pcm;
    uint64_t now = 1000000;
};

TEST_F(SoundGroupTest, AGroupIsIdleUntilItsSoundsPlayAndIdleAgainWithNothingToMute) {
    SonoSoundGroup *group = nullptr;
    EXPECT_EQ(SonoSystemCreateSoundGroup(system, "x", nullptr), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(SonoSystemCreateSoundGroup(system, "steps", &group), SONO_RESULT_OK);
    EXPECT_STREQ(group->name, "steps");
    EXPECT_EQ(group->maxAudible, -1);
    EXPECT_EQ(group->behavior, SONO_SOUNDGROUP_BEHAVIOR_FAIL);
    EXPECT_EQ(group->volume, 1.0f);
    EXPECT_TRUE(InList(&system->idleSoundGroups, group));
    EXPECT_FALSE(InList(&system->soundGroups, group));
    int32_t playing = -1;
    EXPECT_EQ(group->GetPlayingCount(nullptr), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(group->GetPlayingCount(&playing), SONO_RESULT_OK);
    EXPECT_EQ(playing, 0);

    HSonoSound sound = Make();
    // Assigning the sound is enough to make the group active, before anything plays.
    ASSERT_EQ(SonoSoundSetSoundGroup(reinterpret_cast<SonoSound *>(sound), group), SONO_RESULT_OK);
    EXPECT_TRUE(InList(&system->soundGroups, group));
    Play(sound, 1.0f);
    Tick(10);
    // A failing group has nothing to fade: the update sends it back.
    EXPECT_TRUE(InList(&system->idleSoundGroups, group));
    ASSERT_EQ(group->SetMaxAudibleBehavior(SONO_SOUNDGROUP_BEHAVIOR_MUTE), SONO_RESULT_OK);
    // The update before sent the group to idle, and this play brings it back. Now that it mutes
    // and has sounds playing, the next update leaves it active. The first channel still plays, so
    // the count is 2.
    Play(sound, 1.0f);
    Tick(10);
    EXPECT_TRUE(InList(&system->soundGroups, group));
    ASSERT_EQ(group->GetPlayingCount(&playing), SONO_RESULT_OK);
    EXPECT_EQ(playing, 2);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// Each case uses a new group and sound, so no count or fade carries over. With the 0.1 s fade,
// channels 2 and 3 are expected at 0 after the first 10 ms, where one step down from 1 would reach
// only 0.9: channels past the limit must start silent, not fade out.
TEST_F(SoundGroupTest, MutingFollowsTheLimitAndTheFadeTime) {
    struct Case {
        int32_t maximum;
        float fadeSeconds;
        float afterStart[4];  // one update after the four plays
        float afterStop[3];   // channels 1..3, 10 ms after the loudest stops
    };
    const Case cases[] = {
        {-1, 0.1f, {1, 1, 1, 1}, {1, 1, 1}},      // no limit
        {2, 0.0f, {1, 1, 0, 0}, {1, 1, 0}},       // immediate
        {2, 0.1f, {1, 1, 0, 0}, {1, 0.1f, 0}},    // a tenth of the way in 10 ms
        {0, 0.0f, {0, 0, 0, 0}, {0, 0, 0}},       // everything silent
    };
    for (const Case &c : cases) {
        SonoSoundGroup *group = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundGroup(system, nullptr, &group), SONO_RESULT_OK);
        group->SetMaxAudible(c.maximum);
        group->SetMaxAudibleBehavior(SONO_SOUNDGROUP_BEHAVIOR_MUTE);
        group->SetMuteFadeSpeed(c.fadeSeconds);
        HSonoSound sound = Make();
        ASSERT_EQ(SonoSoundSetSoundGroup(reinterpret_cast<SonoSound *>(sound), group), SONO_RESULT_OK);
        HSonoChannel ch[4];
        // Falling volumes make the audibility order the same as the play order, so the limit cuts
        // off the last channels.
        const float volumes[] = {1.0f, 0.9f, 0.8f, 0.7f};
        for (int i = 0; i < 4; ++i)
            ch[i] = Play(sound, volumes[i]);
        Tick(10);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Fade(ch[i]), c.afterStart[i], 1e-5f) << c.maximum << " " << c.fadeSeconds << " " << i;
        // Stopping the loudest frees a place under the limit of 2. Channel 2 becomes the second
        // loudest and turns to fade in, reaching 10 / 100 = 0.1 after one tick, while channel 3 is
        // still past the limit and stays at 0.
        ASSERT_EQ(SonoChannelStop(ch[0]), SONO_RESULT_OK);
        Tick(10);
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(Fade(ch[i]), c.afterStop[i - 1], 1e-5f) << c.maximum << " " << c.fadeSeconds << " " << i;
        EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
        ASSERT_EQ(group->Release(), SONO_RESULT_OK);
        // One more update runs with the group gone, before the next case creates its own.
        Tick(10);
    }
}

}  // namespace
