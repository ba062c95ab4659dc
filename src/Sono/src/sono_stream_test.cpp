/*
 * Checks streams at two levels. Some tests make a stream over generated 16-bit samples, decode or
 * seek it directly, and compare its ring with the values that belong there. Others play streams
 * into a wav file, one Update at a time, close the system and examine the frames written. The
 * sample values tell their sound or place, so a wrong entry, a stale block or a gap shows up as a
 * wrong number. The fixtures build on each other: plain streams first, then sentences of sub-sound
 * streams, then a small registered codec that holds three sounds, also opened as whole samples.
 */
#include "Sono/src/sono_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Sono/src/sono_async.h"
#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_codec.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/testsupport/sonotestenv.h"

namespace {

// Raw data has no header to read a format from, so whoever creates a sound with this mode has to
// give channels, rate and format in the creation info. Loop and non-blocking modes are or-ed in by
// the tests that need them.
constexpr uint32_t kRaw = SONO_MODE_OPEN_MEMORY | SONO_MODE_OPEN_RAW | SONO_MODE_STREAM;
// 400 ms of the default decode buffer at this rate is 4096 samples.
constexpr int32_t kRate = 10240;

class StreamTest : public SonoTest {
protected:
    // A failed assertion in SetUp makes googletest skip the test body, so the tests below use
    // system without checking it for null.
    void SetUp() override {
        SonoTest::SetUp();
        system = Object(Create());
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
    }
    // Mono 16-bit samples that are never zero, so silence shows.
    SonoStream *Make(uint32_t samples, uint32_t mode) {
        // The one pcm buffer is rewritten by each call, and a longer length can move it, so an
        // earlier stream should be released before a sound of another size is made. The test that
        // holds two of these streams at once gives both 3000 samples, which leaves the buffer and
        // its values as they were.
        pcm.resize(samples);
        // The values run from 1 to 30000 before they repeat. The sounds made here have at most
        // 8000 samples, so a value names exactly one place: value 513 is sample 512.
        for (uint32_t i = 0; i < samples; ++i)
            pcm[i] = int16_t(i % 30000 + 1);
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        // The length is in bytes, two for each mono sample, while the tests count in samples.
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
    // Copies the ring out, so a test compares a snapshot that later decodes don't change. The size
    // follows the ring's present channel count, which can differ from one sub-sound to the next.
    // The lock starts at 0 and covers the whole ring, so nothing wraps and the first part is the
    // one to copy.
    static std::vector<int16_t> Ring(SonoStream *stream) {
        std::vector<int16_t> out(size_t(stream->RingLength()) * size_t(stream->ring->channels));
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        EXPECT_EQ(stream->ring->Lock(0, uint32_t(out.size() * 2), &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        std::memcpy(out.data(), p1, l1);
        stream->ring->Unlock(p1, p2, l1, l2);
        return out;
    }
    // Fills a mono ring with a value that no sound made here contains: bytes of 0x7F read as
    // 32639, above the 30000 that Make reaches, and not zero either. After a refill, a place that
    // was missed therefore looks neither like sound nor like silence.
    static void Dirty(SonoStream *stream) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(stream->ring->Lock(0, stream->RingLength() * 2, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
        std::memset(p1, 0x7F, l1);
        stream->ring->Unlock(p1, p2, l1, l2);
    }
    // Expects ring[at..at+n) to hold the sound's samples from first on.
    void ExpectRun(const std::vector<int16_t> &ring, uint32_t at, uint32_t first, uint32_t n) const {
        // The run must lie inside the ring, since at + i is not wrapped. A mismatch ends only this
        // helper; the calling test is marked failed but goes on.
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(ring[at + i], pcm[first + i]) << "ring " << at + i;
    }
    SonoSystem *system = nullptr;
    std::vector<int16_t> pcm;
};

// The sound has 1000 samples and the ring 4096, so one fill reaches the end and has to supply the
// remaining 3096 samples as silence.
TEST_F(StreamTest, ShortSoundFillsTheRingThenSilenceAndEnds) {
    SonoStream *stream = Make(1000, SONO_MODE_LOOP_OFF);
    ASSERT_EQ(stream->RingLength(), 4096u);
    EXPECT_EQ(stream->decodeBlock, 256u);
    EXPECT_EQ(stream->ring->data.lengthSamples, 4096u);  // not the whole sound held
    // Old ring content must not survive a refill.
    Dirty(stream);
    // Making the stream already decoded it to its end once. The seek has to clear the ended bit,
    // or the Flush below would yield nothing but silence, just as the decode at the end of this
    // test does.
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
    // decoded starts at 1 so that the expected 0 proves the call wrote its result. The ring still
    // held sample 0 at this place, so the zero read back shows that an ended stream overwrites old
    // content and doesn't merely leave the ring alone.
    EXPECT_EQ(stream->DecodeIntoRing(0, 100, &decoded, false), SONO_RESULT_OK);
    EXPECT_EQ(decoded, 0u);
    EXPECT_EQ(Ring(stream)[0], 0);
    stream->Release(true);
}

// Follows one loop through the ring by hand-made decodes. Making the stream took samples 0 to
// 4095, so each DecodeIntoRing call goes on where the last one stopped, and the numbers below
// depend on the calls staying in this order.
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
    // Of the 6000 samples 1904 are left after the first 4096, and the other 2192 of this decode
    // come from the loop start. Passing the loop end once takes the loop count from 1 to 0.
    ExpectRun(ring, 0, 4096, 1904);
    ExpectRun(ring, 1904, 0, 2192);
    EXPECT_EQ(stream->streamLoopCount, 0);

    // No loops left: it plays to its end, then silence.
    Dirty(stream);
    ASSERT_EQ(stream->DecodeIntoRing(100, 4096, &decoded, false), SONO_RESULT_OK);
    // The decode resumes at sample 2192, so 3808 samples remain. Written from ring place 100 they
    // reach place 3907; the silence then covers 3908 to 4095 and, after the wrap, 0 to 99.
    EXPECT_EQ(decoded, 6000u - 2192u);
    ring = Ring(stream);
    ExpectRun(ring, 100, 2192, 3808);
    for (uint32_t i = 3908; i < 4096 + 100; ++i)
        ASSERT_EQ(ring[i % 4096], 0) << i;  // wraps to the ring's start
    EXPECT_TRUE(stream->stateBits & SONO_STREAM_ENDED);

    // With stop-at-end the end answers 22 and the stream does not loop.
    ASSERT_EQ(stream->SetLoopCount(-1), SONO_RESULT_OK);
    // From 5900 only 100 of the 300 samples asked for exist. The loop count of -1 would allow a
    // jump back to the start, so the short count shows that stopAtEnd takes precedence over
    // looping.
    ASSERT_EQ(stream->SetPosition(5900, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(stream->DecodeIntoRing(0, 300, &decoded, true), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(decoded, 100u);
    stream->Release(true);
}

// Covers three units and the edge of the sound, then the two states in which a request is refused:
// while the stream is opening, and when its source cannot seek.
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
    // At 10240 samples a second 50 ms is sample 512, and 2048 bytes of mono 16-bit data is sample
    // 1024. With 8000 samples the last place a seek may name is 7999, so 8000 is refused. Each
    // accepted seek is followed by a Flush, because the seek itself only moves the place to decode
    // from.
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
    // The flush after the seek to 7999 decoded the one sample left and so came to 8000. The
    // refused seek that followed must not have moved that place.
    ASSERT_EQ(stream->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(position, 8000u);

    // Still opening: loop count and position wait.
    stream->openState = SONO_OPENSTATE_LOADING;
    EXPECT_EQ(stream->SetLoopCount(2), SONO_RESULT_NOT_READY);
    EXPECT_EQ(stream->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_NOT_READY);
    // The state was set by hand, so it is put back before the seek and the release below, which
    // are to meet a ready stream.
    stream->openState = SONO_OPENSTATE_READY;

    // A source that cannot seek: only the start before anything was read.
    stream->codec->file->flags &= ~SONO_FILE_SEEKABLE;
    // Even the start is refused here: the stream has decoded, its source stands further on, and
    // getting back would itself be a seek.
    EXPECT_EQ(stream->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_CANNOT_SEEK);
    stream->Release(true);

    // SONO_MODE_OPEN_ONLY gives a stream that has not decoded yet. Its source still stands at the
    // start, so place 0 needs no seek and is accepted, while place 100 would need one.
    SonoStream *unread = Make(8000, SONO_MODE_LOOP_OFF | SONO_MODE_OPEN_ONLY);
    unread->codec->file->flags &= ~SONO_FILE_SEEKABLE;
    EXPECT_EQ(unread->SetPosition(100, SONO_TIMEUNIT_PCM), SONO_RESULT_CANNOT_SEEK);
    EXPECT_EQ(unread->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    unread->Release(true);
}

// New streams join at the tail, so a comes before b, and releasing a must link b directly to the
// list's head. At the end the list has to be empty again, with no link left to a released stream.
TEST_F(StreamTest, StreamsJoinAndLeaveTheSystemsList) {
    SonoStream *a = Make(3000, SONO_MODE_LOOP_OFF);
    SonoStream *b = Make(3000, SONO_MODE_LOOP_NORMAL);
    EXPECT_EQ(system->streams.next, &a->streamLink);
    EXPECT_EQ(a->streamLink.next, &b->streamLink);
    a->Release(true);
    EXPECT_EQ(system->streams.next, &b->streamLink);
    // One ring, one place: a second play takes the stream from the first channel.
    HSonoChannel first = 0, second = 0;
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, b, false, &first), SONO_RESULT_OK);
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, b, false, &second), SONO_RESULT_OK);
    // The count stays at 1 after two plays because the second play ended the first. The stream's
    // channel now carries the second handle, and the first one no longer stands for it.
    EXPECT_EQ(b->playCount, 1);
    EXPECT_EQ(b->streamChannel.channel->currentHandle, second);
    // The stream is released while it plays, so the release must stop its channel too; a voice
    // left there would go on reading a ring that is gone.
    b->Release(true);
    EXPECT_EQ(system->channels[0].voices[0], nullptr);
    EXPECT_TRUE(SonoLinkIsEmpty(&system->streams));
}

// A stream whose sentence plays sub-sound streams: A (300 samples), B (500)
// and C (200), each sample telling its sound and place.
class SentenceStreamTest : public StreamTest {
protected:
    // Makes a stream whose samples count up from base. The bases keep the three sounds apart: 1000
    // to 1299, 5000 to 5499 and 9000 to 9199. The parent's own samples are 1 to 100, so hearing
    // those instead of an entry would show at once.
    SonoStream *Part(int16_t base, uint32_t samples) {
        parts.emplace_back(samples);
        for (uint32_t i = 0; i < samples; ++i)
            parts.back()[i] = int16_t(base + int16_t(i));
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = samples * 2;
        info.channels = 1;
        info.defaultFrequency = kRate;
        info.format = 2;
        SonoSound *sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(parts.back().data()),
                                                kRaw | SONO_MODE_LOOP_OFF, &info, &sound),
                  SONO_RESULT_OK);
        return static_cast<SonoStream *>(sound);
    }
    // The sentence A B A C over a parent of its own, far shorter sound.
    SonoStream *Sentence(uint32_t loopMode) {
        // The sample data keeps its address even when parts grows beyond this reserve, since
        // moving a vector hands over its heap block.
        parts.reserve(8);
        SonoStream *parent = Make(100, loopMode);
        EXPECT_EQ(parent->AllocateSubSounds(3), SONO_RESULT_OK);
        EXPECT_EQ(parent->SetSubSound(0, Part(1000, 300)), SONO_RESULT_OK);
        EXPECT_EQ(parent->SetSubSound(1, Part(5000, 500)), SONO_RESULT_OK);
        EXPECT_EQ(parent->SetSubSound(2, Part(9000, 200)), SONO_RESULT_OK);
        // The entries begin at 0, 300, 800 and 1100, and one pass is 1300 samples long. Sub-sound
        // 0 stands in two entries, so a place in it alone does not tell which entry is playing.
        const int32_t order[] = {0, 1, 0, 2};
        EXPECT_EQ(parent->SetSentence(order, 4), SONO_RESULT_OK);
        return parent;
    }
    // The sentence's sample at a place of one pass.
    static int16_t At(uint32_t place) {
        // Mirrors the order set in Sentence and has to change with it. For example, place 850 lies
        // 50 samples into the second A and gives 1050.
        if (place < 300)
            return int16_t(1000 + place);
        if (place < 800)
            return int16_t(5000 + place - 300);
        if (place < 1100)
            return int16_t(1000 + place - 800);
        return int16_t(9000 + place - 1100);
    }
    std::vector<std::vector<int16_t>> parts;
};

TEST_F(SentenceStreamTest, RingTakesTheEntriesInTurnLoopingOrEnding) {
    struct Case {
        uint32_t loopMode;
        int32_t loopCount;
        uint32_t passes;  // sentence passes in the ring before silence
    } const cases[] = {{SONO_MODE_LOOP_OFF, 0, 1}, {SONO_MODE_LOOP_NORMAL, 2, 3}, {SONO_MODE_LOOP_NORMAL, -1, 4}};
    // Without a loop 1300 samples are heard and 2796 are silent. Two loops make three passes, 3900
    // samples, and leave 196 silent. With a count of -1 the fourth pass is cut off at the ring's
    // 4096, so no silence appears.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.passes);
        SonoStream *stream = Sentence(c.loopMode);
        // The length is the sum of the entries, 300 + 500 + 300 + 200, and not the 100 samples of
        // the parent's own sound.
        ASSERT_EQ(stream->length, 1300u);
        if (c.loopCount) {
            ASSERT_EQ(stream->SetLoopCount(c.loopCount), SONO_RESULT_OK);
        }
        Dirty(stream);
        ASSERT_EQ(stream->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        ASSERT_EQ(stream->Flush(), SONO_RESULT_OK);
        const std::vector<int16_t> ring = Ring(stream);
        const uint32_t heard = std::min<uint32_t>(c.passes * 1300, 4096);
        for (uint32_t i = 0; i < heard; ++i)
            ASSERT_EQ(ring[i], At(i % 1300)) << i;
        for (uint32_t i = heard; i < 4096; ++i)
            ASSERT_EQ(ring[i], 0) << i;
        // The ended bit belongs to the cases whose passes run out inside the ring: 1300 and 3900
        // samples do, while 4 passes of 1300 are more than it holds.
        EXPECT_EQ(bool(stream->stateBits & SONO_STREAM_ENDED), c.passes * 1300 < 4096);
        // Releasing in each round matters because the next Sentence call writes to pcm again.
        stream->Release(true);
    }
}

TEST_F(SentenceStreamTest, SeeksFindTheirEntryAndChannelsCountInEntries) {
    SonoStream *stream = Sentence(SONO_MODE_LOOP_OFF);
    // The stream itself: a place inside the second A.
    ASSERT_EQ(stream->SetPosition(850, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    uint32_t entry = 9;
    // Place 850 falls in the third entry, 800 to 1099, so the answer is 2. entry starts at 9,
    // which is no valid entry, so a call that wrote nothing would fail the check.
    ASSERT_EQ(stream->GetPosition(&entry, SONO_TIMEUNIT_SENTENCE_ENTRY_CURRENT), SONO_RESULT_OK);
    EXPECT_EQ(entry, 2u);
    ASSERT_EQ(stream->Flush(), SONO_RESULT_OK);
    EXPECT_EQ(Ring(stream)[0], At(850));
    // From 850 to the end of the sentence are 450 samples, the rest of A and all of C. They fill
    // places 0 to 449, and silence begins at 450.
    EXPECT_EQ(Ring(stream)[449], At(1299));
    EXPECT_EQ(Ring(stream)[450], 0);

    // Through a channel, played paused so the place stays where it is put.
    HSonoChannel handle = 0;
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, stream, true, &handle), SONO_RESULT_OK);
    // The handle carries the channel's index in the twelve bits from bit 16 up. Reading it from
    // there keeps the test independent of which channel the system chose.
    SonoChannel *channel = &system->channels[(handle >> 16) & 0xFFF];
    struct Case {
        uint32_t position, unit;
        SonoResult result;
        uint32_t place;  // in the sentence, after the call
    } const cases[] = {
        {2, SONO_TIMEUNIT_SENTENCE_SUBSOUND, SONO_RESULT_OK, 800},  // entry 2 starts after A and B
        {100, SONO_TIMEUNIT_SENTENCE_PCM, SONO_RESULT_OK, 900},     // inside the entry heard now
        {10, SONO_TIMEUNIT_SENTENCE_MS, SONO_RESULT_OK, 902},       // 102.4 samples at this rate
        {200, SONO_TIMEUNIT_SENTENCE_PCMBYTES, SONO_RESULT_OK, 900},
        {300, SONO_TIMEUNIT_SENTENCE_PCM, SONO_RESULT_BAD_ARGUMENT, 900},  // past this A's end
        {4, SONO_TIMEUNIT_SENTENCE_SUBSOUND, SONO_RESULT_BAD_ARGUMENT, 900},
        {1, SONO_TIMEUNIT_SENTENCE_SUBSOUND, SONO_RESULT_OK, 300},
        {499, SONO_TIMEUNIT_SENTENCE_PCM, SONO_RESULT_OK, 799},
        {1300, SONO_TIMEUNIT_PCM, SONO_RESULT_BAD_ARGUMENT, 799},
        {3, SONO_TIMEUNIT_SENTENCE_SUBSOUND, SONO_RESULT_OK, 1100},
        {7, 0x8, SONO_RESULT_UNSUPPORTED_FORMAT, 1100},
    };
    // The cases run in order on one channel, since entry-relative units depend on the entry the
    // previous case left. They count from that entry's start, not from the present place: with the
    // place at 900, 10 ms leads to 800 + 102 = 902. A refused case must leave the place as it was.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " unit " << c.unit);
        ASSERT_EQ(channel->SetPosition(c.position, c.unit), c.result);
        uint32_t place = 0;
        ASSERT_EQ(channel->GetPosition(&place, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        EXPECT_EQ(place, c.place);
        // A correct position alone could be mere bookkeeping, so after an accepted seek the ring's
        // first sample must belong to the new place as well.
        if (c.result == SONO_RESULT_OK) {
            EXPECT_EQ(Ring(stream)[0], At(c.place));  // the ring was decoded from there
        }
    }
    // Read back in entry units: entry 3 plays sub-sound 2 (C), at its start.
    struct Back {
        uint32_t unit, value;
    } const backs[] = {{SONO_TIMEUNIT_SENTENCE, 3},
                       {SONO_TIMEUNIT_SENTENCE_SUBSOUND, 2},
                       {SONO_TIMEUNIT_SENTENCE_PCM, 0},
                       {SONO_TIMEUNIT_PCM, 1100}};
    // The sub-sound unit means different things in each direction. SetPosition took entry number 3
    // with it, but GetPosition answers 2, the sub-sound that entry 3 plays; the entry number
    // itself comes back through SONO_TIMEUNIT_SENTENCE.
    for (const Back &b : backs) {
        uint32_t value = 99;
        ASSERT_EQ(channel->GetPosition(&value, b.unit), SONO_RESULT_OK);
        EXPECT_EQ(value, b.value) << b.unit;
    }
    // Released before the next Make, which grows pcm from 100 to 1000 samples and may move it.
    stream->Release(true);

    // A sound without a sentence refuses sentence units.
    SonoStream *plain = Make(1000, SONO_MODE_LOOP_OFF);
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, plain, true, &handle), SONO_RESULT_OK);
    channel = &system->channels[(handle >> 16) & 0xFFF];
    uint32_t value = 0;
    EXPECT_EQ(channel->SetPosition(0, SONO_TIMEUNIT_SENTENCE_PCM), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(channel->GetPosition(&value, SONO_TIMEUNIT_SENTENCE), SONO_RESULT_BAD_ARGUMENT);
    // Nothing heard yet and the ring already at the place: no seek, so a
    // source that cannot seek still takes its start; any other place is refused.
    plain->codec->file->flags &= ~SONO_FILE_SEEKABLE;
    EXPECT_EQ(channel->SetPosition(0, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(channel->SetPosition(100, SONO_TIMEUNIT_PCM), SONO_RESULT_CANNOT_SEEK);
    plain->Release(true);
}

// The parent is non-blocking, so asking it for an entry only queues the work and returns at once.
// The test has to wait for the loader before it looks at the ring.
TEST_F(SentenceStreamTest, ANonBlockingSoundHasTheLoaderPositionTheStreamEntryAskedFor) {
    pcm.assign(1000, 7);
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = uint32_t(pcm.size() * 2);
    info.channels = 1;
    info.defaultFrequency = kRate;
    info.format = 2;
    SonoSound *sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundObject(system, reinterpret_cast<const char *>(pcm.data()),
                                          kRaw | SONO_MODE_LOOP_OFF | SONO_MODE_NONBLOCKING, &info, &sound),
              SONO_RESULT_OK);
    auto *parent = static_cast<SonoStream *>(sound);
    // Waits for the parent to finish opening before sub-sounds are put into it, and checks that it
    // came out ready and not in the error state.
    ASSERT_EQ(SonoTestSettled(parent), SONO_OPENSTATE_READY);
    ASSERT_EQ(parent->AllocateSubSounds(2), SONO_RESULT_OK);
    ASSERT_EQ(parent->SetSubSound(0, Part(1000, 300)), SONO_RESULT_OK);
    SonoStream *second = Part(5000, 500);
    ASSERT_EQ(parent->SetSubSound(1, second), SONO_RESULT_OK);
    // The second stream's ring was filled when it was made. Overwriting it is what lets the check
    // below tell a real refill by the loader from the old content.
    Dirty(second);
    SonoSound *entry = nullptr;
    ASSERT_EQ(parent->GetSubSound(1, &entry), SONO_RESULT_OK);
    EXPECT_EQ(entry, second);
    // The entry and the parent both have to settle, since the switch puts this sound as well as
    // the entry into the seeking state.
    ASSERT_EQ(SonoTestSettled(entry), SONO_OPENSTATE_READY);
    ASSERT_EQ(SonoTestSettled(parent), SONO_OPENSTATE_READY);
    const std::vector<int16_t> ring = Ring(second);
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(ring[i], int16_t(5000 + i)) << i;  // sought to its start and refilled
    EXPECT_EQ(ring[500], 0);
    // The current entry with its ring in place: nothing to do.
    ASSERT_EQ(parent->GetSubSound(1, &entry), SONO_RESULT_OK);
    EXPECT_EQ(entry->openState, SONO_OPENSTATE_READY);
    // While the loader works on an entry it is not handed out.
    second->openState = SONO_OPENSTATE_SEEKING;
    EXPECT_EQ(parent->GetSubSound(1, &entry), SONO_RESULT_NOT_READY);
    second->openState = SONO_OPENSTATE_READY;
    EXPECT_EQ(parent->Release(true), SONO_RESULT_OK);
}

// A looping stream that finds no samples could search its entries forever. Two ways into that
// state are tried: a sentence that never had a sound, and one that loses its only sound while it
// plays.
TEST_F(SentenceStreamTest, AnEmptyLoopingSentenceEnds) {
    SonoStream *stream = Make(100, SONO_MODE_LOOP_NORMAL);
    ASSERT_EQ(stream->AllocateSubSounds(2), SONO_RESULT_OK);
    HSonoChannel handle = 0;
    // Sub-sounds play only through a sentence that has length.
    EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, stream, false, &handle), SONO_RESULT_SUBSOUND_NOT_PLAYABLE);
    // A null order is accepted with a count of 2. The places are still empty, so the sentence has
    // a length of 0, and that is as unplayable as having no sentence at all.
    ASSERT_EQ(stream->SetSentence(nullptr, 2), SONO_RESULT_OK);
    EXPECT_EQ(stream->length, 0u);
    EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, stream, false, &handle), SONO_RESULT_SUBSOUND_NOT_PLAYABLE);
    // Every entry empty: the search for one that gives samples ends.
    uint32_t decoded = 1;
    // The call must return, although looping is on and no entry can supply a sample. It still
    // fills all 4096 places with silence and marks the stream ended, so a player has something to
    // stop at.
    ASSERT_EQ(stream->DecodeIntoRing(0, 4096, &decoded, false), SONO_RESULT_OK);
    EXPECT_EQ(decoded, 0u);
    EXPECT_TRUE(stream->stateBits & SONO_STREAM_ENDED);
    EXPECT_EQ(Ring(stream)[4095], 0);

    // A looping sentence that loses its only sound while it plays ends too.
    ASSERT_EQ(stream->SetSubSound(0, Part(1000, 300)), SONO_RESULT_OK);
    // The sentence measures itself again when a place is filled: sub-sound 0 adds its 300 samples
    // once, and the empty place adds nothing. That makes the sentence playable.
    EXPECT_EQ(stream->length, 300u);
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, stream, false, &handle), SONO_RESULT_OK);
    SonoSound *part = nullptr;
    ASSERT_EQ(stream->GetSubSound(0, &part), SONO_RESULT_OK);
    // The part is released on its own while its parent plays. The parent has to drop it from the
    // place and from its length, or the next decode would use a freed stream.
    ASSERT_EQ(part->Release(true), SONO_RESULT_OK);
    EXPECT_EQ(stream->length, 0u);
    bool playing = true;
    // The stream channel is stepped by hand, so the end doesn't depend on when a stream thread
    // gets to run. The limit of ten rounds turns a sentence that never ends into a failed check
    // instead of a hang.
    for (int u = 0; u < 10 && playing; ++u) {
        ASSERT_EQ(SonoStreamChannelUpdate(&stream->streamChannel), SONO_RESULT_OK);
        ASSERT_EQ(system->Update(), SONO_RESULT_OK);
        // A call that fails also counts as not playing, since the handle may stop being valid once
        // the channel has ended.
        playing = SonoChannelIsPlaying(handle, &playing) == SONO_RESULT_OK && playing;
    }
    EXPECT_FALSE(playing);
    stream->Release(true);
}

