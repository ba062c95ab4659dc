/*
 * Drives the sound manager through its public calls and checks both what its getters report and
 * which calls reach the recording devices `dev` and `dsound`. Each test sits on the SndTest
 * fixture: a test stores a file, starts a device setting, requests a sound, lets frames or decode
 * passes go by, and then reads the device's call log with Last and Count. The clock is moved by
 * the tests, so fades and slow changes can be checked at exact times. Settings are changed both
 * while a device is up and after a shutdown, because the manager may re-create its device in the
 * first case.
 */
#include "engine/sound/sndmain.h"

#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {
class SndMain : public SndTest {};

// With no device the caller still gets a real handle, which it has to close like one from a
// working device. It reads as ended, and no buffer is requested from `dev`.
TEST_F(SndMain, NoSoundGivesHandlesThatReadAsEnded) {
    std::u16string file = PutSound(1);
    Start(SND_DEVICE_NONE);
    EXPECT_TRUE(SndIsNullDevice());
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(SndGetStat(0), 0u);
    EXPECT_EQ(dev.Count("CreateSound"), 0u);
    SndClose(h);
}

TEST_F(SndMain, DeviceChoiceFollowsSettingAndHardware3d) {
    Start(SND_DEVICE_AUTO);
    EXPECT_EQ(SndGetDevice(), &dev);
    // Nothing is up while the setting changes here, so the next Start makes the device choice from
    // it. The later part of the test changes it on a running device instead.
    SndShutdown();
    SndSetHardware3d(true);
    Start(SND_DEVICE_AUTO);
    EXPECT_EQ(SndGetDevice(), &dsound);
    EXPECT_EQ(SndGetMixMode(), 1);
    EXPECT_EQ(SndGetMaxVoices(), 28u);
    // The same value again re-creates nothing; a change re-creates once.
    int inits = dsound.inits + dev.inits;
    SndSetHardware3d(true);
    EXPECT_EQ(dsound.inits + dev.inits, inits);
    SndSetHardware3d(false);
    EXPECT_EQ(dsound.inits + dev.inits, inits + 1);
    EXPECT_EQ(SndGetDevice(), &dev);
}

TEST_F(SndMain, ReinitKeepsAMutedClientMuted) {
    Start(SND_DEVICE_MUTE);
    ASSERT_EQ(SndGetDevice(), SndGetMuteDevice());
    // Both setters run on a muted client. If a re-init chose the device afresh from the hardware
    // settings, it would land on `dev` or `dsound` and the client would become audible.
    SndSetForceStereo(true);
    EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
    SndSetHardware3d(true);
    EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
}

TEST_F(SndMain, FailuresFallBackToTheNullDevice) {
    dev.failInit = true;
    Start();
    EXPECT_TRUE(Logged(u"Sound failed to init"));
    EXPECT_TRUE(SndIsNullDevice());
    dev.failInit = false;
    Start();
    ASSERT_EQ(SndGetDevice(), &dev);
    // This failure comes after a good start, so it is the next frame that notices it and swaps in
    // the null device.
    dev.failed = true;
    Frame();
    EXPECT_TRUE(Logged(u"A serious sound error occurred, turning off sound."));
    EXPECT_TRUE(SndIsNullDevice());
    HSound h = SndPlay(PutSound(1).c_str(), 0);
    Settle();
    EXPECT_FALSE(SndIsPlaying(h));
    SndClose(h);
}

TEST_F(SndMain, QualityClampsAndSetsPresets) {
    // 7 is held at the top preset 4, -1 at the bottom preset 0, and 3 is taken as it is. A higher
    // quality means a shorter envelope period and more voices.
    struct Case {
        int asked;
        int quality;
        uint32_t period;
        uint32_t voices;
    } cases[] = {{7, 4, 20, 92}, {-1, 0, 80, 28}, {3, 3, 30, 60}};
    Start();
    for (const Case &c : cases) {
        SndSetQuality(c.asked);
        EXPECT_EQ(SndGetQuality(), c.quality);
        EXPECT_EQ(SndGetEnvelopePeriod(), c.period);
        EXPECT_EQ(SndGetMaxVoices(), c.voices);
    }
}

