#include "engine/sound/sonodev.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sono/src/sono_os.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/testsupport/sndtestenv.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 1024;  // the device's mixer block

SndWaveFormat Mono16() {
    SndWaveFormat f{};
    f.formatTag = 1;
    f.channels = 1;
    f.samplesPerSec = kRate;
    f.bitsPerSample = 16;
    f.blockAlign = 2;
    f.avgBytesPerSec = kRate * 2;
    return f;
}

std::vector<int16_t> Sine(uint32_t frames, double period, double amplitude) {
    std::vector<int16_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i)
        v[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * double(i) / period)));
    return v;
}

// Energy of one channel of the stereo frames [from, to).
double Energy(const std::vector<int16_t> &s, size_t from, size_t to, int channel) {
    double e = 0;
    for (size_t i = from; i < to && 2 * i + 1 < s.size(); ++i)
        e += double(s[2 * i + channel]) * double(s[2 * i + channel]);
    return e;
}

// The library's clock, one mixer block of time per update; its threads read it.
std::atomic<uint64_t> s_blocks;
uint64_t BlockClock() {
    return s_blocks * kBlock * 1000000u / kRate;
}

class SonoDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = testing::TempDir() + "sonodev_" + std::to_string(getpid()) + ".wav";
        s_blocks = 1000;
        SonoOsSetClock(BlockClock);
        oldWindow = SndSetWindow(this);
        SonoDeviceSetOutput(5, path.c_str());  // the wav writer, one block per update
        dev = SndGetSonoDevice();
        ASSERT_TRUE(dev->Init());
    }
    void TearDown() override {
        dev->Shutdown();
        SonoDeviceSetOutput(0, nullptr);
        SonoDeviceSetSoftwareVoices(0);
        SonoOsSetClock(nullptr);
        SndSetWindow(oldWindow);
        std::remove(path.c_str());
    }
    void Updates(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            ++s_blocks;
            dev->Update();
        }
    }

    std::string path;
    void *oldWindow = nullptr;
    CSndDevice *dev = nullptr;
};

TEST_F(SonoDeviceTest, GameSoundsMixIntoTheWrittenFile) {
    const SndWaveFormat format = Mono16();
    const SndVec3 origin{0, 0, 0};
    const SndVec3 ahead{0, 1, 0};
    dev->UpdateListener(&origin, &ahead);

    // A one-shot game sound panned hard left at full volume.
    const std::vector<int16_t> shot = Sine(kRate / 2, 48.0, 12000.0);
    void *a = dev->CreateSound(0, &format, uint32_t(shot.size() * 2), shot.data());
    ASSERT_NE(a, nullptr);
    SndPlayInfo info{};
    info.flags = SND_FLAG_PAN;
    info.pan = -1.0f;
    dev->Play(&info, &format, a);
    EXPECT_TRUE(dev->IsPlaying(a));
    Updates(3);
    // The play position comes in bytes: three blocks of mono 16-bit.
    uint32_t position = 0;
    ASSERT_TRUE(dev->GetPlayPosition(a, &position));
    EXPECT_EQ(position, 3u * kBlock * 2u);
    Updates(22);  // past its end
    EXPECT_FALSE(dev->IsPlaying(a));

    // A looping 3-D sound that moves from the listener's left to the right.
    const std::vector<int16_t> hum = Sine(960, 96.0, 8000.0);
    void *b = dev->CreateSound(SND_FLAG_3D | 0x10, &format, uint32_t(hum.size() * 2), hum.data());
    ASSERT_NE(b, nullptr);
    SndPlayInfo placed{};
    placed.flags = SND_FLAG_3D | 0x10;
    placed.position = {-50, 0, 0};
    dev->Play(&placed, &format, b);
    Updates(10);
    const SndVec3 right{50, 0, 0};
    dev->SetPosition(b, &right);
    Updates(10);
    void *silent = dev->CreateSound(0, &format, kRate * 2, nullptr);  // data-less: silence
    ASSERT_NE(silent, nullptr);
    dev->ReleaseSound(b);
    dev->ReleaseSound(a);
    dev->ReleaseSound(silent);
    dev->Shutdown();  // the writer finishes the file

    const std::vector<int16_t> s = SonoTestReadWrittenSamples(path);
    ASSERT_GE(s.size(), size_t(45) * kBlock * 2);
    // Phase one, after the first block's level ramp: left is the sound, right
    // is silent.
    for (uint32_t i = kBlock; i < 25 * kBlock; ++i) {
        const int expected = i < shot.size() ? shot[i] : 0;
        ASSERT_NEAR(s[2 * i], expected, 2) << i;
        ASSERT_NEAR(s[2 * i + 1], 0, 1) << i;
    }
    // Phase two: the 3-D sound is heard on the side it is on.
    const size_t leftFrom = 26 * kBlock, leftTo = 35 * kBlock, rightFrom = 36 * kBlock, rightTo = 45 * kBlock;
    EXPECT_GT(Energy(s, leftFrom, leftTo, 0), 4.0 * Energy(s, leftFrom, leftTo, 1));
    EXPECT_GT(Energy(s, rightFrom, rightTo, 1), 4.0 * Energy(s, rightFrom, rightTo, 0));
    EXPECT_GT(Energy(s, rightFrom, rightTo, 1), 0.0);
}

