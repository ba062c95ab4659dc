/*
 * Keeps a stream's ring buffer filled while a voice plays it round and round, and turns the
 * voice's place in the ring into a place in the stream. Setup binds stream, channel and voice, and
 * the periodic update then refills what was heard and publishes the played position and the end.
 * Seeks either run at once with the voice paused or are left in pendingPosition for the next
 * update. The shared fields change under the system's streamChannelLock; where streamUpdateLock is
 * needed too, it is taken first.
 */
#include "Sono/src/sono_streamchannel.h"

#include <cstring>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/sono_systemi.h"

namespace {

// Holds a lock for the length of a scope, so early returns release it too. A null lock makes both
// ends do nothing, which lets callers work without a system. Copying is deleted because a copy
// would leave the lock twice.
class ScopedLock {
public:
    explicit ScopedLock(HSonoLock lock) : lock_(lock) {
        if (lock_)
            SonoLockEnter(lock_);
    }
    ~ScopedLock() {
        if (lock_)
            SonoLockLeave(lock_);
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    HSonoLock lock_;
};

}  // namespace

SonoResult SonoStreamChannelSetUp(SonoStreamChannel *sc, SonoStream *stream, SonoChannel *channel,
                                  ChannelVoice *voice, uint32_t position, int32_t loopCount) {
    SonoSystem *system = stream->system;
    ScopedLock update(system ? system->streamUpdateLock : nullptr);
    ScopedLock hold(system ? system->streamChannelLock : nullptr);
    // A fresh stream's ring already holds its start; anything else decodes
    // again from the place asked for.
    const bool fresh = position == 0 && stream->fillPosition == 0 && !(stream->stateBits & SONO_STREAM_MUST_REFILL) &&
                       stream->readPosition == stream->initialRingPosition;
    if (!fresh) {
        // A failure here returns before any field of sc is touched, so its former binding stays
        // whole.
        SonoResult r = stream->SetPosition(position, SONO_TIMEUNIT_PCM);
        if (r == SONO_RESULT_OK)
            r = stream->Flush();
        if (r != SONO_RESULT_OK)
            return r;
    }
    stream->streamLoopCount = loopCount;
    // The system is set when the stream is made and stays: the stream
    // thread reads it before taking the lock it names.
    if (sc->system != system)
        sc->system = system;
    sc->finished = 0;
    // consumed and decoded are running totals of samples the voice has passed and samples written
    // again behind it; their difference is what waits to be refilled. Zero for all four fits a
    // voice starting at the ring's beginning.
    sc->lastReadPosition = sc->writePosition = sc->consumed = sc->decoded = 0;
    sc->pendingPosition = SONO_STREAM_NO_SEEK;
    sc->skip = 0;
    sc->stream = stream;
    sc->channel = channel;
    sc->voice = voice;
    sc->playedPosition = position;
    sc->loopCount = loopCount;
    sc->loopStart = stream->loopStart;
    sc->loopLength = stream->loopLength;
    return SONO_RESULT_OK;
}

namespace {

// Zeroes the whole ring. The lock may hand the range back in two parts, so the second is cleared
// only if present; if locking fails the ring is left as it was.
void SilenceRing(SonoStream *stream) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    uint32_t bytes = 0;
    SonoSamplesToBytes(stream->RingLength(), &bytes, stream->channels, stream->format);
    if (stream->ring->Lock(0, bytes, &p1, &p2, &l1, &l2) != SONO_RESULT_OK)
        return;
    std::memset(p1, 0, l1);
    if (p2)
        std::memset(p2, 0, l2);
    stream->ring->Unlock(p1, p2, l1, l2);
}

}  // namespace