TEST_F(SndMain, PanWinsOverThreeD) {
    std::u16string file = PutSound(1);
    Start();
    SndPlayInfo info;
    SndPlayInfoClear(&info);
    // Both placements are asked for. The 3D flag must be gone by the time the device sees the play
    // call, and the far position must not keep the sound from playing with its pan of -0.5.
    info.flags = SND_FLAG_3D | SND_FLAG_PAN | SND_TYPE_EFFECT;
    info.pan = -0.5f;
    info.position = {1e9f, 0, 0};
    HSound h = SndPlayEx(file.c_str(), &info);
    Settle();
    EXPECT_TRUE(SndIsPlaying(h));
    ASSERT_NE(dev.Last("Play"), nullptr);
    EXPECT_EQ(dev.Last("Play")->flags & SND_FLAG_3D, 0u);
    EXPECT_FLOAT_EQ(dev.Last("Play")->fvalue, -0.5f);
    SndClose(h);
}

TEST_F(SndMain, ListenerIgnoresSmallMovesAndTurns) {
    Start();
    SndVec3 fwd = {0, 1, 0};
    // The distance is compared squared: 10*10 + 10*10 = 200 stays below 576, which is 24*24, so
    // the stored position does not change.
    SndVec3 near = {10, 10, 0};  // 200 < 576
    SndSetListener(&near, &fwd);
    EXPECT_EQ(SndGetListenerPosition().x, 0.0f);
    SndVec3 turned = {0.2f, 0.98f, 0};
    SndSetListener(&near, &turned);
    EXPECT_EQ(SndGetListenerPosition().x, 0.0f);
    // 30*30 = 900 is over 576, so this move is taken.
    SndVec3 far = {30, 0, 0};
    SndSetListener(&far, &fwd);
    EXPECT_EQ(SndGetListenerPosition().x, 30.0f);
}

TEST_F(SndMain, HeadroomMovesSlowlyTowardTheLoad) {
    std::u16string file = PutSound(1, 1, 100000);
    // The category limits lie well above the 22 sounds, so that all of them count toward the load.
    LoadCategories({{u"default", {{u"MaxSounds", 100}, {u"MinSounds", 100}}}});
    Start();
    Frame(200);
    EXPECT_FLOAT_EQ(SndGetVoiceHeadroom(), 1.0f);
    std::vector<HSound> sounds;
    for (int i = 0; i < 22; ++i)  // load 0.5 of 44 voices
        sounds.push_back(SndPlay(file.c_str(), SND_TYPE_EFFECT));
    // A 200 ms frame closes a fifth of the gap to 1 - load. With load 0.5 the target is 0.5, so
    // 1.0 goes to 0.9, and the next frame takes a fifth of the remaining 0.4 and gives 0.82.
    Frame(200);
    EXPECT_NEAR(SndGetVoiceHeadroom(), 0.9f, 0.001f);
    Frame(1000);  // capped at 200 ms
    EXPECT_NEAR(SndGetVoiceHeadroom(), 0.82f, 0.001f);
    for (HSound h : sounds)
        SndClose(h);
}

TEST_F(SndMain, VariablesAndHooks) {
    EXPECT_EQ(SndSetVariable(7, 42), 42);
    EXPECT_EQ(SndGetVariable(7), 42);
    EXPECT_EQ(SndGetVariable(8), 0);
    // The second argument is kept as an ordinary variable, so it can be read back through
    // SndGetVariable.
    SndSetMusicMode(3, 9);
    EXPECT_EQ(SndGetMusicMode(), 3);
    EXPECT_EQ(SndGetVariable(SND_VAR_MUSIC_PARAM), 9);
    int calls = 0;
    SndRegisterHook([](void *p) { ++*static_cast<int *>(p); }, 5, &calls);
    // Of the three calls only this one counts: id 6 has no hook, and id 5 has none after it is
    // unregistered.
    SndCallHook(5);
    SndCallHook(6);
    SndUnregisterHook(5);
    SndCallHook(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(SndMain, TypeVolumeAndFadeReachPlayingSounds) {
    std::u16string file = PutSound(1, 1, 100000);
    Start();
    HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
    Settle();
    ASSERT_TRUE(SndIsPlaying(h));
    EXPECT_EQ(dev.Last("Play")->value, -193);
    // The new type volume replaces the one behind -193 instead of adding to it: 0.5 alone is -602
    // hundredths of a decibel. The master volume then adds another -602, which gives -1204.
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.5f);
    EXPECT_EQ(dev.Last("SetVolume")->value, -602);
    SndSetMasterVolume(0.5f);
    Frame(40);
    EXPECT_EQ(dev.Last("SetVolume")->value, -1204);
    SndFadeTypeVolume(SND_TYPE_EFFECT, 0.0f, 400);
    Frame(40);
    // Ten frames of 40 ms cover the 400 ms fade. The type then stands at -10000 and the master at
    // -602, so the sum reads -10602, while the value sent to the device is held at -10000.
    Frames(10, 40);
    EXPECT_EQ(dev.Last("SetVolume")->value, -10000);
    EXPECT_EQ(SndGetTypeAttenuation(SND_TYPE_EFFECT), -10602);
    SndClose(h);
}
}  // namespace

