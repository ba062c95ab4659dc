// The WinMM output on the system's waveform-audio devices (under wine, ALSA's
// null device behind them): the device list, a looping ring whose play
// position moves, the ring split, and recording blocks that come back.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "Sono/src/sono.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_output_winmm.h"

namespace {

// Tests the WinMM output against the real wave devices of the system, partly through the public
// system calls and partly by calling the output's description table directly. The fixture requires
// a playback device before each test. Tests that go through the table work on the state of the
// output chosen by SonoSystemSetOutput, so that call has to come first. Two of them never
// initialise the system and therefore close the output themselves.
class SonoOutputWinmmTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        // The test command gives the system an endpoint (ALSA's null device under wine).
        ASSERT_GT(waveOutGetNumDevs(), 0u) << "no waveform-audio output device";
    }
};

TEST_F(SonoOutputWinmmTest, ListsTheWaveOutDevicesWithNamesAndFormats) {
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WINMM), SONO_RESULT_OK);
    int32_t count = 0;
    ASSERT_EQ(SonoSystemGetNumDrivers(h, &count), SONO_RESULT_OK);
    // Compared with the system's own count and name, so the test holds on any machine with at
    // least one device.
    EXPECT_EQ(count, int32_t(waveOutGetNumDevs()));
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    char name[64];
    ASSERT_EQ(SonoSystemGetDriverName(h, 0, name, sizeof(name), nullptr), SONO_RESULT_OK);
    EXPECT_STREQ(name, caps.szPname);
    // Room for three characters and the terminator, to check that a longer name is cut and still
    // terminated.
    char cut[4];
    ASSERT_EQ(SonoSystemGetDriverName(h, 0, cut, sizeof(cut), nullptr), SONO_RESULT_OK);
    EXPECT_EQ(std::strlen(cut), std::min<size_t>(3, std::strlen(caps.szPname)));

    const OutputDescription &d = *WinmmGetDescription();
    // Must start at zero, because the query adds bits to the value it is given.
    uint32_t formats = 0;
    ASSERT_EQ(d.DriverCaps(&Object(h)->output->state, 0, &formats), SONO_RESULT_OK);
    EXPECT_NE(formats & 0x10, 0u) << "16-bit stereo opens on every device";
}

TEST_F(SonoOutputWinmmTest, TheDevicePlaysTheRingAndTheCursorKeepsGrowing) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WINMM), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    int32_t type = -1;
    s->GetOutput(&type);
    EXPECT_EQ(type, SONO_OUTPUT_WINMM);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WinmmGetDescription();
    void *handle = nullptr;
    // A handle that is not null shows that SonoSystemInit really opened the wave device.
    ASSERT_EQ(d.NativeHandle(state, &handle), SONO_RESULT_OK);
    EXPECT_NE(handle, nullptr);
    // Taken as the length the cursor must pass; a cursor reduced to the ring would stay below it.
    const uint32_t ringFrames = s->dspBufferLength;
    uint32_t cursor = 0;
    // Past one trip round the ring: the block loops and the cursor is not reduced.
    EXPECT_TRUE(SonoTestWaitFor([&] { return d.PlayCursor(state, &cursor) == SONO_RESULT_OK && cursor > ringFrames; }))
        << cursor << " of " << ringFrames;
    EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
    EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    // The system was released just above, so its handle must not stay in the list.
    systems.clear();
}