TEST_F(StreamTest, NonBlockingStreamsOpenOnTheLoaderThread) {
    pcm.resize(6000);
    for (uint32_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i + 1);
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = uint32_t(pcm.size() * 2);
    info.channels = 1;
    info.defaultFrequency = kRate;
    info.format = 2;
    const char *data = reinterpret_cast<const char *>(pcm.data());
    const uint32_t mode = kRaw | SONO_MODE_LOOP_NORMAL | SONO_MODE_NONBLOCKING;

    SonoSound *sound = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundObject(system, data, mode, &info, &sound), SONO_RESULT_OK);
    ASSERT_TRUE(sound && sound->IsStream());  // the stream object itself, handed back at once
    auto *stream = static_cast<SonoStream *>(sound);
    ASSERT_EQ(SonoTestSettled(stream), SONO_OPENSTATE_READY);
    EXPECT_EQ(stream->RingLength(), 4096u);
    ExpectRun(Ring(stream), 0, 0, 4096);
    // The stream joins the system's list only as a stream that opened well; the failed open
    // further down must leave that list empty.
    EXPECT_EQ(system->streams.next, &stream->streamLink);
    EXPECT_TRUE(stream->mode & SONO_MODE_NONBLOCKING);
    EXPECT_TRUE(stream->mode & SONO_MODE_LOOP_NORMAL);
    uint32_t position = 1;
    EXPECT_EQ(stream->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
    EXPECT_EQ(stream->SetLoopCount(2), SONO_RESULT_OK);
    HSonoChannel channel = 0;
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, stream, false, &channel), SONO_RESULT_OK);
    EXPECT_EQ(stream->streamChannel.channel->currentHandle, channel);
    EXPECT_EQ(stream->Release(true), SONO_RESULT_OK);
    EXPECT_EQ(system->channels[0].voices[0], nullptr);

    // A failed open leaves the object in the error state: it refuses to
    // play, is in no stream list, and its release frees it.
    SonoCreateSoundInfo bad = info;
    // Raw data with no channels cannot be opened. The creation still answers OK, because the
    // opening happens later on the loader thread, so the failure can be seen only in the settled
    // open state.
    bad.channels = 0;
    ASSERT_EQ(SonoSystemCreateSoundObject(system, data, mode, &bad, &sound), SONO_RESULT_OK);
    ASSERT_EQ(SonoTestSettled(sound), SONO_OPENSTATE_ERROR);
    channel = 0;
    EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &channel), SONO_RESULT_NOT_READY);
    EXPECT_EQ(static_cast<SonoStream *>(sound)->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_NOT_READY);
    EXPECT_TRUE(SonoLinkIsEmpty(&system->streams));
    EXPECT_EQ(sound->Release(true), SONO_RESULT_OK);

    // Released while the loader may still be building them.
    for (int i = 0; i < 4; ++i) {
        // No wait stands between creation and release, so the release may come before, during or
        // after the loader's work. The list is checked after the four rounds, which would reveal a
        // stream that joined it after being released.
        ASSERT_EQ(SonoSystemCreateSoundObject(system, data, mode, &info, &sound), SONO_RESULT_OK);
        EXPECT_EQ(sound->Release(true), SONO_RESULT_OK);
    }
    EXPECT_TRUE(SonoLinkIsEmpty(&system->streams));
}

