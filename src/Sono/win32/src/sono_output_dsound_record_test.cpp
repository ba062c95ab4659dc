// Recording through capture objects of our own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Sono/win32/src/sono_output_dsound_record.h"

namespace {

// Drives the DirectSound recording functions against a fake capture device and buffer, so that no
// sound hardware is needed. The fakes hold no state themselves: they read their orders from one
// Capture and write what they were asked for back into it, through s_capture. The fixture points
// s_capture at its own Capture and puts Enumerate and Create into the record, and each test then
// calls the DSoundRecord functions on that record. Objects are counted as they come and go, and
// the count must be zero after the stop in TearDown.
struct Capture {
    uint32_t bufferBytes = 0;
    SonoWaveFormatEx format{};
    uint32_t readCursor = 0;
    // 99 is neither of the values the tests expect (1 looping, 0 once), so a Start that never ran
    // cannot pass for one that did.
    uint32_t startFlags = 99;
    bool refuseBuffer = false;
    bool refuseLock = false;
    // Devices and buffers share this count: up in Create and CreateCaptureBuffer, down in each
    // Release.
    int live = 0;
    std::vector<uint8_t> data;
};
Capture *s_capture = nullptr;

class Buffer : public IDirectSoundCaptureBuffer {
public:
    int32_t Start(uint32_t flags) override { return s_capture->startFlags = flags, 0; }
    int32_t Stop() override { return 0; }
    int32_t GetCurrentPosition(uint32_t *capture, uint32_t *read) override {
        *capture = *read = s_capture->readCursor;
        return 0;
    }
    // Hands out one piece and does not wrap or check the range, so offset plus length must stay
    // within data. A refusal leaves the outputs untouched.
    int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                 uint32_t) override {
        if (s_capture->refuseLock)
            return -1;
        *p1 = s_capture->data.data() + offset;
        *l1 = length;
        *p2 = nullptr;
        *l2 = 0;
        return 0;
    }
    int32_t Unlock(void *, uint32_t, void *, uint32_t) override { return 0; }
    void Release() override {
        s_capture->live--;
        delete this;
    }
};

class Device : public IDirectSoundCapture {
public:
    int32_t CreateCaptureBuffer(const DSoundCaptureBufferDesc *desc, IDirectSoundCaptureBuffer **out) override {
        if (s_capture->refuseBuffer)
            return -1;
        s_capture->bufferBytes = desc->bufferBytes;
        s_capture->format = *desc->format;
        s_capture->data.assign(desc->bufferBytes, 0);
        s_capture->live++;
        *out = new Buffer();
        return 0;
    }
    void Release() override {
        s_capture->live--;
        delete this;
    }
};

const DSoundGuid kIdA = {{1}};
const DSoundGuid kIdB = {{2}};

int32_t Enumerate(DSoundEnumCallbackFn callback, void *user) {
    callback(nullptr, "Primary Sound Capture Driver", user);  // no identifier: not listed
    callback(&kIdA, "Line In", user);
    callback(&kIdB, "A microphone with a long name", user);
    return 0;
}
int32_t Create(const DSoundGuid *, IDirectSoundCapture **out) {
    s_capture->live++;
    *out = new Device();
    return 0;
}

class DSoundRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_capture = &capture;
        record.enumerate = Enumerate;
        record.create = Create;
    }
    // The stop comes before the count, and s_capture is cleared last because both Release methods
    // write through it.
    void TearDown() override {
        DSoundRecordStop(&record);
        EXPECT_EQ(capture.live, 0);
        s_capture = nullptr;
    }
    Capture capture;
    DSoundRecord record{};
};