namespace {
// The mute device needs decoding as much as a real one. A library device that fails to init leaves
// the null device behind, and with that the thread must not run.
TEST_F(SndMain, DecodeThreadRunsWhileADeviceIsUp) {
    struct Case {
        uint32_t setting;
        bool failInit;
        bool runs;
    } cases[] = {
        {SND_DEVICE_LIBRARY, false, true},
        {SND_DEVICE_MUTE, false, true},
        {SND_DEVICE_NONE, false, false},
        {SND_DEVICE_LIBRARY, true, false},
    };
    for (const Case &c : cases) {
        dev.failInit = c.failInit;
        Start(c.setting);
        EXPECT_EQ(SndDecodeThreadIsRunning(), c.runs) << c.setting;
        SndShutdown();
        EXPECT_FALSE(SndDecodeThreadIsRunning()) << c.setting;
    }
    // Re-initialising the device restarts the thread around it.
    dev.failInit = false;
    Start(SND_DEVICE_LIBRARY);
    SndSetHardware3d(true);
    EXPECT_TRUE(SndDecodeThreadIsRunning());
}

TEST_F(SndMain, SampleFilesDecodeAsMp3ByDefault) {
    // Back to the manager's own decoder in place of the fixture's.
    SndResetAll();
    SndRegisterDevice(SND_DEVICE_LIBRARY, &dev);
    Start();
    std::vector<uint8_t> mp3;
    for (uint32_t i = 0; i < 6; ++i) {
        std::vector<uint8_t> f = Mp3TestWriteFrame(Mp3TestNoisyFrame(1, 0, 1, i + 1));
        mp3.insert(mp3.end(), f.begin(), f.end());
    }
    // The expected size comes from decoding the same bytes directly, so the test does not depend
    // on how much PCM six frames give.
    SndWaveFormat format{};
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(SndDecodeWhole(mp3.data(), uint32_t(mp3.size()), &format, &pcm));
    HSound h = SndPlay(Put(60, mp3).c_str(), SND_TYPE_EFFECT);
    Frame();
    const CSndRecordDevice::Call *made = dev.Last("CreateSound");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(uint32_t(made->value), uint32_t(pcm.size()));
    EXPECT_EQ(dev.Count("Play"), 1u);
    SndClose(h);
}
TEST_F(SndMain, StoppingWithAFadeHandsTheBufferToTheDecodeThread) {
    std::u16string file = PutSound(1, 1, 100000);
    for (bool all : {false, true}) {
        Start();
        SndDecodeThreadStop();  // the fade's passes run here
        HSound h = SndPlay(file.c_str(), SND_TYPE_EFFECT);
        Settle();
        ASSERT_TRUE(SndIsPlaying(h));
        void *buffer = dev.Last("Play")->buffer;
        if (all)
            SndStopAll(500);
        else
            SndStop(h, 500);
        // The handle reads as ended at once, although its buffer is still fading on the device.
        EXPECT_FALSE(SndIsPlaying(h));
        size_t released = dev.Count("ReleaseSound");
        SndDecodeRunPass();
        EXPECT_EQ(dev.Last("SetVolume")->buffer, buffer);
        EXPECT_EQ(dev.Last("SetVolume")->value, -193);
        // Half of the 500 ms fade is a volume of 0.5, added to the level the sound had before:
        // -602 - 193 = -795.
        clock->Advance(250);
        SndDecodeRunPass();
        EXPECT_EQ(dev.Last("SetVolume")->value, SndVolumeToAttenuation(0.5f) - 193);
        clock->Advance(250);
        SndDecodeRunPass();
        // The release is checked after the collect step, once the fade has run its full 500 ms.
        // `released` was counted before the fade, so exactly one more release belongs to it.
        SndDecodeCollect(SndGetTimeMs());
        EXPECT_EQ(dev.Count("ReleaseSound"), released + 1) << all;
        SndClose(h);
        SndShutdown();
    }
}
}  // namespace