// Streams heard through the wav writer: blocks of 1024 samples at one level
// each, far longer than the ring, so a ring that is not refilled in time
// plays old blocks where new ones belong.
class StreamPlayTest : public SonoTest {};

TEST_F(StreamPlayTest, StreamsPlayRefilledFromTheirSourceLoopAndEnd) {
    constexpr uint32_t kBlocks = 8, kLength = kBlocks * 1024;
    std::vector<int16_t> pcm(kLength);
    // Each block has its own level, 1000 for the first up to 8000 for the last, so a level in the
    // output tells which block was heard.
    for (uint32_t i = 0; i < kLength; ++i)
        pcm[i] = int16_t(1000 * (i / 1024 + 1));
    struct Case {
        uint32_t loopMode;
        int32_t loopCount;
        uint32_t passes;
    } const cases[] = {{SONO_MODE_LOOP_OFF, 0, 1}, {SONO_MODE_LOOP_NORMAL, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.passes);
        const std::string path = testing::TempDir() + "sono_stream_" + std::to_string(getpid()) + ".wav";
        SonoSystem *system = Object(Create());
        // The output must be chosen before Init, which takes the path of the wav file as its last
        // argument. With streams serviced from Update, refills come at the same points in each run
        // and the output can be compared frame by frame.
        ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(4, SONO_INIT_STREAM_FROM_UPDATE, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        // Set before the sound is made, because the ring gets its size at creation. 50 ms at 48000
        // samples a second is 2400; the ring is made of whole blocks and comes to 2304, which is 9
        // times 256. That is just over two of the sound's blocks, so a missed refill is soon
        // audible.
        system->streamDecodeBufferMs = 50;  // 2304 samples of ring
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = kLength * 2;
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        SonoSound *sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), kRaw | c.loopMode,
                                                &info, &sound),
                  SONO_RESULT_OK);
        auto *stream = static_cast<SonoStream *>(sound);
        ASSERT_EQ(stream->RingLength(), 2304u);
        if (c.loopCount) {
            ASSERT_EQ(stream->SetLoopCount(c.loopCount), SONO_RESULT_OK);
        }
        HSonoChannel handle = 0;
        ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &handle), SONO_RESULT_OK);
        SonoChannel *channel = &system->channels[0];
        bool playing = true;
        uint32_t lastPosition = 0;
        int updates = 0;
        // The limit leaves eight updates to spare: 16 for one pass and 24 for two. A stream that
        // never ends leaves playing true and fails the check below.
        for (; playing && updates < int(c.passes * kBlocks) + 8; ++updates) {
            ASSERT_EQ(system->Update(), SONO_RESULT_OK);
            // Starts from false, so a channel that has lost its voice or now carries another
            // handle counts as finished.
            playing = false;
            if (channel->currentHandle == handle && channel->voices[0]) {
                channel->IsPlaying(&playing);
                uint32_t position = 0;
                ASSERT_EQ(channel->GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
                // With a loop the place falls back at the start of the second pass, so only a
                // single pass can be expected never to go backwards.
                if (c.passes == 1) {
                    EXPECT_GE(position, lastPosition);  // the heard place, not the ring's
                }
                EXPECT_LE(position, kLength);
                lastPosition = position;
            }
        }
        EXPECT_FALSE(playing) << "still playing after " << updates << " updates";
        ASSERT_EQ(system->Update(), SONO_RESULT_OK);
        EXPECT_EQ(channel->voices[0], nullptr);  // the end stopped the channel
        sound->Release(true);
        // The file is read only after Close, when the writer has finished with it.
        ASSERT_EQ(system->Close(false), SONO_RESULT_OK);
        const std::vector<int16_t> out = SonoTestReadWrittenSamples(path);
        std::remove(path.c_str());
        // The output holds two values for each frame, hence the index 2 * start. Frames before the
        // sound are zero, and the first one that isn't becomes the origin for the places below.
        size_t start = 0;
        while (start < out.size() / 2 && out[2 * start] == 0)
            ++start;
        ASSERT_LT(start + c.passes * kLength + 1024, out.size() / 2);
        // Mixing scales the samples, so the factor is measured and not assumed. Frame start + 1536
        // is the middle of the second block, whose level is 2000. The lower limit for gain keeps
        // the comparisons from passing on near silence.
        const double gain = out[2 * (start + 1024 + 512)] / 2000.0;
        ASSERT_GT(gain, 0.3);
        for (uint32_t pass = 0; pass < c.passes; ++pass) {
            for (uint32_t k = 1; k < kBlocks; ++k) {
                // Compares the middle of a block, away from the change of level at its edges. In
                // pass 1, block 3, the frame is start + 8192 + 3072 + 512, and it has to carry the
                // level 4000 times the gain.
                const size_t at = start + pass * kLength + k * 1024 + 512;
                EXPECT_NEAR(out[2 * at], gain * 1000.0 * (k + 1), 2.0) << "pass " << pass << " block " << k;
                EXPECT_EQ(out[2 * at], out[2 * at + 1]);
            }
        }
        // Allows 64 frames after the last pass for the sound to die away, then asks for exact
        // zeros. A ring still playing old blocks would be caught here.
        for (size_t i = start + c.passes * kLength + 64; i < out.size() / 2; ++i)
            ASSERT_EQ(out[2 * i], 0) << "frame " << i;  // silence after the end
    }
}

