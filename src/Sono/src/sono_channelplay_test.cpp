/*
 * Plays sounds through the public calls and the internal records, then checks where each channel's
 * voice, level and place end up. The tests of the first fixture mostly drive time by hand: a play
 * sets a channel up, Tick moves a fake clock and runs one update, and the update is where voices
 * change hands, fades advance and callbacks fire. Callbacks land in one shared list, which is
 * emptied before each test. The second fixture writes the mix to a wav file instead and compares
 * the left channel sample by sample, so there the system has to be released before the file is
 * read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sono/src/dspconnection.h"
#include "Sono/src/dspgraph.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_geometry.h"
#include "Sono/src/sono_reverbi.h"
#include "Sono/src/sono_soundgroupi.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

// One delivered callback. The list serves end and sync-point callbacks as well as voice swaps, so
// data1 depends on type: for a swap 1 means the channel went onto a silent voice and 0 that it got
// a real one, for a sync point it is the point's number.
struct Swap {
    uint32_t channel;
    int32_t type;
    uint32_t data1;
};
// Kept in order of delivery, which some tests rely on. It outlives a single test, hence the clear
// in SetUp.
std::vector<Swap> s_calls;

// Drops the user value and the last argument. It only appends, so it can run in the middle of an
// update without touching the channel that is calling.
SonoResult Record(uint32_t channel, int32_t type, int32_t, uint32_t data1, uint32_t) {
    s_calls.push_back({channel, type, data1});
    return SONO_RESULT_OK;
}

// Leaves the system created but not initialised after SetUp, because each test picks its own
// channel and voice counts. Start has to come before Make and Play: it initialises the system and
// also fills the sample buffer that Make reads from.
class ChannelPlayTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        s_calls.clear();
        handle = Create();
        system = Object(handle);
    }
    // The voice count is set before Init. A failed ASSERT in here leaves only this helper, and the
    // test body carries on.
    void Start(int32_t channels, int32_t voices, uint32_t flags) {
        ASSERT_EQ(system->SetSoftwareChannels(voices), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(channels, flags, nullptr), SONO_RESULT_OK);
        // One second of a constant value at 48 kHz. Make passes a pointer into this buffer with a
        // length taken from its argument, so no test may ask for more than 48000 frames.
        pcm.assign(48000, 1000);
    }
    // Builds a mono 16-bit sound from memory. The length field is in bytes, so 4800 frames become
    // 9600 bytes and last 100 ms at 48 kHz.
    HSonoSound Make(uint32_t mode, uint32_t frames) {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = frames * 2;
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        HSonoSound sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSound(handle, reinterpret_cast<const char *>(pcm.data()), mode, &info, &sound),
                  SONO_RESULT_OK);
        return sound;
    }
    // The volume is set after the play has already claimed a voice. Which channels get real voices
    // at first therefore depends on the order of the plays, not on loudness; loudness counts from
    // the next update on.
    HSonoChannel Play(HSonoSound sound, float volume) {
        HSonoChannel c = 0;
        EXPECT_EQ(SonoSystemPlaySound(handle, -1, sound, false, &c), SONO_RESULT_OK);
        EXPECT_EQ(SonoChannelSetVolume(c, volume), SONO_RESULT_OK);
        return c;
    }
    // Gives the internal record so that tests can read fields the public calls do not show. The
    // handle has to be valid still, since callers use the result without checking it.
    SonoChannel *Of(HSonoChannel c) {
        SonoChannel *channel = nullptr;
        EXPECT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
        return channel;
    }
    bool Virtual(HSonoChannel c) {
        bool v = false;
        EXPECT_EQ(Of(c)->IsVirtual(&v), SONO_RESULT_OK);
        return v;
    }
    // One update 10 ms after the last.
    void Tick(uint64_t ms = 10) {
        // The clock is in microseconds, and it moves before the update so that the update sees
        // this step as elapsed time.
        now += ms * 1000;
        SetMicroseconds(now);
        ASSERT_EQ(SonoSystemUpdate(handle), SONO_RESULT_OK);
    }

    HSonoSystem handle = nullptr;
    SonoSystem *system = nullptr;
    std::vector<int16_t> pcm;
    // Belongs to the fixture and only ever grows within a test, so ticks of different lengths can
    // be mixed freely.
    uint64_t now = 1000000;
};

// This mode and the one-shot mode below differ only in their two lowest bits: 2 here, 1 there.
constexpr uint32_t kLoop2d = 0x184A;
constexpr uint32_t kOneShot2d = 0x1849;
// Worked out, 0x184A + 0x80008 is 0x81852: adding 8 to a set 0x8 bit clears it and sets 0x10. The
// sum works only because 0x8 is set and 0x10 is clear in the 2-D value, so a change to kLoop2d has
// to keep that.
constexpr uint32_t kLoop3d = 0x184A + 0x80008;  // the 2-D bit carries into the 3-D bit

// Three channels compete for two software voices. The first two plays take the voices, the third
// falls back to an emulated one, and the following updates have to sort the voices by importance.
TEST_F(ChannelPlayTest, VirtualChannelsTakeVoicesFromLessImportantOnes) {
    Start(4, 2, 0);
    HSonoSound sound = Make(kLoop2d, 4800);
    HSonoChannel loud = Play(sound, 1.0f);
    HSonoChannel soft = Play(sound, 0.3f);
    HSonoChannel late = Play(sound, 0.8f);
    ASSERT_EQ(Of(late)->SetCallback(SONO_CHANNEL_CALLBACK_VIRTUALVOICE, Record, 0), SONO_RESULT_OK);
    ASSERT_EQ(Of(soft)->SetCallback(SONO_CHANNEL_CALLBACK_VIRTUALVOICE, Record, 0), SONO_RESULT_OK);
    EXPECT_FALSE(Virtual(loud));
    EXPECT_FALSE(Virtual(soft));
    EXPECT_TRUE(Virtual(late));  // no software voice was left

    // The update walks from the most important channel down. It reaches late on a silent voice,
    // finds no free one, and takes the least important channel with a larger sort key that holds a
    // real voice, which is soft at 0.3.
    Tick();
    EXPECT_FALSE(Virtual(late));
    EXPECT_TRUE(Virtual(soft));
    EXPECT_FALSE(Virtual(loud));
    // The order is fixed by the promotion: the victim has to give its voice up before the claim
    // can succeed, so soft reports 1 first and late reports 0 after it.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].channel, soft);
    EXPECT_EQ(s_calls[0].data1, 1u);
    EXPECT_EQ(s_calls[1].channel, late);
    EXPECT_EQ(s_calls[1].data1, 0u);

    // Handles stay valid across swaps, and a virtual channel keeps time:
    // 10 ms at 48 kHz.
    uint32_t position = 0;
    ASSERT_EQ(SonoChannelGetPosition(soft, &position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    const uint32_t before = position;
    Tick();
    ASSERT_EQ(SonoChannelGetPosition(soft, &position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    // The loop is 4800 samples long, so a silent voice that passes the end wraps just as a heard
    // one would.
    EXPECT_EQ(position, (before + 480) % 4800);

    // Equal standing does not trade voices back and forth.
    ASSERT_EQ(SonoChannelSetVolume(soft, 0.8f), SONO_RESULT_OK);
    // Both channels now stand at 0.8. A voice is taken only from a channel with a strictly larger
    // sort key, so the one on the silent voice stays there.
    Tick();
    Tick();
    EXPECT_TRUE(Virtual(soft));
    // Stopping a real channel frees its voice for the virtual one.
    ASSERT_EQ(SonoChannelStop(loud), SONO_RESULT_OK);
    // With a voice free the first claim succeeds and nobody has to be displaced.
    Tick();
    EXPECT_FALSE(Virtual(soft));
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// Here channels are moved for being too quiet, not for lack of voices: two channels share two
// voices, so each could keep a real one.
TEST_F(ChannelPlayTest, InaudibleChannelsGoVirtualAndStayUntilHeardAgain) {
    Start(3, 2, SONO_INIT_VIRTUAL_VOICES);
    HSonoSound sound = Make(kLoop2d, 4800);
    HSonoChannel hushed = Play(sound, 0.0f);
    HSonoChannel heard = Play(sound, 0.5f);
    // A channel flagged as virtual by its level is moved to an emulated voice, and the promotion
    // that follows in the same update skips flagged channels. Without that skip it would get the
    // free voice straight back.
    Tick();
    EXPECT_TRUE(Virtual(hushed));  // a free voice is there, but it is not heard
    EXPECT_FALSE(Virtual(heard));
    Tick();
    EXPECT_TRUE(Virtual(hushed));
    // Once the level is audible again the promotion no longer skips the channel, and one update is
    // enough to bring it back to a real voice.
    ASSERT_EQ(SonoChannelSetVolume(hushed, 0.2f), SONO_RESULT_OK);
    Tick();
    EXPECT_FALSE(Virtual(hushed));
    bool playing = false;
    EXPECT_EQ(SonoChannelIsPlaying(hushed, &playing), SONO_RESULT_OK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// The one-shot runs entirely on an emulated voice, so its end comes from the elapsed time passed
// to the voice and not from mixing.
TEST_F(ChannelPlayTest, AVirtualOneShotEndsOnTimeAndAnEndDelayHoldsTheChannel) {
    Start(2, 1, 0);
    HSonoSound blocker = Make(kLoop2d, 4800);
    HSonoSound shot = Make(kOneShot2d, 960);  // 20 ms
    Play(blocker, 1.0f);
    // As loud as the blocker, so its sort key is not strictly smaller and it cannot win the only
    // voice during the test.
    HSonoChannel quiet = Play(shot, 1.0f);
    ASSERT_TRUE(Virtual(quiet));
    ASSERT_EQ(Of(quiet)->SetCallback(SONO_CHANNEL_CALLBACK_END, Record, 7), SONO_RESULT_OK);
    // The second argument is the end delay in milliseconds; it keeps the channel and its handle
    // alive after the data has run out.
    ASSERT_EQ(Of(quiet)->SetDelay(0, 30, 0), SONO_RESULT_OK);
    Tick();
    Tick();  // the data has run out; the delay holds the channel
    bool playing = false;
    EXPECT_EQ(SonoChannelIsPlaying(quiet, &playing), SONO_RESULT_OK);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(s_calls.empty());
    // Together with the two updates above this makes 60 ms, past the 20 ms of data plus the 30 ms
    // of delay.
    for (int i = 0; i < 4; ++i)
        Tick();
    // The update stops a channel that no longer plays. That ends the handle and delivers the end
    // callback, which must come exactly once.
    EXPECT_EQ(SonoChannelIsPlaying(quiet, &playing), SONO_RESULT_BAD_HANDLE);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].channel, quiet);
    EXPECT_EQ(s_calls[0].type, SONO_CHANNEL_CALLBACK_END);
    EXPECT_EQ(SonoChannelSetVolume(quiet, 1.0f), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSoundRelease(shot), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(blocker), SONO_RESULT_OK);
}

// Checks the three factors derived from a source's place: distance volume, cone volume and Doppler
// pitch. Each case moves the source and reads the record right away, without an update in between.
TEST_F(ChannelPlayTest, ThreeDVolumeConeAndDopplerFollowTheSource) {
    Start(2, 2, 0);
    HSonoSound sound = Make(kLoop3d, 4800);
    HSonoChannel c = Play(sound, 1.0f);
    SonoChannel *ch = Of(c);
    ASSERT_EQ(SonoChannelSet3dMinMaxDistance(c, 10.0f, 1000.0f), SONO_RESULT_OK);
    const float still[3] = {0, 0, 0};
    // The expected values follow from the settings used in the loop. Minimum distance 10 against
    // 40 gives 0.25. For the sideways cone, (180 - 90) / (270 - 90) is 0.5, halfway from 1.0 down
    // to 0.2, hence 0.6. The approaching source gives 1 + 34 / 340 = 1.1. The mode field holds
    // just the extra rolloff bit.
    struct Case {
        float position[3];
        float velocity[3];
        float orientation[3];
        uint32_t mode;
        float volume3d;
        float cone;
        float pitch;
    } cases[] = {
        // At the listener: full level, the cone counts as straight ahead.
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0, 1.0f, 1.0f, 1.0f},
        // Inverse rolloff 10 / 40; facing away from the listener: outside level.
        {{0, 0, 40}, {0, 0, 0}, {0, 0, 1}, 0, 0.25f, 0.2f, 1.0f},
        // Facing the listener: inside the cone.
        {{0, 0, 40}, {0, 0, 0}, {0, 0, -1}, 0, 0.25f, 1.0f, 1.0f},
        // Sideways: 180 degrees, halfway between 90 and 270.
        {{0, 0, 40}, {0, 0, 0}, {1, 0, 0}, 0, 0.25f, 0.6f, 1.0f},
        // Coming closer at 34 units a second (dt 1 s for a parameter change).
        {{0, 0, 40}, {0, 0, -34}, {0, 0, -1}, 0, 0.25f, 1.0f, 1.1f},
        // Linear rolloff: (1000 - 505) / 990.
        {{0, 0, 505}, {0, 0, 0}, {0, 0, -1}, SONO_MODE_3D_LINEAR_ROLLOFF, 0.5f, 1.0f, 1.0f},
    };
    for (const Case &k : cases) {
        // The rolloff bit is written straight into the channel's mode. This has to come before the
        // attributes are set, because that call recomputes the factors checked below.
        ch->mode = (ch->mode & ~uint32_t(SONO_MODE_3D_LINEAR_ROLLOFF)) | k.mode;
        ASSERT_EQ(ch->Set3dConeSettings(90.0f, 270.0f, 0.2f), SONO_RESULT_OK);
        ASSERT_EQ(ch->Set3dConeOrientation(k.orientation), SONO_RESULT_OK);
        ASSERT_EQ(SonoChannelSet3dAttributes(c, k.position, k.velocity), SONO_RESULT_OK);
        EXPECT_NEAR(ch->volume3d, k.volume3d, 1e-5f) << k.position[2];
        EXPECT_NEAR(ch->coneVolume, k.cone, 1e-5f) << k.position[2];
        EXPECT_NEAR(ch->pitch3d, k.pitch, 1e-5f) << k.position[2];
    }
    // With two listeners the nearer decides and nothing shifts the pitch.
    ch->mode &= ~uint32_t(SONO_MODE_3D_LINEAR_ROLLOFF);
    ASSERT_EQ(system->Set3dNumListeners(2), SONO_RESULT_OK);
    const SonoVector near{0, 0, 30};
    ASSERT_EQ(system->Set3dListener(1, &near, nullptr, nullptr, nullptr), SONO_RESULT_OK);
    const float moving[3] = {0, 0, -34};
    const float at[3] = {0, 0, 50};
    ASSERT_EQ(SonoChannelSet3dAttributes(c, at, moving), SONO_RESULT_OK);
    // The source at z = 50 is 50 away from listener 0 and 20 from listener 1. The nearer one gives
    // 10 / 20 = 0.5, and the pitch stays at 1 although the source moves at 34 units a second.
    EXPECT_NEAR(ch->distance, 20.0f, 1e-5f);
    EXPECT_NEAR(ch->volume3d, 0.5f, 1e-5f);
    EXPECT_EQ(ch->pitch3d, 1.0f);
    EXPECT_EQ(SonoChannelSet3dAttributes(c, still, still), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// The handle the callback was last called with. It is a global, so the test resets it before use.
HSonoChannel s_rolloffChannel;
float s_rolloffAnswer;  // negative: a hundredth of the distance

// Answers are returned unclamped, even 3, so that the limit to 0..1 has to come from the caller.
// With -1 set, a distance of 50 gives 0.5.
float RolloffByCallback(HSonoChannel channel, float distance) {
    s_rolloffChannel = channel;
    return s_rolloffAnswer >= 0.0f ? s_rolloffAnswer : distance * 0.01f;
}

// Covers the three sources of a custom rolloff volume in order of precedence: the system's
// callback, then the sound's points, then full level when there is neither.
TEST_F(ChannelPlayTest, CustomRolloffPointsAndTheSystemsCallbackGiveTheVolume) {
    Start(2, 2, 0);
    s_rolloffChannel = 0;
    HSonoSound sound = Make(kLoop3d | SONO_MODE_3D_CUSTOM_ROLLOFF, 4800);
    // Three floats per point: distance, volume and a third value left at 0. The sound keeps this
    // pointer, so the array has to live as long as the sound may use it.
    const float points[] = {10, 1.0f, 0, 20, 0.5f, 0, 40, 0.1f, 0};
    // Two points at the same distance are refused: distances have to rise strictly. The next array
    // is refused for a volume above 1.
    const float backwards[] = {10, 1.0f, 0, 10, 0.5f, 0};
    const float loud[] = {10, 1.0f, 0, 20, 1.5f, 0};
    EXPECT_EQ(SonoSoundSet3dCustomRolloff(sound, backwards, 2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundSet3dCustomRolloff(sound, loud, 2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundSet3dCustomRolloff(sound, points, -1), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(SonoSoundSet3dCustomRolloff(sound, points, 3), SONO_RESULT_OK);
    const float *kept = nullptr;
    int32_t count = 0;
    ASSERT_EQ(SonoSoundGet3dCustomRolloff(sound, &kept, &count), SONO_RESULT_OK);
    EXPECT_EQ(kept, points);  // the caller's array, not a copy
    EXPECT_EQ(count, 3);
    HSonoChannel c = Play(sound, 1.0f);
    SonoChannel *ch = Of(c);
    // Between points the volume runs in a straight line: 15 lies halfway from 10 to 20, so halfway
    // from 1.0 to 0.5 is 0.75; 30 lies halfway from 20 to 40, giving 0.3. Outside the points the
    // first or last volume holds.
    struct Case {
        float distance;
        float answer;  // of the callback; NAN: no callback
        float volume3d;
    } const cases[] = {
        {5, NAN, 1.0f},   // before the first point
        {10, NAN, 1.0f},  {15, NAN, 0.75f}, {30, NAN, 0.3f}, {40, NAN, 0.1f}, {100, NAN, 0.1f},
        {50, -1, 0.5f},   // the callback wins over the points
        {50, 3, 1.0f},    // and its answer is kept within 0..1
        {50, 0, 0.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.distance << " " << k.answer);
        s_rolloffAnswer = k.answer;
        // Set anew for each case, so that a NAN case also removes a callback left by the one
        // before. It precedes the move, which is what computes the volume.
        ASSERT_EQ(SonoSystemSet3dRolloffCallback(handle, std::isnan(k.answer) ? nullptr : RolloffByCallback),
                  SONO_RESULT_OK);
        const float at[3] = {k.distance, 0, 0}, still[3] = {0, 0, 0};
        ASSERT_EQ(SonoChannelSet3dAttributes(c, at, still), SONO_RESULT_OK);
        EXPECT_NEAR(ch->volume3d, k.volume3d, 1e-5f);
    }
    EXPECT_EQ(s_rolloffChannel, c);
    // Without points the custom mode leaves the level whole.
    ASSERT_EQ(SonoSystemSet3dRolloffCallback(handle, nullptr), SONO_RESULT_OK);
    // A null array clears the points even with a count of 3.
    ASSERT_EQ(SonoSoundSet3dCustomRolloff(sound, nullptr, 3), SONO_RESULT_OK);
    // A play copies the points pointer and count from the sound when it starts, so this new
    // channel begins without any.
    HSonoChannel bare = Play(sound, 1.0f);
    const float far[3] = {0, 0, 500}, still[3] = {0, 0, 0};
    ASSERT_EQ(SonoChannelSet3dAttributes(bare, far, still), SONO_RESULT_OK);
    EXPECT_EQ(Of(bare)->volume3d, 1.0f);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// A wall across the z axis at z = 20 that keeps 80 % of the direct path and
// 40 % of the reverb path out.
SonoGeometry *Wall(SonoSystem *system) {
    // The manager is placed in the system by hand. A test that calls this releases it and nulls
    // the pointer itself before it ends.
    EXPECT_EQ(SonoGeometryManagerCreate(1000, &system->geometry), SONO_RESULT_OK);
    SonoGeometry *wall = nullptr;
    // Room for exactly the one polygon of four corners added below.
    EXPECT_EQ(SonoGeometryCreate(system->geometry, 1, 4, &wall), SONO_RESULT_OK);
    const SonoVector v[4] = {{-50, -50, 20}, {50, -50, 20}, {50, 50, 20}, {-50, 50, 20}};
    EXPECT_EQ(SonoGeometryAddPolygon(wall, 0.8f, 0.4f, true, 4, v, nullptr), SONO_RESULT_OK);
    return wall;
}

// The geometry sets only a target; the update moves the actual occlusion toward it. The test walks
// source and listener around a fixed wall at z = 20.
TEST_F(ChannelPlayTest, GeometryBetweenListenerAndSourceSetsTheOcclusionTheUpdateFadesTo) {
    Start(2, 2, 0);
    Wall(system);
    HSonoSound sound = Make(kLoop3d, 4800);
    HSonoChannel c = Play(sound, 1.0f);
    SonoChannel *ch = Of(c);
    const float still[3] = {0, 0, 0}, behind[3] = {0, 0, 40}, before[3] = {0, 0, 10};
    ASSERT_EQ(SonoChannelSet3dAttributes(c, behind, still), SONO_RESULT_OK);
    // Occlusion moves 0.2 per 100 ms, so 0.8 is reached at the fourth step. The repeated last
    // value shows that the fade stops at its target.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 0.8f};
    for (float e : expected) {
        Tick(100);
        EXPECT_NEAR(ch->directOcclusion, e, 1e-5f);
    }
    EXPECT_NEAR(ch->reverbOcclusion, 0.4f, 1e-5f);
    // In front of the wall the path is clear again.
    ASSERT_EQ(SonoChannelSet3dAttributes(c, before, still), SONO_RESULT_OK);
    // Going from 0.8 to 0 takes 400 ms at that rate, so 500 ms is enough to finish.
    Tick(500);
    EXPECT_NEAR(ch->directOcclusion, 0.0f, 1e-5f);
    // The listener walking behind the wall closes the path as well.
    const SonoVector away{0, 0, 30};
    // The listener is now at z = 30 and the source still at 10, so the wall lies between them from
    // the other side. The source itself is not moved, which means the listener's move alone has to
    // renew the target.
    ASSERT_EQ(system->Set3dListener(0, &away, nullptr, nullptr, nullptr), SONO_RESULT_OK);
    Tick(500);
    EXPECT_NEAR(ch->directTarget, 0.8f, 1e-5f);
    EXPECT_NEAR(ch->directOcclusion, 0.8f, 1e-5f);
    // A sound that ignores geometry keeps what it is given.
    ch->mode |= SONO_MODE_IGNORE_GEOMETRY;
    ASSERT_EQ(ch->Set3dOcclusion(0.1f, 0.1f, false), SONO_RESULT_OK);
    ASSERT_EQ(SonoChannelSet3dAttributes(c, behind, still), SONO_RESULT_OK);
    Tick(500);
    // Listener at 30 and source at 40 are now both beyond the wall, so the geometry would give a
    // target of 0. The 0.1 that remains shows that the geometry was left out.
    EXPECT_NEAR(ch->directOcclusion, 0.1f, 1e-5f);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    // Has to be nulled after the release, since the system would otherwise still hold a pointer to
    // the released manager.
    SonoGeometryManagerRelease(system->geometry);
    system->geometry = nullptr;
}

// A channel's level in a world reverb depends on the distance between the source and the reverb's
// centre, not the listener, and is reduced by geometry on that same path.
TEST_F(ChannelPlayTest, ChannelsTakeTheirPresenceInWorldReverbsLessWhatTheGeometryKeepsOut) {
    Start(2, 2, 0);
    HSonoReverb world = nullptr;
    ASSERT_EQ(SonoSystemCreateReverb(handle, 1, &world), SONO_RESULT_OK);
    const float centre[3] = {0, 0, 30};
    // Full level within 5 of the centre and nothing beyond 25.
    ASSERT_EQ(SonoReverbSet3dAttributes(world, centre, 5, 25), SONO_RESULT_OK);
    auto *reverb = reinterpret_cast<SonoReverb *>(world);
    HSonoSound sound = Make(kLoop3d, 4800);
    HSonoChannel c = Play(sound, 1.0f);
    SonoChannel *ch = Of(c);
    const float still[3] = {0, 0, 0};
    // The source at z = 15 is 15 from the centre: (15 - 5) / (25 - 5) = 0.5 of the way out, for
    // which the level is 10^-1.5, about 0.0316. The wall holds back 0.4 of the reverb path, so 0.6
    // of that remains.
    struct Case {
        float z;
        bool wall;
        float presence;
    } const cases[] = {
        {30, false, 1.0f},                          // within the minimum distance
        {15, false, std::pow(10.0f, -1.5f)},        // halfway out
        {60, false, 0.0f},                          // past the maximum
        {15, true, std::pow(10.0f, -1.5f) * 0.6f},  // the wall at 20 stands between centre and source
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.z);
        // The wall stays once it is built, so the case that needs it has to be the last one.
        if (k.wall)
            Wall(system);
        const float at[3] = {0, 0, k.z};
        ASSERT_EQ(SonoChannelSet3dAttributes(c, at, still), SONO_RESULT_OK);
        Tick(10);
        // Starts at a value no case expects, so a level that was not written cannot pass.
        float level = -1;
        ASSERT_EQ(reverb->GetChannelLevel(0, ch->index, &level), SONO_RESULT_OK);
        EXPECT_NEAR(level, k.presence, 1e-5f);
    }
    EXPECT_EQ(SonoReverbRelease(world), SONO_RESULT_OK);
    EXPECT_EQ(SonoReverbRelease(world), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    SonoGeometryManagerRelease(system->geometry);
    system->geometry = nullptr;
}

// Follows the connection a channel has into the main reverb's first instance: made when the unit
// appears or the channel starts, scaled by the room level, and removed with the voice.
TEST_F(ChannelPlayTest, ChannelsSendIntoTheMainReverbAtTheirRoomLevel) {
    Start(4, 4, 0);
    HSonoSound sound = Make(kLoop2d, 4800);
    HSonoChannel early = Play(sound, 1.0f);  // plays before the reverb has a unit
    SonoReverbProperties on = SONO_REVERB_DEFAULT_PROPERTIES;
    on.environment = 3;
    // Gives the instance its unit and also has to connect the channel that is already playing.
    ASSERT_EQ(SonoSystemSetReverbProperties(handle, &on), SONO_RESULT_OK);
    SonoReverb::Instance &in = system->mainReverb->instances[0];
    ASSERT_NE(in.unit, nullptr);
    // Sends are stored by the index of the channel record, so the handle has to be resolved on
    // each call.
    auto send = [&](HSonoChannel c) { return in.sends[Of(c)->index].connection; };
    // The cast holds because there are as many software voices as channels, so nothing here plays
    // on an emulated voice.
    auto sendUnit = [&](HSonoChannel c) { return static_cast<SoftwareChannel *>(Of(c)->voices[0])->sendUnit; };
    ASSERT_NE(send(early), nullptr);
    DspGraphFlushRequests(&system->graph, true);  // what the mixer does before its next block
    EXPECT_EQ(send(early)->inputUnit, sendUnit(early));
    EXPECT_EQ(send(early)->outputUnit, in.unit);
    EXPECT_NEAR(send(early)->volume, 1.0f, 1e-6f);

    HSonoChannel c = Play(sound, 1.0f);
    ASSERT_NE(send(c), nullptr);
    // Room levels are in hundredths of a decibel: -2000 is -20 dB, or 10^(-2000 / 2000) = 0.1. At
    // -10000 the connection is removed rather than set to zero. Flags of 0 and 0x8 both address
    // instance 0.
    struct Case {
        float room;
        uint32_t instanceBit;
        float volume;  // < 0: no connection into instance 0
    } const cases[] = {{-2000, 0, 0.1f}, {-10000, 0, -1}, {0, 0x8, 1.0f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.room);
        SonoReverbChannelProperties p = SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES;
        p.values[2] = k.room;
        p.flags = k.instanceBit;
        ASSERT_EQ(SonoChannelSetReverbProperties(c, &p), SONO_RESULT_OK);
        if (k.volume < 0) {
            EXPECT_EQ(send(c), nullptr);
        } else {
            ASSERT_NE(send(c), nullptr);
            EXPECT_NEAR(send(c)->volume, k.volume, 1e-6f);
        }
        SonoReverbChannelProperties back{};
        // The flags are an input here as well: they choose the instance whose properties are read
        // back.
        back.flags = k.instanceBit;
        ASSERT_EQ(SonoChannelGetReverbProperties(c, &back), SONO_RESULT_OK);
        // The room level can be read back even when it is so low that there is no connection.
        EXPECT_EQ(back.values[2], k.room);
    }
    EXPECT_EQ(SonoChannelSetReverbProperties(c, nullptr), SONO_RESULT_BAD_ARGUMENT);
    // Instance 1 has no sends until it has a unit.
    SonoReverbChannelProperties second = SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES;
    // 0x10 addresses instance 1, which has no unit in this test.
    second.flags = 0x10;
    EXPECT_EQ(SonoChannelSetReverbProperties(c, &second), SONO_RESULT_REVERB_INSTANCE);
    // The send goes with the channel's voice.
    const int32_t index = Of(c)->index;
    ASSERT_NE(in.sends[index].connection, nullptr);
    ASSERT_EQ(SonoChannelStop(c), SONO_RESULT_OK);
    EXPECT_EQ(in.sends[index].connection, nullptr);
    SonoReverbProperties back{};
    ASSERT_EQ(SonoSystemGetReverbProperties(handle, &back), SONO_RESULT_OK);
    EXPECT_EQ(back.environment, 3);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// Energy of the written file's frames from `from` on (68-byte header, 16-bit stereo).
double TailEnergy(const std::string &path, size_t from) {
    // A missing file gives -1, which fails both checks made on the result: it is neither above the
    // threshold nor equal to zero.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    // Reads at most 1 << 20 samples, which is 524288 stereo frames; the vector is then cut to what
    // was really read.
    std::vector<int16_t> frames(1 << 20);
    std::fseek(f, 68, SEEK_SET);
    frames.resize(std::fread(frames.data(), 2, frames.size(), f));
    std::fclose(f);
    double energy = 0;
    // Samples alternate left and right, so frame number from starts at index 2 * from.
    for (size_t i = 2 * from; i < frames.size(); ++i)
        energy += double(frames[i]) * frames[i];
    return energy;
}

// Proves by sound what the send test proves by structure: a burst sent into the reverb is still
// heard after its direct part is over, and nothing is heard when the send is off.
TEST_F(ChannelPlayTest, ASoundSentIntoTheMainReverbLeavesATailAfterItEnds) {
    struct Case {
        float sendRoom;
        size_t frames;  // of the sound: the burst alone, or a second with it
        bool tail;
    } const cases[] = {{0, 48000, true}, {0, 480, true}, {-10000, 48000, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sendRoom);
        SCOPED_TRACE(k.frames);
        // The process id keeps test runs in parallel from writing to the same file. The cases can
        // share the name because each removes its file.
        const std::string path = testing::TempDir() + "sono_send_" + std::to_string(getpid()) + ".wav";
        // A system of its own for each case, since the file is complete only after the release.
        // The fixture's system stays unused here.
        HSonoSystem h = Create();
        ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(SonoSystemInit(h, 4, 0, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        SonoReverbProperties hall = SONO_REVERB_DEFAULT_PROPERTIES;
        hall.environment = 0;
        hall.room = 0;
        hall.roomHF = 0;
        hall.decayTime = 1.5f;
        // Early reflections are turned off, so the energy measured later comes from the late
        // reverb.
        hall.reflections = -10000;
        hall.reverb = 0;
        hall.diffusion = 100;
        hall.density = 100;
        ASSERT_EQ(SonoSystemSetReverbProperties(h, &hall), SONO_RESULT_OK);
        // A 10 ms burst, then (the long sound) a second of silence while the
        // channel still sends; the short one ends and its send goes with it.
        std::vector<int16_t> burst(k.frames, 0);
        for (size_t i = 0; i < 480; ++i)
            burst[i] = 8000;
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(burst.size() * 2);
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        HSonoSound sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSound(h, reinterpret_cast<const char *>(burst.data()), kOneShot2d, &info, &sound),
                  SONO_RESULT_OK);
        HSonoChannel c = 0;
        // Started paused so that the send level is in place before the first sample is mixed.
        ASSERT_EQ(SonoSystemPlaySound(h, -1, sound, true, &c), SONO_RESULT_OK);
        SonoReverbChannelProperties send = SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES;
        send.values[2] = k.sendRoom;
        ASSERT_EQ(SonoChannelSetReverbProperties(c, &send), SONO_RESULT_OK);
        ASSERT_EQ(SonoChannelSetPaused(c, false), SONO_RESULT_OK);
        for (int u = 0; u < 30; ++u)
            ASSERT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
        EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
        ASSERT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
        // This system has been released above, so it leaves the list of created systems and is not
        // released again at the end of the test.
        systems.pop_back();
        // Well after the burst (and the direct path's ramp) only reverb is heard.
        const double energy = TailEnergy(path, 4800);
        std::remove(path.c_str());
        if (k.tail) {
            EXPECT_GT(energy, 1e6);
        } else {
            // Exactly zero is expected: samples of silence and no send leave nothing to add to the
            // mix.
            EXPECT_EQ(energy, 0.0);
        }
    }
}

// Drives the occlusion fade with explicit targets instead of geometry, then checks that calls
// which need a 3-D channel are refused on a 2-D one.
TEST_F(ChannelPlayTest, OcclusionFadesTowardItsTargetAndTwoDChannelsRefuseThreeDCalls) {
    Start(2, 2, 0);
    HSonoSound sound = Make(kLoop3d, 4800);
    HSonoSound flat = Make(kLoop2d, 4800);
    HSonoChannel c = Play(sound, 1.0f);
    SonoChannel *ch = Of(c);
    // The last argument asks for a fade; with false, as further down, the value applies at once.
    ASSERT_EQ(ch->Set3dOcclusion(1.0f, 0.5f, true), SONO_RESULT_OK);
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float e : expected) {
        // Calls the channel's own update with an elapsed time, so the clock does not matter. At
        // 0.2 per 100 ms the direct path needs five steps, and the sixth shows that it stays at 1.
        ASSERT_EQ(ch->Update(100), SONO_RESULT_OK);
        EXPECT_NEAR(ch->directOcclusion, e, 1e-5f);
    }
    EXPECT_NEAR(ch->reverbOcclusion, 0.5f, 1e-6f);
    EXPECT_EQ(ch->Audibility(), 0.0f);  // nothing of the direct path is left
    ASSERT_EQ(ch->Set3dOcclusion(-2.0f, 0.0f, false), SONO_RESULT_OK);  // clamped, at once
    EXPECT_EQ(ch->directOcclusion, 0.0f);

    HSonoChannel f = Play(flat, 1.0f);
    const float dir[3] = {0, 0, 1};
    EXPECT_EQ(Of(f)->Set3dOcclusion(0.5f, 0.5f, false), SONO_RESULT_NEEDS_3D);
    EXPECT_EQ(Of(f)->Set3dConeSettings(10, 20, 0.5f), SONO_RESULT_NEEDS_3D);
    EXPECT_EQ(Of(f)->Set3dConeOrientation(dir), SONO_RESULT_NEEDS_3D);
    // The inside angle may not be larger than the outside one.
    EXPECT_EQ(ch->Set3dConeSettings(200, 100, 0.5f), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ch->SetDelay(3, 0, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ch->SetCallback(3, Record, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(flat), SONO_RESULT_OK);
}

// With the muting behaviour a play past the limit still succeeds and takes a channel, but it
// starts at fade 0. Later updates decide by importance which channels of the group are heard.
TEST_F(ChannelPlayTest, AMutingSoundGroupFadesChannelsPastItsLimit) {
    Start(6, 6, 0);
    SonoSoundGroup *group = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundGroup(system, "steps", &group), SONO_RESULT_OK);
    ASSERT_EQ(group->SetMaxAudible(2), SONO_RESULT_OK);
    ASSERT_EQ(group->SetMaxAudibleBehavior(SONO_SOUNDGROUP_BEHAVIOR_MUTE), SONO_RESULT_OK);
    // The time in seconds for a full fade, so 50 ms moves it by half.
    ASSERT_EQ(group->SetMuteFadeSpeed(0.1f), SONO_RESULT_OK);
    HSonoSound sound = Make(kLoop2d, 4800);
    // Done before the plays, since a play reads the limit and the behaviour from its sound's
    // group.
    ASSERT_EQ(SonoSoundSetSoundGroup(reinterpret_cast<SonoSound *>(sound), group), SONO_RESULT_OK);
    const float volumes[] = {1.0f, 0.9f, 0.8f, 0.7f};
    HSonoChannel c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = Play(sound, volumes[i]);
    int32_t playing = 0;
    // Muted channels count as playing, so the count can exceed the limit of 2.
    ASSERT_EQ(group->GetPlayingCount(&playing), SONO_RESULT_OK);
    EXPECT_EQ(playing, 4);
    Tick();
    const float settled[] = {1.0f, 1.0f, 0.0f, 0.0f};  // the extra ones started silent
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Of(c[i])->groupFade, settled[i]) << i;
    // The loudest stops: the third most important fades in over 100 ms.
    ASSERT_EQ(SonoChannelStop(c[0]), SONO_RESULT_OK);
    Tick(50);
    EXPECT_NEAR(Of(c[2])->groupFade, 0.5f, 1e-5f);
    EXPECT_EQ(Of(c[3])->groupFade, 0.0f);
    // 130 ms in all, more than the fade needs; the value has to stop at exactly 1.
    Tick(80);
    EXPECT_EQ(Of(c[2])->groupFade, 1.0f);
    EXPECT_EQ(Of(c[2])->factors.soundGroupVolume, 1.0f);
    // A released group hands its sounds back to the master group.
    ASSERT_EQ(group->Release(), SONO_RESULT_OK);
    EXPECT_EQ(reinterpret_cast<SonoSound *>(sound)->soundGroup, system->masterSoundGroup);
    EXPECT_EQ(system->masterSoundGroup->Release(), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// Tests the other two behaviours at the limit. No behaviour is set at first, so the refusal also
// shows that failing is the default.
TEST_F(ChannelPlayTest, AFullSoundGroupFailsOrReplacesItsOwnLeastImportantChannel) {
    Start(4, 4, 0);
    HSonoSound other = Make(kLoop2d, 4800);
    HSonoSound grouped = Make(kLoop2d, 4800);
    SonoSoundGroup *group = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundGroup(system, nullptr, &group), SONO_RESULT_OK);
    ASSERT_EQ(SonoSoundSetSoundGroup(reinterpret_cast<SonoSound *>(grouped), group), SONO_RESULT_OK);
    ASSERT_EQ(group->SetMaxAudible(2), SONO_RESULT_OK);
    // Lies at the unimportant end of the list, where the search for a channel to replace begins.
    // It has to be passed over because its sound is in another group.
    HSonoChannel quietest = Play(other, 0.1f);  // least important of all, in another group
    HSonoChannel loud = Play(grouped, 1.0f);
    HSonoChannel soft = Play(grouped, 0.5f);
    // Starts nonzero so that the check below can see the refused play clear it.
    HSonoChannel refused = 5;
    EXPECT_EQ(SonoSystemPlaySound(handle, -1, grouped, false, &refused), SONO_RESULT_GROUP_FULL);
    EXPECT_EQ(refused, 0u);

    ASSERT_EQ(group->SetMaxAudibleBehavior(SONO_SOUNDGROUP_BEHAVIOR_STEAL_LOWEST), SONO_RESULT_OK);
    HSonoChannel replacing = 0;
    // The play picks the group's least important channel, soft at 0.5, stops it and uses its
    // record. The old handle then reports the reuse, and the count stays at 2.
    ASSERT_EQ(SonoSystemPlaySound(handle, -1, grouped, false, &replacing), SONO_RESULT_OK);
    bool isPlaying = false;
    EXPECT_EQ(SonoChannelIsPlaying(soft, &isPlaying), SONO_RESULT_CHANNEL_REUSED);
    EXPECT_EQ(SonoChannelIsPlaying(loud, &isPlaying), SONO_RESULT_OK);
    EXPECT_EQ(SonoChannelIsPlaying(quietest, &isPlaying), SONO_RESULT_OK);
    EXPECT_TRUE(isPlaying);
    int32_t count = 0;
    ASSERT_EQ(group->GetPlayingCount(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(group->SetMaxAudibleBehavior(3), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(group->SetMuteFadeSpeed(-1.0f), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSoundRelease(grouped), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(other), SONO_RESULT_OK);
}

// Group membership belongs to the channel and not to its voice, so it has to survive pauses, voice
// swaps and the release of the group. One real and one silent channel cover both kinds of voice.
TEST_F(ChannelPlayTest, ChannelsPlayInTheMasterGroupAndFollowTheGroupTheyAreMovedTo) {
    Start(3, 1, 0);
    HSonoSound sound = Make(kLoop2d, 4800);
    HSonoChannel real = Play(sound, 0.8f);
    HSonoChannel silent = Play(sound, 0.4f);  // on a virtual voice
    ChannelGroup *master = system->masterChannelGroup;
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->channelCount, 2);
    ChannelGroup *group = nullptr;
    ASSERT_EQ(ChannelGroupCreate(&system->channelGroups, "effects", &group), SONO_RESULT_OK);
    for (HSonoChannel c : {real, silent})
        ASSERT_EQ(Of(c)->SetChannelGroup(group), SONO_RESULT_OK);
    EXPECT_EQ(master->channelCount, 0);
    EXPECT_EQ(group->channelCount, 2);

    ASSERT_EQ(ChannelGroupSetVolume(group, 0.5f), SONO_RESULT_OK);
    // Channel volume 0.8 times group volume 0.5.
    EXPECT_FLOAT_EQ(Of(real)->Audibility(), 0.4f);
    ASSERT_EQ(ChannelGroupSetPaused(group, true, true), SONO_RESULT_OK);
    bool voicePaused = false;
    // A group's pause acts on the voice. The channel's own flag stays apart, so lifting the
    // group's pause resumes just those channels that were not paused themselves.
    ASSERT_EQ(Of(real)->voices[0]->GetPaused(&voicePaused), SONO_RESULT_OK);
    EXPECT_TRUE(voicePaused);
    EXPECT_FALSE(Of(real)->paused);  // the channel's own flag stays
    ASSERT_EQ(ChannelGroupSetPaused(group, false, true), SONO_RESULT_OK);
    ASSERT_EQ(Of(real)->voices[0]->GetPaused(&voicePaused), SONO_RESULT_OK);
    EXPECT_FALSE(voicePaused);

    // Swapping voices keeps the group; releasing the group hands its
    // channels back to the master.
    ASSERT_EQ(SonoChannelStop(real), SONO_RESULT_OK);
    EXPECT_EQ(group->channelCount, 1);
    // The update moves the silent channel to the voice just freed. A swap releases the voices but
    // does not stop the channel, which is why it keeps its group.
    Tick();
    EXPECT_FALSE(Virtual(silent));
    EXPECT_EQ(Of(silent)->factors.group, group);
    ASSERT_EQ(ChannelGroupRelease(group), SONO_RESULT_OK);
    EXPECT_EQ(Of(silent)->factors.group, master);
    EXPECT_EQ(master->channelCount, 1);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// Levels are kept per speaker and input channel in an array that a channel gets only when a call
// needs it and gives back at stop.
TEST_F(ChannelPlayTest, SpeakerLevelsFollowTheSpeakerModeAndGoBackToThePoolAtStop) {
    Start(2, 2, 0);  // stereo
    HSonoSound sound = Make(kLoop2d, 4800);
    HSonoChannel c = Play(sound, 1.0f);
    SonoChannel *ch = Of(c);
    const float one[1] = {0.25f};
    // In stereo only the first two speakers exist: 3 and 4 are valid numbers without a speaker,
    // while 9 and -1 are no speaker numbers at all. The cases differ in their result code for that
    // reason.
    const struct {
        int32_t speaker;
        int32_t count;
        SonoResult result;
    } refused[] = {
        {3, 1, SONO_RESULT_BAD_SPEAKER},  // no low-frequency speaker in stereo
        {4, 1, SONO_RESULT_BAD_SPEAKER},
        {9, 1, SONO_RESULT_BAD_ARGUMENT},
        {-1, 1, SONO_RESULT_BAD_ARGUMENT},
        {0, 0, SONO_RESULT_BAD_ARGUMENT},
        {0, system->maxInputChannels + 1, SONO_RESULT_TOO_MANY_CHANNELS},
    };
    for (const auto &k : refused)
        EXPECT_EQ(ch->SetSpeakerLevels(k.speaker, one, k.count), k.result) << k.speaker << " " << k.count;
    EXPECT_EQ(ch->speakerLevels, nullptr);  // nothing was taken for a refused call

    const float loud[2] = {1.5f, -0.5f};
    ASSERT_EQ(ch->SetSpeakerLevels(0, one, 1), SONO_RESULT_OK);
    ASSERT_EQ(ch->SetSpeakerLevels(1, loud, 2), SONO_RESULT_OK);
    // Filled with 9 so that an entry the call leaves unwritten shows up.
    float back[2] = {9, 9};
    ASSERT_EQ(ch->GetSpeakerLevels(0, back, 2), SONO_RESULT_OK);
    EXPECT_EQ(back[0], 0.25f);
    // Only one input was given for speaker 0, so the second reads as 0.
    EXPECT_EQ(back[1], 0.0f);
    ASSERT_EQ(ch->GetSpeakerLevels(1, back, 2), SONO_RESULT_OK);
    EXPECT_EQ(back[0], 1.0f);  // clamped
    EXPECT_EQ(back[1], 0.0f);

    // The array goes back at stop; the next play of the record starts without.
    ASSERT_EQ(SonoChannelStop(c), SONO_RESULT_OK);
    // A play takes the first free record, which is the one just stopped, so levels left over from
    // before would be visible here.
    HSonoChannel again = Play(sound, 1.0f);
    ASSERT_EQ(Of(again)->GetSpeakerLevels(0, back, 1), SONO_RESULT_OK);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
}

// The marked sound plays on a silent voice, so sync points have to be found from elapsed time
// alone. The second half checks that muting acts on the voice and leaves the channel's volume as
// it was set.
TEST_F(ChannelPlayTest, SyncPointsArriveInOrderAcrossLoopsAndMuteSilencesTheVoices) {
    Start(2, 1, 0);
    HSonoSound blocker = Make(kLoop2d, 4800);
    HSonoSound marked = Make(kLoop2d, 4800);
    auto *sound = reinterpret_cast<SonoSound *>(marked);
    // Added out of order on purpose. Points are numbered by offset, so 100, 500 and 2000 become 0,
    // 1 and 2.
    for (uint32_t offset : {2000u, 100u, 500u})
        ASSERT_EQ(sound->AddSyncPoint(offset, SONO_TIMEUNIT_PCM, nullptr, nullptr, 0), SONO_RESULT_OK);
    HSonoChannel heard = Play(blocker, 1.0f);
    HSonoChannel c = Play(marked, 1.0f);  // virtual: 480 samples per 10 ms tick
    ASSERT_TRUE(Virtual(c));
    ASSERT_EQ(Of(c)->SetCallback(SONO_CHANNEL_CALLBACK_SYNCPOINT, Record, 0), SONO_RESULT_OK);
    // 11 * 480 = 5280 samples, which is one pass of 4800 and 480 more: past the point at 100 a
    // second time, but not yet at 500.
    for (int i = 0; i < 11; ++i)
        Tick();
    std::vector<uint32_t> numbers;
    for (const Swap &call : s_calls) {
        EXPECT_EQ(call.type, SONO_CHANNEL_CALLBACK_SYNCPOINT);
        numbers.push_back(call.data1);
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 0}));  // 100, 500, 2000, then 100 after the loop

    SonoChannel *ch = Of(heard);
    auto *voice = static_cast<SoftwareChannel *>(ch->voices[0]);
    ASSERT_EQ(ch->SetMute(true), SONO_RESULT_OK);
    EXPECT_EQ(voice->volume, 0.0f);
    EXPECT_EQ(ch->volume, 1.0f);
    ASSERT_EQ(ch->SetMute(false), SONO_RESULT_OK);
    EXPECT_EQ(voice->volume, 1.0f);
    ASSERT_EQ(ChannelGroupSetMute(system->masterChannelGroup, true, true), SONO_RESULT_OK);
    EXPECT_EQ(voice->volume, 0.0f);
    // A volume set while muted is stored on the channel and does not reach the voice. The unmute
    // below then brings the new 0.5, not the old 1.0.
    ASSERT_EQ(SonoChannelSetVolume(heard, 0.5f), SONO_RESULT_OK);
    EXPECT_EQ(voice->volume, 0.0f);
    ASSERT_EQ(ChannelGroupSetMute(system->masterChannelGroup, false, true), SONO_RESULT_OK);
    EXPECT_EQ(voice->volume, 0.5f);
    EXPECT_EQ(SonoSoundRelease(marked), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(blocker), SONO_RESULT_OK);
}

TEST_F(ChannelPlayTest, SeeksTakeEveryUnitRefuseThePastEndAndSkipSyncPointsJumpedOver) {
    Start(2, 1, 0);
    HSonoSound blocker = Make(kLoop2d, 4800);
    HSonoSound marked = Make(kLoop2d, 4800);
    auto *sound = reinterpret_cast<SonoSound *>(marked);
    for (uint32_t offset : {100u, 2000u})
        ASSERT_EQ(sound->AddSyncPoint(offset, SONO_TIMEUNIT_PCM, nullptr, nullptr, 0), SONO_RESULT_OK);
    Play(blocker, 1.0f);
    HSonoChannel c = Play(marked, 1.0f);  // virtual: 480 samples per 10 ms tick
    ASSERT_TRUE(Virtual(c));
    ASSERT_EQ(Of(c)->SetCallback(SONO_CHANNEL_CALLBACK_SYNCPOINT, Record, 0), SONO_RESULT_OK);
    // 20 ms is 960 samples and 4000 bytes are 2000. The length itself, 4800 samples, is already
    // out of range, as are its equals 100 ms and 9600 bytes. A refused seek leaves the place at
    // 4799.
    struct Case {
        uint32_t position, unit;
        SonoResult result;
        uint32_t samples;  // the place afterwards
    } const cases[] = {
        {20, SONO_TIMEUNIT_MS, SONO_RESULT_OK, 960},
        {4000, SONO_TIMEUNIT_PCMBYTES, SONO_RESULT_OK, 2000},
        {4799, SONO_TIMEUNIT_PCM, SONO_RESULT_OK, 4799},
        {4800, SONO_TIMEUNIT_PCM, SONO_RESULT_BAD_ARGUMENT, 4799},
        {100, SONO_TIMEUNIT_MS, SONO_RESULT_BAD_ARGUMENT, 4799},
        {9600, SONO_TIMEUNIT_PCMBYTES, SONO_RESULT_BAD_ARGUMENT, 4799},
        {1, 0x8, SONO_RESULT_UNSUPPORTED_FORMAT, 4799},
        {1500, SONO_TIMEUNIT_PCM, SONO_RESULT_OK, 1500},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.position);
        EXPECT_EQ(SonoChannelSetPosition(c, k.position, k.unit), k.result);
        uint32_t position = 0;
        ASSERT_EQ(SonoChannelGetPosition(c, &position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        EXPECT_EQ(position, k.samples);
    }
    // The point at 100 was jumped over: not delivered; the one at 2000 is
    // when the play passes it.
    Tick();
    // From 1500 the first tick reaches 1980, still short of 2000; the second reaches 2460 and
    // passes the point.
    EXPECT_TRUE(s_calls.empty());
    Tick();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].data1, 1u);
    EXPECT_EQ(SonoSoundRelease(marked), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(blocker), SONO_RESULT_OK);
}

// Index -2 reads the out slot as input: a handle that names a playing channel has that channel
// restarted, and its handle stays valid. Other values fall back to a free channel.
TEST_F(ChannelPlayTest, PlayIndexMinusTwoRestartsTheNamedChannelUnderItsHandle) {
    Start(3, 3, 0);
    HSonoSound a = Make(kLoop2d, 4800);
    HSonoSound b = Make(kLoop2d, 2400);
    const HSonoChannel first = Play(a, 1.0f);
    const HSonoChannel other = Play(a, 1.0f);
    HSonoChannel slot = first;
    ASSERT_EQ(SonoSystemPlaySound(handle, -2, b, false, &slot), SONO_RESULT_OK);
    EXPECT_EQ(slot, first);  // the old handle names the new play
    EXPECT_EQ(Of(first)->sound, reinterpret_cast<SonoSound *>(b));
    EXPECT_EQ(Of(first)->volume, 1.0f);  // set up afresh from the sound
    EXPECT_EQ(Of(other)->sound, reinterpret_cast<SonoSound *>(a));
    // The third record is untouched, so the play really reused the named channel and did not take
    // a free one.
    EXPECT_EQ(system->channels[2].voices[0], nullptr);
    // Both plays of a were counted, and the restart stopped one of them.
    EXPECT_EQ(reinterpret_cast<SonoSound *>(a)->playCount, 1);

    // A stopped channel's handle, no handle, or one of no system: a free
    // channel under a new handle; a stopped channel's old handle then answers 11.
    ASSERT_EQ(SonoChannelStop(other), SONO_RESULT_OK);
    for (const HSonoChannel given : {other, HSonoChannel(0), HSonoChannel(0xF0010001u)}) {
        SCOPED_TRACE(given);
        slot = given;
        ASSERT_EQ(SonoSystemPlaySound(handle, -2, a, false, &slot), SONO_RESULT_OK);
        EXPECT_NE(slot, given);
        EXPECT_NE(slot, first);
        EXPECT_EQ(Of(first)->sound, reinterpret_cast<SonoSound *>(b));
        uint32_t position = 0;
        EXPECT_EQ(SonoChannelGetPosition(other, &position, SONO_TIMEUNIT_PCM), SONO_RESULT_CHANNEL_REUSED);
        // Frees the record again, so each round takes the same one, the record that other once
        // named.
        ASSERT_EQ(SonoChannelStop(slot), SONO_RESULT_OK);
    }
    EXPECT_EQ(SonoSoundRelease(a), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(b), SONO_RESULT_OK);
}

// Sample sentences heard through the wav writer, panned hard left so the
// left channel carries the samples unchanged (after the first block's level
// ramp). Sub-sound k holds k * 5000 + i at place i, so every sample tells
// the sound and place it came from.
class SampleSentenceTest : public SonoTest {
protected:
    // A system writing a new file, with that many software voices.
    void Open(int32_t voices = 32) {
        // The process id keeps parallel runs apart. The path is kept because Heard reads and
        // removes the file later.
        path = testing::TempDir() + "sono_sample_sentence_" + std::to_string(getpid()) + ".wav";
        system = Object(Create());
        // Output and voice count are both chosen before Init.
        ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(system->SetSoftwareChannels(voices), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(4, 0, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
    }
    // The sounds compared against the file stay well within 16 bits: the highest is 3 * 5000 +
    // 2999 = 17999.
    static int16_t Value(int32_t k, uint32_t i) { return int16_t(k * 5000 + int32_t(i)); }
    SonoSound *Make(int32_t k, uint32_t length, uint32_t mode = kOneShot2d) {
        // This buffer is gone when the function returns, so the tests rely on the create call
        // having taken the samples over.
        std::vector<int16_t> pcm(length);
        for (uint32_t i = 0; i < length; ++i)
            pcm[i] = Value(k, i);
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = length * 2;
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        SonoSound *sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), mode, &info,
                                                &sound),
                  SONO_RESULT_OK);
        return sound;
    }
    // The sentence A B A C over a parent whose own sample is never heard.
    SonoSound *Sentence(uint32_t mode, uint32_t lengthC) {
        // The parent's single sample would be 30000, a value no entry contains, so it would stand
        // out if it were ever played.
        SonoSound *parent = Make(6, 1, mode);
        EXPECT_EQ(parent->AllocateSubSounds(3), SONO_RESULT_OK);
        EXPECT_EQ(parent->SetSubSound(0, Make(1, 1500)), SONO_RESULT_OK);
        EXPECT_EQ(parent->SetSubSound(1, Make(2, 2500)), SONO_RESULT_OK);
        EXPECT_EQ(parent->SetSubSound(2, Make(3, lengthC)), SONO_RESULT_OK);
        // A is used twice, so a place has to be tied to the entry and not to the sub-sound. The
        // sentence is 5500 samples plus the length of C.
        const int32_t order[] = {0, 1, 0, 2};
        EXPECT_EQ(parent->SetSentence(order, 4), SONO_RESULT_OK);
        return parent;
    }
    HSonoChannel PlayLeft(SonoSound *sound) {
        HSonoChannel c = 0;
        // Starts paused so that the pan, and any seek the test makes, is in force before the first
        // block is mixed. The caller lifts the pause.
        EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, true, &c), SONO_RESULT_OK);
        EXPECT_EQ(SonoChannelSetPan(c, -1.0f), SONO_RESULT_OK);
        return c;
    }
    uint32_t Position(HSonoChannel c, uint32_t unit) {
        uint32_t at = 0;
        EXPECT_EQ(SonoChannelGetPosition(c, &at, unit), SONO_RESULT_OK);
        return at;
    }
    // Runs updates until the channel ends (and one more); false when it never did.
    bool RunOut(HSonoChannel c) {
        // The limit keeps a channel that never ends from hanging the test. An ended channel's
        // handle may already be refused, so an error counts as ended too.
        for (int u = 0; u < 40; ++u) {
            EXPECT_EQ(system->Update(), SONO_RESULT_OK);
            bool playing = false;
            if (SonoChannelIsPlaying(c, &playing) != SONO_RESULT_OK || !playing)
                return system->Update() == SONO_RESULT_OK;
        }
        return false;
    }
    // Releases the system and gives the left channel of its finished file.
    std::vector<int> Heard() {
        // Acts on the most recently created system and takes it off the list so that it is not
        // released twice. Sounds have to be released before this call.
        EXPECT_EQ(SonoSystemRelease(systems.back()), SONO_RESULT_OK);
        systems.pop_back();
        const std::vector<int16_t> out = SonoTestReadWrittenSamples(path);
        std::remove(path.c_str());
        std::vector<int> left;
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            left.push_back(out[i]);
        return left;
    }

    std::string path;
    // Not valid after Heard has released the system; a test that goes on calls Open again.
    SonoSystem *system = nullptr;
};

// Compares whole files with the concatenated entries, so a sample lost or doubled at the seam
// between two entries shifts everything after it and fails.
TEST_F(SampleSentenceTest, EntriesPlayInTurnForwardsBackwardsAndThroughTheLoop) {
    // A B A C as heard from place 0.
    std::vector<int> words;
    const struct {
        int32_t k;
        uint32_t length;
    } entries[] = {{1, 1500}, {2, 2500}, {1, 1500}, {3, 1000}};
    for (const auto &e : entries)
        for (uint32_t i = 0; i < e.length; ++i)
            words.push_back(Value(e.k, i));
    // 1500 + 2500 + 1500 + 1000 = 6500 samples.
    const int total = int(words.size());
    struct Case {
        const char *name;
        uint32_t mode;
        int32_t loopCount;
        uint32_t start;
        bool backwards;
    } const cases[] = {
        {"once", kOneShot2d, 0, 0, false},
        {"twice through the loop", kLoop2d, 1, 0, false},
        {"from the second entry's end", kOneShot2d, 0, 3990, false},
        {"backwards from the end", kOneShot2d, 0, uint32_t(total - 1), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Open();
        SonoSound *sentence = Sentence(k.mode, 1000);
        ASSERT_EQ(sentence->SetLoopCount(k.loopCount), SONO_RESULT_OK);
        HSonoChannel c = PlayLeft(sentence);
        if (k.backwards) {
            // A negative frequency plays the sound from its place toward 0.
            ASSERT_EQ(SonoChannelSetFrequency(c, -48000.0f), SONO_RESULT_OK);
        }
        ASSERT_EQ(SonoChannelSetPosition(c, k.start, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        ASSERT_EQ(SonoChannelSetPaused(c, false), SONO_RESULT_OK);
        ASSERT_TRUE(RunOut(c));
        EXPECT_EQ(sentence->Release(true), SONO_RESULT_OK);
        const std::vector<int> left = Heard();
        // Frames the play should last: 6500 for once, 13000 for a loop count of 1, which means two
        // passes, 2510 from place 3990, and 6499 backwards.
        const size_t played = k.backwards ? k.start : size_t(total) * size_t(k.loopCount + 1) - k.start;
        ASSERT_GT(left.size(), played);
        for (size_t j = 1024; j < left.size(); ++j) {
            // Maps frame j of the file to a place in the sentence. It runs on past the total for
            // the looped case, where the remainder gives the place within a pass.
            const int64_t at = k.backwards ? int64_t(k.start) - int64_t(j) : int64_t(k.start) + int64_t(j);
            int expected = 0;
            if (!k.backwards && at < int64_t(total) * (k.loopCount + 1))
                expected = words[size_t(at % total)];
            if (k.backwards && at >= 0)
                expected = at > 0 ? words[size_t(at)] : left[j];  // place 0 ends the play
            ASSERT_NEAR(left[j], expected, 2) << j;
        }
    }
}

// Sub-sounds are exchanged while a channel stands in the sentence. The channel should stay at the
// same offset in the same entry, whatever happens to the lengths before it.
TEST_F(SampleSentenceTest, ChannelsKeepTheirPlaceWhileEntriesChangeOrLeave) {
    // A 1500, B 2500, A, C 3000: place 4300 is 300 into the second A.
    Open();
    SonoSound *sentence = Sentence(kOneShot2d, 3000);
    HSonoChannel c = PlayLeft(sentence);
    ASSERT_EQ(SonoChannelSetPosition(c, 4300, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(Position(c, SONO_TIMEUNIT_SENTENCE), 2u);
    SonoSound *oldA = nullptr, *oldB = nullptr;
    ASSERT_EQ(sentence->GetSubSound(0, &oldA), SONO_RESULT_OK);
    ASSERT_EQ(sentence->GetSubSound(1, &oldB), SONO_RESULT_OK);
    SonoSound *d = Make(4, 2000);
    // In the first step B goes from 2500 to 2000, so 4300 becomes 3800. In the second A shrinks to
    // 200, less than the offset of 300, so the place goes to the end of that entry: 200 + 2000 +
    // 200 = 2400, which is where C begins.
    struct Step {
        int32_t index;
        SonoSound *sound;
        uint32_t place;  // in the sentence afterwards
        uint32_t entry;
        uint32_t inEntry;
        uint32_t length;
    } const steps[] = {
        {1, d, 3800, 2, 300, 8000},           // an entry before the place shrinks by 500
        {0, Make(5, 200), 2400, 3, 0, 5400},  // the entry heard shrinks under the place
    };
    for (const Step &s : steps) {
        ASSERT_EQ(sentence->SetSubSound(s.index, s.sound), SONO_RESULT_OK);
        EXPECT_EQ(Position(c, SONO_TIMEUNIT_PCM), s.place) << s.index;
        EXPECT_EQ(Position(c, SONO_TIMEUNIT_SENTENCE), s.entry) << s.index;
        EXPECT_EQ(Position(c, SONO_TIMEUNIT_SENTENCE_PCM), s.inEntry) << s.index;
        SonoChannel *channel = nullptr;
        ASSERT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
        const SonoRealChannel *voice = channel->voices[0];
        // The voice's loop has to cover the new length, as the old end would no longer match the
        // sentence.
        EXPECT_EQ(voice->loopStart, 0u);
        EXPECT_EQ(voice->loopLength, s.length);
    }
    // Replaced sub-sounds no longer hang on the parent, so the test releases them itself.
    oldA->Release(true);
    oldB->Release(true);
    // One block of C, then D leaves by its own release: the place moves back
    // by D's length and C plays on from where it was.
    ASSERT_EQ(SonoChannelSetPaused(c, false), SONO_RESULT_OK);
    ASSERT_EQ(system->Update(), SONO_RESULT_OK);
    // 2400 plus one block of 1024.
    EXPECT_EQ(Position(c, SONO_TIMEUNIT_PCM), 3424u);
    ASSERT_EQ(d->Release(true), SONO_RESULT_OK);
    // Without D's 2000 samples C begins at 400, and 400 + 1024 = 1424, so the offset within C is
    // unchanged.
    EXPECT_EQ(Position(c, SONO_TIMEUNIT_PCM), 1424u);
    EXPECT_EQ(Position(c, SONO_TIMEUNIT_SENTENCE_PCM), 1024u);
    ASSERT_TRUE(RunOut(c));
    EXPECT_EQ(sentence->Release(true), SONO_RESULT_OK);
    const std::vector<int> left = Heard();
    ASSERT_GT(left.size(), size_t(4096));
    for (size_t j = 1024; j < left.size(); ++j)
        ASSERT_NEAR(left[j], j < 3000 ? Value(3, uint32_t(j)) : 0, 2) << j;
}

// A silent voice counts time without reading samples, so the entry it has reached must be worked
// out from the place alone when a real voice takes over again.
TEST_F(SampleSentenceTest, AVirtualisedSentenceComesBackInTheEntryItsTimeReached) {
    // One voice: a more important sound takes it from the sentence for a while.
    Open(1);
    SonoSound *sentence = Sentence(kOneShot2d, 3000);
    // Priority 200 ranks the sentence behind the other sound, so the other can take the only voice
    // although both have full volume.
    ASSERT_EQ(sentence->SetDefaults(48000, 1.0f, 0.0f, 200), SONO_RESULT_OK);
    SonoSound *other = Make(7, 20000);
    HSonoChannel c = PlayLeft(sentence);
    ASSERT_EQ(SonoChannelSetPaused(c, false), SONO_RESULT_OK);
    // Each update a block of mixing and a block of time (21.333 ms).
    uint64_t now = 1000000;
    // 1024 samples at 48 kHz last 21.333 ms, so the clock and the mixer advance together.
    auto step = [&] {
        now += 21333;
        SetMicroseconds(now);
        ASSERT_EQ(system->Update(), SONO_RESULT_OK);
    };
    step();
    HSonoChannel loud = 0;
    // Begins on a silent voice, as the only real one is in use; the next update gives it the
    // sentence's. Panned right below, it stays out of the left channel that is compared.
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, other, false, &loud), SONO_RESULT_OK);
    ASSERT_EQ(SonoChannelSetPan(loud, 1.0f), SONO_RESULT_OK);
    for (int u = 0; u < 3; ++u)
        step();
    bool isVirtual = false;
    SonoChannel *channel = nullptr;
    ASSERT_EQ(SonoChannel::Validate(c, &channel), SONO_RESULT_OK);
    ASSERT_EQ(channel->IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_TRUE(isVirtual);
    ASSERT_EQ(SonoChannelStop(loud), SONO_RESULT_OK);
    step();  // the sentence takes the voice back
    ASSERT_EQ(channel->IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_FALSE(isVirtual);
    // Its time ran on silently through B into the second A: five blocks'
    // worth (within the updates' rounding).
    const uint32_t place = Position(c, SONO_TIMEUNIT_PCM);
    // Silent time is not counted sample by sample, hence a tolerance of 48 samples, or 1 ms. Place
    // 5120 lies in the second A, which runs from 4000 to 5500.
    EXPECT_NEAR(double(place), 5.0 * 1024, 48.0);
    EXPECT_EQ(Position(c, SONO_TIMEUNIT_SENTENCE), 2u);
    ASSERT_TRUE(RunOut(c));
    EXPECT_EQ(sentence->Release(true), SONO_RESULT_OK);
    EXPECT_EQ(other->Release(true), SONO_RESULT_OK);
    const std::vector<int> left = Heard();
    // Back on its voice it goes on, sample by sample, from the place it
    // reached: the rest of A, then C, then silence.
    std::vector<int> words;
    const struct {
        int32_t k;
        uint32_t length;
    } entries[] = {{1, 1500}, {2, 2500}, {1, 1500}, {3, 3000}};
    for (const auto &e : entries)
        for (uint32_t i = 0; i < e.length; ++i)
            words.push_back(Value(e.k, i));
    // The place was read a block after the voice came back: find that block.
    auto heardFrom = [&](size_t j) {
        for (size_t k = 0; k < 64; ++k)
            if (j + k >= left.size() || left[j + k] != words[place + k])
                return false;
        return true;
    };
    // The search can start at 0 although A is played twice: the first block covers A only up to
    // offset 1023, and the place looked for is beyond that.
    size_t next = 0;
    while (next < left.size() && !heardFrom(next))
        ++next;
    ASSERT_LT(next, left.size());
    // Five updates have written five blocks, and the place was read after the fifth, so it belongs
    // to the first frame of the sixth.
    EXPECT_EQ(next, 5u * 1024u);  // right after the block it came back in
    for (size_t j = next; j < left.size(); ++j) {
        const size_t at = place + (j - next);
        ASSERT_NEAR(left[j], at < words.size() ? words[at] : 0, 2) << j;
    }
}

}  // namespace
