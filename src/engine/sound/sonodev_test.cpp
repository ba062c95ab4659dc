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

// The 16-bit stereo frames of a file the wav writer made (68-byte header).
std::vector<int16_t> ReadFrames(const std::string &path) {
    std::vector<int16_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t header[68];
    if (std::fread(header, 1, sizeof(header), f) == sizeof(header)) {
        const uint32_t bytes = uint32_t(header[64]) | uint32_t(header[65]) << 8 | uint32_t(header[66]) << 16 |
                               uint32_t(header[67]) << 24;
        out.resize(bytes / 2);
        out.resize(std::fread(out.data(), 2, out.size(), f));
    }
    std::fclose(f);
    return out;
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

    const std::vector<int16_t> s = ReadFrames(path);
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

    const std::vector<int16_t> s = ReadFrames(path);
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

}  // namespace
