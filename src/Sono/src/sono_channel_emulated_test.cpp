/*
 * These tests drive an emulated voice by hand and check where its play position lands. Each case
 * loads a sound description, calls Advance with elapsed milliseconds and compares position, loop
 * state and the playing flag with worked numbers. The fixture supplies a DSP graph and a parent
 * record, whose frequency, doppler and start clock the cases alter directly to steer the voice.
 * The last case passes the reached position to a software voice and mixes real samples to prove
 * that the handover is exact.
 */
#include "Sono/src/sono_channel_emulated.h"

#include <gtest/gtest.h>

#include <vector>

#include "Sono/src/dspconnection.h"
#include "Sono/src/sono_sample.h"
#include "Sono/src/testsupport/dsptest.h"

namespace {

class EmulatedTest : public dsptest::GraphTest {
  protected:
    void SetUp() override {
        DspGraphFormat f = DspGraphDefaultFormat();
        f.blockLength = 256;
        Open(f);
        root = Root();
        root->defaultFrequency = 48000.0f;
        ASSERT_EQ(voice.Init(0, nullptr, nullptr, root), SONO_RESULT_OK);
        voice.parentFactors = &parent;
        // At this rate 100 ms is 4410 frames and 10 ms is 441, which the expected positions below
        // build on.
        parent.frequency = 44100.0f;
    }
    void TearDown() override {
        // The voice goes first because its head unit is part of the graph that Close takes down.
        voice.Close();
        Close();
    }
    // Plays a sound of length frames with the given mode and loop.
    void Play(uint32_t frames, uint32_t mode, uint32_t start = 0, uint32_t length = 0, int32_t count = -1) {
        facts.channels = 1;
        facts.lengthSamples = frames;
        facts.rate = 44100.0f;
        facts.bytesPerSample = 2;
        // No real sound object exists here, so the address of facts serves only as a handle. A
        // failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(voice.AllocateForSound(reinterpret_cast<SonoSound *>(&facts), &facts), SONO_RESULT_OK);
        voice.mode = mode;
        ASSERT_EQ(voice.SetLoopPoints(start, length), SONO_RESULT_OK);
        voice.loopCount = count;
        voice.flags |= SONO_VOICE_PLAYING;
    }
    DspUnit *root = nullptr;
    EmulatedChannel voice;
    SoftwareVoiceParent parent;
    ChannelVoiceSource facts{};
};

TEST_F(EmulatedTest, AdvancesByElapsedTimeAndStopsAtTheEnd) {
    Play(100000, SONO_MODE_LOOP_OFF);
    ASSERT_EQ(voice.Advance(100), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 4410u);
    // Doppler scales the step: 100 ms at twice the rate adds 8820 frames.
    parent.doppler = 2.0f;
    ASSERT_EQ(voice.Advance(100), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 4410u + 8820u);
    parent.doppler = 1.0f;
    // 5000 ms would be 220500 frames, far past the end, so the position must clamp to the length
    // and the playing flag must drop.
    ASSERT_EQ(voice.Advance(5000), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 100000u);
    EXPECT_FALSE(voice.flags & SONO_VOICE_PLAYING);
    bool isVirtual = false;
    EXPECT_EQ(voice.IsVirtual(&isVirtual), SONO_RESULT_OK);
    EXPECT_TRUE(isVirtual);
}

TEST_F(EmulatedTest, LoopsWrapAndCountedLoopsEndAtTheirEdge) {
    struct Case {
        uint32_t mode;
        int32_t count;
        std::vector<uint32_t> steps;  // elapsed ms of each update
        uint32_t position;
        bool playing;
    } cases[] = {
        // 441 samples a step of 10 ms; loop 1000..2000.
        {SONO_MODE_LOOP_NORMAL, -1, {50}, 2205 - 1000, true},
        {SONO_MODE_LOOP_NORMAL, 0, {50}, 2000, false},
        // A loop of length 0 counts as no loop (it would spin for ever).
        {SONO_MODE_LOOP_NORMAL, -1, {50, 1000}, 10000, false},
    };
    for (const Case &c : cases) {
        // One voice serves all the cases, so the place left by the previous case has to be
        // cleared.
        voice.position = 0;
        voice.direction = 0;
        // The number of steps also picks the loop: a case with more than one step gets loop length
        // 0. A new multi-step case with a real loop needs its own length field.
        Play(10000, c.mode, 1000, c.steps.size() > 1 ? 0 : 1000, c.count);
        for (uint32_t ms : c.steps)
            ASSERT_EQ(voice.Advance(ms), SONO_RESULT_OK);
        EXPECT_EQ(voice.position, c.position) << c.mode << "/" << c.count;
        EXPECT_EQ((voice.flags & SONO_VOICE_PLAYING) != 0, c.playing);
    }
}

// After its turns a ping-pong voice plays on to the end of the sound, as the
// wave-table unit does.
TEST_F(EmulatedTest, PingPongTurnsTwiceThenPlaysOnToTheEnd) {
    Play(10000, SONO_MODE_LOOP_BIDI, 1000, 1000, 2);
    voice.position = 1500;
    // A step that crosses an edge flips the direction and leaves the position where it was; the
    // overshoot of 382 is not mirrored to 1618.
    ASSERT_EQ(voice.Advance(20), SONO_RESULT_OK);  // +882: 2382 past the end: turn, back to 1500
    EXPECT_EQ(voice.direction, 1);
    EXPECT_EQ(voice.position, 1500u);
    ASSERT_EQ(voice.Advance(20), SONO_RESULT_OK);  // 618, below the start: turn again
    EXPECT_EQ(voice.direction, 0);
    EXPECT_EQ(voice.position, 1500u);
    EXPECT_EQ(voice.loopCount, 0);
    ASSERT_EQ(voice.Advance(20), SONO_RESULT_OK);  // no turns left
    EXPECT_EQ(voice.position, 2382u);
    EXPECT_TRUE(voice.flags & SONO_VOICE_PLAYING);
    ASSERT_EQ(voice.Advance(1000), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 10000u);
    EXPECT_FALSE(voice.flags & SONO_VOICE_PLAYING);
}

TEST_F(EmulatedTest, DelayedStartPausedAndNoGraphCases) {
    Play(100000, SONO_MODE_LOOP_OFF);
    parent.startClock = graph.mixerClock + 1000;
    ASSERT_EQ(voice.Advance(100), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 0u);
    // The clock now equals startClock exactly, so equality must count as started.
    graph.mixerClock += 1000;
    ASSERT_EQ(voice.Advance(100), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 4410u);
    voice.SetPaused(true);
    ASSERT_EQ(voice.Advance(100), SONO_RESULT_OK);
    EXPECT_EQ(voice.position, 4410u);

    EmulatedChannel bare;
    ASSERT_EQ(bare.Init(1, nullptr, nullptr, nullptr), SONO_RESULT_OK);
    // Preset to a real unit so that the null written by GetHeadUnit shows.
    DspUnit *head = root;
    EXPECT_EQ(bare.GetHeadUnit(&head), SONO_RESULT_OK);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(bare.GetHeadUnit(nullptr), SONO_RESULT_BAD_ARGUMENT);
    bare.Close();
}

// A voice that was inaudible for a while resumes on a software voice at the
// place the emulated voice reached.
TEST_F(EmulatedTest, InaudibleVoiceResumesAtItsPlaceOnASoftwareVoice) {
    SoftwareSample sample{};
    ASSERT_EQ(SoftwareSampleCreate(&sample, 2, 1, 48000, 48000.0f), SONO_RESULT_OK);
    auto *d = reinterpret_cast<int16_t *>(sample.data);
    // The ramp makes a wrong start frame visible as a wrong value, and stays within 16 bits.
    for (uint32_t i = 0; i < 48000; ++i)
        d[i] = int16_t(i % 20000);
    parent.frequency = 48000.0f;
    facts.channels = 1;
    facts.lengthSamples = 48000;
    facts.rate = 48000.0f;
    facts.bytesPerSample = 2;
    ASSERT_EQ(voice.AllocateForSound(reinterpret_cast<SonoSound *>(&sample), &facts), SONO_RESULT_OK);
    voice.mode = SONO_MODE_LOOP_OFF;
    voice.flags |= SONO_VOICE_PLAYING;
    // At 48000 Hz each 10 ms step is 480 frames, so 25 steps reach 12000.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(voice.Advance(10), SONO_RESULT_OK);
    ASSERT_EQ(voice.position, 12000u);
    voice.Stop(false, false, true);

    SoftwareChannel real;
    ASSERT_EQ(real.Init(2, nullptr, nullptr, root), SONO_RESULT_OK);
    ASSERT_EQ(real.AllocateForSample(&sample), SONO_RESULT_OK);
    DspGraphFlushRequests(&graph, true);
    ASSERT_EQ(real.SetFrequency(48000.0f), SONO_RESULT_OK);
    ASSERT_EQ(real.SetPan(-1.0f, 0), SONO_RESULT_OK);
    // The position is read after Stop, so Stop must leave it intact.
    ASSERT_EQ(real.SetPosition(voice.position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    ASSERT_EQ(real.Start(), SONO_RESULT_OK);
    // Without this the first frames could still be fading in and miss the tight tolerance.
    DspConnectionEndRamp(real.groupConnection);
    std::vector<float> out = Mix(root, 256, 2);
    // Output is interleaved stereo and the voice is panned hard left, so only the even entries are
    // compared. Frame 0 should be 12000 / 32768, about 0.366.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(out[2 * i], float((12000 + i) % 20000) / 32768.0f, 1e-6f) << i;
    // The software voice plays from this sample, so it closes before the data is released.
    real.Close();
    sample.system = this;
    SoftwareSampleRelease(&sample);
}

}  // namespace
