/*
 * Keeps a voice's place in its sound by elapsed time instead of by mixing. Init gives it a head
 * unit when the master unit belongs to a DSP graph, and AllocateForSound and MoveToGroup hang that
 * unit under the group's unit or, failing that, the master. Advance then moves the position,
 * applies loops and clears the playing flag at the end, which is what IsPlaying reports. Without a
 * graph there is no head unit, and the methods that use one check for null.
 */
#include "Sono/src/sono_channel_emulated.h"

#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_systemi.h"

EmulatedChannel::EmulatedChannel()
    : headUnit(nullptr), graph(nullptr), masterUnit(nullptr), direction(0), parentFactors(nullptr) {}

EmulatedChannel::~EmulatedChannel() = default;

SonoResult EmulatedChannel::Init(int32_t newIndex, SonoSystem *newSystem, SonoOutput *newOutput,
                                 SonoDspBase *master) {
    SonoResult r = ChannelVoice::Init(newIndex, newSystem, newOutput, master);
    if (r != SONO_RESULT_OK)
        return r;
    if (master && master->graph) {
        masterUnit = master;
        graph = master->graph;
        DspDescription d{};
        // d is zeroed and the last byte is never written, so the name stays terminated even when
        // cut short.
        std::strncpy(d.name, "EmulatedChannel DSPHead Unit", sizeof(d.name) - 1);
        d.version = DSP_VERSION;
        d.sampleFormat = SONO_FORMAT_FLOAT;
        d.category = DSP_CATEGORY_EFFECT;
        r = newSystem ? SonoSystemCreateUnit(newSystem, &d, &headUnit, true) : DspUnitCreate(graph, &d, &headUnit);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // Negative frequencies are allowed down to the same size: Advance takes them as playing
    // backwards.
    minFrequency = -maxFrequency;
    return SONO_RESULT_OK;
}

SonoResult EmulatedChannel::MoveToGroup(void *oldGroup, void *newGroup) {
    if (oldGroup == newGroup || !headUnit)
        return SONO_RESULT_OK;
    auto *from = static_cast<ChannelGroup *>(oldGroup);
    auto *to = static_cast<ChannelGroup *>(newGroup);
    if (from && from->unit)
        DspUnitDisconnectFromQueued(headUnit, from->unit);
    DspUnit *target = to && to->unit ? to->unit : masterUnit;
    return DspUnitAddInputQueued(target, headUnit, false, nullptr, nullptr);
}

SonoResult EmulatedChannel::Close() {
    const SonoResult r = ChannelVoice::Close();
    if (headUnit) {
        // Released even if the base class failed to close, and then set to null so that a second
        // Close does not release it again.
        headUnit->release(true);
        headUnit = nullptr;
    }
    return r;
}

SonoResult EmulatedChannel::AllocateForSound(SonoSound *newSound, const ChannelVoiceSource *facts) {
    SonoResult r = ChannelVoice::AllocateForSound(newSound, facts);
    if (r != SONO_RESULT_OK || !headUnit)
        return r;
    direction = 0;
    DspUnitDisconnectFromQueued(headUnit, nullptr);
    ChannelGroup *group = parentFactors ? parentFactors->group : nullptr;
    DspUnit *target = group && group->unit ? group->unit : masterUnit;
    return DspUnitAddInputQueued(target, headUnit, false, nullptr, nullptr);
}

// Only the first argument has an effect: StopAndReset is given true whatever second says.
SonoResult EmulatedChannel::Stop(bool first, bool second, bool) {
    if (headUnit) {
        headUnit->flags &= ~DSP_FLAG_ACTIVE;
        DspUnitDisconnectAllQueued(headUnit, false, true);
        headUnit->flags &= ~DSP_FLAG_EXECUTED;
        headUnit->flags |= DSP_FLAG_FINISHED;
        *headUnit->finishedLatch = 0;
    }
    (void)second;
    return ChannelVoice::StopAndReset(first, true);
}

SonoResult EmulatedChannel::IsVirtual(bool *outVirtual) {
    if (!outVirtual)
        return SONO_RESULT_BAD_ARGUMENT;
    *outVirtual = true;
    return SONO_RESULT_OK;
}

SonoResult EmulatedChannel::IsPlaying(bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPlaying = (flags & SONO_VOICE_PLAYING) != 0;
    return SONO_RESULT_OK;
}

// May succeed with a null unit, before a graph is known or after Close.
SonoResult EmulatedChannel::GetHeadUnit(DspUnit **outUnit) {
    if (!outUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    *outUnit = headUnit;
    return SONO_RESULT_OK;
}

SonoResult EmulatedChannel::Advance(uint32_t elapsedMs) {
    SonoResult r = ChannelVoice::UpdateStep();
    if (r != SONO_RESULT_OK)
        return r;
    const SoftwareVoiceParent *p = parentFactors;
    if ((flags & SONO_VOICE_PAUSED) || !(flags & SONO_VOICE_PLAYING) || (mode & SONO_MODE_NO_ADVANCE) || !p ||
        (p->channelFlags & SONO_CHANNEL_NO_ADVANCE) || (graph && p->startClock > graph->mixerClock))
        return SONO_RESULT_OK;
    const int64_t speed = int64_t(p->frequency * p->doppler);
    // 64-bit, because milliseconds times rate soon passes 32 bits. 20 ms at 44100 gives 882
    // samples; a fraction is dropped.
    int64_t step = int64_t(elapsedMs) * speed / 1000;
    if (direction == 1)
        step = -step;
    int64_t pos = int64_t(position) + step;
    if (pos < 1)
        pos = 0;
    if (!sound) {
        // With no sound there is no length to stop at, so the position just runs on.
        position = uint32_t(pos);
        return SONO_RESULT_OK;
    }
    const int64_t start = loopStart;
    const int64_t end = int64_t(loopStart) + loopLength;
    // A two-way loop with no rounds left is treated as no loop and plays to the end of the sound,
    // not of the loop.
    const bool bidi = (mode & SONO_MODE_LOOP_BIDI) && loopCount != 0;
    if (((mode & SONO_MODE_LOOP_NORMAL) || bidi) && loopLength > 0) {
        // A loop of length 0 never brings the position back: it counts as no loop.
        bool left = false;
        // One round per crossing, as a long step may cross several times. With start 1000, length
        // 500 and position 2600, a normal loop goes to 2100, 1600 and 1100. With a loopCount of 2
        // it gets to 1600, has no rounds left and stops at 1500.
        for (;;) {
            const bool backwards = direction == 1 || p->frequency < 0;
            if (p->frequency == 0)
                break;
            if (!backwards && pos < end)
                break;
            if (backwards && pos > start)
                break;
            if (loopCount == 0) {
                left = true;
                break;
            }
            if (mode & SONO_MODE_LOOP_NORMAL) {
                pos += backwards ? int64_t(loopLength) : -int64_t(loopLength);
            } else {
                direction = !direction;
                // Turning takes the whole step back and does not mirror the overshoot: from 1495
                // with step 20 and end 1500, the position returns to 1495.
                pos -= step;
            }
            // A negative count is never reduced, so it loops without end.
            if (loopCount > 0)
                --loopCount;
        }
        if (!left) {
            position = uint32_t(pos < 0 ? 0 : pos);
            return SONO_RESULT_OK;
        }
        // Rests on the edge it was moving towards: the loop start when going backwards, otherwise
        // the loop end.
        pos = (direction == 1 || p->frequency <= 0) ? start : end;
    } else {
        if (pos < int64_t(source.lengthSamples)) {
            position = uint32_t(pos);
            return SONO_RESULT_OK;
        }
        pos = source.lengthSamples;
    }
    position = uint32_t(pos);
    // Later calls return early on this flag, so the final position stays readable.
    flags &= ~uint32_t(SONO_VOICE_PLAYING);
    return SONO_RESULT_OK;
}
