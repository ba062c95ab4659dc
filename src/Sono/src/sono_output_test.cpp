/*
 * Tests the path from an output to the mixer, the software voice pool, and recording during a mix.
 * The rendering cases ask for samples and compare the buffer with the system and global clocks.
 * The recording cases swap a fake capture driver into a no-sound output; each mix then moves the
 * frames between the old and new ring cursor into a sound. The fake driver keeps its ring, format
 * and cursor in one static record, which the set-up resets for each case.
 */
#include "Sono/src/sono_output_software.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Sono/src/sono.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

class SonoOutputTest : public SonoTest {};

TEST_F(SonoOutputTest, MixerEntryRefusesEmptyRequests) {
    HSonoSystem h = Create();
    // Without the software mixer there is no graph to render.
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE | SONO_INIT_SOFTWARE_DISABLE, nullptr),
              SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    SonoOutput *output = s->output;
    int16_t buffer[64] = {};
    // Both clocks are noted first, since a refused request must leave them as they were.
    uint64_t clock = s->mixerClock;
    uint64_t globalClock = SonoGetGlobals()->mixClock;
    EXPECT_EQ(SonoOutputMixerRead(&output->state, buffer, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(&output->state, nullptr, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoOutputMixerRead(nullptr, buffer, 32), SONO_RESULT_BAD_ARGUMENT);
    // The arguments are good here; the call fails because there is no graph.
    EXPECT_EQ(SonoOutputMixerRead(&output->state, buffer, 32), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s->mixerClock, clock);
    EXPECT_EQ(SonoGetGlobals()->mixClock, globalClock);
}

TEST_F(SonoOutputTest, SoftwareVoicesServeBothPools) {
    SonoSoftwareOutput *orphan = SonoSoftwareOutputCreate(nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->CreateSoftwareVoices(4), SONO_RESULT_NOT_INITIALISED);
    orphan->Release();

    // Software voices mix into the graph of an initialised system.
    SonoSystem *s = Object(Create());
    ASSERT_EQ(s->Init(2, 0, nullptr), SONO_RESULT_OK);
    SonoSoftwareOutput *output = SonoSoftwareOutputCreate(s);
    ASSERT_NE(output, nullptr);
    // Zero voices is a success that makes no pool, so the request for a free voice below finds
    // nothing to hand out.
    EXPECT_EQ(output->CreateSoftwareVoices(0), SONO_RESULT_OK);
    EXPECT_EQ(output->pool2d, nullptr);
    SonoRealChannel *voice = nullptr;
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, &voice, 1, false), SONO_RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, nullptr, 1, false), SONO_RESULT_BAD_ARGUMENT);

    ASSERT_EQ(output->CreateSoftwareVoices(2), SONO_RESULT_OK);
    EXPECT_EQ(output->pool2d, output->pool3d);
    SonoRealChannel *a = nullptr;
    SonoRealChannel *b = nullptr;
    // One voice is taken as 3-D and the other as 2-D. Both come from the pool of two, so the third
    // request fails although just one 2-D voice was asked for.
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_3D, &a, 1, false), SONO_RESULT_OK);
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, &b, 1, false), SONO_RESULT_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->system, s);
    EXPECT_EQ(a->output, output);
    EXPECT_EQ(output->GetFreeVoice(SONO_MODE_2D, &voice, 1, false), SONO_RESULT_NO_FREE_CHANNEL);
    output->Release();
}

}  // namespace

namespace {

TEST_F(SonoOutputTest, InitBuildsTheGraphRootAndUpdatesMixABlock) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    ASSERT_NE(s->soundCardUnit, nullptr);
    EXPECT_EQ(s->soundCardUnit->description.category, DSP_CATEGORY_SOUNDCARD);
    EXPECT_STREQ(s->soundCardUnit->description.name, "Sono SoundCard Unit");
    DspUnit *input = nullptr;
    DspConnection *connection = nullptr;
    DspGraphFlushRequests(&s->graph, true);  // the connection is queued until the next mix
    ASSERT_EQ(DspUnitGetInput(s->soundCardUnit, 0, &input, &connection, true), SONO_RESULT_OK);
    EXPECT_EQ(input, s->channelGroupTarget);
    EXPECT_STREQ(input->description.name, "Sono ChannelGroup Target Unit");
    ASSERT_NE(s->mixBuffer[0], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->mixBuffer[0]) % 16, 0u);

    // The global clock is shared by all systems, so the test measures how far it moves and not its
    // value.
    uint64_t globalClock = SonoGetGlobals()->mixClock;
    ASSERT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);  // the no-sound output mixes one block
    EXPECT_EQ(s->mixerClock, 1024u);
    // The global clock counts milliseconds with 32 fraction bits. 1024 samples at 48 kHz last
    // 21.333 ms, which is 91625968981 in that form. The multiplication comes before the shift, and
    // the product still fits in 64 bits.
    EXPECT_EQ(SonoGetGlobals()->mixClock - globalClock, (1024ull * 1000u << 32) / 48000u);
}

