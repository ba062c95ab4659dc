/*
 * Plays short known samples through one software voice, mixes the graph block by block on the
 * test's own thread, and compares the output with values computed from the sample memory. The
 * fixture owns the graph, the root unit, the voice and one sample. A test usually makes the
 * sample, sets the loop count, starts the voice and then mixes. Requests queued by allocation are
 * flushed before levels are set, and the volume ramp is ended before mixing, so that the first
 * frame can already be compared exactly. The last test puts channel groups between the voice and
 * the root.
 */
#include "Sono/src/sono_channel_software.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sono/src/dspconnection.h"
#include "Sono/src/dspwavetable.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_sample.h"
#include "Sono/src/sono_spectrum.h"
#include "Sono/src/testsupport/dsptest.h"

namespace {

// Frames per mix call and also the graph's block length, so the two stay equal. Changes a test
// makes between mixes take effect at multiples of 256 frames.
constexpr uint32_t kBlock = 256;

// A software voice playing a 16-bit sample into a stereo root at 48 kHz.
class VoiceTest : public dsptest::GraphTest {
  protected:
    // The graph has to be open before its root can be fetched, and the voice needs the root at
    // Init because it feeds that unit when it has no group.
    void SetUp() override {
        DspGraphFormat f = DspGraphDefaultFormat();
        f.blockLength = kBlock;
        // The half-rate test expects the mean of two neighbouring samples, so it depends on this
        // method.
        f.resampleMethod = 1;
        Open(f);
        root = Root();
        // Equal to the rate of the samples, so a voice at 48000 Hz advances exactly one sample per
        // frame and output frames map straight onto sample indices.
        root->defaultFrequency = 48000.0f;
        ASSERT_EQ(voice.Init(0, nullptr, nullptr, root), SONO_RESULT_OK);
    }
    // The voice is closed first because it plays from the sample's memory, and the graph goes last
    // because the voice's units run in it.
    void TearDown() override {
        voice.Close();
        // Stays null in a test that brings its own samples, as the sentence test does, and then
        // there is nothing to release.
        if (sample.dataMemory) {
            sample.system = this;
            SoftwareSampleRelease(&sample);
        }
        Close();
    }
    // frames of mono 16-bit: value(i) = (i * 37 % 200 - 100) * 100.
    void MakeSample(uint32_t frames, uint32_t mode, uint32_t loopStart = 0, uint32_t loopLength = 0) {
        ASSERT_EQ(SoftwareSampleCreate(&sample, 2, 1, frames, 48000.0f), SONO_RESULT_OK);
        auto *d = reinterpret_cast<int16_t *>(sample.data);
        // Gives -10000, -6300, -2600 and so on, between -10000 and 9900. As 37 and 200 share no
        // factor, 200 samples in a row all differ, and neighbours are at least 3700 apart (0.11 of
        // full scale), so a position wrong by one sample fails the comparisons.
        for (uint32_t i = 0; i < frames; ++i)
            d[i] = int16_t((int(i * 37 % 200) - 100) * 100);
        // A length of 0 leaves the loop points as creation set them.
        if (loopLength) {
            ASSERT_EQ(SoftwareSampleSetLoopPoints(&sample, loopStart, loopLength), SONO_RESULT_OK);
        }
        ASSERT_EQ(SoftwareSampleSetMode(&sample, mode), SONO_RESULT_OK);
    }
    // Reads the sample memory at call time, so it also holds after a test rewrites the data.
    // Sample 0 is -10000 / 32768 = -0.305.
    float Value(uint32_t i) const { return float(reinterpret_cast<const int16_t *>(sample.data)[i]) / 32768.0f; }
    void Play(float volume, float pan, float frequency) {
        ASSERT_EQ(voice.AllocateForSample(&sample), SONO_RESULT_OK);
        // Allocation only queues the voice's connections; flushing applies them, so that the
        // setters below work on a connected voice.
        DspGraphFlushRequests(&graph, true);
        ASSERT_EQ(voice.SetVolume(volume), SONO_RESULT_OK);
        ASSERT_EQ(voice.SetPan(pan, 0), SONO_RESULT_OK);
        ASSERT_EQ(voice.SetFrequency(frequency), SONO_RESULT_OK);
        ASSERT_EQ(voice.Start(), SONO_RESULT_OK);
        // Volume changes glide to their target. Jumping to the end of the glide gives the first
        // mixed frame its full level; otherwise the early frames would miss the expected values.
        DspConnectionEndRamp(voice.groupConnection);
    }
    // Rounds up to whole blocks. The result is interleaved stereo: frame i has its left value at 2
    // * i and its right value at 2 * i + 1.
    std::vector<float> MixFrames(uint32_t frames) {
        std::vector<float> all;
        for (uint32_t done = 0; done < frames; done += kBlock) {
            std::vector<float> b = Mix(root, kBlock, 2);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }

    DspUnit *root = nullptr;
    SoftwareChannel voice;
    SoftwareSample sample{};
};

// A sentence over two samples whose entry lengths a test may change
// between blocks, as a sound's sub-sounds change under the mixer's lock.
struct ShortSentence {
    SoftwareSample *samples[2];
    // Entry k plays samples[order[k]], so one sample can appear in the sentence more than once.
    int32_t order[3];
    uint32_t lengths[3];
};

int32_t ShortSentenceCount(const void *) {
    return 3;
}

// Looks the length up on each call instead of keeping a copy, which is how a test's change to
// lengths reaches a playing voice. The index must be 0 to 2.
SoftwareSample *ShortSentenceEntry(const void *owner, int32_t index, uint32_t *outLength) {
    const auto *s = static_cast<const ShortSentence *>(owner);
    *outLength = s->lengths[index];
    return s->samples[s->order[index]];
}

TEST_F(VoiceTest, ASentenceVoiceWalksItsEntriesAndLandsAtTheEndOfOneThatShrank) {
    // A: 300 frames of 1000 + i, B: 200 frames of -(1000 + i); entries A B A.
    SoftwareSample a{}, b{};
    ASSERT_EQ(SoftwareSampleCreate(&a, 2, 1, 300, 48000.0f), SONO_RESULT_OK);
    ASSERT_EQ(SoftwareSampleCreate(&b, 2, 1, 200, 48000.0f), SONO_RESULT_OK);
    for (uint32_t i = 0; i < 300; ++i)
        reinterpret_cast<int16_t *>(a.data)[i] = int16_t(1000 + i);
    for (uint32_t i = 0; i < 200; ++i)
        reinterpret_cast<int16_t *>(b.data)[i] = int16_t(-1000 - int32_t(i));
    // Entries start at 0, 300 and 500 and end at 800. Position 350 is sample 50 of B, -1050;
    // position 650 is sample 150 of the second A, 1150.
    ShortSentence sentence{{&a, &b}, {0, 1, 0}, {300, 200, 300}};
    auto expected = [](uint32_t at) {
        const int32_t v = at < 300 ? 1000 + int32_t(at) : at < 500 ? -1000 - int32_t(at - 300) : 1000 + int32_t(at - 500);
        return float(v) / 32768.0f;
    };
    voice.loopCount = 0;
    ASSERT_EQ(voice.AllocateForSentence(&a, {&sentence, ShortSentenceCount, ShortSentenceEntry}, 0, 0),
              SONO_RESULT_OK);
    EXPECT_EQ(voice.length, 800u);
    DspGraphFlushRequests(&graph, true);
    // Fully left puts the mono signal on the left speaker at level 1, so left values compare with
    // the sample unscaled.
    ASSERT_EQ(voice.SetPan(-1.0f, 0), SONO_RESULT_OK);
    ASSERT_EQ(voice.SetFrequency(48000.0f), SONO_RESULT_OK);
    ASSERT_EQ(voice.Start(), SONO_RESULT_OK);
    DspConnectionEndRamp(voice.groupConnection);
    std::vector<float> out = MixFrames(1024);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(out[2 * i], i < 800 ? expected(i) : 0.0f, 1e-6f) << i;
    // Starts as the opposite of the expected answer, so a call that writes nothing would fail the
    // test.
    bool playing = true;
    EXPECT_EQ(voice.IsPlaying(&playing), SONO_RESULT_OK);
    EXPECT_FALSE(playing);

    // Backwards from the middle of the second A: the entries in reverse,
    // each entry's first sample heard too.
    ASSERT_EQ(voice.AllocateForSentence(&a, {&sentence, ShortSentenceCount, ShortSentenceEntry}, 0, 0),
              SONO_RESULT_OK);
    DspGraphFlushRequests(&graph, true);
    ASSERT_EQ(voice.SetPan(-1.0f, 0), SONO_RESULT_OK);
    ASSERT_EQ(voice.SetFrequency(-48000.0f), SONO_RESULT_OK);
    // Position 650 lies 150 samples into the third entry, hence index 2.
    ASSERT_EQ(voice.SetPosition(650, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(voice.sentenceIndex, 2);
    ASSERT_EQ(voice.Start(), SONO_RESULT_OK);
    DspConnectionEndRamp(voice.groupConnection);
    // Reads 650 down to 395 and crosses from position 500 to 499 into B, which leaves the voice in
    // entry 1 with 394 as its next position.
    out = MixFrames(256);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(out[2 * i], expected(650 - i), 1e-6f) << i;
    EXPECT_EQ(voice.sentenceIndex, 1);
    // The sentence shrinks to 100 + 50 + 100 under the play (at 394): the
    // voice lands on the last sample and goes on backwards from there.
    sentence.lengths[0] = sentence.lengths[2] = 100;
    sentence.lengths[1] = 50;
    out = MixFrames(256);
    // The sentence is now 250 long, so position 394 lands on 249, the last sample of the third
    // entry. The helper still counts with the old starts 500, 300 and 0, so the three pieces begin
    // at 599, 349 and 99. The comparison ends at sample 1 of the first entry.
    for (uint32_t i = 0; i < 249; ++i)
        ASSERT_NEAR(out[2 * i], expected(i < 100 ? 599 - i : i < 150 ? 300 + 149 - i : 249 - i), 1e-6f) << i;
    // The voice still refers to both samples and to the sentence, all locals of this test, so it
    // closes before they are released.
    voice.Close();
    a.system = b.system = this;
    SoftwareSampleRelease(&a);
    SoftwareSampleRelease(&b);
}

TEST_F(VoiceTest, LoopingSampleMixesToTheComputedSamples) {
    MakeSample(100, SONO_MODE_LOOP_NORMAL, 20, 50);  // loop 20..70
    voice.loopCount = -1;
    Play(0.5f, -1.0f, 48000.0f);
    std::vector<float> out = MixFrames(1024);
    for (uint32_t i = 0; i < 1024; ++i) {
        // The loop end is exclusive: frame 69 reads sample 69, frame 70 goes back to 20, and frame
        // 120 is at 20 again.
        const uint32_t src = i < 70 ? i : 20 + (i - 70) % 50;
        ASSERT_NEAR(out[2 * i], 0.5f * Value(src), 1e-5f) << i;
        ASSERT_NEAR(out[2 * i + 1], 0.0f, 1e-6f) << i;
    }
    bool playing = false;
    EXPECT_EQ(voice.IsPlaying(&playing), SONO_RESULT_OK);
    EXPECT_TRUE(playing);
}

TEST_F(VoiceTest, LoopCountTwoPlaysTheLoopThreeTimesThenRunsOutAndFinishes) {
    MakeSample(100, SONO_MODE_LOOP_NORMAL, 20, 50);
    voice.loopCount = 2;
    Play(1.0f, 0.0f, 48000.0f);
    std::vector<float> out = MixFrames(512);
    // A centred mono voice reaches both speakers at the square root of one half, which keeps the
    // summed power at 1.
    const float g = std::sqrt(0.5f);
    // 0..70, 20..70 twice, then 70..100 and silence.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 70; ++i)
        order.push_back(i);
    for (int k = 0; k < 2; ++k)
        for (uint32_t i = 20; i < 70; ++i)
            order.push_back(i);
    for (uint32_t i = 70; i < 100; ++i)
        order.push_back(i);
    for (uint32_t i = 0; i < 512; ++i) {
        // The order holds 70 + 2 * 50 + 30 = 200 samples; from frame 200 on the voice must be
        // silent.
        const float want = i < order.size() ? g * Value(order[i]) : 0.0f;
        ASSERT_NEAR(out[2 * i], want, 1e-5f) << i;
        ASSERT_NEAR(out[2 * i + 1], want, 1e-5f) << i;
    }
    bool playing = true;
    EXPECT_EQ(voice.IsPlaying(&playing), SONO_RESULT_OK);
    EXPECT_FALSE(playing);
}

// A loop of length 0 would never move the position: it plays as no loop.
TEST_F(VoiceTest, LoopOfLengthZeroPlaysToTheEnd) {
    MakeSample(300, SONO_MODE_LOOP_NORMAL);
    voice.loopCount = -1;
    Play(1.0f, -1.0f, 48000.0f);
    // Replaces the sample's loop on the voice after the start but before the first block is mixed.
    ASSERT_EQ(voice.SetLoopPoints(100, 0), SONO_RESULT_OK);
    std::vector<float> out = MixFrames(kBlock * 2);
    for (uint32_t i = 0; i < 2 * kBlock; ++i)
        ASSERT_NEAR(out[2 * i], i < 300 ? Value(i) : 0.0f, 1e-5f) << i;
    bool playing = true;
    voice.IsPlaying(&playing);
    EXPECT_FALSE(playing);
}

TEST_F(VoiceTest, NegativeFrequencyPlaysBackwardsAndHalfRateInterpolates) {
    MakeSample(600, SONO_MODE_LOOP_OFF);
    Play(1.0f, -1.0f, -48000.0f);
    ASSERT_EQ(voice.SetPosition(500, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    std::vector<float> out = MixFrames(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(out[2 * i], Value(500 - i), 1e-5f) << i;
    uint32_t at = 0;
    EXPECT_EQ(voice.GetPosition(&at, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    // The position is the next sample to be read: 500 down to 245 were heard, leaving 244.
    EXPECT_EQ(at, 500 - kBlock);

    // A positive rate also turns the direction forwards again. Half the root's rate is half a
    // sample per frame.
    ASSERT_EQ(voice.SetFrequency(24000.0f), SONO_RESULT_OK);
    ASSERT_EQ(voice.SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    out = MixFrames(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) {
        // Even frames hit a sample and odd ones fall midway: frame 3 is the mean of samples 1 and
        // 2, (-6300 - 2600) / 2 = -4450 before scaling.
        const float want = (i % 2) ? 0.5f * (Value(i / 2) + Value(i / 2 + 1)) : Value(i / 2);
        ASSERT_NEAR(out[2 * i], want, 1e-4f) << i;
    }
}

TEST_F(VoiceTest, BidirectionalLoopTurnsAtBothEnds) {
    MakeSample(64, SONO_MODE_LOOP_BIDI, 10, 20);  // 10..30
    voice.loopCount = -1;
    Play(1.0f, -1.0f, 48000.0f);
    std::vector<float> out = MixFrames(kBlock);
    // 0..29, then 30 down to 11 and 10 up to 29, over and over.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 30; ++i)
        order.push_back(i);
    // One round is 40 frames: frame 30 reads sample 30, frame 50 reads 10, and frame 70 reads 30
    // again. Sample 30 is heard although forward passes stop at 29.
    while (order.size() < kBlock) {
        for (uint32_t i = 30; i > 10; --i)
            order.push_back(i);
        for (uint32_t i = 10; i < 30; ++i)
            order.push_back(i);
    }
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(out[2 * i], Value(order[i]), 1e-5f) << i;
}

TEST_F(VoiceTest, EndClockSilencesTheRestOfTheBlockAndStartClockDelays) {
    MakeSample(4000, SONO_MODE_LOOP_OFF);
    SoftwareVoiceParent parent;
    // Both clocks are absolute, so they are built on the graph's present clock. Frames 10 to 99
    // carry samples 0 to 89: the delay shifts the sample rather than skipping its beginning.
    parent.startClock = graph.mixerClock + 10;
    parent.endClock = graph.mixerClock + 100;
    voice.parentFactors = &parent;
    Play(1.0f, -1.0f, 48000.0f);
    ASSERT_EQ(voice.ApplyDelay(), SONO_RESULT_OK);
    std::vector<float> out = MixFrames(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) {
        const float want = (i >= 10 && i < 100) ? Value(i - 10) : 0.0f;
        ASSERT_NEAR(out[2 * i], want, 1e-5f) << i;
    }
    bool playing = true;
    voice.IsPlaying(&playing);
    EXPECT_FALSE(playing);
    // The factors are a local of this test, while TearDown closes the voice afterwards, so the
    // pointer must not outlive them.
    voice.parentFactors = nullptr;
}

TEST_F(VoiceTest, PanAndOcclusionSetTheGroupConnection) {
    MakeSample(64, SONO_MODE_LOOP_OFF);
    Play(1.0f, 0.0f, 48000.0f);
    float levels[DSP_CONNECTION_MAX_ROWS * 1] = {};
    DspConnectionGetLevels(voice.groupConnection, levels, 1);
    EXPECT_NEAR(levels[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(levels[1], std::sqrt(0.5f), 1e-6f);
    SoftwareVoiceParent parent;
    parent.directOcclusion = 0.5f;
    voice.parentFactors = &parent;
    ASSERT_EQ(voice.Set3dOcclusion(1.0f), SONO_RESULT_OK);
    // Occlusion goes into the connection's volume, 1 * (1 - 0.5), apart from the speaker levels
    // that carry the pan.
    EXPECT_FLOAT_EQ(voice.groupConnection->volume, 0.5f);
    voice.parentFactors = nullptr;
}

TEST_F(VoiceTest, PositionAtTheLoopEndIsRefusedAndBeforeItAccepted) {
    MakeSample(100, SONO_MODE_LOOP_NORMAL, 10, 50);
    Play(1.0f, 0.0f, 48000.0f);
    // The loop covers 10 to 59, so 60 is refused even though the sample has 100 frames.
    EXPECT_EQ(voice.SetPosition(60, SONO_TIMEUNIT_PCM), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(voice.SetPosition(59, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
}

TEST_F(VoiceTest, PausedStartKeepsTheHeadSilentAndResumeHearsIt) {
    MakeSample(4000, SONO_MODE_LOOP_OFF);
    ASSERT_EQ(voice.AllocateForSample(&sample), SONO_RESULT_OK);
    ASSERT_EQ(voice.SetFrequency(48000.0f), SONO_RESULT_OK);
    // Pausing has to come between allocation and start, which is why this test does not use Play.
    ASSERT_EQ(voice.SetPaused(true), SONO_RESULT_OK);
    ASSERT_EQ(voice.Start(), SONO_RESULT_OK);
    EXPECT_FALSE(voice.headUnit->flags & DSP_FLAG_ACTIVE);
    EXPECT_FALSE(voice.sendUnit->flags & DSP_FLAG_ACTIVE);
    std::vector<float> out = MixFrames(kBlock);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    ASSERT_EQ(voice.SetPaused(false), SONO_RESULT_OK);
    out = MixFrames(kBlock);
    float peak = 0;
    for (float v : out)
        peak = std::fmax(peak, std::fabs(v));
    // The ramp is not ended here, so only a coarse peak is checked; the sample itself reaches
    // 0.305.
    EXPECT_GT(peak, 0.1f);
}

TEST_F(VoiceTest, StopLeavesTheVoiceSilentAndReusable) {
    dsptest::Signal zero{dsptest::Signal::kDc, 0.0f, 0, 2};
    Connect(root, Generator(&zero));  // keeps the root writing when the voice is gone
    MakeSample(4000, SONO_MODE_LOOP_OFF);
    Play(1.0f, 0.0f, 48000.0f);
    MixFrames(kBlock);
    ASSERT_EQ(voice.Stop(false, false, true), SONO_RESULT_OK);
    for (float v : MixFrames(kBlock))
        ASSERT_EQ(v, 0.0f);
    Play(1.0f, -1.0f, 48000.0f);
    std::vector<float> out = MixFrames(kBlock);
    // Sample 5 is 8500 / 32768 = 0.259. Had the voice gone on after the 256 frames already played,
    // frame 5 would be sample 261, -4300.
    EXPECT_NEAR(out[2 * 5], Value(5), 1e-5f);
}

TEST_F(VoiceTest, WaveDataAndSpectrumReadTheNewestHeadOutput) {
    MakeSample(64, SONO_MODE_LOOP_NORMAL, 0, 64);
    auto *d = reinterpret_cast<int16_t *>(sample.data);
    // One sine period fills the 64-sample loop, so the loop joins without a step.
    for (uint32_t i = 0; i < 64; ++i)
        d[i] = int16_t(std::lround(32767.0 * std::sin(2.0 * M_PI * double(i) / 64.0)));
    // The data changed after MakeSample had finished the sample, so its guard has to be brought up
    // to date before playing.
    SoftwareSampleRefreshGuard(&sample);
    voice.loopCount = -1;
    // At half volume, a capture taken behind the group connection would read half the values
    // expected below.
    Play(0.5f, 0.0f, 48000.0f);
    std::vector<float> values(512);
    EXPECT_EQ(voice.GetSpectrumValues(values.data(), 32, 0, SONO_WINDOW_RECT), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(voice.GetSpectrumValues(values.data(), 512, 1, SONO_WINDOW_RECT), SONO_RESULT_BAD_ARGUMENT);
    ASSERT_EQ(voice.GetWaveDataValues(values.data(), 16, 0), SONO_RESULT_OK);  // capture on
    // 1024 frames are exactly what 512 magnitudes need, and they hold 16 whole periods, so the
    // rectangular window leaves next to nothing in other bins.
    MixFrames(4 * kBlock);
    ASSERT_EQ(voice.GetWaveDataValues(values.data(), 64, 0), SONO_RESULT_OK);
    for (uint32_t i = 0; i < 64; ++i)  // 1024 frames mixed: the newest 64 are one whole loop
        EXPECT_NEAR(values[i], Value(i), 1e-6f) << i;
    ASSERT_EQ(voice.GetSpectrumValues(values.data(), 512, 0, SONO_WINDOW_RECT), SONO_RESULT_OK);
    EXPECT_NEAR(values[16], 1.0f, 1e-6f);  // 1024 / 64: bin 16, before the voice's volume
    EXPECT_LT(values[20], 1e-3f);
}

// Group volumes multiply along the chain and reach the voices' connections.
TEST_F(VoiceTest, GroupVolumeAndPitchReachTheVoice) {
    ChannelGroupSystem gs{};
    gs.graph = &graph;
    SonoLinkInit(&gs.groups);
    ChannelGroup *master = nullptr, *parentGroup = nullptr, *child = nullptr;
    ASSERT_EQ(ChannelGroupCreate(&gs, nullptr, &master), SONO_RESULT_OK);
    // Creating the master does not link it to this test's root, so it is connected by hand to make
    // the groups audible.
    ASSERT_EQ(DspUnitConnect(root, master->unit, true, nullptr, nullptr, true), SONO_RESULT_OK);
    ASSERT_EQ(ChannelGroupCreate(&gs, "parent", &parentGroup), SONO_RESULT_OK);
    ASSERT_EQ(ChannelGroupCreate(&gs, "music", &child), SONO_RESULT_OK);
    EXPECT_EQ(gs.music, child);
    ASSERT_EQ(ChannelGroupAddGroup(master, parentGroup), SONO_RESULT_OK);
    ASSERT_EQ(ChannelGroupAddGroup(parentGroup, child), SONO_RESULT_OK);
    // The child already sits under this group, so the reverse link would close a cycle and is
    // refused.
    EXPECT_EQ(ChannelGroupAddGroup(child, parentGroup), SONO_RESULT_BAD_ARGUMENT);

    MakeSample(4000, SONO_MODE_LOOP_OFF);
    SoftwareVoiceParent parent;
    // Set before Play so that allocation connects the voice to the child's unit instead of the
    // root.
    parent.group = child;
    voice.parentFactors = &parent;
    // Plays the part of the channel layer. The callbacks are plain function pointers, so their
    // state travels through the member's channel pointer. Each hands the voice the channel's own
    // value, and the voice works in the group's factor.
    struct Hooks {
        SoftwareChannel *voice;
        bool paused;
    } hooks{&voice, false};
    ChannelGroupMember member{};
    member.channel = &hooks;
    member.reapplyVolume = [](void *c, bool) { return static_cast<Hooks *>(c)->voice->SetVolume(1.0f); };
    member.reapplyPitch = [](void *c) { return static_cast<Hooks *>(c)->voice->SetFrequency(48000.0f); };
    member.reapplyPaused = [](void *c) {
        auto *h = static_cast<Hooks *>(c);
        // The channel's own pause and the group's are kept apart and combined here, so lifting one
        // does not undo the other.
        return h->voice->SetPaused(h->paused || ChannelGroupIsPaused(h->voice->parentFactors->group));
    };
    member.moveTo = [](void *c, ChannelGroup *from, ChannelGroup *to) {
        return static_cast<Hooks *>(c)->voice->MoveToGroup(from, to);
    };
    ChannelGroupAddMember(child, &member);
    Play(1.0f, -1.0f, 48000.0f);
    ASSERT_EQ(ChannelGroupSetVolume(child, 0.5f), SONO_RESULT_OK);
    ASSERT_EQ(ChannelGroupSetVolume(parentGroup, 0.5f), SONO_RESULT_OK);
    EXPECT_FLOAT_EQ(child->accumulatedVolume, 0.25f);
    EXPECT_FLOAT_EQ(voice.groupConnection->volume, 0.25f);
    ASSERT_EQ(ChannelGroupSetVolume(parentGroup, 1.0f), SONO_RESULT_OK);
    EXPECT_FLOAT_EQ(voice.groupConnection->volume, 0.5f);

    ASSERT_EQ(ChannelGroupSetPitch(parentGroup, 2.0f), SONO_RESULT_OK);
    // The channel's 48000 Hz times pitch 2, over the root's 48000 Hz, is two samples per frame.
    EXPECT_EQ(voice.waveTableUnit->speedInteger, 2u);

    ASSERT_EQ(ChannelGroupSetPaused(parentGroup, true, true), SONO_RESULT_OK);
    EXPECT_TRUE(voice.flags & SONO_VOICE_PAUSED);
    hooks.paused = true;
    ASSERT_EQ(ChannelGroupSetPaused(parentGroup, false, true), SONO_RESULT_OK);
    EXPECT_TRUE(voice.flags & SONO_VOICE_PAUSED);  // its own flag holds
    hooks.paused = false;
    ASSERT_EQ(ChannelGroupSetPaused(parentGroup, false, true), SONO_RESULT_OK);
    EXPECT_FALSE(voice.flags & SONO_VOICE_PAUSED);

    // Releasing the parent puts the child under the master; releasing the
    // child moves its channel to the master, audible through the master.
    EXPECT_EQ(ChannelGroupRelease(master), SONO_RESULT_BAD_HANDLE);
    ASSERT_EQ(ChannelGroupRelease(parentGroup), SONO_RESULT_OK);
    EXPECT_EQ(child->parent, master);
    ASSERT_EQ(ChannelGroupRelease(child), SONO_RESULT_OK);
    EXPECT_EQ(gs.music, nullptr);
    EXPECT_EQ(member.group, master);
    // The hook does not write this field itself; it changes as part of the voice's move.
    EXPECT_EQ(parent.group, master);
    ASSERT_EQ(ChannelGroupSetVolume(master, 1.0f), SONO_RESULT_OK);
    // The move to the master queues connection changes, which must be applied before the ramp is
    // ended and the output mixed.
    DspGraphFlushRequests(&graph, true);
    DspConnectionEndRamp(voice.groupConnection);
    std::vector<float> out = MixFrames(kBlock);
    float peak = 0;
    for (float v : out)
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
    // The voice leaves the master's unit before the group is released, and drops its factors
    // before this test's locals go away.
    voice.Close();
    voice.parentFactors = nullptr;
    ChannelGroupReleaseInternal(master);
}

}  // namespace
