#include "Sono/src/sono_streamchannel.h"

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/sono_systemi.h"

namespace {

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
        SonoResult r = stream->SetPosition(position, SONO_TIMEUNIT_PCM);
        if (r == SONO_RESULT_OK)
            r = stream->Flush();
        if (r != SONO_RESULT_OK)
            return r;
    }
    stream->streamLoopCount = loopCount;
    *sc = SonoStreamChannel{};
    sc->system = system;
    sc->stream = stream;
    sc->channel = channel;
    sc->voice = voice;
    sc->playedPosition = position;
    sc->loopCount = loopCount;
    sc->loopStart = stream->loopStart;
    sc->loopLength = stream->loopLength;
    return SONO_RESULT_OK;
}

void SonoStreamChannelDetach(SonoStreamChannel *sc) {
    SonoSystem *system = sc->system;
    ScopedLock hold(system ? system->streamChannelLock : nullptr);
    sc->voice = nullptr;
    sc->channel = nullptr;
    __atomic_store_n(&sc->finished, uint8_t(1), __ATOMIC_RELEASE);
}

SonoResult SonoStreamChannelUpdate(SonoStreamChannel *sc) {
    SonoSystem *system = sc->system;
    ScopedLock hold(system ? system->streamChannelLock : nullptr);
    SonoStream *stream = sc->stream;
    if (!stream || !sc->voice)
        return SONO_RESULT_OK;
    if (stream->openState != SONO_OPENSTATE_READY)
        return SONO_RESULT_NOT_READY;
    stream->stateBits |= SONO_STREAM_SERVICED;
    if (sc->finished) {
        stream->stateBits |= SONO_STREAM_ENDED;
        return SONO_RESULT_OK;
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
        if (chunk > ringLength - sc->writePosition)
            chunk = ringLength - sc->writePosition;
        uint32_t got = 0;
        r = stream->DecodeIntoRing(sc->writePosition, chunk, &got, false);
        if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA) {
            sc->voice->SetPaused(true);
            stream->openState = SONO_OPENSTATE_ERROR;
            __atomic_store_n(&sc->finished, uint8_t(1), __ATOMIC_RELEASE);
            return r;
        }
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
    const bool looping = (stream->mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && sc->loopCount != 0;
    const uint32_t end = looping ? sc->loopStart + sc->loopLength - 1 : length - 1;
    // Game threads read the heard place and the end without the lock.
    uint32_t played = sc->playedPosition + uint32_t(d);
    bool finished = false;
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

SonoResult SonoSystemUpdateStreams(SonoSystem *system) {
    SonoResult result = SONO_RESULT_OK;
    ScopedLock list(system->streamListLock);
    for (system->streamCurrent = system->streams.next; system->streamCurrent != &system->streams;
         system->streamCurrent = system->streamNext) {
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
