/*
 * Plays long sounds through a small ring of decoded samples. SonoStreamCreate sizes the ring,
 * seeks the codec to the start, fills the ring through Flush and only then links the stream into
 * the system's list. Each fill goes through DecodeIntoRing, which decodes from a sentence, a
 * sub-sound or the stream's own codec and pads what is lacking with silence. Sub-sounds can share
 * one child stream that borrows the parent's ring and codec and is re-aimed by SwitchTo. The
 * ENDED, BARREN and MUST_REFILL state bits tell the decoders and seeks where a stream stands.
 */
#include "Sono/src/sono_stream.h"

#include <cstring>
#include <new>

#include "Sono/src/sono_async.h"
#include "Sono/src/sono_codec.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/sono_waveformat.h"

namespace {

constexpr uint32_t kLoopBits = SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI;
constexpr uint32_t kUnitMs = 1, kUnitPcm = 2, kUnitBytes = 4;

// Runs work under the system's stream list lock. With no system or no lock it still runs,
// unlocked, so work must cope with a null system.
void WithStreamList(SonoSystem *system, void (*work)(SonoSystem *, SonoStream *), SonoStream *stream) {
    HSonoLock lock = system ? system->streamListLock : nullptr;
    if (lock)
        SonoLockEnter(lock);
    work(system, stream);
    if (lock)
        SonoLockLeave(lock);
}

}  // namespace

// A streamLoopCount of -1 loops without limit: the decoders stop looping at 0 and count down only
// values above 0.
SonoStream::SonoStream()
    : streamLink{}, ring(nullptr), fillPosition(0), decodeBlock(1), streamLoopCount(-1), initialRingPosition(0),
      decodeStarted(false), sentenceEntry(0), ringBorrowed(false), streamChannel{} {
    // Release unlinks this node even if the stream was never listed, as when SonoStreamCreate
    // fails, so the link has to be set up here.
    SonoLinkInit(&streamLink, this);
}

// The last frame a PCM seek may name, inclusive. A loop starting at 100 with length 50 gives 149;
// frames after the loop are out of reach while a loop mode is on.
uint32_t SonoStream::LastPlayable() const {
    return (mode & SONO_MODE_LOOP_OFF) ? length - 1 : loopStart + loopLength - 1;
}

// Only a file that lacks the seekable flag makes a stream unseekable; a stream with no codec or no
// file counts as seekable, and SetPosition tests for the codec itself.
bool SonoStream::Seekable() const {
    return !codec || !codec->file || (codec->file->flags & SONO_FILE_SEEKABLE);
}

uint32_t SonoStream::RingLength() const {
    return ring ? ring->length : 0;
}

// Takes the stream apart in order of use: playback stops, the shared sub-sound goes, the stream
// leaves the list, then its ring is freed and the base class finishes. Freeing the ring any
// earlier would leave a voice or the child reading released samples.
SonoResult SonoStream::Release(bool freeMemory) {
    ForgetLoad();
    uint32_t bits = 0;
    {
        // The stream thread sets its service bits under this lock.
        HSonoLock hold = system ? system->streamChannelLock : nullptr;
        if (hold)
            SonoLockEnter(hold);
        bits = stateBits;
        if (hold)
            SonoLockLeave(hold);
    }
    // A release already under way owns the teardown, so this call backs out before it touches the
    // ring or the children.
    if (bits & SONO_SOUND_RELEASING)
        return SONO_RESULT_BAD_HANDLE;
    if (system)
        SonoSystemStopSound(system, this);
    if (SonoSound *shared = sharedSubSound) {
        // It plays through this ring and reads this codec: it goes first.
        sharedSubSound = nullptr;
        // Every slot may hold the same shared pointer, so all of them are cleared, or the array
        // would go on naming a freed object.
        for (int32_t i = 0; subSounds && i < subSoundCount; ++i)
            if (subSounds[i] == shared)
                subSounds[i] = nullptr;
        // The codec is only borrowed and the parent is itself going away, so both links are cut
        // before the child releases itself.
        shared->parent = nullptr;
        shared->codec = nullptr;
        shared->Release(true);
    }
    WithStreamList(system, [](SonoSystem *, SonoStream *s) { SonoUnlink(&s->streamLink); }, this);
    // A borrowed ring belongs to the parent stream, which frees it in its own Release.
    if (ring && !ringBorrowed)
        ring->Release(true);
    ring = nullptr;
    return SonoSound::Release(freeMemory);
}

// The sub-sound number to hand to the codec; -1 stands for a codec that has no sub-sounds of its
// own.
int32_t SonoStream::CodecIndex() const {
    return codec && codec->state.subSoundCount > 0 ? subSoundIndex : -1;
}

