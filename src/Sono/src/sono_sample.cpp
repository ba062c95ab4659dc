/*
 * Holds a sound's PCM in one zeroed block and keeps the guard frames past the loop end in step
 * with the loop settings. The guard overwrites real sample data, so the bytes beneath it are first
 * saved in guardSave, and guardActive tells whether they are out of place. Changes of mode, loop
 * points or channel count, and each unlock, end in a refresh that puts the saved bytes back and
 * builds the guard anew. Create comes first, and system must be set after it, since Create clears
 * the struct and Release refuses a sample without a system.
 */
#include "Sono/src/sono_sample.h"

#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"

namespace {

constexpr uint32_t kPadFrames = 8;  // room before and after the data

// Depends on the current channel count: 16-bit stereo gives 4 * 2 * 2 = 16 bytes. Save and restore
// must therefore run under the same count.
uint32_t GuardBytes(const SoftwareSample *s) {
    return SONO_SAMPLE_GUARD_FRAMES * uint32_t(s->channels) * SoftwareSampleBytesPerSample(s->format);
}

// Byte offset of the loop end.
uint32_t LoopEndBytes(const SoftwareSample *s) {
    return (s->loopStart + s->loopLength) * uint32_t(s->channels) * SoftwareSampleBytesPerSample(s->format);
}

// Clearing guardActive makes a second call do nothing, so old saved bytes are not written over
// newer data.
void RestoreGuard(SoftwareSample *s) {
    if (!s->guardActive)
        return;
    std::memcpy(s->data + s->guardOffset, s->guardSave, GuardBytes(s));
    s->guardActive = 0;
}

// Copies one sample of width w from index from to index to (in samples).
void CopySample(uint8_t *data, uint32_t w, int64_t to, int64_t from) {
    std::memmove(data + to * int64_t(w), data + from * int64_t(w), w);
}

}  // namespace

// The 0 for an unknown format doubles as the validity test in Create and in the guard refresh.
uint32_t SoftwareSampleBytesPerSample(int32_t format) {
    switch (format) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
    case 5:
        return 4;
    default:
        return 0;
    }
}

SonoResult SoftwareSampleCreate(SoftwareSample *sample, int32_t format, int32_t channels, uint32_t frames,
                                float rate) {
    if (!sample || channels < 1 || channels > 16 || SoftwareSampleBytesPerSample(format) == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    *sample = SoftwareSample{};
    sample->format = format;
    sample->channels = channels;
    sample->capacityChannels = channels;
    sample->rate = rate;
    sample->lengthSamples = frames;
    const uint32_t frameBytes = uint32_t(channels) * SoftwareSampleBytesPerSample(format);
    // Multiplied in 64 bits so that a huge frame count cannot wrap and slip under the limit below.
    const uint64_t bytes = uint64_t(frames) * frameBytes;
    if (bytes > 0x7fffffffu)
        return SONO_RESULT_BAD_ARGUMENT;
    sample->lengthBytes = uint32_t(bytes);
    // The extra 16 bytes leave room for rounding the data pointer up to a 16-byte boundary. For
    // 16-bit stereo a frame is 4 bytes, so pad is 8 * 4 + 16 = 48. The rounding moves the pointer
    // by at most 15, which the final 16 in the allocation covers, so at least pad bytes still
    // follow the data.
    const uint32_t pad = kPadFrames * frameBytes + 16;
    sample->dataMemory = SONO_CALLOC(uint32_t(bytes) + 2 * pad + 16);
    if (!sample->dataMemory)
        return SONO_RESULT_OUT_OF_MEMORY;
    uintptr_t p = reinterpret_cast<uintptr_t>(sample->dataMemory) + pad;
    p = (p + 15) & ~uintptr_t(15);
    sample->data = reinterpret_cast<uint8_t *>(p);
    const uint32_t guard = GuardBytes(sample);
    // Mono 16-bit needs 4 * 1 * 2 = 8 bytes and fits inline; stereo needs 16 and goes to the heap.
    // The inline case makes guardSave point into the struct itself, so a byte copy of the struct
    // would still point at the old one.
    if (guard <= sizeof(sample->guardInline)) {
        sample->guardSave = sample->guardInline;
    } else {
        sample->guardSave = static_cast<uint8_t *>(SONO_CALLOC(guard));
        if (!sample->guardSave) {
            SONO_FREE(sample->dataMemory);
            *sample = SoftwareSample{};
            return SONO_RESULT_OUT_OF_MEMORY;
        }
    }
    sample->loopLength = frames;
    sample->mode = SONO_MODE_LOOP_OFF;
    return SONO_RESULT_OK;
}

void SoftwareSampleRefreshGuard(SoftwareSample *s) {
    const uint32_t w = SoftwareSampleBytesPerSample(s->format);
    if (!s->guardSave || !s->data || w == 0)
        return;
    // The saved bytes are the true data: put them back before saving again,
    // or a second refresh would save the guard over the original.
    RestoreGuard(s);
    // With the loop end past the data no guard is written. The restore above has already run, so
    // the true data is in place on this path.
    if (s->loopStart + s->loopLength > s->lengthSamples)
        return;
    const uint32_t g = GuardBytes(s);
    const uint32_t e = LoopEndBytes(s);
    // The ping-pong bit is tested first and wins if both loop bits are set. With neither set, the
    // restore above is all that happens.
    if (s->mode & SONO_MODE_LOOP_BIDI) {
        std::memcpy(s->guardSave, s->data + e, g);
        s->guardOffset = e;
        s->guardActive = 1;
        // Guard frame j mirrors frame end - 1 - j, channel by channel.
        const int64_t c = s->channels;
        const int64_t endFrame = int64_t(s->loopStart + s->loopLength);
        // The second condition stops the mirror at frame 0, so a loop end nearer than four frames
        // to the start does not read before the data.
        for (int64_t j = 0; j < int64_t(SONO_SAMPLE_GUARD_FRAMES) && endFrame - 1 - j >= 0; ++j)
            for (int64_t k = 0; k < c; ++k)
                CopySample(s->data, w, (endFrame + j) * c + k, (endFrame - 1 - j) * c + k);
    } else if (s->mode & SONO_MODE_LOOP_NORMAL) {
        std::memcpy(s->guardSave, s->data + e, g);
        s->guardOffset = e;
        s->guardActive = 1;
        // Loop end minus loop length is the loop start. For 16-bit mono with start 4 and length
        // 16, bytes 8 to 15 are copied to byte 40.
        std::memmove(s->data + e, s->data + LoopEndBytes(s) - s->loopLength * uint32_t(s->channels) * w, g);
    }
}

SonoResult SoftwareSampleReshape(SoftwareSample *sample, int32_t channels) {
    if (!sample || channels < 1 || channels > sample->capacityChannels)
        return SONO_RESULT_BAD_ARGUMENT;
    // Must run before the count changes: the number of bytes to put back is worked out from
    // channels, and a new count would restore too few or too many.
    RestoreGuard(sample);
    sample->channels = channels;
    sample->lengthBytes = sample->lengthSamples * uint32_t(channels) * SoftwareSampleBytesPerSample(sample->format);
    SoftwareSampleRefreshGuard(sample);
    return SONO_RESULT_OK;
}

SonoResult SoftwareSampleSetMode(SoftwareSample *sample, uint32_t mode) {
    if (!sample)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint32_t loops = SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI;
    // The loop bits exclude each other, so a new one replaces the old. A mode without loop bits
    // keeps the current loop setting, and the other bits are only added, not cleared.
    if (mode & loops)
        sample->mode = (sample->mode & ~loops) | (mode & loops);
    sample->mode |= mode & ~loops;
    SoftwareSampleRefreshGuard(sample);
    return SONO_RESULT_OK;
}

SonoResult SoftwareSampleSetLoopPoints(SoftwareSample *sample, uint32_t start, uint32_t length) {
    if (!sample || length == 0 || uint64_t(start) + length > sample->lengthSamples)
        return SONO_RESULT_BAD_ARGUMENT;
    RestoreGuard(sample);
    sample->loopStart = start;
    sample->loopLength = length;
    SoftwareSampleRefreshGuard(sample);
    return SONO_RESULT_OK;
}

SonoResult SoftwareSampleLock(SoftwareSample *sample, uint32_t offset, uint32_t length, void **ptr1, void **ptr2,
                              uint32_t *len1, uint32_t *len2) {
    // Outputs are cleared before any check, so a refused lock leaves null pointers and zero
    // lengths.
    if (ptr1)
        *ptr1 = nullptr;
    if (ptr2)
        *ptr2 = nullptr;
    if (len1)
        *len1 = 0;
    if (len2)
        *len2 = 0;
    if (!sample || !sample->data || !ptr1 || !len1)
        return SONO_RESULT_BAD_ARGUMENT;
    // The caller sees and edits the true data under the guard.
    if (sample->guardActive && offset >= sample->guardOffset && offset < sample->guardOffset + GuardBytes(sample))
        RestoreGuard(sample);
    const uint32_t size = sample->lengthBytes;
    if (offset >= size || length > size)
        return SONO_RESULT_BAD_ARGUMENT;
    *ptr1 = sample->data + offset;
    // The range wraps like a ring. With 200 bytes, offset 160 and length 100, the first part is
    // 200 - 160 = 40 bytes and the second is 160 + 100 - 200 = 60 bytes from the start of the
    // data.
    if (uint64_t(offset) + length > size) {
        *len1 = size - offset;
        if (ptr2)
            *ptr2 = sample->data;
        if (len2)
            *len2 = offset + length - size;
    } else {
        *len1 = length;
    }
    return SONO_RESULT_OK;
}

// The pointers and lengths are ignored: the whole guard is rebuilt whatever was locked, which also
// saves edits made beneath it.
SonoResult SoftwareSampleUnlock(SoftwareSample *sample, void *, void *, uint32_t, uint32_t) {
    if (!sample)
        return SONO_RESULT_BAD_ARGUMENT;
    SoftwareSampleRefreshGuard(sample);
    return SONO_RESULT_OK;
}

// Only the working pointer changes. Release frees dataMemory, so a buffer passed here stays the
// caller's to free.
void SoftwareSampleSetData(SoftwareSample *sample, void *data) {
    sample->data = static_cast<uint8_t *>(data);
}

SonoResult SoftwareSampleRelease(SoftwareSample *sample) {
    if (!sample || !sample->system)
        return SONO_RESULT_NOT_INITIALISED;
    // There is no timeout: the call sleeps in 2 ms steps while the sample is loading or marked
    // busy. A failed load also ends the wait, so its memory can be freed.
    for (;;) {
        const int32_t state = __atomic_load_n(&sample->openState, __ATOMIC_ACQUIRE);
        const uint32_t busy = __atomic_load_n(&sample->busy, __ATOMIC_ACQUIRE);
        if ((state == SONO_OPENSTATE_READY || state == SONO_OPENSTATE_ERROR) && !(busy & SONO_SAMPLE_BUSY))
            break;
        SonoOsSleep(2);
    }
    // An error here returns before anything is freed, so channels that may still be playing keep
    // valid data and the release can be tried again.
    if (sample->stopChannels) {
        const SonoResult r = sample->stopChannels(sample->system, sample);
        if (r != SONO_RESULT_OK)
            return r;
    }
    if (sample->dataMemory)
        SONO_FREE(sample->dataMemory);
    if (sample->guardSave && sample->guardSave != sample->guardInline)
        SONO_FREE(sample->guardSave);
    sample->dataMemory = nullptr;
    sample->guardSave = nullptr;
    sample->guardActive = 0;
    sample->data = nullptr;
    return SONO_RESULT_OK;
}
