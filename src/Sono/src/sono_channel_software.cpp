/*
 * Plays a voice through a chain of mixer units. A sample is read by the wave-table unit, a DSP
 * unit is pulled through a resampler made for it, and either one feeds the head unit, which is
 * connected to the channel group's unit or else to the master unit. Init builds the head and
 * wave-table units once, an Allocate call wires them, Start makes them active, Stop takes the
 * chain apart and Close releases it. Volume and speaker levels both land on groupConnection, the
 * link from head to group, so they reach the mix just while that link exists.
 */
#include "Sono/src/sono_channel_software.h"

#include <cmath>
#include <cstring>

#include "Sono/src/dspconnection.h"
#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"
#include "Sono/src/dspresampler.h"
#include "Sono/src/dspspeaker.h"
#include "Sono/src/dspwavetable.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_pan3d.h"
#include "Sono/src/sono_sample.h"
#include "Sono/src/sono_spectrum.h"

namespace {

DspDescription Describe(const char *name, int category, int channels, int format) {
    DspDescription d{};
    // The struct is zeroed and one byte is held back, so a name that is too long is cut but still
    // terminated.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.version = DSP_VERSION;
    d.category = category;
    d.channels = channels;
    d.sampleFormat = format;
    return d;
}

// Takes the place of the parent's factors when there is no parent, so the gain and pitch formulas
// need no second form.
const SoftwareVoiceParent kNoParent{};

}  // namespace

PannedVoice::PannedVoice() : angle(0), pan3d(nullptr) {}

SonoResult PannedVoice::AllocateForSound(SonoSound *newSound, const ChannelVoiceSource *facts) {
    // Keeps the last sound's angle from carrying over to the new one.
    angle = 0;
    return ChannelVoice::AllocateForSound(newSound, facts);
}

// Does nothing without a pan3d record. Mode, sound mode and input count are copied in on each call
// because a new allocation can change all three.
SonoResult PannedVoice::Update3d() {
    if (!pan3d)
        return SONO_RESULT_OK;
    pan3d->mode = mode;
    pan3d->soundMode = PannedSoundMode();
    pan3d->inputs = PannedInputs();
    Pan3dResult result;
    SonoResult r = Pan3dCompute(pan3d, &result);
    // The computation runs for a 2-D voice too, but its result is then dropped and the chain keeps
    // its levels.
    if (r != SONO_RESULT_OK || !(mode & SONO_MODE_3D))
        return r;
    angle = result.angle;
    return ApplyPan3d(result);
}

SoftwareChannel::SoftwareChannel()
    : graph(nullptr), masterUnit(nullptr), headUnit(nullptr), waveTableUnit(nullptr), resamplerUnit(nullptr),
      lowPassUnit(nullptr), sendUnit(nullptr), groupConnection(nullptr), sample(nullptr), parentFactors(nullptr),
      volume(1.0f) {}

SoftwareChannel::~SoftwareChannel() = default;

ChannelGroup *SoftwareChannel::Group() const {
    return parentFactors ? parentFactors->group : nullptr;
}

// Picks what the head unit feeds: the group's unit, or the master unit when the voice has no
// parent, no group or a group without a unit.
DspUnit *SoftwareChannel::GroupUnit() const {
    ChannelGroup *g = Group();
    return g && g->unit ? g->unit : masterUnit;
}

// A sample comes before a unit. A unit that declares 0 channels is counted with the graph's output
// channels; a result of 0 means nothing is allocated, which the pan and level setters report as a
// bad handle.
int32_t SoftwareChannel::InputChannels() const {
    if (sample)
        return sample->channels;
    if (dspSource)
        return dspSource->description.channels > 0 ? dspSource->description.channels
                                                   : (graph ? graph->outputChannels : 0);
    return 0;
}

