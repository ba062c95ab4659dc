// The system outputs on ALSA: played on the "null" device (no sound card in
// CI), and against a scripted device that fills, runs dry and vanishes.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "Sono/src/sono.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output_feed.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_output_wasapi.h"
#include "Sono/win32/src/sono_output_winmm.h"
#include "Sono/win32/src/sono_pcm.h"

namespace {

// The one device most tests see. Its second string is the name that SonoSystemGetDriverName hands
// back, and the list also gives the recording tests their single driver.
const SonoPcmDevice kNullDevice[] = {{"null", "Null output (test)", true, true}};

// ALSA's null device, made to fail as a vanished device once lost is set.
std::atomic<bool> s_lost{false};
// Goes up with each call refused while the device is lost, so a test can tell that the output
// keeps asking.
std::atomic<int> s_failedCalls{0};
std::atomic<int> s_writes{0};  // frames the device took

// Takes the place of the real call once s_lost is set. ENODEV is returned negative, the way ALSA
// reports errors; the callers whose result is 32 bits wide cast it.
int64_t Lost() {
    s_failedCalls.fetch_add(1);
    return -ENODEV;
}

// Must hold the default table. If it pointed at kVanishing, each forwarded call would end up in
// itself again.
const SonoPcmOps *s_alsaOps = nullptr;  // taken before a test puts its own table in

const SonoPcmOps *Alsa() {
    return s_alsaOps;
}

// Entries go by position: open, close, write, read, avail, delay, start, drop, prepare. Close and
// drop are forwarded even when the device is lost, so the real ALSA handle underneath can still be
// let go; open is forwarded too, which means a loss shows up first in the calls that follow it.
const SonoPcmOps kVanishing = {
    [](void **pcm, const char *id, bool capture, SonoPcmConfig *config) { return Alsa()->open(pcm, id, capture, config); },
    [](void *pcm) { Alsa()->close(pcm); },
    [](void *pcm, const void *data, uint32_t frames) {
        // Looked at on each call, because the test thread sets the flag while the device thread
        // may be writing.
        if (s_lost)
            return Lost();
        const int64_t w = Alsa()->write(pcm, data, frames);
        // A negative result is an error code and must not be added, or it would lower the count
        // the tests wait on.
        if (w > 0)
            s_writes.fetch_add(int(w));
        return w;
    },
    [](void *pcm, void *data, uint32_t frames) { return s_lost ? Lost() : Alsa()->read(pcm, data, frames); },
    [](void *pcm) { return s_lost ? Lost() : Alsa()->avail(pcm); },
    [](void *pcm) { return s_lost ? Lost() : Alsa()->delay(pcm); },
    [](void *pcm) { return s_lost ? int32_t(Lost()) : Alsa()->start(pcm); },
    [](void *pcm) { return Alsa()->drop(pcm); },
    [](void *pcm) { return s_lost ? int32_t(Lost()) : Alsa()->prepare(pcm); },
};

// A scripted device: its queue holds `queued` of `buffer` frames; capture
// hands out stereo frames whose left sample counts up and right is -1.
struct Script {
    // In frames. Open reports it as the device's buffer size, and avail measures the free space
    // against it.
    uint32_t buffer = 64;
    // Grows with each write and never drains by itself: the test plays frames by assigning a lower
    // value.
    int64_t queued = 0;
    // Makes a mono capture open fail, which forces the output to record from a device with more
    // channels than the sound.
    bool refuseMono = false;
    // The bytes of all writes in order, the priming silence included.
    std::vector<uint8_t> sent;
    // Set by the last open. Write needs it to turn frames into bytes, and read to work out the
    // channel count.
    uint32_t frameBytes = 0;
    // Carries on from one read to the next, so a lost or repeated frame shows as a jump in the
    // recorded samples.
    int16_t nextLeft = 0;
    // Frames still to be captured. While it is not zero, avail reports it in place of the playback
    // space.
    uint32_t captureReady = 0;
};
// Points at a Script on the test's stack. It has to be set before a device is opened, and the
// Script must outlive any thread that still calls the table.
Script *s_script = nullptr;

// Same entry order as kVanishing, but with no ALSA behind it: all state lives in *s_script, so a
// test can set the fill level before a call and look at the outcome after it.
const SonoPcmOps kScripted = {
    [](void **pcm, const char *, bool capture, SonoPcmConfig *config) -> int32_t {
        // Playback in mono would still open; the refusal is for capture alone.
        if (capture && s_script->refuseMono && config->channels == 1)
            return -EINVAL;
        // The config goes both ways: the size asked for is replaced by the scripted one, and the
        // output has to work with what comes back.
        config->bufferFrames = s_script->buffer;
        // Two bytes a sample, since the script deals in 16-bit PCM: stereo gives 4 bytes a frame,
        // mono 2.
        s_script->frameBytes = uint32_t(config->channels) * 2;
        *pcm = s_script;
        return 0;
    },
    [](void *) {},
    [](void *, const void *data, uint32_t frames) -> int64_t {
        const auto *p = static_cast<const uint8_t *>(data);
        s_script->sent.insert(s_script->sent.end(), p, p + size_t(frames) * s_script->frameBytes);
        // Takes whatever it is given, even past the buffer size. Keeping within the free space is
        // left to the output, which is what the queue test checks.
        s_script->queued += frames;
        return frames;
    },
    [](void *, void *data, uint32_t frames) -> int64_t {
        // A short read is cut to what is ready; with nothing ready it returns 0 frames, not an
        // error.
        if (frames > s_script->captureReady)
            frames = s_script->captureReady;
        auto *out = static_cast<int16_t *>(data);
        const uint32_t channels = s_script->frameBytes / 2;
        for (uint32_t i = 0; i < frames; ++i) {
            // Samples are interleaved: in stereo, frame 5 puts its left sample in out[10] and -1
            // in out[11]. In mono the inner loop does not run.
            out[channels * i] = s_script->nextLeft++;
            for (uint32_t c = 1; c < channels; ++c)
                out[channels * i + c] = -1;
        }
        s_script->captureReady -= frames;
        return frames;
    },
    [](void *pcm) -> int64_t {
        (void)pcm;
        // One entry serves both directions. With 11 frames ready it returns 11; with none ready it
        // returns the playback space, for example 64 - 48 = 16.
        return s_script->captureReady ? int64_t(s_script->captureReady)
                                      : int64_t(s_script->buffer) - s_script->queued;
    },
    [](void *) -> int64_t { return s_script->queued; },
    [](void *) { return int32_t(0); },
    [](void *) { return int32_t(0); },
    [](void *) { return int32_t(0); },
};

// Gives each test the null device and the default call table, and puts both back afterwards. The
// globals are shared by the whole test program, so a test that swaps the table relies on this
// reset.
class SonoOutputPcmTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        s_lost = false;
        s_failedCalls = 0;
        s_writes = 0;
        SonoPcmSetDeviceList(kNullDevice, 1);
        // The default table has to be back in place before the next line reads it, because
        // kVanishing forwards to what is saved there.
        SonoPcmSetOps(nullptr);
        s_alsaOps = SonoPcmGetOps();
    }
    void TearDown() override {
        // The base goes first, so that its own teardown still runs with the test's device list and
        // call table in place.
        SonoTest::TearDown();
        SonoPcmSetDeviceList(nullptr, 0);
        SonoPcmSetOps(nullptr);
        s_script = nullptr;
    }

    // Waits (bounded) until the device thread has done what is asked.
    template <typename F>
    static bool WaitFor(F done) {
        // The steady clock does not jump when the system time is changed. Ten seconds is the limit
        // for a failing test; a passing one leaves as soon as the condition holds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            // Checked after done() has failed, so the condition is tried at least once. A timeout
            // returns false and leaves it to the caller to report.
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

// Runs a whole system on each real output, from choosing it to releasing it. The automatic choice
// must settle on WASAPI when a device exists.
TEST_F(SonoOutputPcmTest, BothOutputsMixIntoTheNullDevice) {
    SonoPcmSetOps(&kVanishing);  // never lost here: counts what the device took
    struct Case {
        int32_t type;
        int32_t expected;
    };
    const Case cases[] = {{SONO_OUTPUT_AUTO, SONO_OUTPUT_WASAPI},
                          {SONO_OUTPUT_WASAPI, SONO_OUTPUT_WASAPI},
                          {SONO_OUTPUT_WINMM, SONO_OUTPUT_WINMM}};
    for (const Case &c : cases) {
        HSonoSystem h = Create();
        SonoSystem *s = Object(h);
        ASSERT_EQ(SonoSystemSetOutput(h, c.type), SONO_RESULT_OK);
        int32_t type = -1;
        s->GetOutput(&type);
        EXPECT_EQ(type, c.expected);
        // Shorter than the device's name on purpose: seven characters and the terminating zero
        // fit.
        char name[8];
        ASSERT_EQ(SonoSystemGetDriverName(h, 0, name, sizeof(name), nullptr), SONO_RESULT_OK);
        EXPECT_STREQ(name, "Null ou");  // cut and terminated
        // The count goes on across cases; without the reset, frames from the case before would
        // satisfy the wait at once.
        s_writes = 0;
        ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK) << c.type;
        // Beyond the silence that primes the queue: mixed blocks reached it.
        const int wanted = int(s->dspBufferLength + 4 * s->dspBlockLength);
        EXPECT_TRUE(WaitFor([&] { return s_writes.load() >= wanted; })) << c.type;
        EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
        EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
        // The handle was released just above, so the fixture's list must not go on holding it.
        systems.clear();
    }
}