// Re-aims this stream at another sub-sound of its codec, taking over that sound's format, length
// and loop. The ring's contents are not touched beyond its shape, so the stream is left marked for
// refilling. A caller must have stopped playback first, as GetSubSound does under the update and
// channel locks.
SonoResult SonoStream::SwitchTo(int32_t index) {
    if (!codec)
        return SONO_RESULT_PLUGIN_MISSING;
    SonoWaveFormat wave{};
    const SonoResult r = codec->GetWaveFormat(index, &wave);
    if (r != SONO_RESULT_OK)
        return r;
    // The ring was made for the widest sound: a narrower one takes its room
    // with fewer channels (nothing plays the ring while it switches).
    if (ring && (wave.format != ring->format || wave.channels < 1 || wave.channels > ring->data.capacityChannels))
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    // The reshape comes before any field of the stream changes, so a failure here leaves the
    // stream describing the old sound.
    if (ring && ring->channels != wave.channels) {
        const SonoResult r = SoftwareSampleReshape(&ring->data, wave.channels);
        if (r != SONO_RESULT_OK)
            return r;
        ring->channels = wave.channels;
    }
    // The parent's index follows the child's, since Source on the parent picks its entry by it.
    subSoundIndex = index;
    if (parent)
        parent->subSoundIndex = index;
    format = wave.format;
    channels = wave.channels;
    defaultFrequency = float(wave.frequency);
    channelMask = wave.channelMask;
    length = wave.lengthPcm;
    loopStart = wave.loopStart;
    // loopEnd is inclusive, and 0 means the last frame: loopStart 200 with loopEnd 999 gives 800
    // frames, while no loop points and 48000 frames give 48000.
    loopLength = (wave.loopEnd ? wave.loopEnd : (wave.lengthPcm ? wave.lengthPcm - 1 : 0)) - wave.loopStart + 1;
    readPosition = fillPosition = 0;
    // The old sound's end marks must not carry over, and MUST_REFILL records that the ring still
    // holds the old sound until Flush succeeds.
    stateBits = (stateBits & ~(SONO_STREAM_SERVICED | SONO_STREAM_ENDED | SONO_STREAM_BARREN)) |
                SONO_STREAM_MUST_REFILL;
    return SONO_RESULT_OK;
}