// A stream that loses its voice to a more important sound goes on silently
// and, given a voice again, resumes at the place its time brought it to.
TEST_F(StreamPlayTest, StreamSwappedToAVirtualVoiceResumesWhereItsTimeGot) {
    constexpr uint32_t kBlocks = 16, kLength = kBlocks * 1024;
    // The blocker's level of 1500 lies between the levels of the first two blocks, so its frames
    // can't be taken for any part of the stream.
    std::vector<int16_t> pcm(kLength), blocker(3 * 1024, int16_t(1500));
    for (uint32_t i = 0; i < kLength; ++i)
        pcm[i] = int16_t(1000 * (i / 1024 + 1));
    const std::string path = testing::TempDir() + "sono_stream_virtual_" + std::to_string(getpid()) + ".wav";
    SonoSystem *system = Object(Create());
    ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
    // With a single real voice, the more important sample has to push the stream off it when it
    // starts.
    ASSERT_EQ(system->SetSoftwareChannels(1), SONO_RESULT_OK);
    ASSERT_EQ(system->Init(4, SONO_INIT_STREAM_FROM_UPDATE, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
    system->streamDecodeBufferMs = 50;
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = kLength * 2;
    info.channels = 1;
    info.defaultFrequency = 48000;
    info.format = 2;
    SonoSound *stream = nullptr, *sample = nullptr;
    ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), kRaw, &info, &stream),
              SONO_RESULT_OK);
    info.length = uint32_t(blocker.size() * 2);
    ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(blocker.data()),
                                            SONO_MODE_OPEN_MEMORY | SONO_MODE_OPEN_RAW, &info, &sample),
              SONO_RESULT_OK);
    ASSERT_EQ(sample->SetDefaults(48000.0f, 1.0f, 0.0f, 0), SONO_RESULT_OK);  // the more important
    // The test runs the clock itself, so the time that passes for the silent stream keeps step
    // with the frames written, however fast the test runs.
    uint64_t now = 1000000;
    SetMicroseconds(now);
    HSonoChannel streamChannel = 0, sampleChannel = 0;
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, stream, false, &streamChannel), SONO_RESULT_OK);
    bool playing = true;
    for (int u = 0; u < 60 && playing; ++u) {
        // The blocker starts after three updates, when the stream has been heard for a while. Its
        // 3072 samples are far fewer than the stream's 16384, so plenty of the stream is left to
        // come back.
        if (u == 3) {
            ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sample, false, &sampleChannel), SONO_RESULT_OK);
        }
        // 1024 frames at 48000 a second last 21333 microseconds in whole numbers. The dropped
        // third adds up to 20 microseconds over 60 updates, about one sample, well within the 128
        // allowed below.
        now += 1024u * 1000000u / 48000u;
        SetMicroseconds(now);
        ASSERT_EQ(system->Update(), SONO_RESULT_OK);
        SonoChannel &c = system->channels[(streamChannel >> 16) & 0xFFF];
        // The channel keeps the stream's handle while it is virtual, so losing the real voice must
        // not look like the end.
        playing = c.currentHandle == streamChannel && c.voices[0];
    }
    EXPECT_FALSE(playing);
    sample->Release(true);
    stream->Release(true);
    ASSERT_EQ(system->Close(false), SONO_RESULT_OK);
    const std::vector<int16_t> out = SonoTestReadWrittenSamples(path);
    std::remove(path.c_str());
    const size_t frames = out.size() / 2;
    size_t start = 0;
    while (start < frames && out[2 * start] == 0)
        ++start;
    const double gain = out[2 * (start + 512)] / 1000.0;
    ASSERT_GT(gain, 0.3);
    // The blocker held the only voice for a while, the stream silent meanwhile.
    size_t blockerEnd = 0, blockerFrames = 0;
    // Finds the frames at the blocker's level and keeps the place just after the last one. More
    // than 1024 of them are needed to show that the blocker really took the voice.
    for (size_t f = start; f < frames; ++f) {
        if (std::abs(out[2 * f] - gain * 1500.0) < 3.0) {
            ++blockerFrames;
            blockerEnd = f + 1;
        }
    }
    ASSERT_GT(blockerFrames, 1024u);
    size_t resume = blockerEnd;
    while (resume < frames && out[2 * resume] == 0)
        ++resume;
    ASSERT_LT(resume + 2048, frames) << "the stream never came back";
    // From there on each frame holds the block its time says, within 128 samples.
    size_t checked = 0;
    for (size_t f = resume + 64; f < frames; ++f) {
        // If the stream's time kept running, the frame heard frames after the start holds sample
        // heard of the sound, with the silent stretch included. Frame 9 * 1024 + 500, for example,
        // must have the level of block 10. A stream that resumed where it was cut off would give a
        // lower level.
        const size_t heard = f - start;
        if (heard >= kLength || heard % 1024 < 128 || heard % 1024 > 896)
            continue;
        ASSERT_NEAR(out[2 * f], gain * 1000.0 * double(heard / 1024 + 1), 2.0) << "frame " << f;
        ++checked;
    }
    // Without this count the loop could pass after skipping all of its frames.
    EXPECT_GT(checked, 1024u);
}


