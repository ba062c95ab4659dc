#include "Sono/src/sono_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_codec.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

constexpr uint32_t kRaw = SONO_MODE_OPEN_MEMORY | SONO_MODE_OPEN_RAW | SONO_MODE_STREAM;
// 400 ms of the default decode buffer at this rate is 4096 samples.
constexpr int32_t kRate = 10240;

class StreamTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        system = Object(Create());
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
    }
    // Mono 16-bit samples that are never zero, so silence shows.
    SonoStream *Make(uint32_t samples, uint32_t mode) {
        pcm.resize(samples);
        for (uint32_t i = 0; i < samples; ++i)
            pcm[i] = int16_t(i % 30000 + 1);
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = samples * 2;
        info.channels = 1;
        info.defaultFrequency = kRate;
        info.format = 2;
        SonoSound *sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), kRaw | mode,
                                                &info, &sound),
                  SONO_RESULT_OK);
        EXPECT_TRUE(sound && sound->IsStream());
        return static_cast<SonoStream *>(sound);
    }
    static std::vector<int16_t> Ring(SonoStream *stream) {
        std::vector<int16_t> out(stream->RingLength());
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        EXPECT_EQ(stream->ring->Lock(0, uint32_t(out.size() * 2), &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        std::memcpy(out.data(), p1, l1);
        stream->ring->Unlock(p1, p2, l1, l2);
        return out;
    }
    static void Dirty(SonoStream *stream) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(stream->ring->Lock(0, stream->RingLength() * 2, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        std::memset(p1, 0x7F, l1);
        stream->ring->Unlock(p1, p2, l1, l2);
    }
    // Expects ring[at..at+n) to hold the sound's samples from first on.
    void ExpectRun(const std::vector<int16_t> &ring, uint32_t at, uint32_t first, uint32_t n) const {
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(ring[at + i], pcm[first + i]) << "ring " << at + i;
    }
    SonoSystem *system = nullptr;
    std::vector<int16_t> pcm;
};

TEST_F(StreamTest, ShortSoundFillsTheRingThenSilenceAndEnds) {
    SonoStream *stream = Make(1000, SONO_MODE_LOOP_OFF);
    ASSERT_EQ(stream->RingLength(), 4096u);
    EXPECT_EQ(stream->decodeBlock, 256u);
    EXPECT_EQ(stream->ring->data.lengthSamples, 4096u);  // not the whole sound held
    // Old ring content must not survive a refill.
    Dirty(stream);
    ASSERT_EQ(stream->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_FALSE(stream->stateBits & SONO_STREAM_ENDED);
    ASSERT_EQ(stream->Flush(), SONO_RESULT_OK);
    const std::vector<int16_t> ring = Ring(stream);
    ExpectRun(ring, 0, 0, 1000);
    for (uint32_t i = 1000; i < 4096; ++i)
        ASSERT_EQ(ring[i], 0) << i;
    EXPECT_TRUE(stream->stateBits & SONO_STREAM_ENDED);
    EXPECT_EQ(stream->readPosition, 1000u);
    // An ended stream decodes nothing more: only silence.
    uint32_t decoded = 1;
    EXPECT_EQ(stream->DecodeIntoRing(0, 100, &decoded, false), SONO_RESULT_OK);
    EXPECT_EQ(decoded, 0u);
    EXPECT_EQ(Ring(stream)[0], 0);
    stream->Release(true);
}

TEST_F(StreamTest, LoopingStreamWrapsAndItsLoopCountRunsOut) {
    SonoStream *stream = Make(6000, SONO_MODE_LOOP_NORMAL);
    ASSERT_EQ(stream->SetLoopCount(1), SONO_RESULT_OK);
    EXPECT_EQ(stream->loopCount, 1);
    ExpectRun(Ring(stream), 0, 0, 4096);

    // The rest of the sound, then once more from the loop start.
    uint32_t decoded = 0;
    ASSERT_EQ(stream->DecodeIntoRing(0, 4096, &decoded, false), SONO_RESULT_OK);
    EXPECT_EQ(decoded, 4096u);
    std::vector<int16_t> ring = Ring(stream);
    ExpectRun(ring, 0, 4096, 1904);
    ExpectRun(ring, 1904, 0, 2192);
    EXPECT_EQ(stream->streamLoopCount, 0);

    // No loops left: it plays to its end, then silence.
    Dirty(stream);
    ASSERT_EQ(stream->DecodeIntoRing(100, 4096, &decoded, false), SONO_RESULT_OK);
    EXPECT_EQ(decoded, 6000u - 2192u);
    ring = Ring(stream);
    ExpectRun(ring, 100, 2192, 3808);
    for (uint32_t i = 3908; i < 4096 + 100; ++i)
        ASSERT_EQ(ring[i % 4096], 0) << i;  // wraps to the ring's start
    EXPECT_TRUE(stream->stateBits & SONO_STREAM_ENDED);

    // With stop-at-end the end answers 22 and the stream does not loop.
    ASSERT_EQ(stream->SetLoopCount(-1), SONO_RESULT_OK);
    ASSERT_EQ(stream->SetPosition(5900, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(stream->DecodeIntoRing(0, 300, &decoded, true), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(decoded, 100u);
    stream->Release(true);
}

TEST_F(StreamTest, PositionsTakeUnitsAndRefuseWhatCannotBeReached) {
    SonoStream *stream = Make(8000, SONO_MODE_LOOP_OFF);
    struct Case {
        uint32_t position, unit;
        SonoResult result;
        uint32_t first;  // sound sample at the ring's start after a flush
    } const cases[] = {
        {50, SONO_TIMEUNIT_MS, SONO_RESULT_OK, 512},
        {2048, SONO_TIMEUNIT_PCMBYTES, SONO_RESULT_OK, 1024},
        {7999, SONO_TIMEUNIT_PCM, SONO_RESULT_OK, 7999},
        {8000, SONO_TIMEUNIT_PCM, SONO_RESULT_BAD_ARGUMENT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(stream->SetPosition(c.position, c.unit), c.result);
        if (c.result != SONO_RESULT_OK)
            continue;
        EXPECT_EQ(stream->readPosition, c.first);
        ASSERT_EQ(stream->Flush(), SONO_RESULT_OK);
        EXPECT_EQ(Ring(stream)[0], pcm[c.first]);
    }
    uint32_t position = 0;
    ASSERT_EQ(stream->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(position, 8000u);

    // Still opening: loop count and position wait.
    stream->openState = SONO_OPENSTATE_LOADING;
    EXPECT_EQ(stream->SetLoopCount(2), SONO_RESULT_NOT_READY);
    EXPECT_EQ(stream->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_NOT_READY);
    stream->openState = SONO_OPENSTATE_READY;

    // A source that cannot seek: only the start before anything was read.
    stream->codec->file->flags &= ~SONO_FILE_SEEKABLE;
    EXPECT_EQ(stream->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_CANNOT_SEEK);
    stream->Release(true);

    SonoStream *unread = Make(8000, SONO_MODE_LOOP_OFF | SONO_MODE_OPEN_ONLY);
    unread->codec->file->flags &= ~SONO_FILE_SEEKABLE;
    EXPECT_EQ(unread->SetPosition(100, SONO_TIMEUNIT_PCM), SONO_RESULT_CANNOT_SEEK);
    EXPECT_EQ(unread->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    unread->Release(true);
}

TEST_F(StreamTest, StreamsJoinAndLeaveTheSystemsList) {
    SonoStream *a = Make(3000, SONO_MODE_LOOP_OFF);
    SonoStream *b = Make(3000, SONO_MODE_LOOP_NORMAL);
    EXPECT_EQ(system->streams.next, &a->streamLink);
    EXPECT_EQ(a->streamLink.next, &b->streamLink);
    a->Release(true);
    EXPECT_EQ(system->streams.next, &b->streamLink);
    // A stream is not played as a whole sound.
    HSonoChannel channel = 0;
    EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, b, false, &channel), SONO_RESULT_UNSUPPORTED);
    EXPECT_EQ(channel, 0u);
    b->Release(true);
    EXPECT_TRUE(SonoLinkIsEmpty(&system->streams));
}

}  // namespace