// Hands out a sub-sound positioned at index. With a shared child, that one object is switched over
// to the new index, so a pointer obtained earlier now plays the new sound too. Without one, stream
// entries of a non-blocking parent go to the loader and all else goes to the base class.
SonoResult SonoStream::GetSubSound(int32_t index, SonoSound **outSound) {
    if (!outSound || !subSounds || index < 0 || index >= subSoundCount)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *shared = static_cast<SonoStream *>(sharedSubSound);
    if (!shared) {
        SonoSound *entry = subSounds[index];
        if (!(mode & SONO_MODE_NONBLOCKING) || !asyncRecord || !entry || !entry->IsStream())
            return SonoSound::GetSubSound(index, outSound);
        // A stream entry of a non-blocking sound is positioned by the loader.
        auto *stream = static_cast<SonoStream *>(entry);
        // This acquire load pairs with the release stores in QueueSwitch; while the loader is
        // seeking the entry, the caller has to ask again later.
        if (__atomic_load_n(&stream->openState, __ATOMIC_ACQUIRE) == SONO_OPENSTATE_SEEKING)
            return SONO_RESULT_NOT_READY;
        *outSound = stream;
        // The entry is already in place with its data, so playback need not be disturbed.
        if (subSoundIndex == index && !(stream->stateBits & SONO_STREAM_MUST_REFILL))
            return SONO_RESULT_OK;
        if (system)
            SonoSystemStopSound(system, stream);
        subSoundIndex = index;
        return QueueSwitch(stream);
    }
    if (__atomic_load_n(&shared->openState, __ATOMIC_ACQUIRE) == SONO_OPENSTATE_SEEKING)
        return SONO_RESULT_NOT_READY;
    *outSound = shared;
    // A matching index is not enough: with MUST_REFILL set, the ring does not yet hold that sound.
    const bool placed = shared->subSoundIndex == index && !(shared->stateBits & SONO_STREAM_MUST_REFILL);
    if (placed)
        return SONO_RESULT_OK;
    {
        // The update lock is taken outside the channel lock and released after it. Both are held
        // across stop and switch, so whoever takes either lock cannot see a half-changed ring
        // shape.
        HSonoLock update = system ? system->streamUpdateLock : nullptr;
        HSonoLock hold = system ? system->streamChannelLock : nullptr;
        if (update)
            SonoLockEnter(update);
        if (hold)
            SonoLockEnter(hold);
        // Whatever plays the old sub-sound stops: its place is gone.
        if (system)
            SonoSystemStopSound(system, shared);
        const SonoResult r = shared->SwitchTo(index);
        if (hold)
            SonoLockLeave(hold);
        if (update)
            SonoLockLeave(update);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // Without a loader the call ends here with MUST_REFILL still set; the ring has not been filled
    // with the new sound yet.
    if (!(mode & SONO_MODE_NONBLOCKING) || !asyncRecord)
        return SONO_RESULT_OK;
    return QueueSwitch(shared);
}

// Hands the seek and refill of entry to the loader. Both callers have checked that asyncRecord is
// set.
SonoResult SonoStream::QueueSwitch(SonoStream *entry) {
    // The loader seeks the entry and fills its ring; both wait meanwhile.
    __atomic_store_n(&openState, SONO_OPENSTATE_SEEKING, __ATOMIC_RELEASE);
    __atomic_store_n(&entry->openState, SONO_OPENSTATE_SEEKING, __ATOMIC_RELEASE);
    // The record is aimed and both states are set before queueing, because the loader may pick the
    // record up at once.
    asyncRecord->sound = entry;
    const SonoResult r = SonoAsyncQueue(asyncRecord);
    if (r != SONO_RESULT_OK) {
        // Nothing will position the entry now, so it is marked as failed, while the parent becomes
        // ready again and can be asked for another sub-sound.
        __atomic_store_n(&entry->openState, SONO_OPENSTATE_ERROR, __ATOMIC_RELEASE);
        __atomic_store_n(&openState, SONO_OPENSTATE_READY, __ATOMIC_RELEASE);
    }
    return r;
}

// Puts one child stream into all count sub-sound slots, playing through the parent's ring and
// codec. A failure leaves what was built attached to the parent, whose Release takes care of it.
SonoResult SonoStreamShareSubSounds(SonoStream *stream, int32_t count) {
    SonoResult r = stream->AllocateSubSounds(count);
    if (r != SONO_RESULT_OK)
        return r;
    void *block = SONO_CALLOC(sizeof(SonoStream));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *shared = new (block) SonoStream();
    shared->system = stream->system;
    shared->codec = stream->codec;  // borrowed: the parent releases it
    shared->type = stream->type;
    // The non-blocking bit stays with the parent, whose asyncRecord is the one QueueSwitch uses.
    shared->mode = stream->mode & ~uint32_t(SONO_MODE_NONBLOCKING);
    shared->ring = stream->ring;
    shared->ringBorrowed = true;
    shared->decodeBlock = stream->decodeBlock;
    shared->minDistance = stream->minDistance;
    shared->maxDistance = stream->maxDistance;
    shared->parent = stream;
    shared->soundGroup = nullptr;
    stream->sharedSubSound = shared;
    for (int32_t i = 0; i < count; ++i)
        stream->subSounds[i] = shared;
    stream->subSoundsUsed = count;
    // This sets the positions to 0 and raises MUST_REFILL, so the copies from the parent have to
    // come after it.
    r = shared->SwitchTo(0);
    if (r != SONO_RESULT_OK)
        return r;
    // The parent's ring was filled from the start of the first sound.
    shared->readPosition = stream->readPosition;
    shared->fillPosition = stream->fillPosition;
    // With the refill mark dropped, asking for sub-sound 0 next finds it in place and does not
    // switch again.
    shared->stateBits = stream->stateBits & ~uint32_t(SONO_STREAM_MUST_REFILL);
    shared->decodeStarted = stream->decodeStarted;
    shared->initialRingPosition = stream->initialRingPosition;
    shared->streamChannel.system = shared->system;
    // Listing comes last, so a walk of the list meets the child only once it is complete.
    WithStreamList(shared->system,
                   [](SonoSystem *s, SonoStream *st) { SonoLinkAddBefore(&s->streams, &st->streamLink); }, shared);
    return SONO_RESULT_OK;
}

SonoResult SonoStream::SetLoopCount(int32_t count) {
    if (__atomic_load_n(&openState, __ATOMIC_ACQUIRE) != SONO_OPENSTATE_READY)
        return SONO_RESULT_NOT_READY;
    // The decoders use this copy up as they go round; nothing here counts loopCount down.
    streamLoopCount = count;
    loopCount = count;
    return SONO_RESULT_OK;
}

// Finds the stream that really decodes: this one if it has no sub-sounds, else the current
// sentence entry's sound or the selected sub-sound. Null means the index is out of range or the
// entry is no stream, and callers must check for it.
SonoStream *SonoStream::Source() const {
    if (!subSounds)
        return const_cast<SonoStream *>(this);
    int32_t index = subSoundIndex;
    if (sentence && sentenceEntry >= 0 && sentenceEntry < sentenceCount)
        index = sentence[sentenceEntry].subSound;
    SonoSound *entry = index >= 0 && index < subSoundCount ? subSounds[index] : nullptr;
    return entry && entry->IsStream() ? static_cast<SonoStream *>(entry) : nullptr;
}

// Decodes up to count frames into target, moving *position round the ring. Each pass takes the
// least of what is wanted, what fits before the ring's end and what is left before the sound or
// loop ends. With stopAtEnd the end is reported as END_OF_DATA, without looping or setting ENDED,
// so that a sentence can move on. A hard error returns at once and leaves *outDecoded unwritten.
SonoResult SonoStream::DecodeSource(SonoSample *target, uint32_t *position, uint32_t count, uint32_t *outDecoded,
                                    bool stopAtEnd) {
    const uint32_t ringLength = target->length;
    SonoResult result = SONO_RESULT_OK;
    uint32_t decoded = 0;
    // A loop round that gives nothing would go round for ever.
    bool restarted = false;
    uint32_t sinceRestart = 0;
    while (!(stateBits & SONO_STREAM_ENDED) && decoded < count) {
        // Worked out anew on each pass, because the loop count falls: once it reaches 0, the sound
        // plays on past the loop to its real end.
        const bool looping = (mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && streamLoopCount != 0 &&
                             !stopAtEnd;
        uint32_t end = 0xFFFFFFFFu;
        if (looping)
            end = loopStart + loopLength - 1;
        else if (length != SONO_SOUND_UNKNOWN_LENGTH && length)
            end = length - 1;
        // With a ring of 4096, *position 4000 and 1000 frames wanted, the first pass takes 96 and
        // the second the other 904 from the ring's start.
        uint32_t chunk = count - decoded;
        if (chunk > ringLength - *position)
            chunk = ringLength - *position;
        if (readPosition > end)
            chunk = 0;
        else if (chunk > end - readPosition + 1)
            chunk = end - readPosition + 1;
        SonoResult r = SONO_RESULT_OK;
        uint32_t got = 0;
        if (chunk) {
            // From here on an unseekable source can no longer be taken as standing at its start;
            // SetPosition relies on this.
            decodeStarted = true;
            uint32_t byteOffset = 0, bytes = 0;
            SonoSamplesToBytes(*position, &byteOffset, channels, format);
            SonoSamplesToBytes(chunk, &bytes, channels, format);
            void *p1 = nullptr, *p2 = nullptr;
            uint32_t l1 = 0, l2 = 0;
            r = target->Lock(byteOffset, bytes, &p1, &p2, &l1, &l2);
            if (r != SONO_RESULT_OK)
                return r;
            const uint32_t before = readPosition;
            uint32_t gotBytes = 0;
            // The chunk was cut at the ring's end, so only the first part of the lock is filled.
            r = ReadData(p1, l1, &gotBytes);
            target->Unlock(p1, p2, l1, l2);
            if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
                return r;
            SonoBytesToSamples(gotBytes, &got, channels, format);
            // ReadData moved the position on; it stops at the length.
            fillPosition = before;
            readPosition = before + got;
            // No samples and no end either: stop here rather than spin. ENDED stays clear, so a
            // later call tries again.
            if (got == 0 && r != SONO_RESULT_END_OF_DATA)
                break;
            *position = (*position + got) % ringLength;
            decoded += got;
            sinceRestart += got;
        }
        // end is inclusive, so a loop of frames 0 to 999 is done once readPosition is 1000. A
        // codec that runs dry sooner counts as the end as well.
        if (readPosition <= end && r != SONO_RESULT_END_OF_DATA)
            continue;
        if (stopAtEnd) {
            result = SONO_RESULT_END_OF_DATA;
            break;
        }
        // The sound ends when it does not loop, or when a whole round since the last restart gave
        // no frames; only the latter is marked BARREN.
        if (!looping || (restarted && sinceRestart == 0)) {
            stateBits |= SONO_STREAM_ENDED | (looping ? SONO_STREAM_BARREN : 0);
            readPosition = length;
            break;
        }
        restarted = true;
        sinceRestart = 0;
        readPosition = loopStart;
        if (length != SONO_SOUND_UNKNOWN_LENGTH && codec) {
            const int32_t at = CodecIndex();
            codec->Reset();
            // The codec has to follow readPosition back to the loop start, or it would go on
            // reading from where the round ended.
            r = codec->SetPosition(at, loopStart, SONO_CODEC_UNIT_PCM);
            if (r != SONO_RESULT_OK)
                return r;
        }
        // A negative count is left alone and so never runs out.
        if (streamLoopCount > 0)
            --streamLoopCount;
    }
    *outDecoded = decoded;
    return result;
}

// Makes entry the current one and rewinds its sound to frame 0. ENDED has to be cleared on it, or
// DecodeSource would return without reading anything.
void SonoStream::OpenEntry(int32_t entry) {
    sentenceEntry = entry;
    SonoStream *sub = Source();
    if (!sub)
        return;
    sub->stateBits &= ~SONO_STREAM_ENDED;
    sub->readPosition = 0;
    sub->fillPosition = 0;
    if (sub->codec) {
        const int32_t at = sub->CodecIndex();
        sub->codec->Reset();
        sub->codec->SetPosition(at, 0, SONO_CODEC_UNIT_PCM);
    }
}

// Plays the sentence's entries back to back into the ring. This stream's readPosition counts
// frames across the whole sentence, while each entry's stream counts its own. An entry's
// END_OF_DATA moves on to the next one, and only the sentence as a whole loops or ends.
SonoResult SonoStream::DecodeSentence(SonoSample *target, uint32_t *position, uint32_t count, uint32_t *outDecoded) {
    uint32_t decoded = 0;
    // Entries passed since samples last came: a whole round of them means
    // the sentence yields nothing (all empty), which must not loop for ever.
    int32_t barren = 0;
    if (sentenceEntry < 0 || sentenceEntry >= sentenceCount)
        sentenceEntry = 0;
    while (!(stateBits & SONO_STREAM_ENDED) && decoded < count) {
        const bool looping = (mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && streamLoopCount != 0;
        uint32_t end = 0xFFFFFFFFu;
        if (looping && loopLength)
            end = loopStart + loopLength - 1;
        else if (length != SONO_SOUND_UNKNOWN_LENGTH && length)
            end = length - 1;
        // With three entries that are all empty, barren climbs to 4 and the sentence stops here as
        // BARREN.
        if (length == 0 || barren > sentenceCount) {
            stateBits |= SONO_STREAM_ENDED | SONO_STREAM_BARREN;
            readPosition = length;
            break;
        }
        if (readPosition > end) {
            if (!looping) {
                stateBits |= SONO_STREAM_ENDED;
                readPosition = length;
                break;
            }
            // SetPosition finds the entry that holds the loop start and seeks within it, so a loop
            // may begin in the middle of an entry.
            const SonoResult r = SetPosition(loopStart, kUnitPcm);
            if (r != SONO_RESULT_OK)
                return r;
            if (streamLoopCount > 0)
                --streamLoopCount;
            // The jump back counts as a barren step too, so a loop that gives no samples still
            // reaches the limit above.
            ++barren;
            continue;
        }
        SonoStream *sub = Source();
        // Starts as the end of data, so that an entry with no stream or a length of 0 is simply
        // passed over.
        SonoResult r = SONO_RESULT_END_OF_DATA;
        if (sub && sentence[sentenceEntry].length) {
            uint32_t want = count - decoded;
            if (want > end - readPosition + 1)
                want = end - readPosition + 1;
            uint32_t got = 0;
            // stopAtEnd is true here, since an entry with a loop mode of its own would otherwise
            // never give way to the next.
            r = sub->DecodeSource(target, position, want, &got, true);
            if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
                return r;
            decoded += got;
            readPosition += got;
            if (got)
                barren = 0;
            else if (r != SONO_RESULT_END_OF_DATA)
                break;  // the entry gave nothing though it had more
        }
        // The entry has more to give; the loop condition decides whether it is needed now.
        if (r != SONO_RESULT_END_OF_DATA)
            continue;
        // On to the next entry; past the last one the sentence ends or loops.
        ++barren;
        if (readPosition > end)
            continue;  // the end of the sentence or of its loop: as above
        if (sentenceEntry + 1 < sentenceCount) {
            OpenEntry(sentenceEntry + 1);
        } else if (!looping) {
            stateBits |= SONO_STREAM_ENDED;
            readPosition = length;
            break;
        } else {
            // The entries ran out before the sentence's own end was reached, so a looping sentence
            // begins again with its first entry.
            readPosition = 0;
            OpenEntry(0);
        }
    }
    *outDecoded = decoded;
    return SONO_RESULT_OK;
}

// Fills count frames of the ring from ringPosition, choosing the decoder by what the stream holds.
// *outDecoded counts only real frames, not the silence added after them. A sentence handles its
// own end, so stopAtEnd does not reach it.
SonoResult SonoStream::DecodeIntoRing(uint32_t ringPosition, uint32_t count, uint32_t *outDecoded, bool stopAtEnd) {
    if (outDecoded)
        *outDecoded = 0;
    const uint32_t ringLength = RingLength();
    if (!ring || !ringLength)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t position = ringPosition % ringLength;
    uint32_t decoded = 0;
    SonoResult result = SONO_RESULT_OK;
    if (sentence && sentenceCount > 0) {
        result = DecodeSentence(ring, &position, count, &decoded);
    } else if (subSounds) {
        SonoStream *sub = Source();
        if (sub && !(stateBits & SONO_STREAM_ENDED)) {
            result = sub->DecodeSource(ring, &position, count, &decoded, stopAtEnd);
            // The sub-sound did the decoding, so its position and end mark are copied up for those
            // who look only at the parent.
            readPosition = sub->readPosition;
            if (sub->stateBits & SONO_STREAM_ENDED)
                stateBits |= SONO_STREAM_ENDED;
        }
    } else {
        result = DecodeSource(ring, &position, count, &decoded, stopAtEnd);
    }
    if (result != SONO_RESULT_OK && result != SONO_RESULT_END_OF_DATA)
        return result;
    // The decoder has already moved position past its data: with 1000 wanted and 600 decoded, the
    // 400 frames from there are cleared, so stale samples from the last trip round the ring are
    // not heard.
    if (decoded < count) {
        // Silence for what the source did not give, wrapping like the data,
        // in the ring's present shape.
        uint32_t byteOffset = 0, bytes = 0;
        SonoSamplesToBytes(position, &byteOffset, ring->channels, ring->format);
        SonoSamplesToBytes(count - decoded, &bytes, ring->channels, ring->format);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        // Unlike a decode chunk, this range may cross the ring's end, so both parts are cleared.
        if (bytes && ring->Lock(byteOffset, bytes, &p1, &p2, &l1, &l2) == SONO_RESULT_OK) {
            std::memset(p1, 0, l1);  // samples are signed: zero is silence
            if (p2 && l2)
                std::memset(p2, 0, l2);
            ring->Unlock(p1, p2, l1, l2);
        }
    }
    if (outDecoded)
        *outDecoded = decoded;
    return result;
}

// Refills the whole ring from its start. MUST_REFILL is dropped only on success, so after a failed
// decode the ring is still known to be out of date.
SonoResult SonoStream::Flush() {
    uint32_t decoded = 0;
    const SonoResult r = DecodeIntoRing(0, RingLength(), &decoded, false);
    if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
        return r;
    stateBits &= ~SONO_STREAM_MUST_REFILL;
    return SONO_RESULT_OK;
}

// Moves the decode position; samples already in the ring stay until it is filled again. The unit
// is turned into PCM frames first, and a sentence or a parent of sub-sounds then passes the seek
// down to the stream that decodes.
SonoResult SonoStream::SetPosition(uint32_t position, uint32_t unit) {
    if (unit != kUnitMs && unit != kUnitPcm && unit != kUnitBytes)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t pcm = position;
    // 1500 ms at 44100 Hz is frame 66150. The product needs 64 bits: 100000 ms at 48000 Hz already
    // passes 32.
    if (unit == kUnitMs)
        pcm = uint32_t(uint64_t(position) * uint64_t(defaultFrequency) / 1000u);
    else if (unit == kUnitBytes)
        SonoBytesToSamples(position, &pcm, channels, format);
    if (unit == kUnitPcm && pcm > LastPlayable())
        return SONO_RESULT_BAD_ARGUMENT;
    // A new place may give samples again, so the mark of an empty loop does not outlive a seek.
    stateBits &= ~SONO_STREAM_BARREN;
    if (sentence && sentenceCount > 0) {
        // The entry holding the place decodes next, from its offset there.
        int32_t entry = 0;
        uint32_t before = 0;
        // With entries of 1000, 500 and 2000 frames, frame 1200 stops at entry 1 with before =
        // 1000, an offset of 200. The last entry takes whatever lies beyond.
        while (entry + 1 < sentenceCount && pcm - before >= sentence[entry].length) {
            before += sentence[entry].length;
            ++entry;
        }
        stateBits &= ~SONO_STREAM_ENDED;
        sentenceEntry = entry;
        if (SonoStream *sub = Source()) {
            // An entry's length in the sentence can exceed its sound's; an offset past the sound
            // falls back to its start.
            const uint32_t offset = pcm - before < sub->length ? pcm - before : 0;
            sub->stateBits &= ~SONO_STREAM_ENDED;
            const SonoResult r = sub->SetPosition(offset, kUnitPcm);
            if (r != SONO_RESULT_OK)
                return r;
        }
        // Set only after the entry's seek has worked, and counted across the sentence rather than
        // within the entry.
        readPosition = fillPosition = pcm;
        return SONO_RESULT_OK;
    }
    if (subSounds) {
        SonoStream *sub = Source();
        stateBits &= ~SONO_STREAM_ENDED;
        if (sub) {
            // The child owns the seek; the parent's position follows only if it succeeds.
            const SonoResult r = sub->SetPosition(pcm, kUnitPcm);
            if (r != SONO_RESULT_OK)
                return r;
        }
        readPosition = fillPosition = pcm;
        return SONO_RESULT_OK;
    }
    if (!codec)
        return SONO_RESULT_PLUGIN_MISSING;
    stateBits &= ~SONO_STREAM_ENDED;
    // A source that cannot seek accepts just one request: the start, before anything has been
    // decoded.
    if (!Seekable()) {
        if (pcm != 0 || decodeStarted)
            return SONO_RESULT_CANNOT_SEEK;
        return SONO_RESULT_OK;  // nothing read yet: already at the start
    }
    const int32_t at = CodecIndex();
    codec->Reset();
    const SonoResult r = codec->SetPosition(at, pcm, SONO_CODEC_UNIT_PCM);
    if (r != SONO_RESULT_OK)
        return r;
    readPosition = pcm;
    fillPosition = pcm;
    // A caller producing the data follows the seek.
    if (pcmSetPosition)
        return pcmSetPosition(reinterpret_cast<HSonoSound>(this), at, position, unit);
    return SONO_RESULT_OK;
}

// Reports the decode position. A stream with sub-sounds answers from its own readPosition, others
// ask their codec first and fall back on readPosition if it cannot tell. While the loader is at
// work the state is not READY and no position is given.
SonoResult SonoStream::GetPosition(uint32_t *outPosition, uint32_t unit) {
    if (!outPosition)
        return SONO_RESULT_BAD_ARGUMENT;
    if (__atomic_load_n(&openState, __ATOMIC_ACQUIRE) != SONO_OPENSTATE_READY)
        return SONO_RESULT_NOT_READY;
    if (unit == SONO_TIMEUNIT_SENTENCE_ENTRY_CURRENT) {
        *outPosition = uint32_t(sentenceEntry);
        return SONO_RESULT_OK;
    }
    if (subSounds) {
        // The decode position across the sentence or the current sub-sound.
        if (unit == kUnitPcm) {
            *outPosition = readPosition;
            return SONO_RESULT_OK;
        }
        // Frame 66150 at 44100 Hz reads as 1500 ms; a frequency of 0 gives 0 instead of a division
        // by zero.
        if (unit == kUnitMs || unit == kUnitBytes) {
            *outPosition = unit == kUnitMs ? (defaultFrequency > 0 ? uint32_t(uint64_t(readPosition) * 1000u /
                                                                               uint64_t(defaultFrequency))
                                                                    : 0)
                                           : 0;
            if (unit == kUnitBytes)
                SonoSamplesToBytes(readPosition, outPosition, channels, format);
            return SONO_RESULT_OK;
        }
    }
    if (!codec)
        return SONO_RESULT_PLUGIN_MISSING;
    const SonoResult r = codec->GetPosition(outPosition, unit);
    // Only an unsupported operation in one of the three plain units reaches the fallback; other
    // errors and successes go straight back to the caller.
    if (r != SONO_RESULT_UNSUPPORTED_OPERATION || (unit != kUnitMs && unit != kUnitPcm && unit != kUnitBytes))
        return r;
    // A codec that keeps no position: the stream's own decode position.
    if (unit == kUnitPcm)
        *outPosition = readPosition;
    else if (unit == kUnitMs)
        *outPosition = defaultFrequency > 0 ? uint32_t(uint64_t(readPosition) * 1000u / uint64_t(defaultFrequency)) : 0;
    else
        SonoSamplesToBytes(readPosition, outPosition, channels, format);
    return SONO_RESULT_OK;
}

// Builds a stream around codec, either in a new object or in prebuilt. The codec is handed over:
// the failure paths give it up too, so the caller must not release it afterwards. ringChannels and
// ringBlockAlign may describe a wider sound than wave, giving the ring room for every sub-sound it
// will later carry.
SonoResult SonoStreamCreate(SonoSystem *system, SonoCodec *codec, const SonoWaveFormat &wave, uint32_t mode,
                            uint32_t decodeBufferSamples, SonoStream *prebuilt, SonoStream **outStream,
                            int32_t ringChannels, int32_t ringBlockAlign) {
    // A ring narrower than the first sound could not hold it, so the sound's own width and
    // alignment are used.
    if (ringChannels < wave.channels) {
        ringChannels = wave.channels;
        ringBlockAlign = wave.blockAlign;
    }
    *outStream = nullptr;
    SonoStream *stream = prebuilt;
    if (!stream) {
        void *block = SONO_CALLOC(sizeof(SonoStream));
        if (!block) {
            codec->Release();
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        stream = new (block) SonoStream();
    }
    stream->system = system;
    stream->codec = codec;
    stream->type = codec->description.type;
    stream->format = wave.format;
    stream->channels = wave.channels;
    stream->defaultFrequency = float(wave.frequency);
    stream->length = wave.lengthPcm;
    stream->channelMask = wave.channelMask;
    // A non-blocking open keeps its bit in the mode.
    const uint32_t nonBlocking = prebuilt ? (prebuilt->mode & SONO_MODE_NONBLOCKING) : 0;
    // Leaves exactly one loop bit set: normal wins over bidirectional, and neither means loop off.
    stream->mode = nonBlocking | (mode & ~kLoopBits) | ((mode & SONO_MODE_LOOP_NORMAL) ? SONO_MODE_LOOP_NORMAL
                                          : (mode & SONO_MODE_LOOP_BIDI) ? SONO_MODE_LOOP_BIDI
                                                                         : SONO_MODE_LOOP_OFF);
    if (!(stream->mode & (SONO_MODE_2D | SONO_MODE_3D)))
        stream->mode |= SONO_MODE_2D;
    stream->minDistance = system->distanceFactor;
    stream->maxDistance = system->distanceFactor * 10000.0f;
    stream->loopStart = wave.loopStart;
    stream->loopLength =
        (wave.loopEnd ? wave.loopEnd : (wave.lengthPcm ? wave.lengthPcm - 1 : 0)) - wave.loopStart + 1;

    // The decode block follows the codec's block alignment, at least 256
    // samples; the ring holds whole blocks, two at the least.
    uint32_t alignSamples = 0;
    if (ringBlockAlign > 0)
        SonoBytesToSamples(uint32_t(ringBlockAlign), &alignSamples, ringChannels, wave.format);
    uint32_t buffer = decodeBufferSamples;
    if (!buffer) {
        // With no size given, the buffer comes from a time: 400 ms at 44100 Hz makes 17640
        // samples.
        const uint32_t ms = system->streamDecodeBufferMs ? system->streamDecodeBufferMs : SONO_STREAM_DEFAULT_BUFFER_MS;
        buffer = uint32_t(uint64_t(ms) * uint32_t(wave.frequency > 0 ? wave.frequency : 1) / 1000u);
    }
    if (!buffer)
        buffer = 256;
    // An alignment of 36 samples is raised to 8 whole blocks, 288. With no known alignment the
    // whole buffer is one block.
    uint32_t decodeBlock = alignSamples ? alignSamples : buffer;
    if (decodeBlock < 256)
        decodeBlock = ((256 + decodeBlock - 1) / decodeBlock) * decodeBlock;
    // A buffer of 17640 with blocks of 288 is cut to 17568. If only one block or less would fit,
    // the ring becomes two, so one can be refilled while the other plays.
    uint32_t ringLength = buffer - buffer % decodeBlock;
    if (ringLength <= decodeBlock)
        ringLength = decodeBlock * 2;
    stream->decodeBlock = decodeBlock;

    // Starts as the failure, so that a failed allocation below skips every later step and lands in
    // the cleanup.
    SonoResult r = SONO_RESULT_OUT_OF_MEMORY;
    if (void *ringBlock = SONO_CALLOC(sizeof(SonoSample))) {
        SonoSample *ring = new (ringBlock) SonoSample();
        ring->system = system;
        ring->format = wave.format;
        ring->channels = wave.channels;
        ring->defaultFrequency = float(wave.frequency);
        ring->length = ringLength;
        // The ring always loops over its full length, whatever the stream's mode; looping of the
        // sound itself is done by the decoders.
        ring->mode = (stream->mode & ~kLoopBits & ~SONO_MODE_OPEN_MEMORY_POINT) | SONO_MODE_LOOP_NORMAL;
        ring->loopStart = 0;
        ring->loopLength = ringLength;
        // Attached before its samples are allocated, so the cleanup finds and frees it if that
        // fails.
        stream->ring = ring;
        // Allocated at the widest channel count and then reshaped to this sound's, which leaves
        // SwitchTo the capacity to change channels later without a new allocation.
        r = SoftwareSampleCreate(&ring->data, wave.format, ringChannels, ringLength, float(wave.frequency));
        if (r == SONO_RESULT_OK) {
            ring->data.system = system;
            ring->data.lengthSamples = ringLength;
            SoftwareSampleSetLoopPoints(&ring->data, 0, ringLength);
            SoftwareSampleSetMode(&ring->data, SONO_MODE_LOOP_NORMAL);
            r = SoftwareSampleReshape(&ring->data, wave.channels);
        }
    }
    if (r == SONO_RESULT_OK) {
        codec->Reset();
        r = codec->SetPosition(0, 0, SONO_CODEC_UNIT_PCM);
        if (r == SONO_RESULT_UNSUPPORTED_OPERATION)
            r = SONO_RESULT_OK;  // a codec without seeking starts where it is
    }
    // Needs the ring and a codec at its start, so it comes after both. An open-only stream is left
    // unfilled.
    if (r == SONO_RESULT_OK && !(mode & SONO_MODE_OPEN_ONLY))
        r = stream->Flush();
    if (r != SONO_RESULT_OK) {
        if (!prebuilt) {
            // Release also frees the ring, if there is one, along with the object made here.
            stream->Release(true);
            return r;
        }
        // The caller's object stays, empty, for the caller to release.
        if (stream->ring)
            stream->ring->Release(true);
        // Cleared along with the codec below, so the caller's own release does not free either one
        // twice.
        stream->ring = nullptr;
        stream->codec->Release();
        stream->codec = nullptr;
        return r;
    }
    stream->initialRingPosition = ringLength;
    stream->streamChannel.system = system;
    // The stream is listed only now that nothing more can fail, so a failed open never shows up in
    // the list.
    WithStreamList(system, [](SonoSystem *s, SonoStream *st) { SonoLinkAddBefore(&s->streams, &st->streamLink); },
                   stream);
    *outStream = stream;
    return SONO_RESULT_OK;
}