// With one software voice a second play goes on silently on a virtual voice;
// when the first ends, the second takes the voice at the place it reached.
TEST_F(SonoDeviceTest, AVirtualisedVoiceResumesWhereItsTimeHasBroughtIt) {
    dev->Shutdown();
    SonoDeviceSetSoftwareVoices(1);
    ASSERT_TRUE(dev->Init());
    const SndWaveFormat format = Mono16();
    const std::vector<int16_t> first = Sine(kRate, 48.0, 12000.0);
    const std::vector<int16_t> second = Sine(kRate, 100.0, 9000.0);
    void *a = dev->CreateSound(0, &format, uint32_t(first.size() * 2), first.data());
    void *b = dev->CreateSound(0, &format, uint32_t(second.size() * 2), second.data());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SndPlayInfo left{};
    left.flags = SND_FLAG_PAN;
    left.pan = -1.0f;
    SndPlayInfo right = left;
    right.pan = 1.0f;
    dev->Play(&left, &format, a);
    dev->Play(&right, &format, b);
    EXPECT_TRUE(dev->IsPlaying(b));
    Updates(10);
    dev->ReleaseSound(a);  // frees the voice
    Updates(10);
    uint32_t position = 0;
    ASSERT_TRUE(dev->GetPlayPosition(b, &position));
    // Eleven updates' time went by silently, then ten blocks were mixed.
    const int64_t resumedAt = int64_t(position / 2) - 10 * kBlock;
    EXPECT_NEAR(double(resumedAt), 11.0 * kBlock, 48.0);
    dev->ReleaseSound(b);
    dev->Shutdown();

    const std::vector<int16_t> s = SonoTestReadWrittenSamples(path);
    ASSERT_GE(s.size(), size_t(20) * kBlock * 2);
    for (uint32_t i = kBlock; i < 10 * kBlock; ++i) {
        ASSERT_NEAR(s[2 * i], first[i], 2) << i;
        ASSERT_NEAR(s[2 * i + 1], 0, 1) << i;  // the virtual voice is silent
    }
    for (uint32_t i = 11 * kBlock; i < 20 * kBlock; ++i) {
        ASSERT_NEAR(s[2 * i], 0, 1) << i;
        ASSERT_NEAR(s[2 * i + 1], second[size_t(resumedAt) + i - 10 * kBlock], 2) << i;
    }
}