TEST_F(SonoOutputWinmmTest, LockRangeWrapsTheOffsetAndSplitsAtTheRingEnd) {
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WINMM), SONO_RESULT_OK);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WinmmGetDescription();
    int32_t rate = 44100, format = SONO_FORMAT_PCM16;
    // Opened through the table without SonoSystemInit, so the test alone decides which ranges are
    // locked.
    ASSERT_EQ(d.OpenBasic(state, 0, 0, &rate, 2, &format, 0, 0, nullptr), SONO_RESULT_OK);
    uint32_t blockLength = 0;
    int32_t blocks = 0;
    ASSERT_EQ(SonoSystemGetDspBufferSize(s, &blockLength, &blocks), SONO_RESULT_OK);
    // In bytes: two channels of 16-bit samples make 4 bytes a frame.
    const uint32_t ring = blockLength * uint32_t(blocks) * 4;
    struct Case {
        uint32_t offset, length, l1, l2;
    };
    // Starting 16 bytes before the end, 64 bytes split into 16 there and 48 at the ring's start.
    // In the last case a request of two rings is cut to one: ring - 8 bytes from offset 8, then
    // the 8 bytes before it.
    const Case cases[] = {
        {0, 64, 64, 0},
        {ring - 16, 64, 16, 48},
        {ring * 3 + 8, 64, 64, 0},  // taken modulo the ring first
        {8, ring * 2, ring - 8, 8},
    };
    for (const Case &c : cases) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(d.LockRange(state, c.offset, c.length, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        EXPECT_EQ(l1, c.l1) << c.offset;
        EXPECT_EQ(l2, c.l2) << c.offset;
        // The second pointer is null exactly when the range does not wrap.
        EXPECT_EQ(p2 != nullptr, c.l2 != 0) << c.offset;
    }
    EXPECT_EQ(d.Close(state), SONO_RESULT_OK);
}

TEST_F(SonoOutputWinmmTest, RecordingCyclesFiveMillisecondBlocks) {
    // The fixture checks playback devices only, so the capture side is checked here.
    ASSERT_GT(waveInGetNumDevs(), 0u) << "no waveform-audio capture device";
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WINMM), SONO_RESULT_OK);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WinmmGetDescription();
    int32_t count = 0;
    ASSERT_EQ(d.recordGetNumDrivers(state, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, int32_t(waveInGetNumDevs()));
    // The last argument is the sound's length; a sound of no frames is refused before any device
    // is opened.
    EXPECT_EQ(d.recordStart(state, 0, NewSound(SONO_FORMAT_PCM16, 1, 44100.0f, 0), 0), SONO_RESULT_BAD_ARGUMENT);

    ASSERT_EQ(d.recordStart(state, 0, NewSound(SONO_FORMAT_PCM16, 1, 44100.0f, 1000), 0), SONO_RESULT_OK);
    EXPECT_EQ(s->output->recordRingLength, 22000u);  // 100 blocks of 220 frames
    uint32_t cursor = 0;
    // Blocks come back and are re-queued: the cursor moves in whole blocks
    // and goes past the first few (more than the 99 queued would allow
    // without recycling is too slow to wait for here).
    EXPECT_TRUE(SonoTestWaitFor([&] { return d.recordGetPosition(state, &cursor) == SONO_RESULT_OK && cursor >= 220 * 3; }));
    // The cursor is a block number times 220 frames, so it never stands inside a block.
    EXPECT_EQ(cursor % 220, 0u);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // The ring is 22000 frames of 2 bytes, or 44000 bytes. Starting 10 bytes before its end, 40
    // bytes split into 10 and 30.
    ASSERT_EQ(d.recordLock(state, 44000 - 10, 40, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(l1, 10u);
    EXPECT_EQ(l2, 30u);
    // An offset equal to the ring's length is refused here, whereas the playback lock wraps it.
    EXPECT_EQ(d.recordLock(state, 44000, 4, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d.recordStop(state), SONO_RESULT_OK);

    // 8 kHz: blocks of 40 frames.
    ASSERT_EQ(d.recordStart(state, 0, NewSound(SONO_FORMAT_PCM16, 2, 8000.0f, 1000), 0), SONO_RESULT_OK);
    // 100 blocks of 40 frames; the length is in frames, so the second channel does not change it.
    EXPECT_EQ(s->output->recordRingLength, 4000u);
    EXPECT_EQ(d.recordStop(state), SONO_RESULT_OK);
    // Playback was not opened in this test, so this closes an output that has only recorded.
    EXPECT_EQ(d.Close(state), SONO_RESULT_OK);
}

}  // namespace
