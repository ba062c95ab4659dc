// Graph execution: the ordinary unit's read pulls its inputs once per pass,
// sums them through their connections into its mix buffer and runs its read
// callback. Silent inputs and plain pass-through cost no arithmetic.
#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspunit.h"

namespace {

void Zero(float *p, uint32_t length, int channels) {
    if (p && channels > 0)
        std::memset(p, 0, sizeof(float) * size_t(length) * size_t(channels));
}

// Decides whether an input's block can be handed on without mixing. That takes at most one input
// and a volume of exactly 1. Levels are compared with identity only once they are built or when
// the unit is a sound card; otherwise the input may keep a channel count other than the one asked
// for. A unit with a read callback and a fixed channel count also needs the input to match that
// count.
bool PassesThrough(const DspUnit *unit, DspConnection *c, int resultChannels, int channels) {
    if (unit->numInputs > 1 || c->volume != 1.0f)
        return false;
    if (c->levelsBuilt || unit->description.category == DSP_CATEGORY_SOUNDCARD) {
        if (DspConnectionIsIdentity(c, resultChannels, channels) != SONO_RESULT_OK)
            return false;
    }
    if (unit->description.read && unit->description.channels && resultChannels != unit->description.channels)
        return false;
    return true;
}

// Appends the block to a ring of historyLength frames. With a length of 1000, a position of 900
// and 250 new frames, it copies 100 to the end and 150 to the start, leaving the position at 150.
void CaptureHistory(DspUnit *unit, const float *result, uint32_t length, int channels) {
    if (!unit->historyBuffer || length == 0 || unit->historyLength == 0 || channels <= 0)
        return;
    uint32_t done = 0;
    while (done < length) {
        uint32_t room = unit->historyLength - unit->historyPos;
        uint32_t n = length - done < room ? length - done : room;
        std::memcpy(unit->historyBuffer + size_t(unit->historyPos) * size_t(channels),
                    result + size_t(done) * size_t(channels), sizeof(float) * size_t(n) * size_t(channels));
        done += n;
        unit->historyPos += n;
        if (unit->historyPos >= unit->historyLength)
            unit->historyPos = 0;
    }
}

}  // namespace