TEST_F(SonoOutputPcmTest, WithoutDevicesAutomaticChoiceMixesOnUpdate) {
    // The array stays but the count is 0, which makes the list empty.
    SonoPcmSetDeviceList(kNullDevice, 0);
    HSonoSystem h = Create();
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_AUTO), SONO_RESULT_OK);
    int32_t type = -1;
    Object(h)->GetOutput(&type);
    EXPECT_EQ(type, SONO_OUTPUT_NOSOUND_NRT);

    // An output asked for by name is not swapped for another: SetOutput accepts it, and the
    // missing device shows up as an error at Init.
    for (int32_t wanted : {SONO_OUTPUT_WASAPI, SONO_OUTPUT_WINMM}) {
        HSonoSystem e = Create();
        ASSERT_EQ(SonoSystemSetOutput(e, wanted), SONO_RESULT_OK);
        EXPECT_EQ(SonoSystemInit(e, 8, 0, nullptr), SONO_RESULT_OUTPUT_INIT_FAILED) << wanted;
    }
}

TEST_F(SonoOutputPcmTest, AVanishingDeviceEndsTicksWithoutEndingTheSystem) {
    SonoPcmSetOps(&kVanishing);
    for (int32_t wanted : {SONO_OUTPUT_WASAPI, SONO_OUTPUT_WINMM}) {
        // The pass before left the flag set, and the new system needs a working device to start
        // on.
        s_lost = false;
        s_failedCalls = 0;
        HSonoSystem h = Create();
        ASSERT_EQ(SonoSystemSetOutput(h, wanted), SONO_RESULT_OK);
        ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
        ASSERT_TRUE(WaitFor([&] { return s_writes.load() > 0; }));
        // Set after Init has succeeded, so the loss hits a running output and not its opening.
        s_lost = true;
        EXPECT_TRUE(WaitFor([] { return s_failedCalls.load() >= 3; })) << wanted;  // ticks keep trying
        EXPECT_EQ(SonoSystemUpdate(h), SONO_RESULT_OK);
        EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
        systems.clear();
    }
}