TEST_F(SonoDeviceTest, DataLessSoundsAreSilenceAndPositionsNeedAPlay) {
    const SndWaveFormat format = Mono16();
    void *quiet = dev->CreateSound(0, &format, 1411200, nullptr);
    ASSERT_NE(quiet, nullptr);
    uint32_t position = 7;
    EXPECT_FALSE(dev->GetPlayPosition(quiet, &position));
    // The manager sets a sound before it plays it (and after a failed
    // play): without a channel the settings go nowhere.
    const SndVec3 there{1, 2, 3};
    dev->SetVolume(quiet, -500);
    dev->SetPan(quiet, 0.5f);
    dev->SetFrequency(quiet, 22050);
    dev->SetPosition(quiet, &there);
    dev->StopLooping(quiet);
    EXPECT_FALSE(dev->IsPlaying(quiet));
    void *copy = dev->DuplicateSound(quiet);
    ASSERT_NE(copy, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(dev->Lock(copy, 100, 64, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 64u);
    for (uint32_t i = 0; i < n1; ++i)
        EXPECT_EQ(static_cast<uint8_t *>(p1)[i], 0);
    dev->Unlock(copy, p1, n1, p2, n2);
    dev->ReleaseSound(copy);
    dev->ReleaseSound(quiet);
}

// The sound manager driving the library device, heard through the wav
// writer: one manager frame mixes one library block.
class SonoManagerTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        path = testing::TempDir() + "sonoman_" + std::to_string(getpid()) + ".wav";
        s_blocks = 1000;
        SonoOsSetClock(BlockClock);
        oldWindow = SndSetWindow(this);
        SonoDeviceSetOutput(5, path.c_str());
        SndRegisterDevice(SND_DEVICE_LIBRARY, SndGetSonoDevice());
        LoadCategories({{u"default", {{u"MaxSounds", 100}, {u"MinSounds", 100}}}});
    }
    void TearDown() override {
        SndTest::TearDown();
        SonoDeviceSetOutput(0, nullptr);
        SonoDeviceSetSoftwareVoices(0);
        SonoOsSetClock(nullptr);
        SndSetWindow(oldWindow);
        std::remove(path.c_str());
    }
    std::u16string PutMono(uint32_t id, const std::vector<int16_t> &samples) {
        return Put(id, SndFixturePcm(1, kRate, samples));
    }
    void Blocks(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            ++s_blocks;
            Frame(kBlock * 1000 / kRate);
        }
    }
    // Shuts the manager down and gives the written stereo frames.
    std::vector<int16_t> Written() {
        SndShutdown();
        return SonoTestReadWrittenSamples(path);
    }
    // The first frame that carries sound.
    static size_t Onset(const std::vector<int16_t> &s) {
        size_t f = 0;
        while (2 * f + 1 < s.size() && s[2 * f] == 0 && s[2 * f + 1] == 0)
            ++f;
        return f;
    }
    // Where a ramp of one per sample, base at its first sample, was heard
    // from, and at what gain: read from the left channel at frames a and b
    // (a < b, both inside the ramp, past the first block's level ramp).
    static void Fit(const std::vector<int16_t> &s, size_t a, size_t b, double base, double *gain, double *start) {
        *gain = (double(s[2 * b]) - double(s[2 * a])) / double(b - a);
        *start = double(a) - (double(s[2 * a]) / *gain - base);
    }

    std::string path;
    void *oldWindow = nullptr;
};