SonoResult SoftwareChannel::Init(int32_t newIndex, SonoSystem *newSystem, SonoOutput *newOutput,
                                 SonoDspBase *master) {
    SonoResult r = ChannelVoice::Init(newIndex, newSystem, newOutput, master);
    if (r != SONO_RESULT_OK)
        return r;
    // Both fixed units are created in the master's graph, so the voice cannot be set up without
    // one.
    if (!master || !master->graph)
        return SONO_RESULT_BAD_ARGUMENT;
    masterUnit = master;
    graph = master->graph;
    DspDescription head = Describe("Sono Channel DSPHead Unit", DSP_CATEGORY_EFFECT, 0, SONO_FORMAT_FLOAT);
    r = ChannelVoiceCreateUnit(system, graph, &head, &headStorage);
    if (r != SONO_RESULT_OK)
        return r;
    // Set just after the unit was created, so a non-null pointer tells the Allocate calls that
    // Init got this far.
    headUnit = &headStorage;
    // Nothing plays yet; an allocation clears the finished mark again.
    DspUnitSetFinished(headUnit, true, true);
    DspDescription table = Describe("Sono WaveTable Unit", DSP_CATEGORY_WAVETABLE, master->description.channels,
                                    master->description.sampleFormat);
    table.setPosition = WaveTableSetPositionCallback;
    table.setParameter = WaveTableSetParameterCallback;
    table.getParameter = WaveTableGetParameterCallback;
    r = ChannelVoiceCreateUnit(system, graph, &table, &waveTableStorage);
    if (r != SONO_RESULT_OK)
        return r;
    waveTableUnit = &waveTableStorage;
    DspUnitSetFinished(waveTableUnit, true, true);
    DspUnitSetOwner(waveTableUnit, this);
    waveTableUnit->voice = this;
    // Holds a whole number, not an address: the master's default frequency with its fraction cut
    // off. It must not be dereferenced.
    waveTableUnit->userData = reinterpret_cast<void *>(uintptr_t(uint32_t(master->defaultFrequency)));
    // A negative lower limit lets SetFrequency pass negative rates for samples; AllocateForUnit
    // raises it to 0 for units.
    minFrequency = -maxFrequency;
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::AllocateForSample(SoftwareSample *newSample) {
    if (!newSample)
        return SONO_RESULT_BAD_ARGUMENT;
    ChannelVoiceSource facts{};
    facts.channels = newSample->channels;
    facts.lengthSamples = newSample->lengthSamples;
    facts.rate = newSample->rate;
    facts.bytesPerSample = SoftwareSampleBytesPerSample(newSample->format);
    // Must come before AllocateForSound, which fails without a sample and reads its loop and mode.
    sample = newSample;
    // The voice passes the sample as its sound; nothing reads it as another type.
    return AllocateForSound(reinterpret_cast<SonoSound *>(newSample), &facts);
}

// Plays a row of subsounds as one sound: the owner gives the format, and the length is the sum of
// the entries. The normal sample allocation does the wiring, and the sentence is then laid over
// it.
SonoResult SoftwareChannel::AllocateForSentence(SoftwareSample *owner, const WaveTableSentence &sentence,
                                                uint32_t newLoopStart, uint32_t newLoopLength) {
    if (!owner || !sentence.owner || !waveTableUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    ChannelVoiceSource facts{};
    facts.channels = owner->channels;
    facts.rate = owner->rate;
    facts.bytesPerSample = SoftwareSampleBytesPerSample(owner->format);
    const int32_t count = sentence.count(sentence.owner);
    // Summed in 64 bits so that the limit test below sees the true total instead of a wrapped one.
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t entryLength = 0;
        sentence.entry(sentence.owner, i, &entryLength);
        total += entryLength;
    }
    if (total >= 0xFFFFFFFFu)
        return SONO_RESULT_BAD_ARGUMENT;
    facts.lengthSamples = uint32_t(total);
    sample = owner;
    SonoResult r = AllocateForSound(reinterpret_cast<SonoSound *>(owner), &facts);
    if (r != SONO_RESULT_OK)
        return r;
    // The owner's own data is not heard: the loop is the sentence's.
    waveTableUnit->sentence = sentence;
    sentenceIndex = 0;
    loopStart = 0;
    loopLength = facts.lengthSamples;
    // A requested loop that is empty or runs past the end is ignored and the whole sentence loops.
    // For entries of 100, 250 and 400 samples, start 100 with length 650 is accepted; 651 is not.
    if (newLoopLength && uint64_t(newLoopStart) + newLoopLength <= total)
        r = SetLoopPoints(newLoopStart, newLoopLength);
    return r;
}

SonoResult SoftwareChannel::AllocateForSound(SonoSound *newSound, const ChannelVoiceSource *facts) {
    if (!waveTableUnit || !headUnit)
        return SONO_RESULT_INTERNAL;
    SonoResult r = PannedVoice::AllocateForSound(newSound, facts);
    if (r != SONO_RESULT_OK)
        return r;
    if (!sample)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    // The same units serve one sound after another, so links from the last use are queued for
    // removal before new ones are added.
    DspUnitDisconnectFromQueued(headUnit, nullptr);
    if (lowPassUnit)
        DspUnitDisconnectFromQueued(lowPassUnit, nullptr);
    DspUnitDisconnectFromQueued(waveTableUnit, nullptr);
    // The old link is on its way out, so its pointer is dropped before the new link is requested.
    groupConnection = nullptr;
    r = DspUnitAddInputQueued(GroupUnit(), headUnit, false, nullptr, &groupConnection);
    if (r != SONO_RESULT_OK)
        return r;
    // Builds group, head, low-pass if there is one, then wave table, with data flowing the other
    // way. top is whichever unit the wave table has to feed.
    DspUnit *top = headUnit;
    if (lowPassUnit) {
        r = DspUnitAddInputQueued(headUnit, lowPassUnit, false, nullptr, nullptr);
        if (r != SONO_RESULT_OK)
            return r;
        top = lowPassUnit;
    }
    r = DspUnitAddInputQueued(top, waveTableUnit, false, nullptr, nullptr);
    if (r != SONO_RESULT_OK)
        return r;
    // This is the unit that SetPaused and Start switch together with the head; a voice marked for
    // no reverb does not get one here.
    if (!(flags & SONO_VOICE_NO_REVERB))
        sendUnit = waveTableUnit;
    // The whole sound is the default loop; the sample's own loop replaces it if it has a length
    // and fits.
    loopStart = 0;
    loopLength = length;
    // A sentence's owner may hold data of its own that the loop must not take.
    if (sample->loopLength && uint64_t(sample->loopStart) + sample->loopLength <= length) {
        r = SetLoopPoints(sample->loopStart, sample->loopLength);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // Replaces the voice's mode with the sample's, so mode changes meant for this sound must come
    // after the allocation.
    mode = sample->mode;
    minFrequency = -maxFrequency;
    WaveTableUnitResetPlay(waveTableUnit);
    waveTableUnit->voice = this;
    waveTableUnit->sound = sample;
    // IsPlaying reads the finished mark, which Init and Stop leave set.
    DspUnitSetFinished(headUnit, false, false);
    DspUnitSetFinished(waveTableUnit, false, false);
    // The units stay inactive until Start, which leaves time to set volume, pan and position
    // before anything is heard.
    headUnit->flags &= ~DSP_FLAG_ACTIVE;
    waveTableUnit->flags &= ~DSP_FLAG_ACTIVE;
    if (lowPassUnit)
        lowPassUnit->flags &= ~DSP_FLAG_ACTIVE;
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::AllocateForUnit(DspUnit *unit) {
    if (!unit || !headUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = ChannelVoice::AllocateForUnit(unit);
    if (r != SONO_RESULT_OK)
        return r;
    // With no sample set, InputChannels, GetPosition and SetFrequency turn to the unit and its
    // resampler.
    sample = nullptr;
    DspDescription d = Describe("Sono Resampler Unit", DSP_CATEGORY_STREAM, 0, SONO_FORMAT_FLOAT);
    DspUnit *made = nullptr;
    // Unlike the fixed units, the resampler is made anew for each allocation, and Stop releases
    // it.
    r = DspUnitCreate(graph, &d, &made);
    if (r != SONO_RESULT_OK)
        return r;
    resamplerUnit = static_cast<DspResampler *>(made);
    DspUnitSetOwner(resamplerUnit, this);
    DspUnit *target = GroupUnit();
    resamplerUnit->userData = reinterpret_cast<void *>(uintptr_t(uint32_t(target->defaultFrequency)));
    // A unit cannot be run backwards, so negative frequencies are cut to 0.
    minFrequency = 0;
    DspUnitDisconnectFromQueued(headUnit, nullptr);
    if (lowPassUnit)
        DspUnitDisconnectFromQueued(lowPassUnit, nullptr);
    DspUnitDisconnectFromQueued(waveTableUnit, nullptr);
    groupConnection = nullptr;
    // Wires head to resampler, resampler to the unit and the group to head; the first failure ends
    // the chain of calls with its result in r.
    if ((r = DspUnitAddInputQueued(headUnit, resamplerUnit, false, nullptr, nullptr)) != SONO_RESULT_OK ||
        (r = resamplerUnit->setInput(unit)) != SONO_RESULT_OK ||
        (r = DspUnitAddInputQueued(target, headUnit, false, nullptr, &groupConnection)) != SONO_RESULT_OK)
        return r;
    if (!(flags & SONO_VOICE_NO_REVERB))
        sendUnit = resamplerUnit;
    // A length of 0 means the unit has no known end.
    resamplerUnit->sourceLength = length ? length : DSP_SOURCE_ENDLESS;
    resamplerUnit->loopStart = loopStart;
    resamplerUnit->loopLength = loopLength;
    resamplerUnit->loopCount = loopCount;
    resamplerUnit->loopMode = mode;
    resamplerUnit->startClock = resamplerUnit->stopClock = 0;
    // A unit that names no frequency of its own is taken to run at the graph's output rate.
    DspResamplerSetFrequency(resamplerUnit, unit->defaultFrequency > 0 ? unit->defaultFrequency
                                                                      : float(graph->outputRate));
    waveTableUnit->sound = nullptr;
    DspUnitSetFinished(headUnit, false, false);
    DspUnitSetFinished(resamplerUnit, false, false);
    DspUnitSetFinished(unit, false, false);
    headUnit->flags &= ~DSP_FLAG_ACTIVE;
    resamplerUnit->flags &= ~DSP_FLAG_ACTIVE;
    unit->flags &= ~DSP_FLAG_ACTIVE;
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::Start() {
    if (sample && waveTableUnit)
        waveTableUnit->flags |= DSP_FLAG_ACTIVE;
    if (resamplerUnit)
        resamplerUnit->flags |= DSP_FLAG_ACTIVE;
    if (lowPassUnit)
        lowPassUnit->flags |= DSP_FLAG_ACTIVE;
    if (dspSource)
        dspSource->flags |= DSP_FLAG_ACTIVE;
    // A paused voice starts with its sources active but its head inactive. sendUnit is one of the
    // sources activated above, so it has to be switched off again here, after them.
    if (flags & SONO_VOICE_PAUSED) {
        if (sendUnit)
            sendUnit->flags &= ~DSP_FLAG_ACTIVE;
    } else if (headUnit) {
        headUnit->flags |= DSP_FLAG_ACTIVE;
    }
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::Stop(bool first, bool second, bool immediately) {
    // A mixer thread reads these units' flags while it runs: the flags change
    // under both graph locks, request lock first as everywhere.
    std::unique_lock<std::recursive_mutex> requests, mix;
    // Without a graph both locks stay empty and are skipped at the end.
    if (graph) {
        requests = std::unique_lock<std::recursive_mutex>(graph->requestLock);
        mix = std::unique_lock<std::recursive_mutex>(graph->graphLock);
    }
    if (headUnit) {
        DspUnitSetFinished(headUnit, true, immediately);
        headUnit->flags &= ~DSP_FLAG_ACTIVE;
        DspUnitDisconnectAllQueued(headUnit, false, true);
    }
    if (resamplerUnit) {
        DspUnitSetFinished(resamplerUnit, true, immediately);
        resamplerUnit->flags &= ~DSP_FLAG_ACTIVE;
        // Gives up the resampler made by AllocateForUnit; clearing the pointer makes later calls
        // fall back to the wave-table unit.
        resamplerUnit->release(true);
        resamplerUnit = nullptr;
    }
    if (waveTableUnit) {
        DspUnitSetFinished(waveTableUnit, true, immediately);
        waveTableUnit->flags &= ~(DSP_FLAG_ACTIVE | DSP_FLAG_EXECUTED);
        DspUnitDisconnectAllQueued(waveTableUnit, false, true);
    }
    if (dspSource)
        DspUnitDisconnectAllQueued(dspSource, false, true);
    // The disconnects above end this link, so the pointer must not survive them. The setters test
    // it for null and then do nothing to the mix.
    groupConnection = nullptr;
    sendUnit = nullptr;
    (void)second;
    if (mix.owns_lock()) {
        mix.unlock();
        requests.unlock();
    }
    // Names the base version on purpose: the virtual StopAndReset leads back to Stop and would
    // recurse without end. Passing true leaves the voice marked stopped whatever second was.
    return ChannelVoice::StopAndReset(first, true);
}

SonoResult SoftwareChannel::StopAndReset(bool first, bool second) {
    return Stop(first, second, false);
}

// Switches just the head and the send unit, and does not touch the finished marks, so a paused
// voice still counts as playing.
SonoResult SoftwareChannel::SetPaused(bool paused) {
    DspUnit *units[2] = {headUnit, sendUnit};
    for (DspUnit *u : units)
        if (u) {
            if (paused)
                u->flags &= ~DSP_FLAG_ACTIVE;
            else
                u->flags |= DSP_FLAG_ACTIVE;
        }
    return ChannelVoice::SetPaused(paused);
}

SonoResult SoftwareChannel::SetVolume(float newVolume) {
    // Kept as given, before any scaling, because pan, group and 3-D changes apply it again later.
    volume = newVolume;
    // Sub-channels above 0 leave the connection alone; sub-channel 0 does the writing.
    if (subChannel > 0)
        return SONO_RESULT_OK;
    const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kNoParent;
    const ChannelGroup *g = Group();
    const float l = p.level3d;
    // The term 1 - l + l * x fades a 3-D factor in: l = 0 gives 1, l = 1 gives x itself. With
    // volume 0.8, l = 0.5, a distance gain of 0.5 and all other factors 1, the gain is 0.8 * 0.75
    // = 0.6.
    float gain = newVolume * p.extra * p.directLevel * (1 - l + l * p.distanceGain) *
                 (g ? g->accumulatedVolume : 1.0f) * (1 - l + l * p.coneGain) * p.soundGroupVolume;
    const float d = (g ? g->directGain : 1.0f) * p.directGain;
    // The direct gain goes into the volume just when there is no low-pass unit in the voice.
    if (!lowPassUnit)
        gain *= d;
    if (gain > 1.0f)
        gain = 1.0f;
    if (gain < -1.0f)
        gain = -1.0f;
    // An unchanged gain is not sent again.
    if (groupConnection && groupConnection->volume != gain)
        DspConnectionSetMix(groupConnection, gain);
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::Set3dOcclusion(float parentVolume) {
    if (subChannel > 0 || !parentFactors)
        return SONO_RESULT_OK;
    // An occlusion of 0.3 leaves a direct gain of 0.7, which SetVolume then reads back from the
    // same record.
    parentFactors->directGain = 1.0f - parentFactors->directOcclusion;
    return SetVolume(parentVolume);
}

SonoResult SoftwareChannel::SetFrequency(float frequency) {
    const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kNoParent;
    const ChannelGroup *g = Group();
    // Doppler is faded in by level3d as in SetVolume: 44100 Hz with level 0.5 and doppler 1.2
    // gives a factor of 1.1, or 48510 Hz before the group's pitch.
    float f = frequency * (1 - p.level3d + p.level3d * p.doppler) * (g ? g->accumulatedPitch : 1.0f);
    if (f < minFrequency)
        f = minFrequency;
    if (f > maxFrequency)
        f = maxFrequency;
    // A resampler exists just while a unit is playing, so it decides which kind of source gets the
    // rate.
    if (resamplerUnit)
        DspResamplerSetFrequency(resamplerUnit, f);
    else if (waveTableUnit && sample)
        WaveTableUnitSetFrequency(waveTableUnit, f);
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::SetPan(float pan, float) {
    const int32_t n = InputChannels();
    if (n <= 0)
        return SONO_RESULT_BAD_HANDLE;
    // Maps -1..1 to 0..1; pan must stay in that range or one of the square roots below gets a
    // negative number.
    const float e = (pan + 1.0f) * 0.5f;
    float levels[8] = {};
    if (n == 1) {
        // The squares of the two levels add up to 1, so a mono source keeps its power as it moves;
        // the centre gives about 0.707 on each side.
        levels[0] = std::sqrt(1.0f - e);
        levels[1] = std::sqrt(e);
    } else {
        // For more channels pan acts as a balance: the centre leaves both sides at 1 and moving
        // away lowers just the opposite one. Pan 0.5 gives e = 0.75, so left is 0.5 and right 1.
        const float l = std::fmin(2.0f * (1.0f - e), 1.0f);
        const float r = std::fmin(2.0f * e, 1.0f);
        levels[0] = l;
        levels[1] = r;
        // Plain stereo needs the first two levels alone. Other layouts, or stereo with this mode
        // bit, also get full levels at 2 and 3 and side levels for the remaining pairs.
        if (!(n == 2 && !(mode & 0x10000000u))) {
            levels[2] = levels[3] = 1.0f;
            levels[4] = levels[6] = l;
            levels[5] = levels[7] = r;
        }
    }
    return SetSpeakerMix(levels, volume);
}

SonoResult SoftwareChannel::SetSpeakerMix(const float levels[8], float) {
    if (subChannel > 0)
        return SONO_RESULT_OK;
    if (!levels)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t n = InputChannels();
    if (n <= 0)
        return SONO_RESULT_BAD_HANDLE;
    // Without a link there is nowhere to put the levels, and that is not treated as an error.
    if (!groupConnection)
        return SONO_RESULT_OK;
    // If both mode bits are set, the all-mono mapping wins.
    const int map = (mode & 0x10000000u) ? DSP_MAP_ALL_MONO : (mode & 0x20000000u) ? DSP_MAP_ALTERNATE : DSP_MAP_DEFAULT;
    float matrix[DSP_CONNECTION_MAX_ROWS * DSP_CONNECTION_MAX_ROWS] = {};
    int count = 0;
    SonoResult r = DspCalcSpeakerLevels(levels[0], levels[1], levels[2], levels[3], levels[4], levels[5], levels[6],
                                        levels[7], graph->speakerMode, n, map, matrix, &count);
    if (r != SONO_RESULT_OK)
        return r;
    // No columns means nothing to write, so the link keeps its levels.
    if (count == 0)
        return SONO_RESULT_OK;
    std::lock_guard<std::recursive_mutex> lock(graph->graphLock);
    return DspConnectionSetLevels(groupConnection, matrix, count);
}

SonoResult SoftwareChannel::ApplyDelay() {
    const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kNoParent;
    if (waveTableUnit) {
        // Both kinds of source get the parent's clocks, so the start and end times hold whichever
        // one is playing.
        waveTableUnit->startClock = p.startClock;
        waveTableUnit->endClock = p.endClock;
    }
    if (resamplerUnit) {
        resamplerUnit->startClock = p.startClock;
        resamplerUnit->stopClock = p.endClock;
    }
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::SetPosition(uint32_t newPosition, uint32_t unit) {
    // The base converts the unit to samples and cuts the result to the sound's length; the tests
    // below then work on position.
    SonoResult r = ChannelVoice::SetPosition(newPosition, unit);
    if (r != SONO_RESULT_OK)
        return r;
    if (!waveTableUnit || !sample)
        return SONO_RESULT_BAD_ARGUMENT;
    // Past the last playable sample: the loop end of a looping sound, the
    // length otherwise.
    const bool looping = (mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && loopLength > 0;
    // With a loop from 200 of length 300, position 499 is accepted and 500 refused, even if the
    // sound goes on after it.
    const uint32_t last = looping ? loopStart + loopLength : WaveTableUnitLength(waveTableUnit);
    // An empty sound still accepts position 0.
    if (position >= last && !(position == 0 && last == 0))
        return SONO_RESULT_BAD_ARGUMENT;
    return WaveTableUnitSetPosition(waveTableUnit, position);
}

SonoResult SoftwareChannel::GetPosition(uint32_t *outPosition, uint32_t unit) {
    // Takes the position from the running source first, so that the base converts a current value.
    // The resampler holds whole samples in the upper 32 bits and the fraction in the lower, hence
    // the shift.
    if (waveTableUnit && sample)
        position = waveTableUnit->positionInteger;
    else if (resamplerUnit)
        position = uint32_t(resamplerUnit->sourcePosition >> 32);
    return ChannelVoice::GetPosition(outPosition, unit);
}

SonoResult SoftwareChannel::IsPlaying(bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    if (flags & SONO_VOICE_STOPPED) {
        *outPlaying = false;
        return SONO_RESULT_OK;
    }
    // Once a voice is not marked stopped, its source decides: it plays until that unit is
    // finished, and a voice without a source is not playing.
    DspUnit *source = resamplerUnit ? static_cast<DspUnit *>(resamplerUnit)
                                    : (sample ? static_cast<DspUnit *>(waveTableUnit) : nullptr);
    *outPlaying = source && !(source->flags & DSP_FLAG_FINISHED);
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::GetHeadUnit(DspUnit **outUnit) {
    if (!outUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    *outUnit = headUnit;
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::MoveToGroup(void *, void *newGroup) {
    if (!headUnit || !groupConnection)
        return SONO_RESULT_OK;
    auto *to = static_cast<ChannelGroup *>(newGroup);
    DspUnit *target = to && to->unit ? to->unit : masterUnit;
    // Levels and gain belong to the link, which is about to be replaced, so they are read first
    // and written to the new one.
    float levels[DSP_CONNECTION_MAX_ROWS * DSP_CONNECTION_MAX_ROWS] = {};
    const int columns = groupConnection->columns;
    {
        std::lock_guard<std::recursive_mutex> lock(graph->graphLock);
        DspConnectionGetLevels(groupConnection, levels, columns);
    }
    const float gain = groupConnection->volume;
    DspUnitDisconnectAllQueued(headUnit, false, true);
    groupConnection = nullptr;
    SonoResult r = DspUnitAddInputQueued(target, headUnit, false, nullptr, &groupConnection);
    if (r != SONO_RESULT_OK)
        return r;
    // Must change before SetVolume at the end, which takes the group's volume from here.
    if (parentFactors)
        parentFactors->group = to;
    {
        std::lock_guard<std::recursive_mutex> lock(graph->graphLock);
        DspConnectionSetLevels(groupConnection, levels, columns);
        DspConnectionSetMix(groupConnection, gain);
    }
    // Recomputes the gain with the new group's volume. For sub-channels above 0 this call writes
    // nothing, and the gain copied over stands.
    return SetVolume(volume);
}

// Stops first, so the chain is apart before its units go. The fixed units live in the voice's own
// storage and are released with false; the low-pass unit is released with true. After this the
// Allocate calls fail until Init has run again.
SonoResult SoftwareChannel::Close() {
    Stop(false, false, true);
    if (waveTableUnit) {
        waveTableUnit->release(false);
        waveTableUnit = nullptr;
    }
    if (headUnit) {
        headUnit->release(false);
        headUnit = nullptr;
    }
    if (lowPassUnit) {
        lowPassUnit->release(true);
        lowPassUnit = nullptr;
    }
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::SetSpeakerLevels(const float *levels, int32_t speakers, int32_t stride, float) {
    if (subChannel > 0)
        return SONO_RESULT_OK;
    if (!levels || speakers <= 0 || stride <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t n = InputChannels();
    if (n <= 0)
        return SONO_RESULT_BAD_HANDLE;
    if (!groupConnection)
        return SONO_RESULT_OK;
    // The link gets just the columns the source has, packed without gaps. With a stride of 16 and
    // 2 inputs, row 1 input 1 is read at 17 and written at 3.
    const int32_t cols = n < stride ? n : stride;
    float packed[DSP_CONNECTION_MAX_ROWS * DSP_CONNECTION_MAX_ROWS] = {};
    const int32_t rows = speakers < DSP_CONNECTION_MAX_ROWS ? speakers : DSP_CONNECTION_MAX_ROWS;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t i = 0; i < cols; ++i)
            packed[r * cols + i] = levels[r * stride + i];
    std::lock_guard<std::recursive_mutex> lock(graph->graphLock);
    return DspConnectionSetLevels(groupConnection, packed, cols, rows);
}

int32_t SoftwareChannel::PannedInputs() const {
    return InputChannels();
}

uint32_t SoftwareChannel::PannedSoundMode() const {
    return sample ? sample->mode : 0;
}

SonoResult SoftwareChannel::ApplyPan3d(const Pan3dResult &result) {
    SonoResult r = SONO_RESULT_OK;
    const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kNoParent;
    // A frequency of 0 counts as not set. Any other is applied again so that a changed doppler
    // reaches the source.
    if (p.frequency > 0 || p.frequency < 0)
        r = SetFrequency(p.frequency);
    // The 3-D result carries either eight speaker levels or a full matrix whose rows are
    // PAN3D_MAX_INPUTS wide; with neither, the levels stay as they are.
    if (r == SONO_RESULT_OK && result.useMix)
        r = SetSpeakerMix(result.mix, volume);
    else if (r == SONO_RESULT_OK && result.rows > 0)
        r = SetSpeakerLevels(&result.levels[0][0], result.rows, PAN3D_MAX_INPUTS, volume);
    if (r != SONO_RESULT_OK)
        return r;
    const float own = volume;  // a muted channel keeps its volume for later
    // SetVolume stores what it is given, so muting through it would overwrite the volume with 0
    // without the line that restores it.
    r = SetVolume(p.muted ? 0.0f : volume);
    volume = own;
    return r;
}

namespace {
// Frames of history asked of the head unit, shared by the wave data and spectrum calls.
constexpr uint32_t kCaptureFrames = 16384;
}  // namespace

SonoResult SoftwareChannel::GetWaveDataValues(float *values, int32_t count, int32_t channel) {
    if (!headUnit)
        return SONO_RESULT_NO_SYSTEM;  // no head unit
    const int32_t n = InputChannels();
    if (n <= 0)
        return SONO_RESULT_BAD_HANDLE;
    if (!values || channel < 0 || channel >= n || count <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // Held while the history is set up and copied, so that the ring is not read without the graph
    // lock.
    std::lock_guard<std::recursive_mutex> lock(graph->graphLock);
    SonoResult r = DspUnitSetHistory(headUnit, kCaptureFrames);
    if (r != SONO_RESULT_OK)
        return r;
    if (uint32_t(count) > headUnit->historyLength)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint32_t length = headUnit->historyLength;
    // Steps back count frames from historyPos. The length is added first because the values are
    // unsigned: in a ring of 16384, position 100 and count 512 give 15972.
    uint32_t at = (headUnit->historyPos + length - uint32_t(count)) % length;
    for (int32_t i = 0; i < count; ++i) {
        // Frames are interleaved, so one channel is read every n floats.
        values[i] = headUnit->historyBuffer[size_t(at) * size_t(n) + size_t(channel)];
        if (++at >= length)
            at = 0;
    }
    return SONO_RESULT_OK;
}

SonoResult SoftwareChannel::GetSpectrumValues(float *values, int32_t count, int32_t channel, int32_t window) {
    if (!headUnit)
        return SONO_RESULT_NO_SYSTEM;  // no head unit
    const int32_t n = InputChannels();
    if (n <= 0)
        return SONO_RESULT_BAD_HANDLE;
    // Two input samples are used for each value returned. A count of zero or less gives size 0,
    // which the next test refuses.
    const uint32_t size = 2 * uint32_t(count > 0 ? count : 0);
    // The last term accepts powers of two alone: 128 & 127 is 0, while 192 & 191 is 128. The
    // smallest count allowed is therefore 64.
    if (!values || channel < 0 || channel >= n || size < 128 || size > SONO_SPECTRUM_MAX || (size & (size - 1)))
        return SONO_RESULT_BAD_ARGUMENT;
    std::lock_guard<std::recursive_mutex> lock(graph->graphLock);
    SonoResult r = DspUnitSetHistory(headUnit, kCaptureFrames);
    if (r != SONO_RESULT_OK)
        return r;
    const uint32_t length = headUnit->historyLength;
    if (size > length)
        return SONO_RESULT_BAD_ARGUMENT;
    // Starts size frames before historyPos and passes the ring's length too, as the stretch may
    // run over its end.
    return SpectrumAnalyse(headUnit->historyBuffer, (headUnit->historyPos + length - size) % length, length, values,
                           size, channel, n, window);
}