SonoResult SonoStreamChannelSetPosition(SonoStreamChannel *sc, uint32_t position) {
    SonoStream *stream = sc->stream;
    SonoSystem *system = sc->system;
    if (!stream || !sc->voice || !stream->ring)
        return SONO_RESULT_BAD_ARGUMENT;
    {
        // Nothing heard yet and the ring already starts at the place asked
        // for: no seek (a source that cannot seek would refuse one).
        ScopedLock hold(system ? system->streamChannelLock : nullptr);
        uint32_t voiceAt = 0;
        if (position == sc->playedPosition && sc->consumed == 0 && sc->pendingPosition == SONO_STREAM_NO_SEEK &&
            !(stream->stateBits & SONO_STREAM_MUST_REFILL) &&
            sc->voice->GetPosition(&voiceAt, SONO_TIMEUNIT_PCM) == SONO_RESULT_OK && voiceAt == 0)
            return SONO_RESULT_OK;
    }
    if (stream->mode & SONO_MODE_NONBLOCKING) {
        ScopedLock hold(system ? system->streamChannelLock : nullptr);
        // Refused now rather than lost on the stream thread.
        if (position > stream->LastPlayable())
            return SONO_RESULT_BAD_ARGUMENT;
        // A source that cannot seek accepts only position 0, and only before decoding has started.
        if (!stream->Seekable() && (position != 0 || stream->decodeStarted))
            return SONO_RESULT_CANNOT_SEEK;
        sc->pendingPosition = position;
        bool paused = false;
        if (sc->voice->GetPaused(&paused) == SONO_RESULT_OK && paused)
            SilenceRing(stream);  // nothing of the old place is heard on resuming
        return SONO_RESULT_OK;
    }
    ScopedLock update(system ? system->streamUpdateLock : nullptr);
    ScopedLock hold(system ? system->streamChannelLock : nullptr);
    bool paused = false;
    sc->voice->GetPaused(&paused);
    // The voice must not run while the ring is rewritten and the counters are reset. Its former
    // pause state is put back at the end, on failure too.
    sc->voice->SetPaused(true);
    SonoResult r = stream->SetPosition(position, SONO_TIMEUNIT_PCM);
    if (r == SONO_RESULT_OK)
        r = sc->voice->SetPosition(0, SONO_TIMEUNIT_PCM);
    if (r == SONO_RESULT_OK) {
        __atomic_store_n(&sc->playedPosition, position, __ATOMIC_RELEASE);
        // The voice now stands at ring position 0, so the counters must start there as well.
        // Clearing pendingPosition drops an older deferred seek that would otherwise override this
        // one.
        sc->lastReadPosition = sc->writePosition = sc->consumed = sc->decoded = 0;
        sc->pendingPosition = SONO_STREAM_NO_SEEK;
        sc->skip = 0;
        r = stream->Flush();
    }
    sc->voice->SetPaused(paused);
    return r;
}

void SonoStreamChannelAttach(SonoStreamChannel *sc, ChannelVoice *voice) {
    ScopedLock hold(sc->system ? sc->system->streamChannelLock : nullptr);
    sc->voice = voice;
}

// Clearing the voice under the lock turns later updates into no-ops, as they return early without
// one. The stream and system pointers stay in place.
void SonoStreamChannelDetach(SonoStreamChannel *sc) {
    SonoSystem *system = sc->system;
    ScopedLock hold(system ? system->streamChannelLock : nullptr);
    sc->voice = nullptr;
    sc->channel = nullptr;
    __atomic_store_n(&sc->finished, uint8_t(1), __ATOMIC_RELEASE);
}

