/*
 * Plays sample data at a variable speed into the mix, forwards or backwards, with loops, for one
 * sound or for a sentence, which is several samples laid end to end on one timeline. Position and
 * speed are 32.32 fixed point numbers split over two words. Setting the description stores the
 * graph's output rate, setting the frequency turns that rate into a speed, and each read moves the
 * position on by it. A read works in passes that end at a loop boundary, an entry's edge, the end
 * of the play or the end of the block, and it decides afresh after each one.
 */
#include "Sono/src/dspwavetable.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"
#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_sample.h"

namespace {

// One whole sample in 32.32 fixed point.
constexpr uint64_t kOne = uint64_t(1) << 32;
// Up to this speed, 256 / 2^32 of a sample per frame, read does not look for a boundary.
constexpr uint64_t kMinSpeed = 256;

// The unit's user data holds the output rate stored by setDescription, so replacing it changes the
// speed that later frequency changes give.
uint32_t BaseRate(const WaveTableUnit *u) {
    return uint32_t(reinterpret_cast<uintptr_t>(u->userData));
}

// Integer 3 with fraction 0x80000000 is position 3.5.
uint64_t Position(const WaveTableUnit *u) {
    return (uint64_t(u->positionInteger) << 32) | u->positionFraction;
}

void StorePosition(WaveTableUnit *u, uint64_t p) {
    u->positionInteger = uint32_t(p >> 32);
    u->positionFraction = uint32_t(p);
}

// What is heard at a whole sample position: the sample there (a plain
// sound is one entry from 0), the samples before its entry and its length.
// In a sentence nothing holds a place at or past the end (sample null,
// before the whole length); empty entries never hold one.
struct Place {
    SoftwareSample *sample;
    uint64_t before;
    uint32_t length;
    int32_t entry;
    // For a plain sound this is true even past its end; only a sentence reports false.
    bool held;
};

// Adds up the entries afresh on every call, so the cost grows with the sentence but a changed
// entry is seen at once. With lengths 100, 0 and 50, position 100 skips the first two and gives
// entry 2 with 100 samples before it.
Place Locate(const WaveTableUnit *u, uint64_t whole) {
    if (!u->sentence.owner)
        return {u->sound, 0, u->sound ? u->sound->lengthSamples : 0, 0, true};
    const WaveTableSentence &s = u->sentence;
    const int32_t count = s.count(s.owner);
    uint64_t before = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        SoftwareSample *sample = s.entry(s.owner, i, &length);
        if (whole < before + length)
            return {sample, before, length, i, true};
        before += length;
    }
    return {nullptr, before, 0, count, false};
}

// The sum is 64 bits wide because several 32-bit lengths can exceed 32 bits.
uint64_t SentenceLength(const WaveTableUnit *u) {
    const WaveTableSentence &s = u->sentence;
    const int32_t count = s.count(s.owner);
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        s.entry(s.owner, i, &length);
        total += length;
    }
    return total;
}

}  // namespace

WaveTableUnit::WaveTableUnit()
    : positionFraction(0), positionInteger(0), speedFraction(0), speedInteger(0), direction(0), frequency(0),
      voice(nullptr), sound(nullptr), sentence{}, startClock(0), endClock(0) {}

// The base class must accept the description first; if it refuses, the play state and the base
// rate stay as they were. Without a graph the base rate is 0, which makes every later speed 0.
SonoResult WaveTableUnit::setDescription(const DspDescription *d) {
    const SonoResult r = DspUnit::setDescription(d);
    if (r != SONO_RESULT_OK)
        return r;
    frequency = 0;
    direction = 0;
    userData = reinterpret_cast<void *>(uintptr_t(graph ? uint32_t(graph->outputRate) : 0u));
    return SONO_RESULT_OK;
}