// Pulls the inputs recursively, then runs this unit's callback. The caller's buffer is a place the
// result may go, not where it must be: *out may point at a mix or scratch buffer, or at an input's
// own result, so callers must read through *out with *outChannels.
SonoResult DspUnit::ReadInputs(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                               int speakerMode) {
    DspGraph *g = graph;
    if (!g)
        return SONO_RESULT_NOT_INITIALISED;
    // The caller sees the shortened length through the pointer.
    if (*length > g->blockLength)
        *length = g->blockLength;
    const uint32_t n = *length;
    float *result = in;
    int resultChannels = channels;
    SonoResult code = SONO_RESULT_OK;
    // Silent until an input delivers sound or the read callback runs.
    flags |= DSP_FLAG_SILENT;

    // Already run in this pass: hand out the kept block instead of advancing the inputs a second
    // time.
    if (flags & DSP_FLAG_EXECUTED) {
        result = mixBuffer;
        resultChannels = cachedChannels;
        flags &= ~DSP_FLAG_SILENT;
    } else {
        float *target = in;
        if (mixBuffer) {
            target = mixBuffer;
            cachedChannels = channels;
        }
        // Two scratch buffers alternate down the graph: this level lends one to its inputs and
        // points scratchIndex at the other for the levels below.
        int s = g->scratchIndex;
        float *S = g->scratch[s];
        if (numInputs == 0)
            Zero(target, n, channels);

        int i = 0;
        for (DspListNode *node = inputs.next; node != &inputs && node->owner; node = node->next, ++i) {
            DspConnection *c = static_cast<DspConnection *>(node->owner);
            DspUnit *input = c->inputUnit;
            float *inResult = nullptr;
            int inChannels = channels;
            bool read = false;
            // An input that finished while an earlier reader ran it in this
            // pass still gives that block to this reader too.
            if (input && (input->flags & DSP_FLAG_ACTIVE) && !(input->flags & DSP_FLAG_DISCONNECT_PENDING) &&
                (!(input->flags & DSP_FLAG_FINISHED) || (input->flags & DSP_FLAG_EXECUTED))) {
                g->scratchIndex = 1 - s;
                uint32_t len = n;
                // An input that fails ends the gathering, but the unit's own callback still runs
                // on what there is, and the code is returned at the end.
                code = input->read(S, &inResult, &len, channels, &inChannels, speakerMode);
                if (code != SONO_RESULT_OK)
                    break;
                read = !(input->flags & DSP_FLAG_SILENT);
            }
            if (read) {
                flags &= ~DSP_FLAG_SILENT;
                if (PassesThrough(this, c, inChannels, channels)) {
                    // With several readers the block must also be kept in this unit's own buffer,
                    // since later readers are served from there.
                    if (numOutputs > 1 && description.category != DSP_CATEGORY_STREAM && mixBuffer) {
                        if (inResult)
                            std::memmove(mixBuffer, inResult, sizeof(float) * size_t(n) * size_t(inChannels));
                        else
                            Zero(mixBuffer, n, inChannels);
                        inResult = mixBuffer;
                        cachedChannels = inChannels;
                    }
                    // No mixing takes place on this path to advance the ramp, so it is finished
                    // here.
                    if (c->rampSamples > 0)
                        DspConnectionEndRamp(c);
                    result = inResult;
                    resultChannels = inChannels;
                    // The break below skips the mark at the end of the loop, so it is set here.
                    if (input)
                        input->flags |= DSP_FLAG_EXECUTED;
                    break;
                }
                // Levels are built on first need: identity for equal channel counts at full
                // volume, otherwise defaults for the speaker mode.
                if (!c->levelsBuilt) {
                    if (channels == inChannels && c->volume == 1.0f) {
                        DspConnectionSetIdentity(c);
                        c->levelsBuilt = 1;
                    } else {
                        DspConnectionSetDefaultLevels(c, 0.0f, channels, inChannels, speakerMode);
                    }
                }
                // The input came back in the very buffer to be mixed into; clearing that would
                // erase its samples, so the mix moves to the other scratch buffer.
                if (inResult == target) {
                    target = target == g->scratch[0] ? g->scratch[1] : g->scratch[0];
                    s = 1 - s;
                    S = g->scratch[s];
                }
                // Only the first input clears the target; later ones add to it.
                if (i == 0)
                    Zero(target, n, channels);
                DspConnectionMix(c, target, inResult, channels, inChannels, n);
                result = target;
                resultChannels = channels;
            } else {
                // A silent input keeps the channel count of the last block, so the layout does not
                // change when the sound stops.
                resultChannels = lastOutChannels > 0 ? lastOutChannels : channels;
                if (i == 0)
                    Zero(target, n, resultChannels);
                result = target;
            }
            if (input)
                input->flags |= DSP_FLAG_EXECUTED;
        }

        // A bypassed unit skips its callback and gives out the mix as it is.
        if (description.read && !(flags & DSP_FLAG_BYPASS)) {
            const int inCount = resultChannels;
            if (description.channels) {
                resultChannels = description.channels;
                Zero(in, n, resultChannels);
            } else if (numInputs == 0) {
                Zero(result, n, inCount);
            }
            // Callbacks reach the graph and its format through this pointer.
            state.instance = this;
            // The gathered result is the callback's input and the caller's buffer its output; the
            // two may be the same buffer.
            description.read(&state, result, in, n, inCount, resultChannels);
            result = in;
            // Counts as sound even when all inputs were silent, so that a tail or a generated
            // signal is still passed on.
            flags &= ~DSP_FLAG_SILENT;
            // Later readers of this pass take the executed shortcut to the
            // private buffer: it must hold the processed block, not the mix.
            if (numOutputs > 1 && privateBuffer && mixBuffer) {
                std::memcpy(mixBuffer, in, sizeof(float) * size_t(n) * size_t(resultChannels));
                cachedChannels = resultChannels;
            }
        }
        // Skipped on the executed shortcut, so a block shared by several readers is recorded once.
        CaptureHistory(this, result, n, resultChannels);
    }
    lastOutChannels = resultChannels;
    *out = result;
    *outChannels = resultChannels;
    return code;
}