// One step for one stream: apply a deferred seek, refill what earlier steps counted as heard, then
// measure how far the voice has moved since. That new distance is added to consumed last, so it is
// refilled on the next call.
SonoResult SonoStreamChannelUpdate(SonoStreamChannel *sc) {
    SonoSystem *system = sc->system;
    ScopedLock hold(system ? system->streamChannelLock : nullptr);
    SonoStream *stream = sc->stream;
    if (!stream || !sc->voice)
        return SONO_RESULT_OK;
    if (__atomic_load_n(&stream->openState, __ATOMIC_ACQUIRE) != SONO_OPENSTATE_READY)
        return SONO_RESULT_NOT_READY;
    stream->stateBits |= SONO_STREAM_SERVICED;
    if (sc->finished) {
        stream->stateBits |= SONO_STREAM_ENDED;
        return SONO_RESULT_OK;
    }
    if (sc->pendingPosition != SONO_STREAM_NO_SEEK) {
        const uint32_t position = sc->pendingPosition;
        // Cleared before the seek is tried, so a failing seek is reported once and not repeated at
        // each step.
        sc->pendingPosition = SONO_STREAM_NO_SEEK;
        const SonoResult sought = stream->SetPosition(position, SONO_TIMEUNIT_PCM);
        if (sought != SONO_RESULT_OK)
            return sought;
        __atomic_store_n(&sc->playedPosition, position, __ATOMIC_RELEASE);
        // What the ring holds ahead of the voice is the old place's sound.
        sc->skip = stream->RingLength() - (sc->consumed - sc->decoded);
    }
    uint32_t readPosition = 0;
    SonoResult r = sc->voice->GetPosition(&readPosition, SONO_TIMEUNIT_PCM);
    if (r != SONO_RESULT_OK)
        return r;
    const uint32_t ringLength = stream->RingLength();
    const uint32_t block = stream->decodeBlock ? stream->decodeBlock : 1;

    // Refill what was heard, a block at a time.
    while (sc->consumed - sc->decoded >= block) {
        uint32_t chunk = block;
        // A write stops at the ring's end: with a ring of 8000 and writePosition 7500, the chunk
        // is 500 and the next one starts at 0.
        if (chunk > ringLength - sc->writePosition)
            chunk = ringLength - sc->writePosition;
        uint32_t got = 0;
        r = stream->DecodeIntoRing(sc->writePosition, chunk, &got, false);
        if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA) {
            // A decode error ends playback: openState is no longer ready, so further calls return
            // at the check above.
            sc->voice->SetPaused(true);
            __atomic_store_n(&stream->openState, SONO_OPENSTATE_ERROR, __ATOMIC_RELEASE);
            __atomic_store_n(&sc->finished, uint8_t(1), __ATOMIC_RELEASE);
            return r;
        }
        // The ring no longer holds just the stream's start, so setup and seeking may not take
        // their shortcuts.
        stream->stateBits |= SONO_STREAM_MUST_REFILL;
        sc->writePosition = (sc->writePosition + chunk) % ringLength;
        sc->decoded += chunk;
    }

    // How far the voice went round the ring since the last step.
    int64_t d = int64_t(readPosition) - int64_t(sc->lastReadPosition);
    if (d < 0)
        d += ringLength;
    if (d < 0)
        d = 0;
    const uint32_t length = stream->length;
    if (length != SONO_SOUND_UNKNOWN_LENGTH && sc->loopStart + sc->loopLength > length)
        sc->loopLength = length - sc->loopStart;
    // A stream whose loop yields nothing ends like one that does not loop.
    const bool barren = stream->stateBits & SONO_STREAM_BARREN;
    const bool looping =
        (stream->mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && sc->loopCount != 0 && !barren;
    // The last playable sample, inclusive.
    const uint32_t end = looping ? sc->loopStart + sc->loopLength - 1 : length - 1;
    // Game threads read the heard place and the end without the lock.
    // Old ring content heard after a deferred seek does not move the place.
    uint32_t heard = uint32_t(d);
    const uint32_t skipped = heard < sc->skip ? heard : sc->skip;
    sc->skip -= skipped;
    heard -= skipped;
    uint32_t played = sc->playedPosition + heard;
    bool finished = false;
    if (length == 0) {
        played = 0;
        sc->voice->SetPaused(true);
        finished = true;  // nothing to hear at all
    }
    // With loopStart 1000 and loopLength 500, end is 1499, so a played value of 1510 becomes 1010.
    // A negative loopCount is never counted down. Without looping, the voice stops only once
    // SONO_STREAM_ENDED is set.
    while (played > end && !finished) {
        if ((looping || length == SONO_SOUND_UNKNOWN_LENGTH) && sc->loopLength) {
            played -= sc->loopLength;
            if (sc->loopCount > 0)
                --sc->loopCount;
        } else if (stream->stateBits & SONO_STREAM_ENDED) {
            played = length;
            sc->voice->SetPaused(true);
            finished = true;
        } else {
            break;
        }
    }
    __atomic_store_n(&sc->playedPosition, played, __ATOMIC_RELEASE);
    if (finished)
        __atomic_store_n(&sc->finished, uint8_t(1), __ATOMIC_RELEASE);
    sc->consumed += uint32_t(d);
    sc->lastReadPosition = readPosition;
    return SONO_RESULT_OK;
}

// Updates each listed stream under the list lock. One failure does not stop the walk, and the last
// one is returned.
SonoResult SonoSystemUpdateStreams(SonoSystem *system) {
    SonoResult result = SONO_RESULT_OK;
    ScopedLock list(system->streamListLock);
    for (system->streamCurrent = system->streams.next; system->streamCurrent != &system->streams;
         system->streamCurrent = system->streamNext) {
        // The successor is stored before the update, so moving on does not depend on the current
        // node.
        system->streamNext = system->streamCurrent->next;
        auto *stream = static_cast<SonoStream *>(system->streamCurrent->owner);
        const SonoResult r = SonoStreamChannelUpdate(&stream->streamChannel);
        if (r != SONO_RESULT_OK)
            result = r;
    }
    system->streamCurrent = nullptr;
    system->streamNext = nullptr;
    return result;
}