// A seek on a playing stream: at once for a blocking stream; for a
// non-blocking one the stream thread's next step seeks, and the ring's old
// content is heard first while the heard place stands still.
TEST_F(StreamPlayTest, SeeksOfPlayingStreamsAndDeferredSeeksOfNonBlockingOnes) {
    constexpr uint32_t kBlocks = 16, kLength = kBlocks * 1024, kTarget = 10 * 1024;
    std::vector<int16_t> pcm(kLength);
    for (uint32_t i = 0; i < kLength; ++i)
        pcm[i] = int16_t(1000 * (i / 1024 + 1));
    for (const bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking);
        const std::string path = testing::TempDir() + "sono_stream_seek_" + std::to_string(getpid()) + ".wav";
        SonoSystem *system = Object(Create());
        ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(4, SONO_INIT_STREAM_FROM_UPDATE, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        system->streamDecodeBufferMs = 50;  // 2304 samples of ring
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = kLength * 2;
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        SonoSound *sound = nullptr;
        // Both rounds use the same call; the non-blocking flag alone decides whether the stream is
        // opened here or by the loader. Waiting for the settled state lets the rest of the test
        // treat both alike.
        ASSERT_EQ(SonoSystemCreateSoundObject(system, reinterpret_cast<const char *>(pcm.data()),
                                              kRaw | (nonBlocking ? uint32_t(SONO_MODE_NONBLOCKING) : 0u), &info, &sound),
                  SONO_RESULT_OK);
        ASSERT_EQ(SonoTestSettled(sound), SONO_OPENSTATE_READY);
        HSonoChannel handle = 0;
        ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &handle), SONO_RESULT_OK);
        for (int u = 0; u < 3; ++u)
            ASSERT_EQ(system->Update(), SONO_RESULT_OK);
        uint32_t before = 0, position = 0;
        ASSERT_EQ(SonoChannelGetPosition(handle, &before, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        ASSERT_GT(before, 0u);
        // The seek has to lead forward into blocks that haven't been heard, or the jump could not
        // be seen in the output.
        ASSERT_LT(before, kTarget);
        // Past the end is refused in every unit, and nothing moves.
        EXPECT_EQ(SonoChannelSetPosition(handle, kLength, SONO_TIMEUNIT_PCM), SONO_RESULT_BAD_ARGUMENT);
        EXPECT_EQ(SonoChannelSetPosition(handle, kLength * 2, SONO_TIMEUNIT_PCMBYTES), SONO_RESULT_BAD_ARGUMENT);
        // The sound lasts about 341 ms, so 400 ms, sample 19200, lies past its 16384 samples.
        EXPECT_EQ(SonoChannelSetPosition(handle, 400, SONO_TIMEUNIT_MS), SONO_RESULT_BAD_ARGUMENT);

        ASSERT_EQ(SonoChannelSetPosition(handle, kTarget * 2, SONO_TIMEUNIT_PCMBYTES), SONO_RESULT_OK);
        ASSERT_EQ(SonoChannelGetPosition(handle, &position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        // A blocking stream seeks inside the call and reports the target at once. A non-blocking
        // one only notes the request, so until the next Update it still reports the old place.
        EXPECT_EQ(position, nonBlocking ? before : kTarget);
        ASSERT_EQ(system->Update(), SONO_RESULT_OK);
        ASSERT_EQ(SonoChannelGetPosition(handle, &position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
        if (nonBlocking) {
            EXPECT_EQ(position, kTarget);  // the old content plays, the place waits
        } else {
            // The blocking stream had its ring refilled from the target during the call, so this
            // update already plays on from there.
            EXPECT_GT(position, kTarget);
        }
        uint32_t last = position;
        bool playing = true;
        for (int u = 0; u < 20 && playing; ++u) {
            ASSERT_EQ(system->Update(), SONO_RESULT_OK);
            SonoChannel &c = system->channels[(handle >> 16) & 0xFFF];
            playing = c.currentHandle == handle && c.voices[0];
            if (playing) {
                ASSERT_EQ(c.GetPosition(&position, SONO_TIMEUNIT_PCM), SONO_RESULT_OK);
                EXPECT_GE(position, last);
                last = position;
            }
        }
        EXPECT_FALSE(playing);
        sound->Release(true);
        ASSERT_EQ(system->Close(false), SONO_RESULT_OK);

        // The blocks heard, in order, each run of one level taken once.
        const std::vector<int16_t> out = SonoTestReadWrittenSamples(path);
        std::remove(path.c_str());
        size_t start = 0;
        while (start < out.size() / 2 && out[2 * start] == 0)
            ++start;
        ASSERT_LT(start + 1024, out.size() / 2);
        const double gain = out[2 * (start + 512)] / 1000.0;
        ASSERT_GT(gain, 0.3);
        std::vector<int> heard;
        int level = 0;
        size_t run = 0;
        for (size_t f = start; f < out.size() / 2; ++f) {
            // Turns a frame back into its block number: the output divided by the gain and by
            // 1000, then rounded. Silence becomes 0.
            const int k = int(std::lround(out[2 * f] / (gain * 1000.0)));
            run = k == level ? run + 1 : 1;
            level = k;
            // A level is noted when it has lasted exactly 64 frames, so shorter disturbances at a
            // change are ignored and a long run is noted once.
            if (run == 64 && (heard.empty() || heard.back() != k))
                heard.push_back(k);
        }
        // Every block of the sound from the target on, after a start with no gap.
        ASSERT_FALSE(heard.empty());
        size_t i = 0;
        // Counts the blocks 1, 2, 3 and so on heard before the jump; the first number out of turn
        // is where the target begins. A silent gap would leave a 0 at that point and break the
        // comparison with the expected rest.
        while (i < heard.size() && heard[i] == int(i) + 1)
            ++i;
        const size_t old = i;
        std::vector<int> rest(heard.begin() + long(i), heard.end());
        const std::vector<int> expected = {11, 12, 13, 14, 15, 16, 0};
        EXPECT_EQ(rest, expected);
        std::string seen;
        for (int k : heard)
            seen += std::to_string(k) + " ";
        // Blocking: only what was heard before the seek; non-blocking: the
        // ring's old content (about two blocks more) as well.
        if (nonBlocking) {
            // Were before 3072, the stream would need at least blocks 1 to 5 here, since the
            // ring's content is played out first. In the blocking round at most blocks 1 to 4 may
            // be heard.
            EXPECT_GE(old, size_t(before / 1024 + 2)) << seen;
        } else {
            EXPECT_LE(old, size_t(before / 1024 + 1)) << seen;
        }
    }
}

TEST_F(StreamPlayTest, SentencesPlayTheirEntriesInOrderThroughTheirLoops) {
    // A: blocks 1 2, B: block 3, C: block 4 (1024 samples each, one level a block).
    const std::vector<std::vector<int>> levels = {{1, 2}, {3}, {4}};
    std::vector<std::vector<int16_t>> data;
    for (const auto &blocks : levels) {
        data.emplace_back();
        for (int k : blocks)
            data.back().insert(data.back().end(), 1024, int16_t(1000 * k));
    }
    const std::string path = testing::TempDir() + "sono_sentence_" + std::to_string(getpid()) + ".wav";
    SonoSystem *system = Object(Create());
    ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
    ASSERT_EQ(system->Init(4, SONO_INIT_STREAM_FROM_UPDATE, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
    system->streamDecodeBufferMs = 50;  // 2304 samples of ring
    // The sounds are opened from memory the caller owns, so own and data are filled completely
    // before the first call and outlive the streams made from them.
    auto make = [&](const std::vector<int16_t> &pcm, uint32_t mode) {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(pcm.size() * 2);
        info.channels = 1;
        info.defaultFrequency = 48000;
        info.format = 2;
        SonoSound *sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(pcm.data()), kRaw | mode,
                                                &info, &sound),
                  SONO_RESULT_OK);
        return sound;
    };
    // Level 9 appears in none of the entries, so any trace of the parent's own sound would stand
    // out in the list of levels.
    const std::vector<int16_t> own(2048, 9000);  // the parent's own sound is never heard
    SonoSound *sentence = make(own, SONO_MODE_LOOP_NORMAL);
    ASSERT_EQ(sentence->AllocateSubSounds(3), SONO_RESULT_OK);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(sentence->SetSubSound(i, make(data[size_t(i)], SONO_MODE_LOOP_OFF)), SONO_RESULT_OK);
    const int32_t order[] = {0, 1, 0, 2};
    ASSERT_EQ(sentence->SetSentence(order, 4), SONO_RESULT_OK);
    ASSERT_EQ(sentence->SetLoopCount(1), SONO_RESULT_OK);
    HSonoChannel handle = 0;
    ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sentence, false, &handle), SONO_RESULT_OK);
    bool playing = true;
    std::vector<uint32_t> entries;
    for (int u = 0; u < 30 && playing; ++u) {
        ASSERT_EQ(system->Update(), SONO_RESULT_OK);
        // The call writes playing before its value is read on the right, and a failing call makes
        // the result false.
        playing = SonoChannelIsPlaying(handle, &playing) == SONO_RESULT_OK && playing;
        uint32_t entry = 0;
        // An entry is noted only when it differs from the one before. The step from entry 3 back
        // to 0 is such a change, so the second pass appears as a second walk.
        if (playing && SonoChannelGetPosition(handle, &entry, SONO_TIMEUNIT_SENTENCE) == SONO_RESULT_OK &&
            (entries.empty() || entries.back() != entry))
            entries.push_back(entry);
    }
    EXPECT_FALSE(playing);
    sentence->Release(true);
    ASSERT_EQ(system->Close(false), SONO_RESULT_OK);
    // The heard place walks the entries, twice.
    const std::vector<uint32_t> walked = {0, 1, 2, 3, 0, 1, 2, 3};
    EXPECT_EQ(entries, walked);

    const std::vector<int16_t> out = SonoTestReadWrittenSamples(path);
    std::remove(path.c_str());
    size_t start = 0;
    while (start < out.size() / 2 && out[2 * start] == 0)
        ++start;
    ASSERT_LT(start + 1024, out.size() / 2);
    const double gain = out[2 * (start + 512)] / 1000.0;
    ASSERT_GT(gain, 0.3);
    std::vector<int> heard;
    int level = 0;
    size_t run = 0;
    for (size_t f = start; f < out.size() / 2; ++f) {
        const int k = int(std::lround(out[2 * f] / (gain * 1000.0)));
        run = k == level ? run + 1 : 1;
        level = k;
        if (run == 64 && (heard.empty() || heard.back() != k))
            heard.push_back(k);
    }
    // One pass is six blocks, and a loop count of 1 plays it twice. No two neighbouring blocks
    // share a level, not even across the loop from 4 to 1, so none of them merge into one in this
    // list. The final 0 is the silence after the end.
    const std::vector<int> expected = {1, 2, 3, 1, 2, 4, 1, 2, 3, 1, 2, 4, 0};
    EXPECT_EQ(heard, expected);
}

// A codec of three sounds in one block: "SUBS", then each sound's 16-bit
// samples in turn, every sample telling its sound (1000s, 2000s, 3000s) and
// place; a second channel holds the same values negated.
constexpr uint32_t kSubLengths[3] = {3000, 5000, 2000};
// Channels of each sound; a test may widen one.
int32_t s_subChannels[3] = {1, 1, 1};

// State of one opened codec. It also holds the formats that the codec state points to, so it must
// live until the codec is closed.
struct SubsState {
    SonoWaveFormat formats[3];
    int32_t current;
    uint32_t at;  // samples read of the current sound
};

// Where a sound's samples begin, in values after the magic.
uint32_t SubsStart(int32_t sub) {
    // With mono sounds the starts are 0, 3000 and 8000. If sound 1 has two channels it takes 10000
    // values, and sound 2 starts at 13000.
    uint32_t start = 0;
    for (int32_t i = 0; i < sub; ++i)
        start += kSubLengths[i] * uint32_t(s_subChannels[i]);
    return start;
}

// Recognizes the data by its first four bytes and refuses all else, a short read included, before
// it allocates anything. Afterwards the file stands right behind the magic, where sound 0 begins,
// and the new state is all zeros, so reading can start at once without a seek.
SonoResult SubsOpen(SonoCodecState *state, uint32_t, void *) {
    SonoFile *file = state->instance->file;
    char magic[4] = {};
    uint32_t got = 0;
    if (file->Read(magic, 1, 4, &got) != SONO_RESULT_OK || got != 4 || std::memcmp(magic, "SUBS", 4) != 0)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    auto *s = new SubsState{};
    for (int32_t i = 0; i < 3; ++i) {
        SonoWaveFormat &f = s->formats[i];
        f.format = 2;
        // The channel count comes from the shared table, so the block must have been built with
        // the same table, or the reads would fall on wrong places.
        f.channels = s_subChannels[i];
        f.frequency = kRate;
        f.lengthPcm = kSubLengths[i];
        f.lengthBytes = kSubLengths[i] * 2 * uint32_t(f.channels);
        f.blockAlign = 2 * f.channels;
    }
    state->pluginData = s;
    state->waveFormats = s->formats;
    state->subSoundCount = 3;
    return SONO_RESULT_OK;
}

SonoResult SubsClose(SonoCodecState *state) {
    delete static_cast<SubsState *>(state->pluginData);
    state->pluginData = nullptr;
    return SONO_RESULT_OK;
}

// Reads whole frames of the current sound and stops at its end, because the next sound's samples
// follow directly in the file. A 512-byte read of mono data asks for 256 samples; the 2000-sample
// sound gives seven full reads, then 208 samples together with the end answer.
SonoResult SubsRead(SonoCodecState *state, void *buffer, uint32_t bytes, uint32_t *outRead) {
    auto *s = static_cast<SubsState *>(state->pluginData);
    const uint32_t frame = 2 * uint32_t(s_subChannels[s->current]);
    const uint32_t left = kSubLengths[s->current] - s->at;
    const uint32_t want = std::min(bytes / frame, left);
    uint32_t got = 0;
    if (want)
        state->instance->file->Read(buffer, frame, want, &got);
    s->at += got;
    *outRead = got * frame;
    return got < bytes / frame ? SONO_RESULT_END_OF_DATA : SONO_RESULT_OK;
}

// Selects a sound and a place in it, and moves the file there. For mono data, sound 1 at sample
// 1500 is byte 4 + 2 * (3000 + 1500) = 9004. The state's count has to move along with the file,
// since SubsRead works out from it how much is left.
SonoResult SubsSetPosition(SonoCodecState *state, int32_t sub, uint32_t position, uint32_t) {
    auto *s = static_cast<SubsState *>(state->pluginData);
    s->current = sub;
    s->at = position;
    return state->instance->file->Seek(int32_t(4 + 2 * (SubsStart(sub) + position * uint32_t(s_subChannels[sub]))),
                                       0);
}

class SubSoundStreamTest : public StreamTest {
protected:
    // The codec has to be registered with the system before Open is called, and the system exists
    // only after the base SetUp.
    void SetUp() override {
        StreamTest::SetUp();
        SonoCodecDescription d{};
        d.name = "three sounds";
        d.version = SONO_PLUGIN_VERSION;
        d.timeUnits = SONO_CODEC_UNIT_PCM;
        d.open = SubsOpen;
        d.close = SubsClose;
        d.read = SubsRead;
        d.setPosition = SubsSetPosition;
        d.type = 200;
        ASSERT_EQ(system->pluginFactory->RegisterCodec(&d, nullptr, nullptr), SONO_RESULT_OK);
        Build();
    }
    void TearDown() override {
        // The channel table is shared by the tests of the process, so a widened sound is set back
        // to mono for the next one.
        for (int32_t &c : s_subChannels)
            c = 1;
        StreamTest::TearDown();
    }
    // Lays out the block as the codec reads it: two 16-bit values of room for the magic, then the
    // sounds one after another with their channels interleaved. It must run again after a change
    // to the channel table.
    void Build() {
        block.assign(2, 0);
        std::memcpy(block.data(), "SUBS", 4);
        for (int32_t sub = 0; sub < 3; ++sub)
            for (uint32_t i = 0; i < kSubLengths[sub]; ++i)
                for (int32_t c = 0; c < s_subChannels[sub]; ++c)
                    block.push_back(int16_t(c ? -Expected(sub, i) : Expected(sub, i)));
    }
    // Sounds 0, 1 and 2 use the ranges from 1000, 2000 and 3000, each repeating after 1000
    // samples. Sound 1 at sample 1500 is 2500.
    static int16_t Expected(int32_t sub, uint32_t i) { return int16_t(1000 * (sub + 1) + i % 1000); }
    SonoStream *Open(uint32_t mode) {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(block.size() * 2);
        SonoSound *sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSoundObject(system, reinterpret_cast<const char *>(block.data()),
                                              SONO_MODE_OPEN_MEMORY | SONO_MODE_STREAM | SONO_MODE_LOOP_OFF | mode,
                                              &info, &sound),
                  SONO_RESULT_OK);
        return static_cast<SonoStream *>(sound);
    }
    std::vector<int16_t> block;
};

TEST_F(SubSoundStreamTest, OneSharedStreamServesEverySoundOfTheCodec) {
    SonoStream *parent = Open(0);
    ASSERT_NE(parent, nullptr);
    int32_t count = 0;
    ASSERT_EQ(parent->GetNumSubSounds(&count), SONO_RESULT_OK);
    EXPECT_EQ(count, 3);
    HSonoChannel handle = 0;
    EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, parent, true, &handle), SONO_RESULT_SUBSOUND_NOT_PLAYABLE);
    // The ring starts out filled from the first sound.
    EXPECT_EQ(Ring(parent)[0], Expected(0, 0));

    struct Case {
        // Sound 1 comes up again at the end, which shows that a switch away leaves nothing behind
        // that spoils a later return.
        int32_t sub;
    } const cases[] = {{1}, {2}, {0}, {1}};
    SonoSound *first = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sub);
        SonoSound *sound = nullptr;
        ASSERT_EQ(parent->GetSubSound(c.sub, &sound), SONO_RESULT_OK);
        if (!first)
            first = sound;
        EXPECT_EQ(sound, first);  // one object for every place
        // One object stands for all three places, so it describes the sound asked for last. A
        // pointer kept from an earlier call shows the new sound's length too.
        EXPECT_EQ(sound->length, kSubLengths[c.sub]);
        ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, true, &handle), SONO_RESULT_OK);
        // Played: the parent's ring holds this sound from its start.
        const std::vector<int16_t> ring = Ring(parent);
        const uint32_t n = std::min<uint32_t>(kSubLengths[c.sub], 4096);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(ring[i], Expected(c.sub, i)) << i;
        if (n < 4096) {
            EXPECT_EQ(ring[n], 0);
        }
        // The stream thread services the stream under this lock.
        SonoLockEnter(system->streamChannelLock);
        // The answer is stored and the lock left before it is checked: a failed assertion returns
        // from the test, and would otherwise do so with the lock still held.
        const SonoResult sought = static_cast<SonoStream *>(sound)->SetPosition(1500, SONO_TIMEUNIT_PCM);
        SonoLockLeave(system->streamChannelLock);
        ASSERT_EQ(sought, kSubLengths[c.sub] > 1500 ? SONO_RESULT_OK : SONO_RESULT_BAD_ARGUMENT);
    }
    // The shared object holds every sound's sync points; each sound sees its own.
    const struct {
        uint32_t offset;
        int32_t sub;
    } points[] = {{100, 0}, {200, 1}, {300, 1}, {50, 2}};
    for (const auto &p : points)
        ASSERT_EQ(first->AddSyncPoint(p.offset, SONO_TIMEUNIT_PCM, nullptr, nullptr, p.sub), SONO_RESULT_OK);
    const struct {
        int32_t sub, count;
        uint32_t firstOffset;
    } views[] = {{1, 2, 200}, {0, 1, 100}, {2, 1, 50}};
    for (const auto &v : views) {
        SonoSound *sound = nullptr;
        // Asking for the sub-sound comes first because it makes that sound the current one, and
        // the count and the index of the sync points follow the current sound. For sound 1 index 0
        // is the point at 200, although the object also holds the one at 100.
        ASSERT_EQ(parent->GetSubSound(v.sub, &sound), SONO_RESULT_OK);
        int32_t n = 0;
        ASSERT_EQ(sound->GetNumSyncPoints(&n), SONO_RESULT_OK);
        EXPECT_EQ(n, v.count) << v.sub;
        SonoSyncPoint *point = nullptr;
        ASSERT_EQ(sound->GetSyncPoint(0, &point), SONO_RESULT_OK);
        EXPECT_EQ(point->offset, v.firstOffset);
        EXPECT_EQ(sound->GetSyncPoint(v.count, &point), SONO_RESULT_BAD_ARGUMENT);
    }
    // Its places belong to the codec: none can be put in by hand.
    EXPECT_EQ(parent->SetSubSound(0, nullptr), SONO_RESULT_SUBSOUND_SHARED);
    EXPECT_EQ(parent->GetSubSound(3, &first), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(parent->Release(true), SONO_RESULT_OK);
    EXPECT_TRUE(SonoLinkIsEmpty(&system->streams));
}