TEST_F(SonoOutputTest, LongRequestsRenderInBlocksOfSilence) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    SonoSystem *s = Object(h);
    // 1500 stereo frames are more than one block of 1024, so the mixer needs a full block and a
    // part of 476.
    static int16_t buffer[1500 * 2];
    // Filled with a value other than zero, so that silence has to be written to pass the check
    // below.
    for (int16_t &v : buffer)
        v = 99;
    ASSERT_EQ(SonoOutputMixerRead(&s->output->state, buffer, 1500), SONO_RESULT_OK);
    for (int i = 0; i < 1500 * 2; ++i)
        ASSERT_EQ(buffer[i], 0) << i;
    // The clocks move by the samples asked for, not by whole blocks, which would give 2048.
    EXPECT_EQ(s->mixerClock, 1500u);
    EXPECT_EQ(s->graph.mixerClock, 1500u);
}

// A capture driver whose ring of 32 frames the test fills and whose cursor
// the test moves.
struct FakeCapture {
    // Room for 32 mono frames of 16 bits; with 8-bit frames the first half is used.
    uint8_t ring[32 * 2];
    int32_t format;
    uint32_t cursor;
};
FakeCapture s_capture;

SonoResult FakeRecordStart(SonoOutputState *state, int32_t, void *, int32_t) {
    // The driver tells the output what it captures by setting these fields; the ring length is in
    // frames, not bytes.
    state->instance->recordFormat = s_capture.format;
    state->instance->recordRate = 8000;
    state->instance->recordRingLength = 32;
    return SONO_RESULT_OK;
}

SonoResult FakeRecordCursor(SonoOutputState *, uint32_t *out) {
    *out = s_capture.cursor;
    return SONO_RESULT_OK;
}

// Offset and length are in bytes, and a range that passes the end comes back in two pieces. With
// 16-bit frames, going from frame 30 to frame 6 asks for 16 bytes at offset 60 of 64: 4 bytes at
// the end and 12 at the start.
SonoResult FakeRecordLock(SonoOutputState *, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                          uint32_t *l2) {
    const uint32_t ring = s_capture.format == SONO_FORMAT_PCM8 ? 32 : 64;
    // The device has written every frame again since the last read (the
    // reader makes 8-bit frames signed in place).
    for (int f = 0; f < 32; ++f) {
        // The largest 8-bit value is 128 + 3 x 31 = 221, so the ramp does not wrap. Less the 128
        // and times 256, it equals the 16-bit ramp of 768 per frame.
        if (s_capture.format == SONO_FORMAT_PCM8)
            s_capture.ring[f] = uint8_t(128 + 3 * f);
        else
            reinterpret_cast<int16_t *>(s_capture.ring)[f] = int16_t(768 * f);
    }
    *p1 = s_capture.ring + offset;
    *l1 = offset + length > ring ? ring - offset : length;
    *p2 = *l1 < length ? s_capture.ring : nullptr;
    *l2 = length - *l1;
    return SONO_RESULT_OK;
}

// 80 bytes, eight samples longer than the ring, so that a recording to the end has to wrap the
// ring.
constexpr uint32_t kRecordedBytes = 40 * sizeof(int16_t);

// A no-sound system whose output records from the fake capture ring, and a
// 40-sample mono sound to record into.
HSonoSound RecordingSetUp(HSonoSystem h, SonoSystem *s, int32_t ringFormat) {
    EXPECT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_NOSOUND_NRT), SONO_RESULT_OK);
    EXPECT_EQ(SonoSystemInit(h, 4, SONO_INIT_STREAM_FROM_UPDATE, nullptr), SONO_RESULT_OK);
    // The hooks are replaced after Init and in the output's own copy of the description, so the
    // outputs of other tests keep theirs.
    SonoOutputDescription &d = s->output->description;
    d.recordStart = FakeRecordStart;
    d.recordGetPosition = FakeRecordCursor;
    d.recordLock = FakeRecordLock;
    s_capture = FakeCapture{};
    s_capture.format = ringFormat;
    // The sound starts as zeros, so samples that were not recorded would fail the comparison with
    // the ramp.
    static int16_t silence[kRecordedBytes / sizeof(int16_t)] = {};
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    // In bytes: 80 bytes of 16-bit mono make 40 samples.
    info.length = sizeof(silence);
    info.channels = 1;
    info.defaultFrequency = 8000;
    info.format = SONO_FORMAT_PCM16;
    HSonoSound sound = nullptr;
    EXPECT_EQ(SonoSystemCreateSound(h, reinterpret_cast<const char *>(silence), 0x1849, &info, &sound),
              SONO_RESULT_OK);
    return sound;
}