SonoResult WaveTableUnitCreate(DspGraph *graph, const DspDescription *description, WaveTableUnit **out) {
    if (!out || !description)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    if (!graph || !graph->initialised)
        return SONO_RESULT_NEEDS_SOFTWARE;
    void *mem = SONO_CALLOC(sizeof(WaveTableUnit));
    if (!mem)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *unit = new (mem) WaveTableUnit();
    // Must come before setDescription, which reads the output rate from the graph.
    unit->graph = graph;
    const SonoResult r = unit->setDescription(description);
    if (r != SONO_RESULT_OK) {
        unit->release(true);
        return r;
    }
    {
        // The unit joins the graph's list last and under the lock, so a thread that walks the list
        // under that lock finds it already described.
        std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
        DspListAddTail(&graph->units, &unit->systemNode);
    }
    *out = unit;
    return SONO_RESULT_OK;
}

// The sign chooses the direction and the size the speed. In a bidirectional loop a positive
// frequency leaves the direction alone, because read turns it round at the loop's ends and a pitch
// change on the way back must not reverse the play.
void WaveTableUnitSetFrequency(WaveTableUnit *unit, float f) {
    if (f < 0) {
        unit->direction = 1;
        f = -f;
    } else if (!(unit->voice && (unit->voice->mode & SONO_MODE_LOOP_BIDI))) {
        unit->direction = 0;
    }
    unit->frequency = f;
    const uint32_t base = BaseRate(unit);
    const double ratio = base ? double(f) / double(base) : 0.0;
    // At a base rate of 44100, 22050 gives 0.5, stored as fraction 0x80000000. Huge ratios are
    // capped first, since converting a double too large for 64 bits is undefined.
    const uint64_t speed = ratio >= 4294967295.0 ? ~uint64_t(0) : uint64_t(ratio * double(kOne));
    unit->speedInteger = uint32_t(speed >> 32);
    unit->speedFraction = uint32_t(speed);
}

uint32_t WaveTableUnitLength(const WaveTableUnit *unit) {
    if (unit->sentence.owner) {
        const uint64_t total = SentenceLength(unit);
        return total < 0xFFFFFFFFu ? uint32_t(total) : 0xFFFFFFFFu;
    }
    return unit->sound ? unit->sound->lengthSamples : 0;
}

// A position past the end is clamped to the length itself, which is the end and not the last
// sample. A sound must be set even when a sentence is playing.
SonoResult WaveTableUnitSetPosition(WaveTableUnit *unit, uint32_t position) {
    if (!unit || !unit->sound)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint32_t length = WaveTableUnitLength(unit);
    unit->positionInteger = position < length ? position : length;
    unit->positionFraction = 0;
    if (unit->sentence.owner && unit->voice)
        unit->voice->sentenceIndex = Locate(unit, unit->positionInteger).entry;
    return SONO_RESULT_OK;
}

// Clears the speed but keeps the frequency, so the frequency has to be set again before the unit
// moves. The sound and voice also stay.
void WaveTableUnitResetPlay(WaveTableUnit *unit) {
    unit->positionInteger = unit->positionFraction = 0;
    unit->speedInteger = unit->speedFraction = 0;
    unit->startClock = unit->endClock = 0;
    unit->direction = 0;
    unit->sentence = WaveTableSentence{};
}

// The cast holds only if the description belongs to a WaveTableUnit, since nothing checks the
// instance's type.
SonoResult WaveTableSetPositionCallback(DspState *state, uint32_t position) {
    return WaveTableUnitSetPosition(static_cast<WaveTableUnit *>(state->instance), position);
}

SonoResult WaveTableSetParameterCallback(DspState *, int, float) {
    return SONO_RESULT_BAD_ARGUMENT;
}

SonoResult WaveTableGetParameterCallback(DspState *, int, float *, char *) {
    return SONO_RESULT_BAD_ARGUMENT;
}