TEST_F(SubSoundStreamTest, TheRingHasRoomForTheWidestSoundAndEachFillsItInItsOwnShape) {
    // SetUp already built a block of mono sounds, so the wider table needs a new one before the
    // codec is opened.
    s_subChannels[1] = 2;
    Build();
    SonoStream *parent = Open(0);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->channels, 2);
    EXPECT_EQ(parent->ring->data.capacityChannels, 2);
    // Filled from the first sound, which is mono.
    EXPECT_EQ(parent->ring->channels, 1);
    EXPECT_EQ(Ring(parent)[1], Expected(0, 1));
    // The length counts samples for each channel, so it must stay the same as the ring turns from
    // mono to stereo and back; only the number of values changes.
    const uint32_t ringLength = parent->RingLength();
    // The order goes from the wide sound to narrow ones and back, so each change of shape meets
    // content left by the other.
    for (int32_t sub : {1, 0, 2, 1}) {
        SCOPED_TRACE(sub);
        SonoSound *sound = nullptr;
        ASSERT_EQ(parent->GetSubSound(sub, &sound), SONO_RESULT_OK);
        HSonoChannel handle = 0;
        ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, true, &handle), SONO_RESULT_OK);
        const int32_t c = s_subChannels[sub];
        EXPECT_EQ(sound->channels, c);
        const std::vector<int16_t> ring = Ring(parent);
        ASSERT_EQ(ring.size(), size_t(ringLength) * size_t(c));
        const uint32_t n = std::min(kSubLengths[sub], ringLength);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(ring[i * uint32_t(c)], Expected(sub, i)) << i;
            if (c == 2) {
                ASSERT_EQ(ring[2 * i + 1], -Expected(sub, i)) << i;
            }
        }
    }
    EXPECT_EQ(parent->Release(true), SONO_RESULT_OK);
}

