/*
 * Creates the library's sounds, holds their settings and sample data, and tears them down again.
 * Creation turns a name, memory block or callbacks into a file object, offers that file to the
 * registered codecs, and builds a stream or a sample from the codec that accepts it. Sample data
 * goes to the software mixer, to a back-end's own sample, or to several mono back-end parts that
 * share one scratch buffer. A codec with several sounds yields a parent whose entries use the same
 * codec, so release must settle who owns it. A sound joins the system's lists and is marked ready
 * last.
 */
#include "Sono/src/sono_soundi.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Sono/src/sono_async.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_codec.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_file_net.h"
#include "Sono/src/sono_file_user.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_software.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_soundgroupi.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/sono_systemi.h"

namespace {

// A value inside the range comes back unchanged, and the limits themselves are allowed, so
// Clamp(1.5, 0, 1) gives 1.
float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Position conversions of a sound: 1 ms, 2 samples, 4 bytes.
SonoResult ToSamples(const SonoSound *s, uint32_t value, uint32_t unit, uint32_t *out) {
    // Milliseconds go through the sound's default frequency and the fraction is cut off: 500 ms at
    // 44100 Hz is 22050 samples. Bytes depend on the sound's format and channel count, so the same
    // byte value means different positions in different sounds.
    switch (unit) {
    case SONO_TIMEUNIT_PCM:
        *out = value;
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_MS:
        *out = uint32_t(double(value) * double(s->defaultFrequency) * 0.001);
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_PCMBYTES:
        return SonoBytesToSamples(value, out, s->channels, s->format);
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
}

// The inverse of ToSamples, for reporting stored positions. The product is formed in 64 bits
// because a sample count times 1000 soon passes 32 bits: 22050 samples at 44100 Hz gives 22050000
// / 44100 = 500 ms.
SonoResult FromSamples(const SonoSound *s, uint32_t value, uint32_t unit, uint32_t *out) {
    switch (unit) {
    case SONO_TIMEUNIT_PCM:
        *out = value;
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_MS: {
        // The rate loses its fraction here, so a default frequency below 1 Hz becomes 0; the test
        // on the next line then answers 0 instead of dividing by it.
        const uint64_t rate = uint64_t(s->defaultFrequency);
        *out = rate ? uint32_t(uint64_t(value) * 1000u / rate) : 0;
        return SONO_RESULT_OK;
    }
    case SONO_TIMEUNIT_PCMBYTES:
        return SonoSamplesToBytes(value, out, s->channels, s->format);
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
}

// Installed as the stopChannels callback of a sample's software data. It finds the users by
// comparing the address of the data inside each channel's sound, and stops each channel that
// matches, since several can play one sample.
SonoResult StopSampleChannels(void *system, SoftwareSample *sample) {
    auto *s = static_cast<SonoSystem *>(system);
    for (int32_t i = 0; s && i < s->channelCount; ++i) {
        SonoChannel &c = s->channels[i];
        // The stream test must come before the cast: the data member belongs to SonoSample, so
        // reading it through a stream object would read something else.
        if (c.sound && !c.sound->IsStream() && &static_cast<SonoSample *>(c.sound)->data == sample)
            c.Stop();
    }
    return SONO_RESULT_OK;
}

// Gives a hardware sample's record back to the output that made it; its
// channels were stopped before.
void ReleaseOutputSample(SonoSample *sample) {
    // Does nothing for a sample without a back-end record. The pointer is cleared before the
    // record is handed back, so a second call, as when a failed creation is cleaned up and the
    // sound is released later, finds nothing to release.
    if (!sample->outputSample)
        return;
    void *record = sample->outputSample;
    sample->outputSample = nullptr;
    sample->outputOps->release(record);
    sample->outputOps = nullptr;
}

}  // namespace

// ---- the sound ----

SonoSound::SonoSound()
    : link{}, type(0), format(0), mode(0), name(nullptr), readPosition(0), length(0), loopStart(0), loopLength(0),
      loopCount(-1), stateBits(0), codec(nullptr), channels(1), defaultVolume(1.0f), defaultFrequency(44100.0f),
      defaultPan(0.0f), defaultPriority(128), channelMask(0), minDistance(1.0f), maxDistance(10000.0f),
      userData(nullptr), system(nullptr), openState(0), asyncRecord(nullptr), soundGroup(nullptr), groupLink{}, playCount(0),
      syncHead(nullptr), syncTail(nullptr), syncCount(0), subSounds(nullptr), subSoundCount(0), subSoundsUsed(0),
      parent(nullptr), subSoundIndex(0), sentence(nullptr), sentenceCount(0) {
    // Both links are set up here because Release unlinks without asking whether the sound ever
    // joined a list, and a creation that fails early releases a sound that never did.
    SonoLinkInit(&link, this);
    SonoLinkInit(&groupLink, this);
}

// The sync points lie between two marker nodes. DeleteSyncPoint refuses the markers, so the loop
// removes what stands between them and the markers are freed separately. With no list made, both
// pointers are null and the loop is skipped.
SonoSound::~SonoSound() {
    while (syncHead && syncHead->next != syncTail)
        DeleteSyncPoint(syncHead->next);
    SONO_FREE(syncHead);
    SONO_FREE(syncTail);
}

void SonoSound::ForgetLoad() {
    // Waits out a loader still building this sound before anything is read.
    if (asyncRecord) {
        // The record is freed only after the loader has let go of it, because the loader works
        // from that same record. Clearing the pointer lets Release of a sample and then of its
        // base both call this method.
        SonoAsyncForget(asyncRecord);
        SONO_FREE(asyncRecord);
        asyncRecord = nullptr;
    }
}

// Takes the sound apart in a fixed order: the loader first, then playing channels, sub-sounds, the
// parent's slot, the codec, the list links and the group. With freeMemory false the object is
// destroyed in place and its memory is left to the caller.
SonoResult SonoSound::Release(bool freeMemory) {
    ForgetLoad();
    if (stateBits & SONO_SOUND_RELEASING)
        return SONO_RESULT_BAD_HANDLE;
    // The mark turns away a second release that arrives while this one is still running, for
    // example through a callback made by one of the calls below.
    stateBits |= SONO_SOUND_RELEASING;
    if (system)
        SonoSystemStopSound(system, this);
    // Each slot is emptied before its entry is released, so the array never shows a sound that is
    // on its way out. Empty slots, such as those an inclusion list left out, are passed over.
    for (int32_t i = 0; subSounds && i < subSoundCount; ++i) {
        SonoSound *entry = subSounds[i];
        subSounds[i] = nullptr;
        if (entry) {
            // Entries made from one file share this sound's codec, and it must be released once.
            // An entry that was attached with a codec of its own keeps it and releases it itself.
            if (entry->codec == codec)
                entry->codec = nullptr;  // this sound's, released below
            entry->parent = nullptr;  // it must not leave an array being emptied
            entry->Release(true);
        }
    }
    SONO_FREE(subSounds);
    subSounds = nullptr;
    subSoundCount = subSoundsUsed = 0;
    // The codec comparison has to come before SetSubSound, which clears this sound's parent
    // pointer; afterwards there would be nothing left to compare with and the shared codec would
    // be released under the parent.
    if (parent) {
        if (codec == parent->codec)
            codec = nullptr;  // the parent's: it stays with the parent
        parent->SetSubSound(subSoundIndex, nullptr);
    }
    SONO_FREE(sentence);
    sentence = nullptr;
    sentenceCount = 0;
    if (codec) {
        codec->Release();
        codec = nullptr;
    }
    SONO_FREE(name);
    name = nullptr;
    // JoinSystem adds sounds to the same list under this lock, possibly from the loader thread.
    // When there is no library lock the link is removed without one.
    if (HSonoLock lock = SonoGetLibraryLock()) {
        SonoLockEnter(lock);
        SonoUnlink(&link);
        SonoLockLeave(lock);
    } else {
        SonoUnlink(&link);
    }
    SonoSoundLeaveGroup(this);
    // The object was built by placement new in library memory, so the destructor is called by hand
    // and the memory goes back through SONO_FREE. No member may be touched after this line.
    this->~SonoSound();
    if (freeMemory)
        SONO_FREE(this);
    return SONO_RESULT_OK;
}

// A plain sound has no data block to show. SonoSample supplies its own Lock and Unlock that do.
SonoResult SonoSound::Lock(uint32_t, uint32_t, void **, void **, uint32_t *, uint32_t *) {
    return SONO_RESULT_NOT_LOCKABLE;
}

SonoResult SonoSound::Unlock(void *, void *, uint32_t, uint32_t) {
    return SONO_RESULT_NOT_LOCKABLE;
}

// Volume is held to 0..1, pan to -1..1 and priority to 0..256, so a priority of 300 is stored as
// 256 and -5 as 0. The frequency is stored as given.
SonoResult SonoSound::SetDefaults(float frequency, float volume, float pan, int32_t priority) {
    defaultFrequency = frequency;
    defaultVolume = Clamp(volume, 0.0f, 1.0f);
    defaultPan = Clamp(pan, -1.0f, 1.0f);
    defaultPriority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetDefaults(float *frequency, float *volume, float *pan, int32_t *priority) const {
    if (frequency)
        *frequency = defaultFrequency;
    if (volume)
        *volume = defaultVolume;
    if (pan)
        *pan = defaultPan;
    if (priority)
        *priority = defaultPriority;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::Set3dMinMaxDistance(float minimum, float maximum) {
    // Written as a negated condition so that a NaN, for which each comparison is false, is
    // rejected along with negative or reversed distances. Equal distances are accepted.
    if (!(minimum >= 0.0f && minimum <= maximum))
        return SONO_RESULT_BAD_ARGUMENT;
    minDistance = minimum;
    maxDistance = maximum;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::Get3dMinMaxDistance(float *minimum, float *maximum) const {
    if (minimum)
        *minimum = minDistance;
    if (maximum)
        *maximum = maxDistance;
    return SONO_RESULT_OK;
}

// Changes only the groups of bits the caller names: a group with no bit set in m keeps its present
// choice. Within a group the first match wins, so LOOP_OFF beats LOOP_NORMAL, which beats
// LOOP_BIDI, and the losing bits are cleared so that one choice remains.
SonoResult SonoSound::SetMode(uint32_t m) {
    if (m & SONO_MODE_LOOP_OFF)
        mode = (mode & ~(SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) | SONO_MODE_LOOP_OFF;
    else if (m & SONO_MODE_LOOP_NORMAL)
        mode = (mode & ~(SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_BIDI)) | SONO_MODE_LOOP_NORMAL;
    else if (m & SONO_MODE_LOOP_BIDI)
        mode = (mode & ~(SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL)) | SONO_MODE_LOOP_BIDI;
    // Whether a hardware sound is 2D or 3D was settled when it was created, as that picked the
    // back-end's pool for it, so the request is ignored for such a sound.
    if (!(mode & SONO_MODE_HARDWARE)) {
        if (m & SONO_MODE_2D)
            mode = (mode & ~SONO_MODE_3D) | SONO_MODE_2D;
        else if (m & SONO_MODE_3D)
            mode = (mode & ~SONO_MODE_2D) | SONO_MODE_3D;
    }
    if (m & SONO_MODE_3D_HEAD_RELATIVE)
        mode = (mode & ~SONO_MODE_3D_WORLD_RELATIVE) | SONO_MODE_3D_HEAD_RELATIVE;
    else if (m & SONO_MODE_3D_WORLD_RELATIVE)
        mode = (mode & ~SONO_MODE_3D_HEAD_RELATIVE) | SONO_MODE_3D_WORLD_RELATIVE;
    const uint32_t rolloff = SONO_MODE_3D_LOG_ROLLOFF | SONO_MODE_3D_LINEAR_ROLLOFF | SONO_MODE_3D_CUSTOM_ROLLOFF;
    // The first of the three bits found in m replaces whichever rolloff was set; the break keeps a
    // second bit in m from overriding it.
    for (uint32_t bit : {SONO_MODE_3D_LOG_ROLLOFF, SONO_MODE_3D_LINEAR_ROLLOFF, SONO_MODE_3D_CUSTOM_ROLLOFF}) {
        if (m & bit) {
            mode = (mode & ~rolloff) | bit;
            break;
        }
    }
    // Unlike the groups above, the top two bits are copied from m even when they are zero there,
    // so a call that leaves them out clears them.
    const uint32_t top = 0xC0000000u;
    mode = (mode & ~top) | (m & top);
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetMode(uint32_t *outMode) const {
    if (!outMode)
        return SONO_RESULT_BAD_ARGUMENT;
    *outMode = mode;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::SetLoopCount(int32_t count) {
    // Every count except 0, including -1, switches to normal looping, so a sound that looped back
    // and forth loses that mode here. The count is stored only once the mode has been accepted.
    const SonoResult r = SetMode(count ? SONO_MODE_LOOP_NORMAL : SONO_MODE_LOOP_OFF);
    if (r == SONO_RESULT_OK)
        loopCount = count;
    return r;
}

// Both ends are inclusive sample positions once converted, and each may come in its own unit.
// Nothing is stored until both are known to be good, so a failing call leaves the old loop in
// place.
SonoResult SonoSound::SetLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
    uint32_t s = 0, e = 0;
    if (ToSamples(this, start, startUnit, &s) != SONO_RESULT_OK || ToSamples(this, end, endUnit, &e) != SONO_RESULT_OK)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (s >= length)
        s = 0;
    // An end of 0 stands for the last sample. In a sound of 1000 samples, start 100 and end 0 give
    // e = 999 and a loop length of 999 - 100 + 1 = 900.
    if (e >= length || e == 0)
        e = length ? length - 1 : 0;
    // A loop needs at least two samples: equal start and end are refused, which also refuses a
    // sound of length 0 or 1.
    if (s >= e)
        return SONO_RESULT_BAD_ARGUMENT;
    loopStart = s;
    loopLength = e - s + 1;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetLoopPoints(uint32_t *start, uint32_t startUnit, uint32_t *end, uint32_t endUnit) const {
    if (start && FromSamples(this, loopStart, startUnit, start) != SONO_RESULT_OK)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    // Turns the stored length back into an inclusive end: start 100 and length 900 report 999.
    if (end && FromSamples(this, loopStart + loopLength - 1, endUnit, end) != SONO_RESULT_OK)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetLength(uint32_t *outLength, uint32_t unit) const {
    if (!outLength)
        return SONO_RESULT_BAD_ARGUMENT;
    switch (unit) {
    case SONO_TIMEUNIT_PCM:
        *outLength = length;
        return SONO_RESULT_OK;
    // The sentence unit answers with the number of entries in the sentence, not with a duration.
    case SONO_TIMEUNIT_SENTENCE:
        *outLength = uint32_t(sentenceCount);
        return SONO_RESULT_OK;
    // The unknown-length marker is passed on as it is, because scaling it would turn it into an
    // ordinary-looking number. A frequency that truncates to 0 also answers unknown, which avoids
    // the division.
    case SONO_TIMEUNIT_MS:
        *outLength = length == SONO_SOUND_UNKNOWN_LENGTH || uint32_t(defaultFrequency) == 0
                         ? SONO_SOUND_UNKNOWN_LENGTH
                         : uint32_t(uint64_t(length) * 1000u / uint64_t(defaultFrequency));
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_PCMBYTES:
        if (length == SONO_SOUND_UNKNOWN_LENGTH) {
            *outLength = SONO_SOUND_UNKNOWN_LENGTH;
            return SONO_RESULT_OK;
        }
        // A compressed sample is measured as if decoded to two bytes per channel: 1000 stereo
        // samples give 1000 * 2 * 2 = 4000 bytes.
        if (mode & SONO_MODE_COMPRESSED_SAMPLE) {
            *outLength = length * uint32_t(channels) * 2;
            return SONO_RESULT_OK;
        }
        return SonoSamplesToBytes(length, outLength, channels, format);
    default:
        return codec ? codec->GetLength(outLength, unit) : SONO_RESULT_BAD_ARGUMENT;
    }
}

SonoResult SonoSound::GetFormat(int32_t *outType, int32_t *outFormat, int32_t *outChannels, int32_t *outBits) const {
    if (outType)
        *outType = type;
    if (outFormat)
        *outFormat = format;
    if (outChannels)
        *outChannels = channels;
    // Handled last because it is the one answer that can fail; the outputs above are already
    // written when an error comes back from here.
    if (outBits)
        return SonoFormatBits(format, outBits);
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetName(char *buffer, int32_t size) const {
    if (!buffer)
        return SONO_RESULT_BAD_ARGUMENT;
    // A sound without a name, such as one opened from memory, answers with the text "(null)" and
    // success.
    const char *text = name ? name : "(null)";
    // At most 256 bytes are copied however large the caller says the buffer is, and a size of zero
    // or less copies nothing.
    const size_t limit = size_t(size < 256 ? (size > 0 ? size : 0) : 256);
    const size_t n = std::strlen(text) + 1;
    std::memcpy(buffer, text, n < limit ? n : limit);
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetNumTags(int32_t *outTotal, int32_t *outUpdated) const {
    if (!outTotal && !outUpdated)
        return SONO_RESULT_BAD_ARGUMENT;
    // Having no codec or no tag list counts as having zero tags, so counting succeeds where GetTag
    // answers UNSUPPORTED.
    if (!codec || !codec->tags) {
        if (outTotal)
            *outTotal = 0;
        if (outUpdated)
            *outUpdated = 0;
        return SONO_RESULT_OK;
    }
    return SonoTagListCount(codec->tags, outTotal, outUpdated);
}

SonoResult SonoSound::GetTag(const char *tagName, int32_t index, SonoTagRecord *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!codec || !codec->tags)
        return SONO_RESULT_UNSUPPORTED;
    return SonoTagListGet(codec->tags, tagName, index, out);
}

SonoResult SonoSound::GetOpenState(int32_t *outState, uint32_t *outPercent, bool *outStarving) const {
    // The acquire load pairs with the release store in JoinSystem: a caller that sees READY also
    // sees everything the loader thread wrote to the sound before it.
    int32_t state = __atomic_load_n(&openState, __ATOMIC_ACQUIRE);
    // While ReadData is running, a ready sound reports state 4 instead. Loading and error states
    // are not replaced.
    if (state == SONO_OPENSTATE_READY && (stateBits & SONO_SOUND_READING))
        state = 4;
    if (outState)
        *outState = state;
    if (outPercent)
        *outPercent = 0;
    if (outStarving)
        *outStarving = codec && codec->file && (codec->file->flags & SONO_FILE_STARVING);
    return SONO_RESULT_OK;
}

// Reads decoded bytes straight from the codec, in blocks, from wherever the codec stands. Running
// out of data returns END_OF_DATA with the partial count in outRead; another error returns at once
// and leaves outRead unwritten.
SonoResult SonoSound::ReadData(void *buffer, uint32_t bytes, uint32_t *outRead) {
    if (!codec)
        return SONO_RESULT_PLUGIN_MISSING;
    if (!buffer)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!codec->file)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    SonoWaveFormat wave{};
    SonoResult r = codec->GetWaveFormat(codec->subSound, &wave);
    if (r != SONO_RESULT_OK)
        return r;
    const uint32_t align = wave.blockAlign > 0 ? uint32_t(wave.blockAlign) : 0;
    uint32_t block = 0x4000;
    // Blocks are cut to a multiple of the codec's alignment. With an alignment of 36, 16384 leaves
    // a remainder of 4, so the block is 16380. An alignment of 20000 would leave 0, so one whole
    // aligned unit is used instead.
    if (align) {
        block -= block % align;
        if (block == 0)
            block = align;
    }
    // GetOpenState looks at this mark, so each way out of the method from here on has to clear it.
    stateBits |= SONO_SOUND_READING;
    uint32_t total = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    while (total < bytes) {
        const uint32_t ask = bytes - total < block ? bytes - total : block;
        uint32_t got = 0;
        r = codec->Read(out + total, ask, &got);
        if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA) {
            stateBits &= ~SONO_SOUND_READING;
            return r;
        }
        // The callback gets the block just read, in place in the caller's buffer, before the next
        // block is asked for; anything it writes there is what the caller receives.
        if (pcmRead && got)
            pcmRead(reinterpret_cast<HSonoSound>(this), out + total, got);
        total += got;
        uint32_t samples = 0;
        SonoBytesToSamples(got, &samples, channels, format);
        // The position is kept in samples of the sound's own format and stops at the length, even
        // if the codec delivers more than the header promised.
        readPosition = readPosition + samples > length ? length : readPosition + samples;
        // A read that succeeds with no bytes is treated as the end, since otherwise the loop would
        // ask again forever. Bytes that arrive together with END_OF_DATA have already been counted
        // above.
        if (r == SONO_RESULT_END_OF_DATA || got == 0) {
            r = SONO_RESULT_END_OF_DATA;
            break;
        }
    }
    if (outRead)
        *outRead = total;
    stateBits &= ~SONO_SOUND_READING;
    return r;
}

// Points must come with strictly rising x. The array is not copied: the sound keeps the caller's
// pointer, so the array has to stay alive and unchanged while the sound uses it. A null pointer
// removes the curve and sets the count to 0.
SonoResult SonoSound::Set3dCustomRolloff(const SonoVector *points, int32_t count) {
    if (count < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    for (int32_t i = 1; points && i < count; ++i)
        if (!(points[i].x > points[i - 1].x) || !(points[i].y >= 0.0f && points[i].y <= 1.0f))
            return SONO_RESULT_BAD_ARGUMENT;
    rolloffPoints = points;
    rolloffCount = points ? count : 0;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::Get3dCustomRolloff(const SonoVector **outPoints, int32_t *outCount) const {
    if (outPoints)
        *outPoints = rolloffPoints;
    if (outCount)
        *outCount = rolloffCount;
    return SONO_RESULT_OK;
}

// ---- sub-sounds and sentences ----

namespace {

// Whether an entry may stand in this sound's sentence: 72 for another kind,
// 25 for another format, 49 for one that does not mix in software.
SonoResult CheckSentenceEntry(const SonoSound *sound, const SonoSound *entry) {
    // The tests run from kind to format to software mixing, so an entry that fails several of them
    // is reported by the first. SetSubSound uses this once a sentence exists and its format is
    // therefore fixed.
    if (entry->IsStream() != sound->IsStream() ||
        (entry->mode & SONO_MODE_COMPRESSED_SAMPLE) != (sound->mode & SONO_MODE_COMPRESSED_SAMPLE))
        return SONO_RESULT_SENTENCE_MISMATCH;
    if (entry->format != sound->format || entry->channels != sound->channels)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (!entry->IsStream() && !(entry->mode & SONO_MODE_SOFTWARE))
        return SONO_RESULT_NEEDS_SOFTWARE;
    return SONO_RESULT_OK;
}

}  // namespace

// Makes the table once; a second call is refused, so an existing table cannot be dropped with its
// entries. The zeroed memory matters, because a null slot means "no sound here" to the other
// methods.
SonoResult SonoSound::AllocateSubSounds(int32_t count) {
    if (count < 1 || subSounds)
        return SONO_RESULT_BAD_ARGUMENT;
    subSounds = static_cast<SonoSound **>(SONO_CALLOC(uint32_t(sizeof(SonoSound *) * uint32_t(count))));
    if (!subSounds)
        return SONO_RESULT_OUT_OF_MEMORY;
    subSoundCount = count;
    subSoundsUsed = 0;
    return SONO_RESULT_OK;
}

namespace {

// A stream's entries change only while its stream thread is not decoding,
// a sample's only while the mixer is not reading them.
class StreamEntriesLock {
public:
    // Picks the locks by the kind of sound: a stream takes the two stream locks, a software sample
    // the two graph locks, a hardware sample or a sound without a system none. The choice is kept
    // in members, so the destructor releases exactly what was taken even if the sound's mode has
    // changed meanwhile.
    explicit StreamEntriesLock(const SonoSound *sound)
        : update_(sound->IsStream() && sound->system ? sound->system->streamUpdateLock : nullptr),
          channel_(sound->IsStream() && sound->system ? sound->system->streamChannelLock : nullptr),
          graph_(!sound->IsStream() && (sound->mode & SONO_MODE_SOFTWARE) && sound->system
                     ? &sound->system->graph
                     : nullptr) {
        // The order is fixed, update before channel and request before graph, and the destructor
        // undoes it in reverse. Code that takes both locks of a pair in the opposite order could
        // deadlock with this.
        if (update_)
            SonoLockEnter(update_);
        if (channel_)
            SonoLockEnter(channel_);
        if (graph_) {
            graph_->requestLock.lock();
            graph_->graphLock.lock();
        }
    }
    ~StreamEntriesLock() {
        if (graph_) {
            graph_->graphLock.unlock();
            graph_->requestLock.unlock();
        }
        if (channel_)
            SonoLockLeave(channel_);
        if (update_)
            SonoLockLeave(update_);
    }
    StreamEntriesLock(const StreamEntriesLock &) = delete;
    StreamEntriesLock &operator=(const StreamEntriesLock &) = delete;

private:
    HSonoLock update_;
    HSonoLock channel_;
    DspGraph *graph_;
};

}  // namespace

// Puts a sound into a slot, or empties the slot when sound is null. The sound that stood there is
// detached but not released, so whoever holds it still owns it. Release depends on this to take
// itself out of its parent.
SonoResult SonoSound::SetSubSound(int32_t index, SonoSound *sound) {
    if (!subSounds || index < 0 || index >= subSoundCount)
        return SONO_RESULT_BAD_ARGUMENT;
    if (sound && sound->parent)
        return SONO_RESULT_SUBSOUND_HAS_PARENT;
    // When a single object serves all sounds of the codec, individual slots cannot be replaced.
    if (sharedSubSound)
        return SONO_RESULT_SUBSOUND_SHARED;
    const StreamEntriesLock hold(this);
    // Asked again now that the locks are held: another thread may have attached the sound
    // elsewhere while this one was waiting.
    if (sound && sound->parent)
        return SONO_RESULT_SUBSOUND_HAS_PARENT;
    if (sound && sentence) {
        // The check comes before anything is changed, so a refused sound leaves the old entry and
        // the sentence as they were.
        const SonoResult r = CheckSentenceEntry(this, sound);
        if (r != SONO_RESULT_OK)
            return r;
    }
    SonoSound *old = subSounds[index];
    const uint32_t oldLength = old ? old->length : 0;
    const uint32_t newLength = sound ? sound->length : 0;
    if (old) {
        old->parent = nullptr;
        --subSoundsUsed;
    }
    subSounds[index] = sound;
    if (sound) {
        sound->parent = this;
        sound->subSoundIndex = index;
        ++subSoundsUsed;
    }
    if (sentence) {
        bool used = false;
        // An index may occur several times in a sentence, and the total is corrected once for
        // each. With entries 0, 1, 0 of lengths 100, 50, 100 the total is 250; putting a sound of
        // length 30 at index 0 gives 250 - 70 - 70 = 110.
        for (int32_t i = 0; i < sentenceCount; ++i) {
            if (sentence[i].subSound == index) {
                sentence[i].length = newLength;
                length = length - oldLength + newLength;
                used = true;
            }
        }
        // The old loop points may lie beyond the new end, so the loop is set back to the whole
        // sentence. If the sentence does not use this index, its loop stays.
        if (used) {
            loopStart = 0;
            loopLength = length;
        }
    }
    // Called while the locks are still held, and with the old length, because the table already
    // shows the new entry and the old length can no longer be read from it.
    if (sentence)
        SonoSystemFollowSentence(system, this, index, oldLength);
    if (sound && IsStream())
        stateBits |= 0x10;  // the ring must be refilled from the new entry
    return SONO_RESULT_OK;
}

// An empty slot is not an error: the call succeeds and hands out null.
SonoResult SonoSound::GetSubSound(int32_t index, SonoSound **outSound) {
    if (!outSound || !subSounds || index < 0 || index >= subSoundCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSound = subSounds[index];
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetNumSubSounds(int32_t *outCount) const {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = subSoundCount;
    return SONO_RESULT_OK;
}

// Sets the order in which sub-sounds are played as one sound. With no list the first count slots
// are used in turn; with a list, indexes may repeat and count may exceed the number of slots.
// Empty slots are allowed and count as length 0.
SonoResult SonoSound::SetSentence(const int32_t *list, int32_t count) {
    if (!subSounds || count < 1 || (!list && count > subSoundCount))
        return SONO_RESULT_BAD_ARGUMENT;
    if (!IsStream() && !(mode & SONO_MODE_SOFTWARE))
        return SONO_RESULT_NEEDS_SOFTWARE;
    // Format and channels are gathered in locals and stored only at the end, so a refused sentence
    // leaves the sound unchanged. A parent that has no format yet takes that of the first occupied
    // entry, and the later entries must agree with it.
    int32_t sentenceFormat = format, sentenceChannels = channels;
    bool haveFormat = format != 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = list ? list[i] : i;
        if (index < 0 || index >= subSoundCount)
            return SONO_RESULT_BAD_ARGUMENT;
        const SonoSound *entry = subSounds[index];
        if (!entry)
            continue;
        if (entry->IsStream() != IsStream() ||
            (entry->mode & SONO_MODE_COMPRESSED_SAMPLE) != (mode & SONO_MODE_COMPRESSED_SAMPLE))
            return SONO_RESULT_SENTENCE_MISMATCH;
        if (!haveFormat) {
            sentenceFormat = entry->format;
            sentenceChannels = entry->channels;
            haveFormat = true;
        } else if (entry->format != sentenceFormat || entry->channels != sentenceChannels) {
            return SONO_RESULT_UNSUPPORTED_FORMAT;
        }
        if (!entry->IsStream() && !(entry->mode & SONO_MODE_SOFTWARE))
            return SONO_RESULT_NEEDS_SOFTWARE;
    }
    const StreamEntriesLock hold(this);
    auto *entries = static_cast<SonoSentenceEntry *>(SONO_CALLOC(uint32_t(sizeof(SonoSentenceEntry) * uint32_t(count))));
    if (!entries)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Summed in 64 bits because lengths can add up past 32 bits: two entries of 3,000,000,000
    // samples would wrap to 1,705,032,704 and look valid. The true sum of 6,000,000,000 is refused
    // below.
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        entries[i].subSound = list ? list[i] : i;
        const SonoSound *entry = subSounds[entries[i].subSound];
        entries[i].length = entry ? entry->length : 0;
        total += entries[i].length;
    }
    if (total >= SONO_SOUND_UNKNOWN_LENGTH) {
        SONO_FREE(entries);
        return SONO_RESULT_BAD_ARGUMENT;  // the sum must stay a length
    }
    // The old sentence is freed only after the new one has passed its last check, and under the
    // locks, since a reader could otherwise still be walking it.
    SONO_FREE(sentence);
    sentence = entries;
    sentenceCount = count;
    format = sentenceFormat;
    channels = sentenceChannels;
    length = uint32_t(total);
    loopStart = 0;
    loopLength = length;
    // The same mark SetSubSound sets: what the ring holds was decoded for the previous order.
    if (IsStream())
        stateBits |= 0x10;
    return SONO_RESULT_OK;
}

// ---- sync points ----

SonoResult SonoSound::AddSyncPoint(uint32_t offset, uint32_t unit, const char *pointName, SonoSyncPoint **outPoint,
                                   int32_t subSoundIndex) {
    // The two marker nodes are made with the first point. With them each real point has a
    // neighbour on both sides, so inserting and deleting need no special cases at the ends. If
    // either allocation fails both are dropped, leaving the list as if never begun.
    if (!syncHead) {
        syncHead = static_cast<SonoSyncPoint *>(SONO_CALLOC(sizeof(SonoSyncPoint)));
        syncTail = static_cast<SonoSyncPoint *>(SONO_CALLOC(sizeof(SonoSyncPoint)));
        if (!syncHead || !syncTail) {
            SONO_FREE(syncHead);
            SONO_FREE(syncTail);
            syncHead = syncTail = nullptr;
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        syncTail->offset = 0xFFFFFFFFu;
        syncHead->next = syncTail;
        syncTail->prev = syncHead;
    }
    uint32_t samples = 0;
    if (unit != SONO_TIMEUNIT_PCM && unit != SONO_TIMEUNIT_PCMBYTES && unit != SONO_TIMEUNIT_MS)
        return SONO_RESULT_BAD_ARGUMENT;
    if (ToSamples(this, offset, unit, &samples) != SONO_RESULT_OK)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *point = static_cast<SonoSyncPoint *>(SONO_CALLOC(sizeof(SonoSyncPoint)));
    if (!point)
        return SONO_RESULT_OUT_OF_MEMORY;
    if (pointName) {
        // The buffer is one byte longer than the longest copy and starts zeroed, so a name cut at
        // 256 characters still ends in a zero.
        point->name = static_cast<char *>(SONO_CALLOC(257));
        if (!point->name) {
            SONO_FREE(point);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        std::strncpy(point->name, pointName, 256);
    }
    point->offset = samples;
    point->subSound = subSoundIndex;
    // Keeps the list sorted by offset. Equal offsets are stepped over, so points at the same place
    // stay in the order they were added: with points at 100 and 200, a new one at 100 lands
    // between them.
    SonoSyncPoint *at = syncHead->next;
    while (at != syncTail && at->offset <= samples)
        at = at->next;
    point->next = at;
    point->prev = at->prev;
    at->prev->next = point;
    at->prev = point;
    ++syncCount;
    // The pointer handed out is the list node itself. It stays valid until DeleteSyncPoint or the
    // release of the sound.
    if (outPoint)
        *outPoint = point;
    return SONO_RESULT_OK;
}

bool SonoSound::SyncPointHeard(const SonoSyncPoint *point) const {
    // The object shared by every sound of a codec holds all their points;
    // only the current sound's count.
    const bool shared = parent && parent->sharedSubSound == this;
    return !shared || point->subSound == subSoundIndex;
}

SonoResult SonoSound::GetNumSyncPoints(int32_t *outCount) const {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t n = 0;
    // Walks the list instead of returning syncCount, because on a shared sub-sound object some of
    // the points belong to other sounds.
    for (SonoSyncPoint *p = syncHead ? syncHead->next : nullptr; p && p != syncTail; p = p->next)
        n += SyncPointHeard(p) ? 1 : 0;
    *outCount = n;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::GetSyncPoint(int32_t index, SonoSyncPoint **outPoint) const {
    if (!outPoint || index < 0 || !syncHead)
        return SONO_RESULT_BAD_ARGUMENT;
    // The index counts only points that belong to the current sound. With points for sub-sounds 0,
    // 1, 0 on a shared object now standing at 0, index 1 gives the third node.
    for (SonoSyncPoint *p = syncHead->next; p && p != syncTail; p = p->next) {
        if (!SyncPointHeard(p))
            continue;
        if (index-- == 0) {
            *outPoint = p;
            return SONO_RESULT_OK;
        }
    }
    return SONO_RESULT_BAD_ARGUMENT;
}

SonoResult SonoSound::GetSyncPointInfo(const SonoSyncPoint *point, char *nameBuffer, int32_t nameLength,
                                       uint32_t *outOffset, uint32_t unit) const {
    if (!point || (!nameBuffer && !outOffset))
        return SONO_RESULT_BAD_ARGUMENT;
    if (nameBuffer && nameLength > 0) {
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand. A point without a name gives an empty string.
        std::strncpy(nameBuffer, point->name ? point->name : "", size_t(nameLength) - 1);
        nameBuffer[nameLength - 1] = 0;
    }
    if (outOffset && FromSamples(this, point->offset, unit, outOffset) != SONO_RESULT_OK)
        return SONO_RESULT_BAD_ARGUMENT;
    return SONO_RESULT_OK;
}

SonoResult SonoSound::DeleteSyncPoint(SonoSyncPoint *point) {
    // The markers are refused because the list could not work without them. The point must come
    // from this sound's own list, as its neighbours are joined without a search and this sound's
    // count is lowered.
    if (!point || point == syncHead || point == syncTail)
        return SONO_RESULT_BAD_ARGUMENT;
    point->prev->next = point->next;
    point->next->prev = point->prev;
    SONO_FREE(point->name);
    SONO_FREE(point);
    --syncCount;
    return SONO_RESULT_OK;
}

// ---- the sample ----

namespace {

// Gives the size of one sample of one channel, or 0 when the format cannot be converted; LockParts
// takes 0 as a reason to refuse.
uint32_t BytesPerSample(int32_t format) {
    uint32_t bytes = 0;
    return SonoSamplesToBytes(1, &bytes, 1, format) == SONO_RESULT_OK ? bytes : 0;
}

// Copies every part's range (the whole's locked range divided among the
// parts) into the interleave buffer, or back from it.
SonoResult CopyParts(SonoSample *s, bool intoBuffer) {
    const uint32_t n = uint32_t(s->partCount);
    const uint32_t b = BytesPerSample(s->format);
    // Each part holds one channel, so the whole's range is divided by their number. For two 16-bit
    // parts, a lock at byte 8 for 16 bytes becomes byte 4 for 8 bytes in each part, which is 4
    // samples.
    const uint32_t partOffset = s->lockedOffset / n, partBytes = s->lockedLength / n;
    auto *buffer = static_cast<uint8_t *>(s->interleave);
    SonoResult result = SONO_RESULT_OK;
    for (uint32_t i = 0; i < n; ++i) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        SonoResult r = s->parts[i]->Lock(partOffset, partBytes, &p1, &p2, &l1, &l2);
        if (r != SONO_RESULT_OK) {
            // The first error is the one reported, but the remaining parts are still copied, so
            // one failing part does not leave the others out of step.
            if (result == SONO_RESULT_OK)
                result = r;
            continue;
        }
        // A part may return its range in two pieces, as a circular buffer does. The loop below is
        // held to what was really granted as well as to what was asked, and moves on to the second
        // piece once the first is used up.
        const uint32_t have = (l1 + (p2 ? l2 : 0)) / b;
        for (uint32_t k = 0; k < have && k < partBytes / b; ++k) {
            const uint32_t at = k * b;
            auto *part = at < l1 ? static_cast<uint8_t *>(p1) + at : static_cast<uint8_t *>(p2) + (at - l1);
            // Sample k of part i lies at (k * n + i) * b in the interleaved buffer: with two
            // 16-bit parts, sample 3 of part 1 is at byte (3 * 2 + 1) * 2 = 14.
            uint8_t *mixed = buffer + (size_t(k) * n + i) * b;
            if (intoBuffer)
                std::memcpy(mixed, part, b);
            else
                std::memcpy(part, mixed, b);
        }
        r = s->parts[i]->Unlock(p1, p2, l1, l2);
        if (result == SONO_RESULT_OK)
            result = r;
    }
    return result;
}

// The parts' range shown interleaved; the system's sample lock stays held
// until the unlock, since every split sample shares the one buffer.
SonoResult LockParts(SonoSample *s, uint32_t offset, uint32_t bytes, void **ptr1, void **ptr2, uint32_t *len1,
                     uint32_t *len2) {
    const uint32_t b = BytesPerSample(s->format);
    // These refusals come before the lock is taken, so a caller that gets one of them has nothing
    // to unlock.
    if ((s->mode & SONO_MODE_COMPRESSED_SAMPLE) || b == 0)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    // A range the shared buffer cannot hold would be written past its end.
    if (!s->interleave || !s->system || bytes > SONO_SAMPLE_SCRATCH_BYTES)
        return SONO_RESULT_BAD_ARGUMENT;
    HSonoLock lock = s->system->sampleLock;
    if (lock)
        SonoLockEnter(lock);
    // The range is remembered because UnlockParts gets no arguments for it: CopyParts uses these
    // two fields to write back exactly what was shown.
    s->lockedOffset = offset;
    s->lockedLength = bytes;
    *ptr1 = s->interleave;
    *len1 = bytes;
    if (ptr2)
        *ptr2 = nullptr;
    if (len2)
        *len2 = 0;
    // The present contents are copied in first, so a caller that changes only some of the bytes
    // writes the rest back as they were. If the copy fails the lock is given up here, because no
    // unlock will follow.
    const SonoResult r = CopyParts(s, true);
    if (r != SONO_RESULT_OK && lock)
        SonoLockLeave(lock);
    return r;
}

SonoResult UnlockParts(SonoSample *s) {
    // The buffer must be copied back before the lock is left; after that another split sample may
    // fill it. The lock is left even when the copy failed.
    const SonoResult r = CopyParts(s, false);
    if (s->system && s->system->sampleLock)
        SonoLockLeave(s->system->sampleLock);
    return r;
}

// Reads interleaved data into the parts a buffer's worth at a time.
SonoResult LoadParts(SonoSample *s, uint32_t byteOffset, uint32_t bytes, uint32_t *outRead) {
    uint32_t frame = 0;
    SonoSamplesToBytes(1, &frame, s->channels, s->format);
    if (frame == 0 || frame > SONO_SAMPLE_SCRATCH_BYTES)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    // The block is rounded down to whole frames, so no lap splits a frame between channels. A
    // 6-byte frame, for instance, gets the largest multiple of 6 that the scratch buffer can hold.
    const uint32_t block = SONO_SAMPLE_SCRATCH_BYTES - SONO_SAMPLE_SCRATCH_BYTES % frame;
    uint32_t done = 0;
    SonoResult r = SONO_RESULT_OK;
    while (done < bytes && r == SONO_RESULT_OK) {
        const uint32_t want = bytes - done < block ? bytes - done : block;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        // The sample has parts here, so this takes the LockParts route: the interleaved scratch
        // buffer comes back as a single piece, and p1 with l1 covers the whole request.
        r = s->Lock(byteOffset + done, want, &p1, &p2, &l1, &l2);
        if (r != SONO_RESULT_OK)
            break;
        uint32_t got = 0;
        r = s->ReadData(p1, l1, &got);
        // The unlock runs even after a failed or short read, since it copies the data to the parts
        // and releases the lock. A read error is reported ahead of an unlock error.
        const SonoResult u = s->Unlock(p1, p2, l1, l2);
        if (r == SONO_RESULT_OK)
            r = u;
        done += got;
        // Fewer bytes than asked means the codec has nothing more to give; the parts keep whatever
        // they held beyond this point.
        if (got < want)
            break;
    }
    if (outRead)
        SonoBytesToSamples(done, outRead, s->channels, s->format);
    return r;
}

// Also cleans up after a split creation that stopped halfway, when there are fewer parts than
// channels. Each slot is emptied before its part is released. With no parts and no buffer it does
// nothing.
void ReleaseParts(SonoSample *s) {
    for (int32_t i = 0; i < s->partCount; ++i) {
        SonoSample *part = s->parts[i];
        s->parts[i] = nullptr;
        if (part) {
            part->codec = nullptr;
            part->Release(true);
        }
    }
    s->partCount = 0;
    // Split samples share the scratch block, so this gives back one claim on it and does not free
    // it directly. The claim was taken in CreateSplitSample, and a set interleave pointer is the
    // sign that it is held.
    if (s->interleave && s->system) {
        // Samples are made and freed on the loader thread too.
        HSonoLock lock = s->system->sampleLock;
        if (lock)
            SonoLockEnter(lock);
        SonoSharedBlockRelease(&s->system->scratch, __FILE__, __LINE__);
        if (lock)
            SonoLockLeave(lock);
    }
    s->interleave = nullptr;
}

}  // namespace

SonoSample::SonoSample() : data{} {}

SonoResult SonoSample::Release(bool freeMemory) {
    ForgetLoad();
    // The mark is only tested here and is set by SonoSound::Release at the end; setting it already
    // at this point would make that call turn itself away.
    if (stateBits & SONO_SOUND_RELEASING)
        return SONO_RESULT_BAD_HANDLE;
    if (system)
        SonoSystemStopSound(system, this);
    // A sentence the parent plays may be reading this data: it leaves the
    // sentence before the data goes.
    if (parent && parent->sentence) {
        SonoSound *owner = parent;
        // SetSubSound clears the parent pointer, after which the base release could no longer tell
        // that the codec is the parent's and would release it. It has to be dropped before that.
        if (codec == owner->codec)
            codec = nullptr;  // the parent's: it stays with the parent
        owner->SetSubSound(subSoundIndex, nullptr);
    }
    if (data.dataMemory) {
        // The system and the callback are filled in right before the release so that channels
        // still reading this data can be found and stopped first.
        data.system = system;
        data.stopChannels = StopSampleChannels;
        SoftwareSampleRelease(&data);
    }
    ReleaseOutputSample(this);
    ReleaseParts(this);
    return SonoSound::Release(freeMemory);
}

// Gives the data block the software mixer reads: the sample's own, or the back-end's record when
// that back-end keeps its data in the mixer's form. Callers must allow for null, which a split
// sample or a true hardware sample returns.
SoftwareSample *SonoSample::MixData() {
    if (partCount > 0)
        return nullptr;  // the parts hold the data
    if (!outputSample)
        return &data;
    return outputOps && outputOps->softwareData ? static_cast<SoftwareSample *>(outputSample) : nullptr;
}

SonoResult SonoSample::Lock(uint32_t offset, uint32_t bytes, void **ptr1, void **ptr2, uint32_t *len1,
                            uint32_t *len2) {
    if (!ptr1 || !len1)
        return SONO_RESULT_BAD_ARGUMENT;
    // Three routes, tested in the same order as in Unlock: mono parts, a back-end record, the
    // software data. The order matters because a split sample has neither a record nor data of its
    // own.
    if (partCount > 0)
        return LockParts(this, offset, bytes, ptr1, ptr2, len1, len2);
    if (outputSample)
        return outputOps->lock(outputSample, offset, bytes, ptr1, ptr2, len1, len2);
    return SoftwareSampleLock(&data, offset, bytes, ptr1, ptr2, len1, len2);
}

SonoResult SonoSample::Unlock(void *ptr1, void *ptr2, uint32_t len1, uint32_t len2) {
    if (!ptr1 || !len1)
        return SONO_RESULT_BAD_ARGUMENT;
    if (partCount > 0)
        return UnlockParts(this);
    if (outputSample)
        return outputOps->unlock(outputSample, ptr1, ptr2, len1, len2);
    return SoftwareSampleUnlock(&data, ptr1, ptr2, len1, len2);
}

SonoResult SonoSample::SetMode(uint32_t m) {
    const SonoResult r = SonoSound::SetMode(m);
    // The mixer reads loop settings from the data block and not from the sound, so they are copied
    // there. A sample whose data has not been made yet is skipped.
    SoftwareSample *mix = MixData();
    if (r == SONO_RESULT_OK && mix && mix->dataMemory)
        SoftwareSampleSetMode(mix, mode & (SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI));
    for (int32_t i = 0; r == SONO_RESULT_OK && i < partCount; ++i)
        parts[i]->SetMode(m);
    return r;
}

SonoResult SonoSample::SetLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
    const SonoResult r = SonoSound::SetLoopPoints(start, startUnit, end, endUnit);
    SoftwareSample *mix = MixData();
    if (r == SONO_RESULT_OK && mix && mix->dataMemory)
        SoftwareSampleSetLoopPoints(mix, loopStart, loopLength);
    for (int32_t i = 0; r == SONO_RESULT_OK && i < partCount; ++i)
        parts[i]->SetLoopPoints(start, startUnit, end, endUnit);
    return r;
}

SonoResult SonoSample::SetDefaults(float frequency, float volume, float pan, int32_t priority) {
    // Each part plays on a voice of its own, so every default set on the whole is repeated on the
    // parts to keep the channels alike.
    const SonoResult r = SonoSound::SetDefaults(frequency, volume, pan, priority);
    for (int32_t i = 0; r == SONO_RESULT_OK && i < partCount; ++i)
        parts[i]->SetDefaults(frequency, volume, pan, priority);
    return r;
}

SonoResult SonoSample::Set3dMinMaxDistance(float minimum, float maximum) {
    const SonoResult r = SonoSound::Set3dMinMaxDistance(minimum, maximum);
    for (int32_t i = 0; r == SONO_RESULT_OK && i < partCount; ++i)
        parts[i]->Set3dMinMaxDistance(minimum, maximum);
    return r;
}

SonoResult SonoSample::SetLoopCount(int32_t count) {
    const SonoResult r = SonoSound::SetLoopCount(count);
    for (int32_t i = 0; r == SONO_RESULT_OK && i < partCount; ++i)
        parts[i]->SetLoopCount(count);
    return r;
}

// Reads samples from the codec's present position into the data at offset. The offset chooses only
// where the data goes; placing the codec is up to the caller, as FillSample does. The number of
// samples read is reported even when the read ended early.
SonoResult SonoSample::Load(uint32_t offset, uint32_t samples, uint32_t *outRead) {
    if (outRead)
        *outRead = 0;
    uint32_t byteOffset = 0, bytes = 0;
    SonoSamplesToBytes(offset, &byteOffset, channels, format);
    SonoSamplesToBytes(samples, &bytes, channels, format);
    if (partCount > 0)
        return LoadParts(this, byteOffset, bytes, outRead);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    SonoResult r = Lock(byteOffset, bytes, &p1, &p2, &l1, &l2);
    if (r != SONO_RESULT_OK)
        return r;
    uint32_t got1 = 0, got2 = 0;
    r = ReadData(p1, l1, &got1);
    // A lock may return the range in two pieces; the second continues the data where the first
    // stopped, and is skipped if the first read already ended or failed.
    if (r == SONO_RESULT_OK && p2 && l2)
        r = ReadData(p2, l2, &got2);
    Unlock(p1, p2, l1, l2);
    if (outRead)
        SonoBytesToSamples(got1 + got2, outRead, channels, format);
    return r;
}

// ---- creation ----

namespace {

constexpr uint32_t kSampleLoopBits = SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI;

// The back-end's pool a hardware sound of this mode would play from: only
// a back-end that makes its own samples plays them, and only with voices.
SonoChannelPool *HardwarePool(const SonoSystem *system, uint32_t mode) {
    SonoOutput *output = system->output;
    if (!output || !output->description.createSample || !output->description.sampleOps)
        return nullptr;
    SonoChannelPool *pool = (mode & SONO_MODE_3D) ? output->pool3d : output->pool2d;
    return pool && pool->count > 0 ? pool : nullptr;
}

// Channels a sample of this output can hold; 1 when the output does not say.
int32_t SampleChannelLimit(SonoOutput *output, uint32_t mode, int32_t format) {
    int32_t limit = 1;
    if (output->description.getSampleMaxChannels &&
        output->description.getSampleMaxChannels(&output->state, mode, format, &limit) != SONO_RESULT_OK)
        limit = 1;
    return limit;
}

// A hardware sample as mono parts the back-end makes, one per channel.
SonoResult CreateSplitSample(SonoSystem *system, uint32_t mode, const SonoWaveFormat *wave, SonoSample *sample) {
    SonoOutput *output = system->output;
    void *block = nullptr;
    {
        // The claim on the shared block is taken under the sample lock because samples are made on
        // the loader thread as well; the lock is not kept while the back-end builds the parts.
        HSonoLock lock = system->sampleLock;
        if (lock)
            SonoLockEnter(lock);
        const SonoResult r = SonoSharedBlockAcquire(&system->scratch, SONO_SAMPLE_SCRATCH_BYTES, __FILE__, __LINE__,
                                                    &block);
        if (lock)
            SonoLockLeave(lock);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // The system and the buffer are set before the parts are made, since ReleaseParts needs both
    // to give the claim back if a part fails.
    sample->system = system;
    sample->interleave = block;
    sample->mode = mode;
    SonoWaveFormat mono = *wave;
    mono.channels = 1;
    SonoResult r = SONO_RESULT_OK;
    for (int32_t i = 0; i < wave->channels && r == SONO_RESULT_OK; ++i) {
        void *memory = SONO_CALLOC(sizeof(SonoSample));
        if (!memory) {
            r = SONO_RESULT_OUT_OF_MEMORY;
            break;
        }
        SonoSample *part = new (memory) SonoSample();
        // The part is counted before the back-end has made its record, so a failure below still
        // lets ReleaseParts find and free it. The caller has already checked that the channels fit
        // in the parts array.
        sample->parts[sample->partCount++] = part;
        part->whole = sample;
        part->system = system;
        part->type = sample->type;
        part->format = wave->format;
        part->channels = 1;
        part->defaultFrequency = float(wave->frequency);
        part->length = wave->lengthPcm;
        part->channelMask = wave->channelMask;
        part->loopStart = sample->loopStart;
        part->loopLength = sample->loopLength;
        part->minDistance = sample->minDistance;
        part->maxDistance = sample->maxDistance;
        part->mode = mode;
        // Each call gets a fresh copy, because the back-end receives a writable pointer and
        // changes made for one channel must not reach the next.
        SonoWaveFormat copy = mono;
        void *made = nullptr;
        r = output->description.createSample(&output->state, mode, &copy, &made);
        if (r == SONO_RESULT_OK) {
            part->outputSample = made;
            part->outputOps = output->description.sampleOps;
        }
    }
    if (r != SONO_RESULT_OK)
        ReleaseParts(sample);
    return r;
}

}  // namespace

// Decides where a sample's data lives and makes it there. The mode is settled first: the caller's
// bits come before the format's, 2D is the default, and one loop bit is left. The choice then
// falls on software data, one back-end sample, or split parts. The final mode is stored in the
// sample.
SonoResult SonoSystemCreateSample(SonoSystem *system, uint32_t mode, const SonoWaveFormat *wave,
                                  SonoSample *sample) {
    if (!sample || !wave)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!system)
        return SONO_RESULT_NOT_INITIALISED;
    if (wave->lengthPcm == SONO_SOUND_UNKNOWN_LENGTH)
        return SONO_RESULT_OUT_OF_MEMORY;  // the code callers know for a length that cannot be held
    if (!(mode & (SONO_MODE_HARDWARE | SONO_MODE_SOFTWARE)))
        mode |= wave->mode & (SONO_MODE_2D | SONO_MODE_3D | SONO_MODE_HARDWARE | SONO_MODE_SOFTWARE);
    if (!(mode & (SONO_MODE_2D | SONO_MODE_3D)))
        mode |= wave->mode & (SONO_MODE_2D | SONO_MODE_3D);
    if (mode & SONO_MODE_3D)
        mode &= ~SONO_MODE_2D;
    else
        mode |= SONO_MODE_2D;
    // The loop a file names is kept in the loop points; looping is the
    // caller's choice.
    mode = (mode & ~kSampleLoopBits) | ((mode & SONO_MODE_LOOP_NORMAL) ? SONO_MODE_LOOP_NORMAL
                                        : (mode & SONO_MODE_LOOP_BIDI)  ? SONO_MODE_LOOP_BIDI
                                                                        : SONO_MODE_LOOP_OFF);
    if (wave->mode & SONO_MODE_COMPRESSED_SAMPLE)
        mode = (mode & ~SONO_MODE_SAMPLE) | SONO_MODE_COMPRESSED_SAMPLE;
    // Data the caller keeps, and compressed data, are read by software voices.
    bool hardware = !(mode & SONO_MODE_SOFTWARE) && HardwarePool(system, mode) &&
                    !(mode & (SONO_MODE_OPEN_MEMORY_POINT | SONO_MODE_COMPRESSED_SAMPLE));
    // Splitting is considered only when the back-end cannot hold all channels in one sample:
    // stereo on an output with a limit of 1 is split, on an output with a limit of 2 it is not.
    const bool split = hardware && wave->channels >= 2 &&
                       wave->channels > SampleChannelLimit(system->output, mode, wave->format);
    // Parts play one per voice on the back-end's own voices; a back-end whose
    // voices mix software data, or more channels than a channel has voices,
    // leave the channels whole to the software mixer.
    if (split && (system->output->description.sampleOps->softwareData || wave->channels > SONO_SAMPLE_MAX_PARTS))
        hardware = false;
    if (!hardware) {
        if (!system->softwareOutput)
            return SONO_RESULT_NEEDS_SOFTWARE;
        mode = (mode & ~SONO_MODE_HARDWARE) | SONO_MODE_SOFTWARE;
        // A channel count is refused only when it passes both the mixer's fixed limit and what the
        // software output says it can hold.
        if (wave->channels > SONO_SOFTWARE_MAX_SAMPLE_CHANNELS &&
            SampleChannelLimit(system->softwareOutput, mode, wave->format) < wave->channels)
            return SONO_RESULT_TOO_MANY_CHANNELS;
        sample->mode = mode;
        // A sound of length 0, such as the table sample FillSample makes, still asks for one
        // sample of data; FillSample then sets the mixer's length back to 0.
        return SoftwareSampleCreate(&sample->data, wave->format, wave->channels, wave->lengthPcm ? wave->lengthPcm : 1,
                                    float(wave->frequency));
    }
    mode = (mode & ~SONO_MODE_SOFTWARE) | SONO_MODE_HARDWARE;
    if (split)
        return CreateSplitSample(system, mode, wave, sample);
    SonoOutput *output = system->output;
    // The back-end receives a writable pointer, so it works on a copy and the caller's format
    // stays as it was.
    SonoWaveFormat copy = *wave;
    void *made = nullptr;
    const SonoResult r = output->description.createSample(&output->state, mode, &copy, &made);
    if (r != SONO_RESULT_OK)
        return r;
    sample->outputSample = made;
    sample->outputOps = output->description.sampleOps;
    sample->mode = mode;
    return SONO_RESULT_OK;
}

namespace {

template <class T>
T *Make() {
    // Objects are built in library memory, so they must be destroyed by hand and freed with
    // SONO_FREE, as FreeFile and Release do; delete would not match. A failed allocation gives
    // null and no constructor runs.
    void *block = SONO_CALLOC(sizeof(T));
    return block ? new (block) T() : nullptr;
}

// Destroys the object without closing it, so a file that was opened has to be closed by the caller
// first.
void FreeFile(SonoFile *file) {
    if (!file)
        return;
    file->~SonoFile();
    SONO_FREE(file);
}

bool IsNetworkName(const char *name) {
    static const char *const kSchemes[] = {"http://", "http:\\", "https://", "https:\\", "mms://", "mms:\\"};
    for (const char *scheme : kSchemes) {
        size_t i = 0;
        while (scheme[i] && name[i] && (name[i] | 0x20) == (scheme[i] | 0x20))
            ++i;
        if (!scheme[i])
            return true;
    }
    return false;
}

// Tries the registered codecs in their order; the raw and user codecs only
// when the mode asks for them.
SonoResult FindCodec(SonoSystem *system, SonoFile *file, uint32_t mode, const SonoCreateSoundInfo *info,
                     SonoCodec **out) {
    int32_t count = 0;
    SonoTagList *carried = nullptr;
    system->pluginFactory->GetNumCodecs(&count);
    for (int32_t i = 0; i < count; ++i) {
        SonoCodecDescription *d = nullptr;
        if (system->pluginFactory->GetCodec(i, &d) != SONO_RESULT_OK || !d->open)
            continue;
        const bool raw = d->type == SONO_CODEC_TYPE_RAW;
        const bool user = d->type == 19;
        // If both bits are set, raw wins. The skip applies before a codec object is made, so
        // passed-over codecs cost nothing.
        if ((mode & SONO_MODE_OPEN_RAW) ? !raw : (mode & SONO_MODE_OPEN_USER) ? !user : (raw || user))
            continue;
        SonoCodec *codec = SonoCodecCreate(d, file, system);
        if (!codec) {
            SonoTagListRelease(carried);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        // An earlier codec may have read part of the file before refusing it, so each one starts
        // again from the beginning.
        file->Seek(0, 0);
        const SonoResult r = d->open(&codec->state, mode, const_cast<SonoCreateSoundInfo *>(info));
        if (r == SONO_RESULT_OK) {
            // The accepting codec takes over the collected tags: as its own list if it has none,
            // otherwise merged into it, after which the collecting list is released.
            if (carried) {
                if (!codec->tags)
                    codec->tags = carried;
                else {
                    SonoTagListMerge(codec->tags, carried);
                    SonoTagListRelease(carried);
                }
            }
            *out = codec;
            return SONO_RESULT_OK;
        }
        // Tags a refusing codec found (the tag reader never accepts) go to
        // the codec that does.
        if (codec->tags) {
            if (!carried)
                carried = codec->tags;
            else {
                SonoTagListMerge(carried, codec->tags);
                SonoTagListRelease(codec->tags);
            }
            codec->tags = nullptr;
        }
        // Releasing a codec also takes its file, and the next codec still needs this one, so the
        // link is cut first.
        codec->file = nullptr;  // the file stays the caller's
        codec->Release();
        // Only "not my format" and "file too short" let the search go on. Another error, such as
        // running out of memory, ends it and is returned.
        if (r != SONO_RESULT_UNSUPPORTED_FORMAT && r != SONO_RESULT_END_OF_DATA) {
            SonoTagListRelease(carried);
            return r;
        }
    }
    SonoTagListRelease(carried);
    return SONO_RESULT_UNSUPPORTED_FORMAT;
}

// Names the sound after the last part of the path, accepting both slashes: "music/intro.ogg"
// becomes "intro.ogg". If the copy cannot be allocated the sound simply has no name. The sound
// must not have one yet, as an older name would not be freed.
void NameAfterFile(SonoSound *sound, const SonoFile *file) {
    if (!file->name[0])
        return;
    const char *base = file->name;
    for (const char *p = file->name; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const size_t n = std::strlen(base) + 1;
    sound->name = static_cast<char *>(SONO_ALLOC(uint32_t(n)));
    if (sound->name)
        std::memcpy(sound->name, base, n);
}

// Fills a sample from the codec's sound at index: format, defaults, loop and
// the data read whole (unless only opening).
SonoResult FillSample(SonoSystem *system, SonoSample *sample, SonoCodec *codec, const SonoWaveFormat &wave,
                      uint32_t mode, int32_t index, bool load) {
    sample->system = system;
    sample->codec = codec;
    sample->subSoundIndex = index;
    sample->type = codec->description.type;
    sample->format = wave.format;
    sample->channels = wave.channels;
    sample->defaultFrequency = float(wave.frequency);
    sample->length = wave.lengthPcm;
    sample->channelMask = wave.channelMask;
    sample->minDistance = system->distanceFactor;
    sample->maxDistance = system->distanceFactor * 10000.0f;
    sample->loopStart = wave.loopStart;
    // The loop end is inclusive and 0 means the last sample: start 100, end 0 and length 1000 give
    // 999 - 100 + 1 = 900.
    sample->loopLength = (wave.loopEnd ? wave.loopEnd : (wave.lengthPcm ? wave.lengthPcm - 1 : 0)) - wave.loopStart + 1;
    // A sample that only holds the table of the codec's sounds gets no data.
    SonoWaveFormat made = wave;
    // A length of 0 and forced software mode keep the table sample away from the back-end, so it
    // takes no hardware record for data it will never play.
    if (!load) {
        made.lengthPcm = 0;
        mode = (mode & ~SONO_MODE_HARDWARE) | SONO_MODE_SOFTWARE;
    }
    SonoResult r = SonoSystemCreateSample(system, mode, &made, sample);
    SoftwareSample *mix = r == SONO_RESULT_OK ? sample->MixData() : nullptr;
    if (mix) {
        // The callback goes only into the sample's own data. A back-end's record is released
        // through the back-end's functions instead.
        if (mix == &sample->data)
            sample->data.stopChannels = StopSampleChannels;
        mix->system = system;
        mix->lengthSamples = load ? wave.lengthPcm : 0;
        SoftwareSampleSetLoopPoints(mix, sample->loopStart, sample->loopLength);
        SoftwareSampleSetMode(mix, sample->mode & (SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI));
    }
    if (r == SONO_RESULT_OK) {
        // Sounds of one file share the codec, and filling the previous one left it at that one's
        // end, so it is reset and moved to the start of this sound before loading.
        codec->Reset();
        codec->SetPosition(index, 0, SONO_CODEC_UNIT_PCM);
        // The caller producing the data is told where it starts.
        if (sample->pcmSetPosition)
            sample->pcmSetPosition(reinterpret_cast<HSonoSound>(sample), 0, 0, SONO_CODEC_UNIT_PCM);
        if (load && !(mode & SONO_MODE_OPEN_ONLY) && wave.lengthPcm) {
            uint32_t got = 0;
            r = sample->Load(0, wave.lengthPcm, &got);
            if (r == SONO_RESULT_END_OF_DATA)
                r = SONO_RESULT_OK;  // a short file leaves silence at the end
        }
    }
    return r;
}

// Whether the creation's inclusion list (if any) names sub-sound index.
bool Included(const SonoCreateSoundInfo *info, int32_t index) {
    // Without a list, or with an empty one, every sub-sound is wanted.
    if (!info || !info->inclusionList || info->inclusionListCount <= 0)
        return true;
    for (int32_t i = 0; i < info->inclusionListCount; ++i)
        if (info->inclusionList[i] == index)
            return true;
    return false;
}

// Into the system's list of sounds and the master sound group; ready.
void JoinSystem(SonoSystem *system, SonoSound *sound) {
    {
        // The loader thread makes sounds while the caller makes others.
        HSonoLock lock = SonoGetLibraryLock();
        if (lock)
            SonoLockEnter(lock);
        SonoLinkAddBefore(&system->streamSounds, &sound->link);
        if (lock)
            SonoLockLeave(lock);
    }
    if (!sound->soundGroup)
        SonoSoundSetSoundGroup(sound, nullptr);
    // This must be the last step: LayerReady and GetOpenState read the state from other threads,
    // and READY tells them the sound is complete and in its lists.
    __atomic_store_n(&sound->openState, SONO_OPENSTATE_READY, __ATOMIC_RELEASE);
}

}  // namespace

// Blocking requests go straight to the full creation. A non-blocking one gets an empty object in
// the LOADING state and a queued record; the loader later fills that same object, so the pointer
// returned here stays the sound's address.
SonoResult SonoSystemCreateSoundObject(SonoSystem *system, const char *nameOrData, uint32_t mode,
                                       const SonoCreateSoundInfo *info, SonoSound **outSound) {
    if (!(mode & SONO_MODE_NONBLOCKING))
        return SonoSystemCreateSoundInternal(system, nameOrData, mode, info, outSound);
    if (!outSound)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSound = nullptr;
    if (!system || !system->initialised)
        return SONO_RESULT_NOT_INITIALISED;
    if ((!nameOrData && !(mode & SONO_MODE_OPEN_USER)) || (info && info->size != int32_t(sizeof(*info))))
        return SONO_RESULT_BAD_ARGUMENT;
    SonoSound *sample = (mode & SONO_MODE_STREAM) ? static_cast<SonoSound *>(Make<SonoStream>())
                                                  : static_cast<SonoSound *>(Make<SonoSample>());
    auto *record = static_cast<SonoAsyncRecord *>(SONO_CALLOC(sizeof(SonoAsyncRecord)));
    // Either allocation may have failed alone, so whichever succeeded is given back.
    if (!sample || !record) {
        if (sample)
            sample->Release(true);
        SONO_FREE(record);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    sample->system = system;
    sample->mode = mode;
    sample->openState = SONO_OPENSTATE_LOADING;
    record->sound = sample;
    record->system = system;
    record->mode = mode;
    // A memory block is passed on by pointer and must stay alive until the load has finished. A
    // name is copied into the record, so the caller may reuse its string; a name too long for the
    // record is cut.
    if (mode & (SONO_MODE_OPEN_MEMORY | SONO_MODE_OPEN_MEMORY_POINT)) {
        record->data = nameOrData;
    } else if (nameOrData) {
        std::strncpy(record->name, nameOrData, sizeof(record->name) - 1);
    }
    if (info) {
        // The structure is copied, but pointers inside it are not followed, so what they point to
        // must last until the load is done.
        record->info = *info;
        record->hasInfo = true;
    }
    sample->asyncRecord = record;
    const SonoResult r = SonoAsyncQueue(record);
    if (r != SONO_RESULT_OK) {
        sample->openState = SONO_OPENSTATE_ERROR;
        // The record already hangs on the sound, so this release frees it too, through ForgetLoad.
        sample->Release(true);
        return r;
    }
    *outSound = sample;
    return SONO_RESULT_OK;
}

SonoResult SonoSystemCreateSoundInternal(SonoSystem *system, const char *nameOrData, uint32_t mode,
                                         const SonoCreateSoundInfo *info, SonoSound **outSound) {
    if (!outSound)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSound = nullptr;
    return SonoSystemCreateSoundInto(system, nameOrData, mode, info, nullptr, outSound);
}

// The full creation, used by blocking calls and for an object made in advance. It settles the
// mode, opens the file, finds the codec, then builds a stream or a sample. A prebuilt object is
// filled in place; the sample path leaves it to its owner on failure. outSound is written only on
// success.
SonoResult SonoSystemCreateSoundInto(SonoSystem *system, const char *nameOrData, uint32_t mode,
                                     const SonoCreateSoundInfo *info, SonoSound *prebuilt, SonoSound **outSound) {
    if (!system || !system->initialised)
        return SONO_RESULT_NOT_INITIALISED;
    if (!nameOrData && !(mode & SONO_MODE_OPEN_USER))
        return SONO_RESULT_BAD_ARGUMENT;
    if (info && info->size != int32_t(sizeof(SonoCreateSoundInfo)))
        return SONO_RESULT_BAD_ARGUMENT;
    // The object is later cast to SonoStream or SonoSample by this mode bit alone, so a mismatch
    // has to be stopped here.
    if (prebuilt && prebuilt->IsStream() != ((mode & SONO_MODE_STREAM) != 0))
        return SONO_RESULT_BAD_ARGUMENT;  // the object made for the open has the other kind
    if (mode & SONO_MODE_COMPRESSED_SAMPLE)
        mode &= ~SONO_MODE_SAMPLE;
    if (!(mode & SONO_MODE_3D))
        mode &= ~SONO_MODE_3D_ONLY_MASK & ~SONO_MODE_3D_WORLD_RELATIVE;
    // A sample may go to the back-end's voices when it asks for them (or
    // leaves the choice open) and the back-end has some for it; streams and
    // everything else play on software voices.
    if ((mode & (SONO_MODE_STREAM | SONO_MODE_SOFTWARE)) || !HardwarePool(system, mode))
        mode = (mode & ~SONO_MODE_HARDWARE) | SONO_MODE_SOFTWARE;
    if ((mode & SONO_MODE_SOFTWARE) && !system->softwareOutput)
        return SONO_RESULT_NEEDS_SOFTWARE;
    // Memory the caller keeps is read where it lies only by software voices.
    if ((mode & SONO_MODE_HARDWARE) && (mode & SONO_MODE_OPEN_MEMORY_POINT))
        return SONO_RESULT_NEEDS_SOFTWARE;
    // Raw data and data from callbacks carry no header, so format, channels and frequency have to
    // come from the caller.
    if ((mode & (SONO_MODE_OPEN_USER | SONO_MODE_OPEN_RAW)) &&
        (!info || info->format == 0 || info->channels <= 0 || info->defaultFrequency <= 0))
        return SONO_RESULT_BAD_ARGUMENT;

    SonoFile *file = nullptr;
    const bool memory = (mode & (SONO_MODE_OPEN_MEMORY | SONO_MODE_OPEN_MEMORY_POINT)) != 0;
    // The order decides: memory first, then user data, then the caller's file callbacks, which
    // must all four be given, then a network name, and a disk file last. A name is tested only in
    // the last two cases, where it is known not to be null.
    if (memory)
        file = Make<SonoMemoryFile>();
    else if (mode & SONO_MODE_OPEN_USER)
        file = Make<SonoNullFile>();
    else if (info && info->userOpen && info->userClose && info->userRead && info->userSeek) {
        auto *user = Make<SonoUserFile>();
        if (user) {
            user->userOpen = info->userOpen;
            user->userClose = info->userClose;
            user->userRead = info->userRead;
            user->userSeek = info->userSeek;
        }
        file = user;
    }
    else if (IsNetworkName(nameOrData))
        file = Make<SonoNetFile>();
    else
        file = Make<SonoDiskFile>();
    if (!file)
        return SONO_RESULT_OUT_OF_MEMORY;
    file->system = system;
    uint32_t fileLength = info ? info->length : 0;
    SonoResult r = file->Open(nameOrData, fileLength, (mode & SONO_MODE_UNICODE) != 0, nullptr);
    if (r == SONO_RESULT_OK && info && info->fileOffset)
        r = file->SetStartOffset(info->fileOffset);
    if (r != SONO_RESULT_OK) {
        FreeFile(file);
        return r;
    }
    SonoCodec *codec = nullptr;
    r = FindCodec(system, file, mode, info, &codec);
    // Until a codec accepts it, the file belongs to this function and is closed and freed here.
    // From then on the codec holds it, so the error paths below release only the codec.
    if (r != SONO_RESULT_OK) {
        file->Close();
        FreeFile(file);
        return r;
    }
    SonoWaveFormat wave{};
    r = codec->GetWaveFormat(0, &wave);
    // Both limits must be passed for a refusal: 16 channels or fewer are accepted, and 20 are
    // accepted when the system's own maximum is at least 20.
    if (r == SONO_RESULT_OK && wave.channels > system->maxInputChannels && wave.channels > 16)
        r = SONO_RESULT_TOO_MANY_CHANNELS;
    if (r == SONO_RESULT_OK && (mode & SONO_MODE_STREAM)) {
        // One ring serves every sound of the codec: it is made for the widest,
        // with that sound's block alignment.
        SonoWaveFormat ringWave = wave;
        // If the first sound is mono and the second has six channels, the ring is made for six
        // with the second sound's alignment, so moving between them needs no new ring.
        for (int32_t i = 1; i < codec->state.subSoundCount && r == SONO_RESULT_OK; ++i) {
            SonoWaveFormat part{};
            r = codec->GetWaveFormat(i, &part);
            if (r == SONO_RESULT_OK && part.channels > ringWave.channels) {
                ringWave.channels = part.channels;
                ringWave.blockAlign = part.blockAlign;
            }
        }
        if (r == SONO_RESULT_OK && ringWave.channels > system->maxInputChannels && ringWave.channels > 16)
            r = SONO_RESULT_TOO_MANY_CHANNELS;
        if (r != SONO_RESULT_OK) {
            codec->Release();
            return r;
        }
        SonoStream *stream = nullptr;
        r = SonoStreamCreate(system, codec, wave, mode, 0, static_cast<SonoStream *>(prebuilt), &stream,
                             ringWave.channels, ringWave.blockAlign);
        if (r != SONO_RESULT_OK)
            return r;
        if (codec->state.subSoundCount > 0) {
            // A codec of several sounds: one shared stream object serves them.
            r = SonoStreamShareSubSounds(stream, codec->state.subSoundCount);
            if (r != SONO_RESULT_OK) {
                // A prebuilt stream belongs to whoever made it and is released there; releasing it
                // here too would free it twice.
                if (!prebuilt)
                    stream->Release(true);
                return r;
            }
            stream->channels = ringWave.channels;  // the parent tells the widest
        }
        if (!memory)
            NameAfterFile(stream, file);
        if (info) {
            stream->pcmRead = info->pcmReadCallback;
            stream->pcmSetPosition = info->pcmSetPositionCallback;
        }
        // The codec hears of the finished sound before JoinSystem marks it ready, so what it sets
        // up is in place before another thread uses the sound. The sample path keeps the same
        // order.
        if (codec->description.soundCreate)
            codec->description.soundCreate(&codec->state, 0, stream);
        JoinSystem(system, stream);
        *outSound = stream;
        return SONO_RESULT_OK;
    }
    SonoSample *sample = nullptr;
    if (r == SONO_RESULT_OK)
        sample = prebuilt ? static_cast<SonoSample *>(prebuilt) : Make<SonoSample>();
    if (r == SONO_RESULT_OK && !sample)
        r = SONO_RESULT_OUT_OF_MEMORY;
    if (r != SONO_RESULT_OK) {
        codec->Release();
        return r;
    }
    sample->system = system;
    sample->codec = codec;
    if (info) {
        sample->pcmRead = info->pcmReadCallback;
        sample->pcmSetPosition = info->pcmSetPositionCallback;
    }
    // The sample of a codec of several sounds holds only their table.
    const int32_t subCount = codec->state.subSoundCount;
    // With several sounds in the codec the parent is filled without data, and the loop below loads
    // each sound into a sample of its own.
    r = FillSample(system, sample, codec, wave, mode, 0, subCount <= 0);
    if (r == SONO_RESULT_OK && subCount > 0) {
        // A codec of several sounds: the sample holds one sample per sound
        // (those the inclusion list names), each read from its own place.
        r = sample->AllocateSubSounds(subCount);
        for (int32_t i = 0; i < subCount && r == SONO_RESULT_OK; ++i) {
            // A sound that is left out keeps its null slot, so the others keep the index they have
            // in the file.
            if (!Included(info, i))
                continue;
            SonoWaveFormat part{};
            r = codec->GetWaveFormat(i, &part);
            SonoSample *sub = r == SONO_RESULT_OK ? Make<SonoSample>() : nullptr;
            if (r == SONO_RESULT_OK && !sub)
                r = SONO_RESULT_OUT_OF_MEMORY;
            if (r == SONO_RESULT_OK)
                r = FillSample(system, sub, codec, part, mode, i, true);
            if (r == SONO_RESULT_OK)
                r = sample->SetSubSound(i, sub);
            if (r != SONO_RESULT_OK) {
                if (sub) {
                    // The sub-sound is not yet in the table when a step fails, so its own release
                    // could not see that the codec is shared.
                    sub->codec = nullptr;  // the parent's
                    sub->Release(true);
                }
                break;
            }
            if (!memory)
                NameAfterFile(sub, file);
            // Each sub-sound joins the system only after it is loaded and stands in its slot, so
            // it becomes ready before its parent does.
            JoinSystem(system, sub);
        }
        codec->Reset();
    }
    if (r == SONO_RESULT_OK && !memory)
        NameAfterFile(sample, file);
    if (r != SONO_RESULT_OK) {
        if (!prebuilt) {
            sample->Release(true);
            return r;
        }
        // The caller's object stays, empty, for the caller to release.
        if (sample->data.dataMemory) {
            sample->data.system = system;
            SoftwareSampleRelease(&sample->data);
        }
        // A fresh data block makes sure that the owner's later release finds no memory here and
        // does not free it a second time.
        sample->data = SoftwareSample{};
        ReleaseOutputSample(sample);
        if (sample->codec)
            sample->codec->Release();
        sample->codec = nullptr;
        return r;
    }
    if (codec->description.soundCreate)
        codec->description.soundCreate(&codec->state, 0, sample);
    JoinSystem(system, sample);
    *outSound = sample;
    return SONO_RESULT_OK;
}

// ---- the entry points' sound layer ----

namespace {

SonoResult LayerCreate(void *system, const char *nameOrData, uint32_t mode, SonoCreateSoundInfo *info,
                       HSonoSound *outSound) {
    SonoSound *sound = nullptr;
    // On failure the local pointer is null, so the caller's handle becomes null as well. The
    // handle is the object's address, which is why the other layer functions can cast it straight
    // back.
    const SonoResult r =
        SonoSystemCreateSoundObject(static_cast<SonoSystem *>(system), nameOrData, mode, info, &sound);
    *outSound = reinterpret_cast<HSonoSound>(sound);
    return r;
}

SonoResult LayerPlay(void *system, int32_t channelIndex, HSonoSound sound, bool paused, HSonoChannel *inOut) {
    return SonoSystemPlaySoundInternal(static_cast<SonoSystem *>(system), channelIndex,
                                       reinterpret_cast<SonoSound *>(sound), paused, inOut);
}

SonoResult LayerRelease(HSonoSound sound) {
    return reinterpret_cast<SonoSound *>(sound)->Release(true);
}

bool LayerReady(HSonoSound sound) {
    // Acquire order again, so that a true answer lets the caller use the sound filled by the
    // loader thread. Loading and failed sounds both answer false.
    return __atomic_load_n(&reinterpret_cast<SonoSound *>(sound)->openState, __ATOMIC_ACQUIRE) ==
           SONO_OPENSTATE_READY;
}

SonoResult LayerLock(HSonoSound sound, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                     uint32_t *l2) {
    return reinterpret_cast<SonoSound *>(sound)->Lock(offset, length, p1, p2, l1, l2);
}

SonoResult LayerUnlock(HSonoSound sound, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    return reinterpret_cast<SonoSound *>(sound)->Unlock(p1, p2, l1, l2);
}

// The entries are filled in by position, so their order must match the fields of SonoSoundLayer.
const SonoSoundLayer s_layer = {LayerCreate, LayerPlay, LayerRelease, LayerReady, LayerLock, LayerUnlock};

}  // namespace

// The table is constant and lasts as long as the program, so callers may keep the pointer and must
// not free it.
const SonoSoundLayer *SonoLibrarySoundLayer() {
    return &s_layer;
}