// The feed's queue: a block that exactly fills the free space is written,
// a bigger one waits; a full queue gives nothing to mix into.
TEST(SonoOutputWinmm, CursorStaysInTheRingPastFourGigabytes) {
    struct Case {
        uint64_t written;
        int64_t queued;
        uint32_t ring;
        uint32_t cursor;
    };
    // The cursor is (written - queued) % ring, and 0 if that difference is negative: 1000 - 200 =
    // 800. The third row gives 2306, where a count cut to 32 bits would give 10; the last gives 0,
    // where a cut one would give 704.
    const Case cases[] = {
        {1000, 200, 4096, 800},
        {100, 500, 4096, 0},  // more queued than written: nothing played yet
        {(uint64_t(1) << 32) + 10, 0, 3000, uint32_t(((uint64_t(1) << 32) + 10) % 3000)},
        {uint64_t(3000) * 2000000 + 7, 7, 3000, 0},  // 6e9 frames: past 2^32, still on a block edge
    };
    for (const Case &c : cases)
        EXPECT_EQ(WinmmPlayCursorOf(c.written, c.queued, c.ring), c.cursor) << c.written;
}

// Calls the output's functions directly, without SonoSystemInit, so the test alone decides when a
// block is locked, filled and handed over.
TEST_F(SonoOutputPcmTest, QueueTakesBlocksThatFit) {
    Script script;
    s_script = &script;
    SonoPcmSetOps(&kScripted);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WASAPI), SONO_RESULT_OK);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WasapiGetDescription();
    int32_t rate = 48000, format = SONO_FORMAT_PCM16, speakers = 2;
    script.buffer = 64;
    // Blocks of 16 frames, 4 of them: 64 frames, the same as the scripted buffer, so the priming
    // silence leaves the queue full.
    ASSERT_EQ(d.Open(state, 0, 0, &rate, 2, &format, &speakers, 16, 4, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(script.queued, 64);  // primed with silence
    EXPECT_EQ(script.sent.size(), 64u * 4);

    struct Step {
        int64_t queuedBefore;
        uint32_t lengthBytes;
        bool given;
    };
    // 64 bytes are 16 stereo frames. With 48 queued exactly 16 are free and the block is given;
    // with 56 queued 8 are free and it has to wait.
    const Step steps[] = {{64, 64, false}, {48, 64, true}, {56, 64, false}, {0, 64, true}};
    for (const Step &step : steps) {
        script.queued = step.queuedBefore;
        // Values no proper answer would leave behind, so the checks below prove that the call
        // wrote each slot.
        void *p1 = nullptr, *p2 = reinterpret_cast<void *>(1);
        uint32_t l1 = 7, l2 = 7;
        // A full queue is no error: the result is still OK and p1 is null, so a caller must test
        // the pointer before mixing. The offset of 12345 has no bearing on the outcome here.
        ASSERT_EQ(d.LockRange(state, 12345, step.lengthBytes, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        EXPECT_EQ(p1 != nullptr, step.given) << step.queuedBefore;
        EXPECT_EQ(p2, nullptr);
        EXPECT_EQ(l2, 0u);
        if (p1) {
            std::memset(p1, 0x5A, l1);
            const size_t before = script.sent.size();
            // Unlock is the step that writes to the device: the 64 bytes appear in the script
            // after it.
            ASSERT_EQ(d.UnlockRange(state, p1, nullptr, l1, 0), SONO_RESULT_OK);
            ASSERT_EQ(script.sent.size(), before + 64);
            EXPECT_EQ(script.sent.back(), 0x5A);
        }
    }
    // Played frames wrap in blockLength x blockCount.
    script.queued = 10;
    // 64 primed frames and two blocks of 16 make 96. With 10 still queued 86 have been played, and
    // 86 % 64 puts the cursor at 22.
    const uint64_t written = script.sent.size() / 4;
    uint32_t cursor = 0;
    ASSERT_EQ(d.PlayCursor(state, &cursor), SONO_RESULT_OK);
    EXPECT_EQ(cursor, uint32_t((written - 10) % 64));
    EXPECT_EQ(d.Close(state), SONO_RESULT_OK);
}

// The device refuses mono, so a mono sound is recorded from a stereo device and the right samples,
// all -1, must not reach the ring.
TEST_F(SonoOutputPcmTest, RecordingKeepsTheLeftChannelAndWrapsTheRing) {
    Script script;
    script.buffer = 8;  // ring of 8 frames
    script.refuseMono = true;
    s_script = &script;
    SonoPcmSetOps(&kScripted);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WASAPI), SONO_RESULT_OK);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WasapiGetDescription();
    // Raw memory with the object built in place, hence the explicit destructor call and SONO_FREE
    // at the end instead of delete.
    void *memory = SONO_CALLOC(sizeof(SonoSound));
    ASSERT_NE(memory, nullptr);
    auto *sound = new (memory) SonoSound();
    sound->format = SONO_FORMAT_PCM16;
    sound->channels = 1;
    sound->defaultFrequency = 8000.0f;
    sound->length = 0;
    EXPECT_EQ(d.recordStart(state, 0, sound, 0), SONO_RESULT_BAD_ARGUMENT);
    sound->length = 100;
    // Set before recordStart, since reading may begin as soon as that call starts the device.
    script.captureReady = 11;  // one packet of 8 then 3 more: crosses the ring end
    ASSERT_EQ(d.recordStart(state, 0, sound, 1), SONO_RESULT_OK);
    uint32_t cursor = 0;
    // Recording goes on in the background, so the position is polled. It counts frames in the
    // ring: 11 % 8 = 3.
    ASSERT_TRUE(WaitFor([&] {
        d.recordGetPosition(state, &cursor);
        return cursor == 3;
    }));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Offset and length are in bytes, unlike the cursor. Of the 100 asked for, 6 lie before the
    // ring's end and the rest is cut to 10, so the two parts together never exceed the 16 bytes of
    // the ring.
    ASSERT_EQ(d.recordLock(state, 10, 100, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(l1, 6u);   // ring of 16 bytes from 10
    EXPECT_EQ(l2, 10u);  // cut to the ring
    // The second part begins at the ring's first byte, so all eight samples can be read from it,
    // although l2 covers just the first five.
    const auto *ring = static_cast<const int16_t *>(p2);
    const int16_t expected[] = {8, 9, 10, 3, 4, 5, 6, 7};  // frames 8-10 overwrote 0-2
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ring[i], expected[i]) << i;
    // 16 is the ring's size in bytes and so the first offset outside it.
    EXPECT_EQ(d.recordLock(state, 16, 4, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d.recordStop(state), SONO_RESULT_OK);
    sound->~SonoSound();
    SONO_FREE(memory);
}

// Goes through SonoSystem's own methods: drivers can be listed before Init, but a recording can
// start only after it.
TEST_F(SonoOutputPcmTest, TheSystemRecordsOnTheDriverItIsGiven) {
    Script script;
    script.buffer = 8;
    s_script = &script;
    SonoPcmSetOps(&kScripted);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WASAPI), SONO_RESULT_OK);
    int32_t count = 0;
    ASSERT_EQ(s->GetRecordNumDrivers(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 1);
    char name[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(s->GetRecordDriverInfo(0, name, sizeof(name), nullptr), SONO_RESULT_OK);
    EXPECT_EQ(name[3], 0);  // cut and terminated
    // With one driver, index 1 is the first one out of range.
    EXPECT_EQ(s->GetRecordDriverInfo(1, name, sizeof(name), nullptr), SONO_RESULT_BAD_ARGUMENT);
    void *memory = SONO_CALLOC(sizeof(SonoSound));
    ASSERT_NE(memory, nullptr);
    auto *sound = new (memory) SonoSound();
    sound->format = SONO_FORMAT_PCM16;
    sound->channels = 1;
    sound->defaultFrequency = 8000.0f;
    sound->length = 100;
    EXPECT_EQ(s->StartRecording(0, sound, true), SONO_RESULT_NOT_INITIALISED);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(s->StartRecording(0, nullptr, true), SONO_RESULT_BAD_ARGUMENT);
    // A driver outside the list fails, and nothing is left recording.
    EXPECT_EQ(s->StartRecording(3, sound, true), SONO_RESULT_BAD_ARGUMENT);
    // A failed start must leave the flag clear, or the system would claim a recording that no
    // device feeds.
    EXPECT_FALSE(s->output->recording);
    ASSERT_EQ(s->StartRecording(0, sound, true), SONO_RESULT_OK);
    EXPECT_TRUE(s->output->recording);
    // The output keeps the pointer itself, so the sound has to stay alive until StopRecording has
    // returned.
    EXPECT_EQ(s->output->recordSound, sound);
    EXPECT_TRUE(s->output->recordLoop);
    EXPECT_EQ(s->StopRecording(), SONO_RESULT_OK);
    EXPECT_FALSE(s->output->recording);
    sound->~SonoSound();
    SONO_FREE(memory);
    // The device thread reads the script: the system goes before it does.
    EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    systems.clear();
}

// The same path through the C-style entries, which check the handle and then the out slot before
// they pass the call on.
TEST_F(SonoOutputPcmTest, RecordingEntriesCheckHandlesAndReachTheSystem) {
    Script script;
    script.buffer = 8;
    s_script = &script;
    SonoPcmSetOps(&kScripted);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WASAPI), SONO_RESULT_OK);
    void *memory = SONO_CALLOC(sizeof(SonoSound));
    ASSERT_NE(memory, nullptr);
    auto *sound = new (memory) SonoSound();
    sound->format = SONO_FORMAT_PCM16;
    sound->channels = 1;
    sound->defaultFrequency = 8000.0f;
    sound->length = 100;
    HSonoSound sh = reinterpret_cast<HSonoSound>(sound);
    auto *unknown = reinterpret_cast<HSonoSystem>(sound);  // not in the list of systems
    int32_t count = 0;
    char name[8] = {};
    // Starts as true, and position as 7, so that the checks below show a refused call still clears
    // its out slot.
    bool recording = true;
    uint32_t position = 7;

    // Handles and out slots are checked before the system is asked.
    EXPECT_EQ(SonoSystemGetRecordNumDrivers(nullptr, &count), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSystemGetRecordDriverInfo(unknown, 0, name, 8, nullptr), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSystemRecordStart(nullptr, 0, sh, false), SONO_RESULT_BAD_HANDLE);
    // A null sound counts as a bad handle here, while SonoSystem::StartRecording calls it a bad
    // argument.
    EXPECT_EQ(SonoSystemRecordStart(h, 0, nullptr, false), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSystemRecordStop(unknown), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(SonoSystemIsRecording(nullptr, &recording), SONO_RESULT_BAD_HANDLE);
    EXPECT_FALSE(recording);
    EXPECT_EQ(SonoSystemGetRecordPosition(unknown, &position), SONO_RESULT_BAD_HANDLE);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(SonoSystemGetRecordNumDrivers(h, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemIsRecording(h, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSystemGetRecordPosition(h, nullptr), SONO_RESULT_BAD_ARGUMENT);

    ASSERT_EQ(SonoSystemGetRecordNumDrivers(h, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(SonoSystemGetRecordDriverInfo(h, 0, name, sizeof(name), nullptr), SONO_RESULT_OK);
    EXPECT_EQ(name[7], 0);
    EXPECT_EQ(SonoSystemRecordStart(h, 0, sh, true), SONO_RESULT_NOT_INITIALISED);
    EXPECT_EQ(SonoSystemRecordStop(h), SONO_RESULT_NOT_INITIALISED);
    ASSERT_EQ(SonoSystemInit(h, 8, 0, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemIsRecording(h, &recording), SONO_RESULT_OK);
    EXPECT_FALSE(recording);
    ASSERT_EQ(SonoSystemRecordStart(h, 0, sh, true), SONO_RESULT_OK);
    EXPECT_EQ(s->output->recordSound, sound);
    ASSERT_EQ(SonoSystemIsRecording(h, &recording), SONO_RESULT_OK);
    EXPECT_TRUE(recording);
    ASSERT_EQ(SonoSystemGetRecordPosition(h, &position), SONO_RESULT_OK);
    // The position stays below the sound's length of 100 frames.
    EXPECT_LT(position, 100u);
    ASSERT_EQ(SonoSystemRecordStop(h), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemIsRecording(h, &recording), SONO_RESULT_OK);
    EXPECT_FALSE(recording);
    EXPECT_EQ(SonoSystemRelease(h), SONO_RESULT_OK);
    systems.clear();
    sound->~SonoSound();
    SONO_FREE(memory);
}

// WinMM recording takes whole blocks of 5 ms, rounded down: 44100 * 5 / 1000 = 220.5 gives 220
// frames, and 8000 gives 40.
TEST_F(SonoOutputPcmTest, RingRecordingTakesWholeFiveMillisecondBlocks) {
    EXPECT_EQ(WinmmRecordBlockFrames(44100), 220u);
    EXPECT_EQ(WinmmRecordBlockFrames(8000), 40u);
    Script script;
    // 130 frames are ready: 120 are recorded, and the last 10 stay with the device because they do
    // not fill a block.
    script.captureReady = 3 * 40 + 10;  // three whole blocks and a part
    s_script = &script;
    SonoPcmSetOps(&kScripted);
    HSonoSystem h = Create();
    SonoSystem *s = Object(h);
    ASSERT_EQ(SonoSystemSetOutput(h, SONO_OUTPUT_WINMM), SONO_RESULT_OK);
    SonoOutputState *state = &s->output->state;
    const OutputDescription &d = *WinmmGetDescription();
    int32_t count = 0;
    ASSERT_EQ(d.recordGetNumDrivers(state, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 1);
    void *memory = SONO_CALLOC(sizeof(SonoSound));
    auto *sound = new (memory) SonoSound();
    sound->format = SONO_FORMAT_PCM16;
    sound->channels = 2;
    sound->defaultFrequency = 8000.0f;
    sound->length = 1000;
    ASSERT_EQ(d.recordStart(state, 0, sound, 1), SONO_RESULT_OK);
    // 4000 frames, half a second at 8000 Hz, though the sound has 1000: the ring is not sized by
    // the sound. At 4 bytes a frame it holds 16000 bytes.
    EXPECT_EQ(s->output->recordRingLength, 4000u);
    uint32_t cursor = 0;
    ASSERT_TRUE(WaitFor([&] {
        d.recordGetPosition(state, &cursor);
        return cursor == 120;
    }));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(d.recordLock(state, 0, 120 * 4, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    const auto *frames = static_cast<const int16_t *>(p1);
    // Both channels are kept for a stereo sound. Left samples running from 0 to 119 show that no
    // frame was dropped or repeated between blocks.
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(frames[2 * i], i) << i;
        ASSERT_EQ(frames[2 * i + 1], -1) << i;
    }
    // Starts at the ring's last frame, byte 15996, and asks for two frames, so the second comes
    // from the ring's start.
    ASSERT_EQ(d.recordLock(state, 16000 - 4, 8, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(l1, 4u);  // split at the ring end
    EXPECT_EQ(l2, 4u);
    EXPECT_EQ(d.recordLock(state, 16000, 8, &p1, &p2, &l1, &l2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d.recordStop(state), SONO_RESULT_OK);
    // Stopping ends the recording state as a whole: the position is no longer available, not
    // merely frozen.
    EXPECT_EQ(d.recordGetPosition(state, &cursor), SONO_RESULT_NOT_INITIALISED);
    sound->~SonoSound();
    SONO_FREE(memory);
}

}  // namespace
