/*
 * Checks the two device-less outputs by running them and inspecting what they leave behind: header
 * bytes, files on disk, ring pointers and cursor values. The header test reads the bytes from
 * memory, while the file tests go through open, start, optional updates, stop and close before
 * reading the file back. The scene fixture builds a small mixing graph whose mix callback the
 * writer pulls block by block, and the test recomputes the expected samples from the same source
 * data. The no-sound test replaces the process-wide clock, so it has to put it back at the end.
 */
#include "Sono/src/sono_output_wavwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Sono/src/dspconnection.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_pan3d.h"
#include "Sono/src/dspspeaker.h"
#include "Sono/src/sono_sample.h"
#include "Sono/src/testsupport/dsptest.h"

namespace {

std::string TempName(const char *stem) {
    // The number comes from the address of the parameter on the stack, so it can repeat between
    // calls; the stem is what keeps the files of different tests apart.
    return testing::TempDir() + stem + std::to_string(reinterpret_cast<uintptr_t>(&stem) % 100000) + ".wav";
}

// A file that cannot be opened yields an empty vector, which ReadWav rejects through its 12-byte
// minimum.
std::vector<uint8_t> ReadFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian read without a bounds check: the caller must know that at + 3 lies inside b.
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t Get16(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// A wav reader for the test: walks the chunks, checks the sizes agree with
// the file and returns the float frames of the data chunk.
bool ReadWav(const std::vector<uint8_t> &b, int *channels, int *rate, std::vector<float> *samples) {
    // The RIFF size leaves out its own 8-byte prefix, so a bare 68-byte header must say 60. A
    // stale size left from before the data was appended fails here.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4) ||
        Get32(b, 4) != b.size() - 8)
        return false;
    size_t at = 12;
    uint32_t tag = 0, bits = 0;
    while (at + 8 <= b.size()) {
        const uint32_t size = Get32(b, at + 4);
        // The chunk must end inside the file before its body is copied or stepped over.
        if (at + 8 + size > b.size())
            return false;
        if (!std::memcmp(b.data() + at, "fmt ", 4)) {
            tag = Get16(b, at + 8);
            *channels = int(Get16(b, at + 10));
            *rate = int(Get32(b, at + 12));
            bits = Get16(b, at + 22);
        } else if (!std::memcmp(b.data() + at, "data", 4)) {
            // tag and bits start at 0, so a data chunk that comes before the fmt chunk is refused,
            // as is anything but 32-bit float.
            if (tag != 3 || bits != 32)
                return false;
            samples->resize(size / 4);
            std::memcpy(samples->data(), b.data() + at + 8, size);
        }
        at += 8 + size;
    }
    // One to seven stray bytes after the last chunk end the loop but fail this comparison.
    return at == b.size();
}

TEST(WavWriter, HeaderFollowsFormatAndChannels) {
    // Only float with more than two channels expects the extensible tag 0xFFFE with its 22 extra
    // bytes; six-channel 16-bit data keeps the plain tag 1.
    struct Case {
        int32_t format, channels;
        uint32_t tag, extra;
        bool subFormat;
    } cases[] = {{5, 2, 3, 0, false}, {5, 6, 0xFFFE, 22, true}, {2, 2, 1, 0, false}, {2, 6, 1, 0, false}};
    for (const Case &c : cases) {
        WavWriterOutput w{};
        ASSERT_EQ(WavWriterOpen(&w, 48000, c.format, c.channels, 256, nullptr, nullptr, nullptr), SONO_RESULT_OK);
        EXPECT_STREQ(w.fileName, "sonooutput.wav");
        uint8_t h[SONO_WAV_HEADER_BYTES];
        WavWriterBuildHeader(&w, h);
        std::vector<uint8_t> b(h, h + sizeof(h));
        EXPECT_EQ(Get32(b, 4), 60u);
        // The fmt body is 40 bytes in every case, so the data chunk begins at 12 + 8 + 40 = 60
        // whether or not the extension is used.
        EXPECT_EQ(Get32(b, 16), 40u);
        EXPECT_EQ(Get16(b, 20), c.tag);
        EXPECT_EQ(Get16(b, 32), uint32_t(w.bits * c.channels / 8));
        EXPECT_EQ(Get16(b, 36), c.extra);
        // The sub-format id starts 24 bytes into the fmt body, at byte 44, and ends at byte 59.
        // Its first byte carries the format code, 3 for float.
        EXPECT_EQ(b[44] == 3 && b[50] == 0x10 && b[59] == 0x71, c.subFormat);
        if (!c.subFormat) {
            // Without the extension the remaining fmt bytes must be zero, not leftovers: h is
            // deliberately not cleared before the build.
            for (size_t i = 38; i < 60; ++i)
                EXPECT_EQ(b[i], 0) << i;
        }
        EXPECT_EQ(std::memcmp(b.data() + 60, "data", 4), 0);
        WavWriterClose(&w);
    }
}

TEST(WavWriter, StartAndStopWithoutUpdatesLeaveAnEmptyFile) {
    const std::string name = TempName("empty");
    WavWriterOutput w{};
    ASSERT_EQ(WavWriterOpen(&w, 44100, 5, 2, 128, name.c_str(), nullptr, nullptr), SONO_RESULT_OK);
    // Opening only prepares the writer; no file exists until the start call, so writing a header
    // must fail at this point.
    EXPECT_EQ(WavWriterWriteHeader(&w), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(WavWriterStart(&w), SONO_RESULT_OK);
    ASSERT_EQ(WavWriterStop(&w), SONO_RESULT_OK);
    WavWriterClose(&w);
    std::vector<uint8_t> b = ReadFile(name);
    ASSERT_EQ(b.size(), 68u);
    EXPECT_EQ(Get32(b, 4), 60u);
    EXPECT_EQ(Get32(b, 64), 0u);
    std::remove(name.c_str());

    WavWriterOutput bad{};
    // The unusable path is accepted by open and reported only by start, the step that touches the
    // disk. Close must still run to release the block.
    ASSERT_EQ(WavWriterOpen(&bad, 44100, 5, 2, 128, "/nonexistent-dir/x.wav", nullptr, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(WavWriterStart(&bad), SONO_RESULT_NOT_FOUND);
    WavWriterClose(&bad);
}

// A scene of software voices mixed for two seconds through the wav writer:
// the file read back holds the samples the test computes itself.
class WavScene : public dsptest::GraphTest {
  protected:
    static constexpr uint32_t kBlock = 256;
    void SetUp() override {
        DspGraphFormat f = DspGraphDefaultFormat();
        f.blockLength = kBlock;
        Open(f);
        root = Root();
        root->defaultFrequency = 48000.0f;
        // The group system needs its graph and an initialised list before the first group is
        // created.
        groups.graph = &graph;
        SonoLinkInit(&groups.groups);
        ASSERT_EQ(ChannelGroupCreate(&groups, nullptr, &master), SONO_RESULT_OK);
        master->unit->defaultFrequency = 48000.0f;
        Connect(root, master->unit);
        ASSERT_EQ(ChannelGroupCreate(&groups, "effects", &effects), SONO_RESULT_OK);
        // Voices in effects reach the root through master, so the effects volume scales them and
        // leaves voices placed directly in master alone.
        ASSERT_EQ(ChannelGroupAddGroup(master, effects), SONO_RESULT_OK);
        dsptest::Signal zero{dsptest::Signal::kDc, 0.0f, 0, 2};
        // The generator is handed a pointer, so the signal lives in the fixture rather than in
        // this function's local.
        silence = zero;
        Connect(root, Generator(&silence));
    }
    // Channels close before the samples they play are released, the child group goes before its
    // parent, and the graph closes last.
    void TearDown() override {
        for (Voice &v : voices) {
            v.channel.Close();
            v.sample.system = this;
            SoftwareSampleRelease(&v.sample);
        }
        ChannelGroupReleaseInternal(effects);
        ChannelGroupReleaseInternal(master);
        Close();
    }
    struct Voice {
        SoftwareChannel channel;
        SoftwareSample sample{};
        SoftwareVoiceParent parent;
    };
    // A mono 16-bit sample of frames: a sine of the given period.
    Voice &Add(uint32_t frames, double period, uint32_t mode, ChannelGroup *group) {
        // Growing the vector moves its elements, while callers keep references and the channel
        // keeps pointers into its Voice. Reserve room for all voices before the first call.
        voices.emplace_back();
        Voice &v = voices.back();
        EXPECT_EQ(v.channel.Init(int32_t(voices.size()), nullptr, nullptr, root), SONO_RESULT_OK);
        EXPECT_EQ(SoftwareSampleCreate(&v.sample, 2, 1, frames, 48000.0f), SONO_RESULT_OK);
        auto *d = reinterpret_cast<int16_t *>(v.sample.data);
        // period is in frames: 48 gives 1 kHz at 48000 Hz. A looped sample needs a whole number of
        // periods, such as 480 / 48 = 10, to stay a continuous sine.
        for (uint32_t i = 0; i < frames; ++i)
            d[i] = int16_t(std::lround(20000.0 * std::sin(2.0 * M_PI * double(i) / period)));
        SoftwareSampleSetMode(&v.sample, mode);
        v.parent.group = group;
        v.channel.parentFactors = &v.parent;
        v.channel.loopCount = -1;
        return v;
    }
    void Play(Voice &v, float volume, float pan, bool paused = false) {
        ASSERT_EQ(v.channel.AllocateForSample(&v.sample), SONO_RESULT_OK);
        // Carries out the queued graph requests before levels are set on the voice's connection.
        DspGraphFlushRequests(&graph, true);
        ASSERT_EQ(v.channel.SetVolume(volume), SONO_RESULT_OK);
        ASSERT_EQ(v.channel.SetPan(pan, 0), SONO_RESULT_OK);
        ASSERT_EQ(v.channel.SetFrequency(48000.0f), SONO_RESULT_OK);
        ASSERT_EQ(v.channel.SetPaused(paused), SONO_RESULT_OK);
        ASSERT_EQ(v.channel.Start(), SONO_RESULT_OK);
        // Jumps to the final levels; a fade-in would make the first frames differ from the
        // computed ones.
        DspConnectionEndRamp(v.channel.groupConnection);
    }
    static float Sample(const Voice &v, uint32_t i) {
        return float(reinterpret_cast<const int16_t *>(v.sample.data)[i]) / 32768.0f;
    }
    // Matches SonoMixProc; self is the fixture given to WavWriterOpen as the mixer pointer.
    static SonoResult MixProc(void *self, void *buffer, uint32_t samples) {
        auto *t = static_cast<WavScene *>(self);
        return DspGraphMix(&t->graph, t->root, buffer, samples, 2);
    }

    DspUnit *root = nullptr;
    ChannelGroupSystem groups{};
    ChannelGroup *master = nullptr, *effects = nullptr;
    dsptest::Signal silence{};
    std::vector<Voice> voices;
};

TEST_F(WavScene, MixedSceneReadsBackAsTheComputedSamples) {
    // Four voices are added below, the last one after the others are already playing, so their
    // addresses must not change.
    voices.reserve(4);
    Voice &looped = Add(480, 48.0, SONO_MODE_LOOP_NORMAL, master);       // 1 kHz, looping
    Voice &oneShot = Add(30000, 96.0, SONO_MODE_LOOP_OFF, effects);      // 500 Hz, 0.625 s
    Voice &paused = Add(4800, 24.0, SONO_MODE_LOOP_NORMAL, master);      // never heard
    ASSERT_EQ(ChannelGroupSetVolume(effects, 0.5f), SONO_RESULT_OK);
    Play(looped, 0.8f, -1.0f);
    Play(oneShot, 1.0f, 1.0f);
    Play(paused, 1.0f, 0.0f, true);
    // A 3-D voice to the listener's right: 60 of the 300 degrees from FR round to FL.
    Voice &placed = Add(960, 960.0 / 7.0, SONO_MODE_LOOP_NORMAL, effects);
    Play(placed, 1.0f, 0.0f);
    // Sorted by angle, with FR at 30 and FL at 330 degrees. A source at 90 lies 60 / 300 = 0.2 of
    // the way, so FR gets sqrt(0.8) and FL sqrt(0.2).
    static const Pan3dSpeaker kSpeakers[2] = {{1, 30}, {0, 330}};
    Pan3dInput pan{};
    pan.listenerCount = 1;
    pan.forward = {0, 0, 1};
    pan.right = {1, 0, 0};
    pan.speakerMode = SONO_SPEAKERMODE_STEREO;
    pan.speakerExists[0] = pan.speakerExists[1] = true;
    pan.sorted = kSpeakers;
    pan.sortedCount = 2;
    pan.position = {10, 0, 0};
    pan.level3d = 1.0f;
    placed.channel.pan3d = &pan;
    placed.channel.mode |= SONO_MODE_3D;
    placed.parent.frequency = 48000.0f;
    ASSERT_EQ(placed.channel.Update3d(), SONO_RESULT_OK);
    EXPECT_NEAR(placed.channel.angle, 90.0f, 1e-3f);
    // The 3-D update set new levels after Play had ended the first ramp, so the ramp is ended
    // again.
    DspConnectionEndRamp(placed.channel.groupConnection);
    DspConnectionEndRamp(oneShot.channel.groupConnection);

    const std::string name = TempName("scene");
    WavWriterOutput w{};
    ASSERT_EQ(WavWriterOpen(&w, 48000, 5, 2, kBlock, name.c_str(), MixProc, this), SONO_RESULT_OK);
    ASSERT_EQ(WavWriterStart(&w), SONO_RESULT_OK);
    // 96000 frames / 256 is exactly 375 blocks, so no part of the two seconds is cut off.
    const uint32_t blocks = 2 * 48000 / kBlock;
    for (uint32_t b = 0; b < blocks; ++b)
        ASSERT_EQ(WavWriterUpdate(&w), SONO_RESULT_OK);
    ASSERT_EQ(WavWriterStop(&w), SONO_RESULT_OK);
    WavWriterClose(&w);

    int channels = 0, rate = 0;
    std::vector<float> s;
    ASSERT_TRUE(ReadWav(ReadFile(name), &channels, &rate, &s));
    std::remove(name.c_str());
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 48000);
    ASSERT_EQ(s.size(), size_t(blocks) * kBlock * 2);
    for (uint32_t i = 0; i < blocks * kBlock; ++i) {
        // Both effects voices carry the group volume 0.5. The hard-panned looped voice appears
        // only on the left and the one-shot only on the right; the paused voice is absent from
        // both sums.
        const float p = 0.5f * Sample(placed, i % 960);
        const float left = 0.8f * Sample(looped, i % 480) + std::sqrt(0.2f) * p;
        const float right = (i < 30000 ? 0.5f * Sample(oneShot, i) : 0.0f) + std::sqrt(0.8f) * p;
        ASSERT_NEAR(s[2 * i], left, 1e-4f) << i;
        ASSERT_NEAR(s[2 * i + 1], right, 1e-4f) << i;
    }
    bool playing = true;
    oneShot.channel.IsPlaying(&playing);
    EXPECT_FALSE(playing);
    // pan is a local of this test, while the channel lives on until TearDown closes it.
    placed.channel.pan3d = nullptr;
}

TEST(NoSoundOutput, CursorCountsInSixtyFourBitsAndLockWraps) {
    // Static because the clock is a plain function pointer, which a capturing lambda could not
    // become. It counts microseconds.
    static uint64_t s_now = 0;
    SonoOsSetClock([] { return s_now; });
    // A start other than zero shows that the cursor counts from open and not from the clock's
    // origin.
    s_now = 5'000'000;
    NoSoundOutput out{};
    ASSERT_EQ(NoSoundOpen(&out, 48000, 2, 5, 1024, 4), SONO_RESULT_OK);
    EXPECT_EQ(out.ringBytes, 1024u * 4 * 2 * 4);
    // 48000 x 100000 ms is 4.8 billion, past 2^32; a 32-bit product would wrap and give 505,032
    // instead of 4,800,000.
    s_now += 100'000'000;  // 100 s: 4.8 million samples
    uint32_t cursor = 0;
    ASSERT_EQ(NoSoundPlayCursor(&out, &cursor), SONO_RESULT_OK);
    EXPECT_EQ(cursor, 4'800'000u);
    void *p1, *p2;
    uint32_t l1, l2;
    // The offset is one full ring too far and must be reduced to ringBytes - 100; the 300 bytes
    // then split into 100 at the end and 200 from the start.
    ASSERT_EQ(NoSoundLockRange(&out, out.ringBytes + out.ringBytes - 100, 300, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(p1, out.ring + out.ringBytes - 100);
    EXPECT_EQ(l1, 100u);
    EXPECT_EQ(p2, out.ring);
    EXPECT_EQ(l2, 200u);
    NoSoundClose(&out);
    SonoOsSetClock(nullptr);
}

}  // namespace