TEST_F(SonoManagerTest, AGameSoundAndA3dSoundMovingPastTheListenerAreWritten) {
    Start();
    // A rising ramp, so every written sample shows where in the sound it is.
    std::vector<int16_t> ramp(12000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(2000 + i);
    HSound shot = SndPlay(PutMono(1, ramp).c_str(), SND_TYPE_EFFECT);
    Blocks(14);
    EXPECT_FALSE(SndIsPlaying(shot));
    SndClose(shot);

    // A looping hum that passes from the listener's left to the right.
    const SndVec3 left{-50, 0, 0}, right{50, 0, 0};
    HSound hum = SndPlay3d(PutMono(2, Sine(960, 96.0, 8000.0)).c_str(),
                           SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_MOVABLE, &left, 0);
    Blocks(12);
    ASSERT_TRUE(SndIsPlaying(hum));
    EXPECT_TRUE(SndSetPosition(hum, &right));
    Blocks(12);
    SndClose(hum);
    const std::vector<int16_t> s = Written();

    const size_t onset = Onset(s);
    ASSERT_LT(onset, size_t(4) * kBlock);
    ASSERT_GT(s.size(), 2 * (onset + 38 * kBlock));
    double gain = 0, from = 0;
    Fit(s, onset + 2000, onset + 9000, 2000, &gain, &from);
    ASSERT_GT(gain, 0.5);
    ASSERT_LE(gain, 1.0);
    const size_t start = size_t(std::lround(from));
    ASSERT_NEAR(from, double(start), 0.5);
    // After the first block's level ramp the centred sound is the ramp
    // scaled alike on both sides, then silence.
    for (size_t i = kBlock; i < 14 * kBlock; ++i) {
        const double expected = i < ramp.size() ? gain * ramp[i] : 0.0;
        ASSERT_NEAR(s[2 * (start + i)], expected, 2.0) << i;
        ASSERT_EQ(s[2 * (start + i)], s[2 * (start + i) + 1]) << i;
    }
    // The hum is heard on the side it is on, each after a block of moving.
    const size_t humFrom = start + 14 * kBlock;
    const size_t leftFrom = humFrom + 2 * kBlock, leftTo = humFrom + 12 * kBlock;
    const size_t rightFrom = humFrom + 14 * kBlock, rightTo = humFrom + 24 * kBlock;
    ASSERT_GE(s.size(), 2 * rightTo);
    EXPECT_GT(Energy(s, leftFrom, leftTo, 0), 4.0 * Energy(s, leftFrom, leftTo, 1));
    EXPECT_GT(Energy(s, rightFrom, rightTo, 1), 4.0 * Energy(s, rightFrom, rightTo, 0));
    EXPECT_GT(Energy(s, rightFrom, rightTo, 1), 1e9);
}

// With one library voice the second of two game sounds waits silently on a
// virtual voice and takes the voice when the first ends, at the place its
// time has brought it.
TEST_F(SonoManagerTest, AVirtualisedGameSoundComesInWhereItsTimeBroughtIt) {
    SonoDeviceSetSoftwareVoices(1);
    Start();
    // Two ramps: the first from 1000, the second from 0 (wrapping at 20000).
    std::vector<int16_t> first(9600), second(48000);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = int16_t(1000 + i);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = int16_t(i % 20000);
    HSound a = SndPlay(PutMono(1, first).c_str(), SND_TYPE_EFFECT);
    HSound b = SndPlay(PutMono(2, second).c_str(), SND_TYPE_EFFECT);
    Blocks(24);
    EXPECT_FALSE(SndIsPlaying(a));
    EXPECT_TRUE(SndIsPlaying(b));
    SndClose(a);
    SndClose(b);
    const std::vector<int16_t> s = Written();

    const size_t onset = Onset(s);
    ASSERT_GT(s.size(), 2 * (onset + 23 * kBlock));
    double gain = 0, from = 0;
    Fit(s, onset + 2000, onset + 8000, 1000, &gain, &from);
    ASSERT_GT(gain, 0.5);
    const size_t start = size_t(std::lround(from));
    // Only the first is heard while it lasts.
    for (size_t i = kBlock; i < first.size(); ++i)
        ASSERT_NEAR(s[2 * (start + i)], gain * first[i], 2.0) << i;
    // Then the second, from a block after the first's end, continuing from
    // the place its silent time reached: as if it had played all along, and
    // the update it started in with it (within one update's rounding).
    const size_t resumed = (first.size() / kBlock + 2) * kBlock;
    double secondGain = 0, secondFrom = 0;
    Fit(s, start + resumed, start + resumed + 6000, 0, &secondGain, &secondFrom);
    EXPECT_NEAR(secondGain, gain, 0.01);
    EXPECT_NEAR(secondFrom, double(start) - kBlock, 48.0);
    const double place = double(s[2 * (start + resumed)]) / gain;
    for (size_t i = resumed; i < resumed + 6000; ++i)
        ASSERT_NEAR(s[2 * (start + i)], gain * (place + double(i - resumed)), 3.0) << i;
}

}  // namespace