TEST_F(SubSoundStreamTest, ANonBlockingSwitchWaitsForTheLoader) {
    SonoStream *parent = Open(SONO_MODE_NONBLOCKING);
    ASSERT_EQ(SonoTestSettled(parent), SONO_OPENSTATE_READY);
    SonoSound *sound = nullptr;
    // Already the current sound with its ring in place: nothing to do.
    ASSERT_EQ(parent->GetSubSound(0, &sound), SONO_RESULT_OK);
    EXPECT_EQ(sound->openState, SONO_OPENSTATE_READY);
    ASSERT_EQ(parent->GetSubSound(2, &sound), SONO_RESULT_OK);
    // The length is already that of the new sound before the loader has finished; the ring can be
    // trusted only once both states have settled.
    EXPECT_EQ(sound->length, kSubLengths[2]);
    ASSERT_EQ(SonoTestSettled(sound), SONO_OPENSTATE_READY);
    EXPECT_EQ(SonoTestSettled(parent), SONO_OPENSTATE_READY);
    // The loader sought the codec and filled the ring from that sound.
    const std::vector<int16_t> ring = Ring(parent);
    for (uint32_t i = 0; i < kSubLengths[2]; ++i)
        ASSERT_EQ(ring[i], Expected(2, i)) << i;
    // While a switch is under way the sub-sound is not handed out.
    sound->openState = SONO_OPENSTATE_SEEKING;
    EXPECT_EQ(parent->GetSubSound(1, &sound), SONO_RESULT_NOT_READY);
    sound->openState = SONO_OPENSTATE_READY;
    EXPECT_EQ(parent->Release(true), SONO_RESULT_OK);
}