TEST_F(SonoOutputTest, MixesMoveTheCaptureRingIntoTheRecordedSound) {
    // Ring frame f holds f x 768 as 16 bits, or f x 3 as unsigned 8 bits
    // (the same value once widened).
    struct Case {
        int32_t ringFormat;
        bool loop;
    };
    for (const Case c : {Case{SONO_FORMAT_PCM16, false}, Case{SONO_FORMAT_PCM8, true}}) {
        HSonoSystem h = Create();
        SonoSystem *s = Object(h);
        HSonoSound sound = RecordingSetUp(h, s, c.ringFormat);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(SonoSystemRecordStart(h, 0, sound, c.loop), SONO_RESULT_OK);

        // One mix: where the device cursor stands before it, and what the recording reports after
        // it.
        struct Tick {
            uint32_t cursor;
            uint32_t position;  // in the sound afterwards
            bool recording;
        };
        // The cursor wraps the ring (6 after 30), and the sound ends at 40.
        const Tick noLoop[] = {{10, 10, true}, {10, 10, true}, {30, 30, true}, {6, 38, true}, {16, 0, false}};
        // From cursor 30 to 6 is 8 frames round the ring, so the position goes from 30 to 38. The
        // next 10 frames reach 48: with the loop that is position 8, without it 2 frames fit, the
        // recording ends and the position reads 0. The repeated 10 in the other table checks that
        // a cursor at rest records nothing.
        const Tick loop[] = {{10, 10, true}, {30, 30, true}, {6, 38, true}, {16, 8, true}};
        const Tick *ticks = c.loop ? loop : noLoop;
        const size_t count = c.loop ? std::size(loop) : std::size(noLoop);
        int16_t out[64];
        for (size_t i = 0; i < count; ++i) {
            // The cursor is moved before the mix, because the mix is what fetches the new frames.
            s_capture.cursor = ticks[i].cursor;
            ASSERT_EQ(SonoOutputMix(s->output, out, 16), SONO_RESULT_OK);
            // Starts at a value no tick expects, so the call has to write it.
            uint32_t position = 99;
            bool recording = false;
            EXPECT_EQ(SonoSystemGetRecordPosition(h, &position), SONO_RESULT_OK);
            EXPECT_EQ(SonoSystemIsRecording(h, &recording), SONO_RESULT_OK);
            EXPECT_EQ(position, ticks[i].position) << c.ringFormat << " tick " << i;
            EXPECT_EQ(recording, ticks[i].recording) << c.ringFormat << " tick " << i;
        }
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(SonoSoundLock(sound, 0, kRecordedBytes, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        ASSERT_EQ(l1, kRecordedBytes);
        const auto *recorded = static_cast<const int16_t *>(p1);
        // With the loop, frames 40-47 of the ring's stream went over 0-7.
        for (int k = 0; k < 40; ++k) {
            // Sample k comes from ring frame k modulo 32. After the loop, samples 0 to 7 hold
            // stream frames 40 to 47, which are ring frames 8 to 15.
            const int frame = c.loop && k < 8 ? (40 + k) % 32 : k % 32;
            EXPECT_EQ(recorded[k], 768 * frame) << c.ringFormat << " sample " << k;
        }
        SonoSoundUnlock(sound, p1, p2, l1, l2);
        // The looping recording is still running and is stopped here; the other one ended by
        // itself at sample 40.
        if (c.loop) {
            EXPECT_EQ(SonoSystemRecordStop(h), SONO_RESULT_OK);
        }
        EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    }
}

TEST_F(SonoOutputTest, ReleasingTheRecordedSoundEndsTheRecordingFirst) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    HSonoSound sound = RecordingSetUp(h, s, SONO_FORMAT_PCM16);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(SonoSystemRecordStart(h, 0, sound, true), SONO_RESULT_OK);
    EXPECT_EQ(SonoSoundRelease(sound), SONO_RESULT_OK);
    // Starts as true, so the false below has to come from the call.
    bool recording = true;
    EXPECT_EQ(SonoSystemIsRecording(h, &recording), SONO_RESULT_OK);
    EXPECT_FALSE(recording);
    EXPECT_EQ(s->output->recordSound, nullptr);
    // A moved cursor gives the mix 20 new frames to fetch, which would go into the released sound
    // if the output still held it.
    s_capture.cursor = 20;
    int16_t out[32];
    EXPECT_EQ(SonoOutputMix(s->output, out, 16), SONO_RESULT_OK);  // touches no freed sound
}

}  // namespace