TEST_F(DSoundRecordTest, ListsDriversWithAnIdentifier) {
    int32_t count = 0;
    ASSERT_EQ(DSoundRecordCountDrivers(&record, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 2);
    char name[8];
    uint8_t id[16];
    ASSERT_EQ(DSoundRecordDriverInfo(&record, 1, name, sizeof(name), id), SONO_RESULT_OK);
    // Eight bytes hold seven characters and the terminator, which cuts the name after "A micro".
    EXPECT_STREQ(name, "A micro");
    EXPECT_EQ(id[0], 2);
    EXPECT_EQ(DSoundRecordDriverInfo(&record, 2, name, sizeof(name), id), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(DSoundRecordCountDrivers(&record, nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(DSoundRecordTest, BufferHoldsTheWholeSoundAndTheCursorCountsSamples) {
    ASSERT_EQ(DSoundRecordStart(&record, 0, 2, 2, 44100.0f, 44100, true), SONO_RESULT_OK);
    // 44100 samples of 2 channels at 2 bytes each: 44100 x 4 = 176400 bytes.
    EXPECT_EQ(capture.bufferBytes, 176400u);
    EXPECT_EQ(capture.format.tag, 0xFFFE);
    EXPECT_EQ(capture.format.blockAlign, 4);
    EXPECT_EQ(capture.format.bytesPerSecond, 176400u);
    EXPECT_EQ(capture.format.subFormat[0], 1);  // PCM
    EXPECT_EQ(capture.startFlags, 1u);          // looping
    struct Step {
        uint32_t read;
        SonoResult result;
        uint32_t samples;
    };
    // Bytes become samples by dividing by 4 and dropping the rest: 176399 / 4 gives 44099. A
    // cursor equal to the buffer size is out of range, fails with 57 and sets the 7 in samples to
    // 0.
    const Step steps[] = {{400, SONO_RESULT_OK, 100}, {176399, SONO_RESULT_OK, 44099}, {176400, 57, 0}};
    for (const Step &s : steps) {
        capture.readCursor = s.read;
        uint32_t samples = 7;
        EXPECT_EQ(DSoundRecordCursor(&record, &samples), s.result) << s.read;
        EXPECT_EQ(samples, s.samples) << s.read;
    }
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    EXPECT_EQ(DSoundRecordLockRange(&record, 8, 16, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
    EXPECT_EQ(p1, capture.data.data() + 8);
    EXPECT_EQ(DSoundRecordUnlockRange(&record, p1, p2, l1, l2), SONO_RESULT_OK);
    // A refused lock is a failure with nothing handed out.
    capture.refuseLock = true;
    EXPECT_EQ(DSoundRecordLockRange(&record, 8, 16, &p1, &p2, &l1, &l2), 57);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(l1, 0u);
    capture.refuseLock = false;

    // A float sound restarts with the float sub-format, once.
    ASSERT_EQ(DSoundRecordStart(&record, 1, 5, 1, 22050.5f, 100, false), SONO_RESULT_OK);
    // The rate loses its fraction, 22050.5 to 22050. No stop came before this second start, so the
    // count in TearDown also shows that the first device and buffer were released.
    EXPECT_EQ(capture.format.rate, 22050u);
    EXPECT_EQ(capture.format.subFormat[0], 3);
    EXPECT_EQ(capture.startFlags, 0u);
}

TEST_F(DSoundRecordTest, FailuresLeaveNothingBehindAfterStop) {
    // Two drivers are listed, so index 5 is out of range; the next call fails on a length of 0.
    EXPECT_EQ(DSoundRecordStart(&record, 5, 2, 2, 44100.0f, 100, false), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(DSoundRecordStart(&record, 0, 2, 2, 44100.0f, 0, false), SONO_RESULT_BAD_ARGUMENT);
    capture.refuseBuffer = true;
    EXPECT_EQ(DSoundRecordStart(&record, 0, 2, 2, 44100.0f, 100, false), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(capture.live, 1);  // the device stays for the stop
    uint32_t samples = 0;
    EXPECT_EQ(DSoundRecordCursor(&record, &samples), 57);
    EXPECT_EQ(DSoundRecordStop(&record), SONO_RESULT_OK);
    EXPECT_EQ(capture.live, 0);
    // An empty record has no enumerate or create function: counting still succeeds with 0 drivers,
    // and a start has no driver to pick.
    record = DSoundRecord{};
    int32_t count = -1;
    ASSERT_EQ(DSoundRecordCountDrivers(&record, &count), SONO_RESULT_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DSoundRecordStart(&record, 0, 2, 2, 44100.0f, 100, false), SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace
