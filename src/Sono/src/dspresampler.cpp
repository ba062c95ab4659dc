/*
 * Plays a source at a variable speed by way of a ring of two blocks. Whole blocks are written into
 * the ring, either by the description's read callback or, for stream units, by mixing the unit's
 * inputs; a resampling kernel then reads from it at a fractional position. Each time the reader
 * has passed a block, that block is marked for refilling, and the refill happens before more
 * output is made. The ring is allocated by setDescription, which must succeed before anything can
 * be played. Positions and speed are 32.32 fixed point, with whole frames in the upper half.
 */
#include "Sono/src/dspresampler.h"

#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"

namespace {

constexpr uint64_t kOne = uint64_t(1) << 32;

// Zero stands for a format the ring cannot hold, and setDescription refuses it.
int BytesPerSample(int format) {
    switch (format) {
    case SONO_FORMAT_PCM8:
        return 1;
    case SONO_FORMAT_PCM16:
        return 2;
    case SONO_FORMAT_PCM24:
        return 3;
    case SONO_FORMAT_PCM32:
    case SONO_FORMAT_FLOAT:
        return 4;
    default:
        return 0;
    }
}

inline int64_t FrameOf(uint64_t position) {
    return int64_t(position >> 32);
}

}  // namespace

// An endMarker of -1 means that no end of data has been met, and blocksToFill of 2 means that the
// whole ring has to be filled before the first output.
DspResampler::DspResampler()
    : sourcePosition(0), speed(0), frequency(0), outputRate(0), readPosition(0), ringAllocation(nullptr),
      ringData(nullptr), ringChannels(0), blockLength(0), ringLength(0), fillPosition(0), endMarker(-1),
      guardFrames(4), blocksToFill(2), sourceLength(0), loopStart(0), loopLength(0), loopCount(0), loopMode(0),
      startClock(0), stopClock(0), formatInRing(SONO_FORMAT_FLOAT) {}

// Speed is source frames per output frame in 32.32: 24000 Hz into 48000 Hz gives 0.5, stored as
// 2147483648. A frequency that is zero, negative or not a number stops the reader, as the negated
// comparison catches all three.
void DspResamplerSetFrequency(DspResampler *unit, float frequency) {
    unit->frequency = frequency;
    if (unit->outputRate <= 0 || !(frequency > 0.0f)) {
        unit->speed = 0;
        return;
    }
    unit->speed = uint64_t(double(frequency) / double(unit->outputRate) * 4294967296.0);
}

// A stream's frame follows the channel count its inputs last delivered, so its byte size can
// change from one block to the next. Do not keep the result across ReadInputs.
size_t DspResampler::FrameBytes() const {
    const int ch = description.category == DSP_CATEGORY_STREAM ? ringChannels : description.channels;
    return size_t(ch > 0 ? ch : 0) * size_t(BytesPerSample(formatInRing));
}

SonoResult DspResampler::setDescription(const DspDescription *d) {
    SonoResult r = DspUnit::setDescription(d);
    if (r != SONO_RESULT_OK)
        return r;
    if (!graph)
        return SONO_RESULT_NOT_INITIALISED;
    outputRate = graph->outputRate;
    int channels;
    if (description.blockLength > 0) {
        blockLength = description.blockLength;
        channels = description.channels;
    } else {
        blockLength = int32_t(graph->blockLength);
        channels = graph->maxInputChannels;
    }
    // The ring is sized for the larger of the two counts, so that neither overruns it.
    if (description.channels > channels)
        channels = description.channels;
    ringLength = 2 * blockLength;
    if (description.sampleFormat == SONO_FORMAT_NONE)
        description.sampleFormat = SONO_FORMAT_FLOAT;
    formatInRing = description.category == DSP_CATEGORY_STREAM ? SONO_FORMAT_FLOAT : description.sampleFormat;
    const int bytes = BytesPerSample(formatInRing);
    if (bytes == 0)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    const size_t frame = size_t(channels > 0 ? channels : 1) * size_t(bytes);
    SonoMemFree(ringAllocation, __FILE__, __LINE__, 0);
    // 32 spare bytes: the ring start is aligned twice.
    ringAllocation =
        SonoMemCalloc((size_t(ringLength) + 4 * size_t(guardFrames)) * frame + 32, __FILE__, __LINE__, 0);
    if (!ringAllocation) {
        ringData = nullptr;
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    uintptr_t p = (reinterpret_cast<uintptr_t>(ringAllocation) + 15) & ~uintptr_t(15);
    p += size_t(guardFrames) * frame;
    p = (p + 15) & ~uintptr_t(15);
    ringData = reinterpret_cast<uint8_t *>(p);
    endMarker = -1;
    sourcePosition = readPosition = 0;
    fillPosition = 0;
    blocksToFill = 2;
    return SONO_RESULT_OK;
}

// Old audio stays in the ring but is not heard, since both blocks are due for refilling before the
// next output. Clearing the end marker lets the read callback run again.
SonoResult DspResampler::setPosition(uint32_t position, bool recurse) {
    SonoResult r = DspUnit::setPosition(position, recurse);
    endMarker = -1;
    readPosition = 0;
    fillPosition = 0;
    blocksToFill = 2;
    sourcePosition = uint64_t(position) << 32;
    return r;
}

// If the base refuses, the ring is kept and the unit stays whole. Destroying the unit comes last
// because no member may be touched after it.
SonoResult DspResampler::release(bool freeMemory) {
    SonoResult r = ReleaseBase();
    if (r != SONO_RESULT_OK)
        return r;
    SonoMemFree(ringAllocation, __FILE__, __LINE__, 0);
    ringAllocation = nullptr;
    ringData = nullptr;
    if (freeMemory)
        DspUnitDestroy(this);
    return SONO_RESULT_OK;
}

SonoResult DspResampler::setInput(DspUnit *unit) {
    if (description.category != DSP_CATEGORY_STREAM)
        return SONO_RESULT_DSP_CONNECTION_REFUSED;
    SonoResult r = DspUnitAddInputQueued(this, unit, true, nullptr, nullptr);
    if (r != SONO_RESULT_OK)
        return r;
    sourcePosition = readPosition = 0;
    fillPosition = 0;
    blocksToFill = 2;
    return SONO_RESULT_OK;
}

// Repeats the first 8 frames behind the ring's end so that a kernel can read across the seam. With
// a ring of 2048, frames 0 to 7 also appear at 2048 to 2055; the reader runs on to 2052 before it
// goes back to 4. It must be called whenever the first block has been rewritten.
void DspResampler::CopyWrap() {
    const size_t frame = FrameBytes();
    std::memcpy(ringData + size_t(ringLength) * frame, ringData, 2 * size_t(guardFrames) * frame);
}

SonoResult DspResampler::read(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                              int speakerMode) {
    if (description.category == DSP_CATEGORY_STREAM)
        return ReadStream(in, out, length, channels, outChannels, speakerMode);
    // A finished unit returns OK without setting out or outChannels, so the caller's values stay
    // as they were.
    if (flags & DSP_FLAG_FINISHED)
        return SONO_RESULT_OK;
    flags &= ~DSP_FLAG_SILENT;
    *outChannels = description.channels;
    if (flags & DSP_FLAG_EXECUTED) {
        *out = mixBuffer;
        return SONO_RESULT_OK;
    }
    return ReadSource(in, out, length);
}

// Fills one request from the read callback: silence for the parts outside the start and stop
// clocks, resampled ring data between them, then an update of the reported source position. Output
// goes to the mix buffer, or to the caller's buffer if there is none.
SonoResult DspResampler::ReadSource(float *in, float **out, uint32_t *length) {
    const int c = description.channels;
    float *output = mixBuffer ? mixBuffer : in;
    if (graph && *length > graph->blockLength)
        *length = graph->blockLength;
    uint32_t total = *length;
    const uint64_t clock = graph ? graph->mixerClock : 0;
    const uint64_t step = speed;  // read once: the channel may change it
    const size_t frameBytes = FrameBytes();
    if (!ringData || c <= 0) {
        std::memset(output, 0, sizeof(float) * size_t(total) * size_t(c > 0 ? c : 0));
        *out = output;
        return SONO_RESULT_OK;
    }

    // A stop clock of 0 means no stop. With clock 1000, 512 frames and a stop at 1200, the last
    // 312 frames are silenced and 200 remain.
    if (stopClock && clock + total > stopClock) {
        uint64_t z64 = clock + total - stopClock;
        uint32_t z = z64 < total ? uint32_t(z64) : total;
        std::memset(output + size_t(total - z) * size_t(c), 0, sizeof(float) * size_t(z) * size_t(c));
        total -= z;
        flags |= DSP_FLAG_FINISHED;
    }
    uint32_t offset = 0;
    // Runs after the stop has trimmed total. In the same example a start at 1100 silences the
    // first 100 frames and leaves 100 to play. If the start lies beyond the request, nothing is
    // read from the source.
    if (startClock > clock) {
        uint64_t z64 = startClock - clock;
        uint32_t z = z64 < total ? uint32_t(z64) : total;
        std::memset(output, 0, sizeof(float) * size_t(z) * size_t(c));
        total -= z;
        offset = z;
    }

    uint32_t remaining = total;
    while (remaining > 0) {
        while (blocksToFill > 0) {
            uint8_t *block = ringData + size_t(fillPosition) * frameBytes;
            const bool atStart = fillPosition == 0;
            SonoResult rc = SONO_RESULT_OK;
            if (endMarker == -1 && description.read) {
                state.instance = this;
                // The callback writes samples in the ring's format; the float pointer is only the
                // type its signature asks for.
                rc = description.read(&state, nullptr, reinterpret_cast<float *>(block), uint32_t(blockLength), c, c);
            } else {
                std::memset(block, 0, size_t(blockLength) * frameBytes);
            }
            fillPosition += blockLength;
            if (fillPosition >= ringLength)
                fillPosition = 0;
            // The block whose read failed still counts as the last audio, so the marker is its
            // end. After the second block fillPosition has wrapped to 0, and the marker becomes
            // ringLength instead.
            if (endMarker == -1 && (rc != SONO_RESULT_OK || !description.read))
                endMarker = fillPosition ? fillPosition : ringLength;
            if (atStart)
                CopyWrap();
            --blocksToFill;
        }

        uint32_t n = remaining;
        // Kind tells why this run of output ends: 0 the request is filled, 1 the reader has left a
        // block, 2 it has met the end of the data.
        int kind = 0;
        // Keeps zero out of the division below. A step of 256 moves the reader by just 1/16384 of
        // a frame over 1024 outputs, so such speeds are played without looking for a boundary.
        if (step > 256) {
            const int64_t frame = FrameOf(readPosition);
            // The boundary lies guardFrames past the block's end, so the frames just behind the
            // reader survive when that block is overwritten. With blocks of 1024 the boundaries
            // are frames 1028 and 2052.
            const int64_t boundary = guardFrames + int64_t(blockLength) * ((frame - guardFrames) / blockLength + 1);
            uint64_t dist = (uint64_t(boundary) << 32) - readPosition;
            bool toEnd = false;
            if (endMarker != -1) {
                const uint64_t end = uint64_t(endMarker) << 32;
                // The marker counts only once the reader is behind it in the
                // ring; a marker behind the reader is met after the wrap.
                if (end > readPosition && end - readPosition <= dist) {
                    dist = end - readPosition;
                    toEnd = true;
                }
            }
            // Rounded up, so that the reader lands on or past the boundary: at speed 1.5 from
            // frame 0, reaching 1028 takes 686 outputs and ends at 1029.
            const uint64_t count = (dist + step - 1) / step;
            if (count <= remaining) {
                n = uint32_t(count);
                kind = toEnd ? 2 : 1;
            }
        }
        DspKernel kernel = step == kOne ? DspKernelPoint : DspKernelForMethod(graph ? graph->resampleMethod : 1);
        // The kernel moves readPosition itself through the pointer, and the wrap test below relies
        // on that.
        kernel(output + size_t(offset) * size_t(c), n, ringData, formatInRing, &readPosition, &step, c);
        // Taking off whole frames keeps the fraction. Frame 2052 becomes 4, which holds the same
        // audio thanks to CopyWrap.
        if (FrameOf(readPosition) >= int64_t(ringLength) + guardFrames)
            readPosition -= uint64_t(ringLength) << 32;
        remaining -= n;
        offset += n;
        if (kind == 2) {
            std::memset(output + size_t(offset) * size_t(c), 0, sizeof(float) * size_t(remaining) * size_t(c));
            flags |= DSP_FLAG_FINISHED;
            break;
        }
        // This only notes the refill. If the request is now complete, the source is not read until
        // the next call.
        if (kind == 1)
            ++blocksToFill;
    }

    // Cuts a loop that runs past the source: start 800 and length 500 in a source of 1000 leave
    // 200. The sum is made in 64 bits so that it cannot wrap.
    if (uint64_t(loopStart) + loopLength > sourceLength)
        loopLength = sourceLength > loopStart ? sourceLength - loopStart : 0;
    const bool looping = (loopMode & DSP_LOOP_NORMAL) && loopCount != 0;
    const uint64_t end = looping ? uint64_t(loopStart) + loopLength - 1 : uint64_t(sourceLength) - 1;
    // This position counts frames of the source, whereas readPosition goes round the ring. It is
    // kept for the loop and end arithmetic here and does not steer what is read. Leading silence
    // is not counted, because total has already been reduced.
    sourcePosition += uint64_t(total) * step;
    if (uint64_t(FrameOf(sourcePosition)) > end && (sourceLength || looping)) {
        if (looping || sourceLength == DSP_SOURCE_ENDLESS) {
            // A block may cross the loop more than once at high speeds.
            while (loopLength > 0 && uint64_t(FrameOf(sourcePosition)) > end)
                sourcePosition -= uint64_t(loopLength) << 32;
        } else {
            sourcePosition = uint64_t(sourceLength) << 32;
        }
    }
    *out = output;
    return SONO_RESULT_OK;
}

// Works like ReadSource but fills the ring by mixing the unit's inputs, and knows neither clocks
// nor an end of data. The silent flag is raised first and dropped once some output has been made.
SonoResult DspResampler::ReadStream(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                                    int speakerMode) {
    (void)in;
    if (flags & DSP_FLAG_FINISHED)
        return SONO_RESULT_OK;
    flags |= DSP_FLAG_SILENT;
    if (flags & DSP_FLAG_EXECUTED) {
        flags &= ~DSP_FLAG_SILENT;
        *out = mixBuffer;
        *outChannels = ringChannels;
        return SONO_RESULT_OK;
    }
    if (!mixBuffer || !ringData || !graph)
        return SONO_RESULT_INTERNAL;
    if (*length > graph->blockLength)
        *length = graph->blockLength;
    const uint64_t step = speed;
    float *output = mixBuffer;
    uint32_t remaining = *length;
    uint32_t offset = 0;
    const int scratch = graph->scratchIndex;
    if (ringChannels <= 0)
        ringChannels = channels;

    while (remaining > 0) {
        while (blocksToFill > 0) {
            const bool atStart = fillPosition == 0;
            // One read may need several blocks. A unit whose executed flag is set answers with its
            // old buffer, so the flag is cleared before each mix, and each mix starts from the
            // same scratch index.
            DspUnitClearExecuted(this);
            graph->scratchIndex = scratch;
            float *block = reinterpret_cast<float *>(ringData + size_t(fillPosition) * FrameBytes());
            // The block is mixed straight into the ring: the unit's own mix
            // buffer holds the output already resampled in this read.
            float *keep = mixBuffer;
            mixBuffer = nullptr;
            float *result = nullptr;
            int resultChannels = channels;
            uint32_t len = uint32_t(blockLength);
            SonoResult r = ReadInputs(block, &result, &len, channels, &resultChannels, speakerMode);
            mixBuffer = keep;
            ringChannels = resultChannels > 0 ? resultChannels : channels;
            // The channel count may have changed in ReadInputs, which moves the block's address:
            // at frame 1024, going from stereo to mono moves it from byte 8192 to 4096. The result
            // may then overlap its new place, hence memmove.
            block = reinterpret_cast<float *>(ringData + size_t(fillPosition) * FrameBytes());
            // A failed mix turns into a silent block and playing goes on.
            if (r != SONO_RESULT_OK) {
                std::memset(block, 0, size_t(blockLength) * FrameBytes());
                endMarker = fillPosition;
            } else if (result && result != block) {
                std::memmove(block, result, size_t(blockLength) * FrameBytes());
            }
            fillPosition += blockLength;
            if (fillPosition >= ringLength)
                fillPosition = 0;
            if (atStart)
                CopyWrap();
            --blocksToFill;
        }
        uint32_t n = remaining;
        int kind = 0;
        if (step > 256) {
            const int64_t frame = FrameOf(readPosition);
            const int64_t boundary = guardFrames + int64_t(blockLength) * ((frame - guardFrames) / blockLength + 1);
            const uint64_t count = ((uint64_t(boundary) << 32) - readPosition + step - 1) / step;
            if (count <= remaining) {
                n = uint32_t(count);
                kind = 1;
            }
        }
        float *dst = output + size_t(offset) * size_t(ringChannels);
        // At speed 1 the frames are copied straight, so the position has to be advanced here. The
        // run ends at the boundary at the latest, and frames past the ring's end come from
        // CopyWrap's copy.
        if (step == kOne) {
            std::memcpy(dst, ringData + size_t(FrameOf(readPosition)) * FrameBytes(), size_t(n) * FrameBytes());
            readPosition += uint64_t(n) << 32;
        } else {
            DspKernelForMethod(graph->resampleMethod)(dst, n, ringData, SONO_FORMAT_FLOAT, &readPosition, &step,
                                                      ringChannels);
        }
        if (FrameOf(readPosition) >= int64_t(ringLength) + guardFrames)
            readPosition -= uint64_t(ringLength) << 32;
        remaining -= n;
        offset += n;
        if (kind == 1)
            ++blocksToFill;
        flags &= ~DSP_FLAG_SILENT;
    }
    *out = mixBuffer;
    *outChannels = ringChannels;
    lastOutChannels = ringChannels;
    return SONO_RESULT_OK;
}