TEST_F(SubSoundStreamTest, ASampleOfACodecOfSeveralSoundsHoldsOneSamplePerSoundListed) {
    struct Case {
        std::vector<int32_t> listed;  // empty: no inclusion list
        std::vector<bool> made;
    } const cases[] = {{{}, {true, true, true}}, {{2, 0}, {true, false, true}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listed.size());
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(block.size() * 2);
        std::vector<int32_t> listed = c.listed;
        // The list is out of order on purpose: sounds 2 and 0 must land in places 2 and 0, not in
        // the order listed. Place 1 then answers OK with a null sound.
        info.inclusionList = listed.empty() ? nullptr : listed.data();
        info.inclusionListCount = int32_t(listed.size());
        SonoSound *parent = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(block.data()),
                                                SONO_MODE_OPEN_MEMORY | SONO_MODE_LOOP_OFF, &info, &parent),
                  SONO_RESULT_OK);
        ASSERT_FALSE(parent->IsStream());
        HSonoChannel handle = 0;
        EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, parent, true, &handle),
                  SONO_RESULT_SUBSOUND_NOT_PLAYABLE);
        for (int32_t sub = 0; sub < 3; ++sub) {
            SonoSound *sound = nullptr;
            ASSERT_EQ(parent->GetSubSound(sub, &sound), SONO_RESULT_OK);
            ASSERT_EQ(sound != nullptr, bool(c.made[size_t(sub)])) << sub;
            if (!sound)
                continue;
            EXPECT_EQ(sound->length, kSubLengths[sub]);
            EXPECT_EQ(sound->parent, parent);
            void *p1 = nullptr, *p2 = nullptr;
            uint32_t l1 = 0, l2 = 0;
            ASSERT_EQ(sound->Lock(0, kSubLengths[sub] * 2, &p1, &p2, &l1, &l2), SONO_RESULT_OK);
            const auto *data = static_cast<const int16_t *>(p1);
            for (uint32_t i = 0; i < kSubLengths[sub]; ++i)
                ASSERT_EQ(data[i], Expected(sub, i)) << sub << " " << i;
            sound->Unlock(p1, p2, l1, l2);
            // The sub-sounds can be played one by one although their parent, which only holds
            // them, was refused above.
            EXPECT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, true, &handle), SONO_RESULT_OK);
        }
        // One released alone leaves an empty place; the codec stays the parent's.
        SonoSound *last = nullptr;
        ASSERT_EQ(parent->GetSubSound(2, &last), SONO_RESULT_OK);
        // The release of a single sub-sound has to empty its place in the parent, so that the
        // parent's own release doesn't free it a second time.
        ASSERT_EQ(last->Release(true), SONO_RESULT_OK);
        ASSERT_EQ(parent->GetSubSound(2, &last), SONO_RESULT_OK);
        EXPECT_EQ(last, nullptr);
        EXPECT_EQ(parent->Release(true), SONO_RESULT_OK);
    }
}

}  // namespace
