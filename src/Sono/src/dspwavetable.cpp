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

constexpr uint64_t kOne = uint64_t(1) << 32;
constexpr uint64_t kMinSpeed = 256;

uint32_t BaseRate(const WaveTableUnit *u) {
    return uint32_t(reinterpret_cast<uintptr_t>(u->userData));
}

uint64_t Position(const WaveTableUnit *u) {
    return (uint64_t(u->positionInteger) << 32) | u->positionFraction;
}

void StorePosition(WaveTableUnit *u, uint64_t p) {
    u->positionInteger = uint32_t(p >> 32);
    u->positionFraction = uint32_t(p);
}

}  // namespace

WaveTableUnit::WaveTableUnit()
    : positionFraction(0), positionInteger(0), speedFraction(0), speedInteger(0), direction(0), frequency(0),
      voice(nullptr), sound(nullptr), startClock(0), endClock(0) {}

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
    unit->graph = graph;
    const SonoResult r = unit->setDescription(description);
    if (r != SONO_RESULT_OK) {
        unit->release(true);
        return r;
    }
    {
        std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
        DspListAddTail(&graph->units, &unit->systemNode);
    }
    *out = unit;
    return SONO_RESULT_OK;
}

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
    const uint64_t speed = ratio >= 4294967295.0 ? ~uint64_t(0) : uint64_t(ratio * double(kOne));
    unit->speedInteger = uint32_t(speed >> 32);
    unit->speedFraction = uint32_t(speed);
}

SonoResult WaveTableUnitSetPosition(WaveTableUnit *unit, uint32_t position) {
    if (!unit || !unit->sound)
        return SONO_RESULT_BAD_ARGUMENT;
    unit->positionInteger = position < unit->sound->lengthSamples ? position : unit->sound->lengthSamples;
    unit->positionFraction = 0;
    return SONO_RESULT_OK;
}

void WaveTableUnitResetPlay(WaveTableUnit *unit) {
    unit->positionInteger = unit->positionFraction = 0;
    unit->speedInteger = unit->speedFraction = 0;
    unit->startClock = unit->endClock = 0;
    unit->direction = 0;
}

SonoResult WaveTableSetPositionCallback(DspState *state, uint32_t position) {
    return WaveTableUnitSetPosition(static_cast<WaveTableUnit *>(state->instance), position);
}

SonoResult WaveTableSetParameterCallback(DspState *, int, float) {
    return SONO_RESULT_BAD_ARGUMENT;
}

SonoResult WaveTableGetParameterCallback(DspState *, int, float *, char *) {
    return SONO_RESULT_BAD_ARGUMENT;
}

SonoResult WaveTableUnit::read(float *in, float **out, uint32_t *length, int, int *outChannels, int) {
    flags &= ~DSP_FLAG_SILENT;
    SoftwareSample *s = sound;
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
    if (!s->data) {
        std::memset(output, 0, sizeof(float) * size_t(total) * size_t(c));
        flags |= DSP_FLAG_FINISHED;
        return SONO_RESULT_OK;
    }
    const uint64_t clock = graph ? graph->mixerClock : 0;
    if (endClock && endClock < clock + total) {
        const uint64_t z64 = clock + total - endClock;
        const uint32_t z = z64 < total ? uint32_t(z64) : total;
        std::memset(output + size_t(total - z) * size_t(c), 0, sizeof(float) * size_t(z) * size_t(c));
        total -= z;
        flags |= DSP_FLAG_FINISHED;
    }
    uint32_t done = 0;
    if (startClock > clock) {
        const uint64_t z64 = startClock - clock;
        done = z64 < total ? uint32_t(z64) : total;
        std::memset(output, 0, sizeof(float) * size_t(done) * size_t(c));
    }

    const int method = graph ? graph->resampleMethod : SONO_RESAMPLE_LINEAR;
    while (done < total) {
        const uint32_t remaining = total - done;
        uint64_t pos = Position(this);
        const uint64_t speed = (uint64_t(speedInteger) << 32) | speedFraction;
        const uint32_t mode = voice ? voice->mode : 0;
        uint32_t loopStart = voice ? voice->loopStart : 0;
        uint32_t loopEnd = voice ? voice->loopStart + voice->loopLength : 0;
        if (loopEnd > s->lengthSamples)
            loopEnd = s->lengthSamples;
        // A loop of length 0 would end every pass at its own boundary and
        // never move: it counts as no loop.
        const bool looping = voice && (mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && voice->loopCount != 0 &&
                             loopEnd > loopStart;
        if (!looping)
            loopStart = 0;

        uint32_t n = remaining;
        bool boundary = false;
        if (speed > kMinSpeed) {
            uint64_t distance;
            if (!direction) {
                const uint64_t b = uint64_t(looping ? loopEnd : s->lengthSamples) << 32;
                distance = b > pos ? b - pos : 0;
            } else {
                const uint32_t whole = uint32_t(pos >> 32);
                const uint32_t b = (looping && whole >= loopStart) ? loopStart : 0;
                distance = whole > b ? uint64_t(whole - b) << 32 : 0;
            }
            const uint64_t need = (distance + speed - 1) / speed;
            if (need <= remaining) {
                n = uint32_t(need);
                boundary = true;
            }
        }
        if (n) {
            DspKernel kernel;
            if (speed == kOne || method == SONO_RESAMPLE_NONE)
                kernel = DspKernelPoint;
            else
                kernel = DspKernelForMethod(method);
            const uint64_t step = direction ? ~speed + 1 : speed;
            kernel(output + size_t(done) * size_t(c), n, s->data, s->format, &pos, &step, c);
            done += n;
        }
        if (!boundary) {
            StorePosition(this, pos);
            continue;
        }
        if (looping && (mode & SONO_MODE_LOOP_BIDI)) {
            if (int64_t(pos) < 0)
                pos = 0;
            direction = !direction;
        } else if (!looping) {
            StorePosition(this, uint64_t(direction ? 0 : s->lengthSamples) << 32);
            std::memset(output + size_t(done) * size_t(c), 0, sizeof(float) * size_t(total - done) * size_t(c));
            flags |= DSP_FLAG_FINISHED;
            break;
        } else {
            const uint64_t len = uint64_t(loopEnd - loopStart) << 32;
            if (!direction) {
                pos = pos > len ? pos - len : 0;
                while (pos >= uint64_t(loopEnd) << 32)
                    pos -= len;
            } else {
                // The kernel stepped below the loop start (or wrapped below 0).
                int64_t p = int64_t(pos);
                while (p < int64_t(uint64_t(loopStart) << 32))
                    p += int64_t(len);
                pos = uint64_t(p);
            }
            if (voice->loopCount > 0)
                --voice->loopCount;
        }
        StorePosition(this, pos);
    }
    return SONO_RESULT_OK;
}