// Fills the output with interleaved frames at the sound's own channel count. The input buffer is
// used only as a place to write when the unit has no mix buffer.
SonoResult WaveTableUnit::read(float *in, float **out, uint32_t *length, int, int *outChannels, int) {
    flags &= ~DSP_FLAG_SILENT;
    SoftwareSample *s = sound;
    // Another reader in the same pass gets the buffer already filled; playing again would move the
    // position twice.
    if (flags & DSP_FLAG_EXECUTED) {
        *out = mixBuffer;
        if (s)
            *outChannels = s->channels;
        return SONO_RESULT_OK;
    }
    if (!s)
        return SONO_RESULT_BAD_ARGUMENT;
    const int c = s->channels;
    *outChannels = c;
    float *output = mixBuffer ? mixBuffer : in;
    *out = output;
    if (graph && *length > graph->blockLength)
        *length = graph->blockLength;
    uint32_t total = *length;
    const bool inSentence = sentence.owner != nullptr;
    // A sentence is let through because its entries are checked for data one by one below.
    if (!s->data && !inSentence) {
        std::memset(output, 0, sizeof(float) * size_t(total) * size_t(c));
        flags |= DSP_FLAG_FINISHED;
        return SONO_RESULT_OK;
    }
    const uint64_t clock = graph ? graph->mixerClock : 0;
    // An end clock of 0 means none. With the clock at 1000, 512 frames and an end at 1200, the
    // last 312 frames are cleared and 200 remain to play. An end already past clears the whole
    // block.
    if (endClock && endClock < clock + total) {
        const uint64_t z64 = clock + total - endClock;
        const uint32_t z = z64 < total ? uint32_t(z64) : total;
        std::memset(output + size_t(total - z) * size_t(c), 0, sizeof(float) * size_t(z) * size_t(c));
        total -= z;
        flags |= DSP_FLAG_FINISHED;
    }
    uint32_t done = 0;
    // A start still ahead is heard as silence: start 1100 at clock 1000 skips 100 frames. The
    // limit is the total already shortened by the end clock.
    if (startClock > clock) {
        const uint64_t z64 = startClock - clock;
        done = z64 < total ? uint32_t(z64) : total;
        std::memset(output, 0, sizeof(float) * size_t(done) * size_t(c));
    }

    const int method = graph ? graph->resampleMethod : SONO_RESAMPLE_LINEAR;
    const uint64_t playLength = inSentence ? SentenceLength(this) : s->lengthSamples;
    while (done < total) {
        const uint32_t remaining = total - done;
        uint64_t pos = Position(this);
        // A sentence that shrank under the play leaves it past the end: it
        // lands at the end (backwards, on the last sample), never reading
        // past an entry's data.
        if (inSentence && pos > (playLength << 32))
            pos = playLength << 32;
        if (inSentence && direction && playLength && pos >= (playLength << 32))
            pos = (playLength << 32) - 1;
        const uint64_t speed = (uint64_t(speedInteger) << 32) | speedFraction;
        const uint32_t mode = voice ? voice->mode : 0;
        uint64_t loopStart = voice ? voice->loopStart : 0;
        uint64_t loopEnd = voice ? uint64_t(voice->loopStart) + voice->loopLength : 0;
        // The loop may not reach past the play's length, or the kernel would be sent beyond the
        // data.
        if (loopEnd > playLength)
            loopEnd = playLength;
        // A loop of length 0 would end every pass at its own boundary and
        // never move: it counts as no loop.
        const bool looping = voice && (mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && voice->loopCount != 0 &&
                             loopEnd > loopStart;
        if (!looping)
            loopStart = 0;
        const Place at = Locate(this, pos >> 32);

        uint32_t n = remaining;
        bool boundary = false;
        bool entryEnd = false;
        // A stopped unit has speed 0, which would divide by zero below, so very slow speeds take
        // the rest of the block as one pass.
        if (speed > kMinSpeed) {
            uint64_t distance;
            if (!direction) {
                uint64_t b = looping ? loopEnd : playLength;
                // An entry that ends first ends the pass there.
                if (inSentence && at.held && at.before + at.length < b) {
                    b = at.before + at.length;
                    entryEnd = true;
                }
                distance = (b << 32) > pos ? (b << 32) - pos : 0;
            } else {
                const uint64_t w = pos >> 32;
                const uint64_t b = (looping && w >= loopStart) ? loopStart : 0;
                // Going back, distance is counted in whole samples: from sample 10 to a boundary
                // at 4 it is 6.
                distance = w > b ? (w - b) << 32 : 0;
                // An entry that starts later ends the pass once its first
                // sample is heard, inside the entry before.
                if (inSentence && at.held && at.before > b) {
                    // From sample 105 in an entry that starts at 100 this gives 6, so at speed 1
                    // samples 105 down to 100 are heard and the position lands on 99.
                    distance = (w - at.before + 1) << 32;
                    entryEnd = true;
                }
            }
            // Rounded up so that the pass reaches the boundary: 10 samples at speed 3 need 4
            // frames, at 0, 3, 6 and 9, and the position ends on 12.
            const uint64_t need = (distance + speed - 1) / speed;
            if (need <= remaining) {
                n = uint32_t(need);
                boundary = true;
            } else {
                entryEnd = false;
            }
        }
        // Backwards the step is the two's complement of the speed, so adding it to an unsigned
        // position subtracts.
        const uint64_t step = direction ? ~speed + 1 : speed;
        if (n) {
            // An entry whose sample holds less than its length is not read.
            if (at.sample && at.sample->data && at.sample->lengthSamples >= at.length) {
                DspKernel kernel;
                if (speed == kOne || method == SONO_RESAMPLE_NONE)
                    kernel = DspKernelPoint;
                else
                    kernel = DspKernelForMethod(method);
                // The kernel reads the entry's own data, from its start.
                const uint64_t base = at.before << 32;
                // Position 105.5 in an entry starting at 100 becomes 5.5. If the kernel steps back
                // below the entry's start, local wraps, and adding the base again brings it to the
                // right place, as -1 + 100 = 99.
                uint64_t local = pos - base;
                kernel(output + size_t(done) * size_t(c), n, at.sample->data, at.sample->format, &local, &step, c);
                pos = local + base;
            } else {
                // An entry without data is heard as silence for its time.
                std::memset(output + size_t(done) * size_t(c), 0, sizeof(float) * size_t(n) * size_t(c));
                pos += step * n;
            }
            done += n;
        }
        // Without a boundary the pass covered all the remaining frames, so the loop ends here.
        if (!boundary) {
            StorePosition(this, pos);
            continue;
        }
        // Only the entry ended, so the next pass goes on in its neighbour.
        if (entryEnd) {
            StorePosition(this, pos);
            if (voice)
                voice->sentenceIndex = Locate(this, pos >> 32).entry;
            continue;
        }
        // The loop turns round instead of jumping. A step below 0 wraps to a huge unsigned value,
        // which the signed test catches.
        if (looping && (mode & SONO_MODE_LOOP_BIDI)) {
            if (int64_t(pos) < 0)
                pos = 0;
            direction = !direction;
        } else if (!looping) {
            // The play is over: the position rests at the end it reached and the rest of the block
            // is cleared. The sentence index names the last entry, not the count that Locate gives
            // past the end.
            StorePosition(this, direction ? 0 : playLength << 32);
            if (inSentence && voice)
                voice->sentenceIndex = Locate(this, direction ? 0 : (playLength ? playLength - 1 : 0)).entry;
            std::memset(output + size_t(done) * size_t(c), 0, sizeof(float) * size_t(total - done) * size_t(c));
            flags |= DSP_FLAG_FINISHED;
            break;
        } else {
            const uint64_t len = (loopEnd - loopStart) << 32;
            if (!direction) {
                // The overshoot is kept so the loop stays in tune. In a loop from 100 to 110,
                // position 135 falls to 125, 115 and then 105; the repeats serve steps longer than
                // the loop.
                pos = pos > len ? pos - len : 0;
                while (pos >= loopEnd << 32)
                    pos -= len;
            } else {
                // The kernel stepped below the loop start (or wrapped below 0).
                int64_t p = int64_t(pos);
                // With the same loop, 98 becomes 108. The comparison is signed because the
                // position may have wrapped below 0.
                while (p < int64_t(loopStart << 32))
                    p += int64_t(len);
                pos = uint64_t(p);
            }
            // A negative count is left alone and loops without end. A count that reaches 0 makes
            // the next pass treat the sound as unlooped, so it plays on to its end.
            if (voice->loopCount > 0)
                --voice->loopCount;
        }
        StorePosition(this, pos);
        if (inSentence && voice)
            voice->sentenceIndex = Locate(this, pos >> 32).entry;
    }
    return SONO_RESULT_OK;
}
