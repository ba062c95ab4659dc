/*
 * Keeps the settings of reverb objects, drives an SFX reverb DSP unit from them, and blends
 * several sets into one. SetProperties clamps a new set, stores it in the instance the set names
 * and sends the unit just the values that differ from the previous set. The sphere turns a
 * listener's distance into a weight, and the blend sums sets by weight and writes the result as an
 * ordinary property set. Init comes before the other SonoReverb calls, and an instance has no unit
 * to drive until CreateInstanceUnit succeeds; without one, its settings are still stored.
 */
#include "Sono/src/sono_reverbi.h"

#include <cmath>
#include <cstring>

#include "Sono/src/dspsfxreverb.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_systemi.h"

// The values are positional, so they must follow the field order of the struct. Every ranged one
// lies inside its limits, so clamping this set changes nothing.
const SonoReverbProperties SONO_REVERB_DEFAULT_PROPERTIES = {
    0,      -1,    7.5f,  1.0f, -10000, -10000, 0,     1.0f, 1.0f,  1.0f, -2602, 0.007f, {0, 0, 0}, 200, 0.011f,
    {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0.0f, 0x33F,
};

// The flags word 15 includes 0x8, the send bit of instance 0.
const SonoReverbChannelProperties SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES = {
    {0, 0, 0, 0, 0, 0, 0, 0.25f, 1.5f, 1.0f, 0, 1.0f, 0, 0, 0, 0, 1.0f},
    15,
};

namespace {

// T is deduced from all three arguments, so both limits must have exactly the field's type: a
// double limit for a float field does not compile.
template <typename T>
void Clamp(T *v, T lo, T hi) {
    // A value that is not a number takes the low limit.
    if (!(*v >= lo))
        *v = lo;
    else if (*v > hi)
        *v = hi;
}

// A level enters a sum as exp(0.002 * mB) and comes back as 500 * ln, the inverse: -1000 mB
// becomes e^-2, about 0.135.
constexpr double LEVEL_SCALE = 0.002;  // mB to natural-log amplitude terms
constexpr int32_t LEVEL_FLOOR = -10000;

// The weighted power mean, in mB. The scale goes inside the logarithm so that
// overlapping reverbs whose weights add past 1 average rather than shrink
// towards 0 mB, and the result is rounded to nearest (halves away from zero)
// so that a lone set blended at weight 1 keeps its level.
int32_t LevelFromSum(double sum, double scale) {
    // An empty sum would send the logarithm to minus infinity, which has no integer form. The
    // negated tests also catch values that are not numbers.
    if (!(sum > 0) || !(scale > 0))
        return LEVEL_FLOOR;
    // Two sets at -1000 mB and weight 1 sum to 2e^-2; scale 0.5 makes that e^-2, which gives -1000
    // again. Scaling the logarithm instead would give about -327.
    double v = std::round(500.0 * std::log(scale * sum));
    return v < LEVEL_FLOOR ? LEVEL_FLOOR : int32_t(v);
}

}  // namespace

// A bad instance is refused, not clamped, because moving it into range would apply the set to a
// different instance. The check precedes every write.
SonoResult SonoReverbPropertiesClamp(SonoReverbProperties *p) {
    if (p->instance < 0 || p->instance >= SONO_REVERB_INSTANCES)
        return SONO_RESULT_REVERB_INSTANCE;
    // -1 must survive the clamp, since SetProperties tests for it as the off state.
    Clamp(&p->environment, -1, 25);
    Clamp(&p->environmentSize, 1.0f, 100.0f);
    Clamp(&p->environmentDiffusion, 0.0f, 1.0f);
    Clamp(&p->room, -10000, 0);
    Clamp(&p->roomHF, -10000, 0);
    Clamp(&p->roomLF, -10000, 0);
    Clamp(&p->decayTime, 0.1f, 20.0f);
    Clamp(&p->decayHFRatio, 0.1f, 2.0f);
    Clamp(&p->decayLFRatio, 0.1f, 2.0f);
    Clamp(&p->reflections, -10000, 1000);
    Clamp(&p->reflectionsDelay, 0.0f, 0.3f);
    Clamp(&p->reverb, -10000, 2000);
    Clamp(&p->reverbDelay, 0.0f, 0.1f);
    Clamp(&p->echoTime, 0.075f, 0.25f);
    Clamp(&p->echoDepth, 0.0f, 1.0f);
    Clamp(&p->modulationTime, 0.04f, 4.0f);
    Clamp(&p->modulationDepth, 0.0f, 1.0f);
    Clamp(&p->airAbsorptionHF, -100.0f, 0.0f);
    Clamp(&p->hfReference, 1000.0f, 20000.0f);
    Clamp(&p->lfReference, 20.0f, 1000.0f);
    Clamp(&p->roomRolloffFactor, 0.0f, 10.0f);
    Clamp(&p->diffusion, 0.0f, 100.0f);
    Clamp(&p->density, 0.0f, 100.0f);
    return SONO_RESULT_OK;
}

// The range test comes before the shift and keeps it defined. Instance 2 gives 0x8 << 2 = 0x20,
// and an instance out of range gives no bit.
uint32_t SonoReverbInstanceBit(int32_t instance) {
    return instance >= 0 && instance < SONO_REVERB_INSTANCES ? 0x8u << instance : 0;
}

void SonoReverbSphere::GetPresence(const float position[3], float *presence, float *weight) const {
    *presence = *weight = 1;
    if (!is3d)
        return;
    float d2 = 0;
    for (int k = 0; k < 3; ++k)
        d2 += (position[k] - centre[k]) * (position[k] - centre[k]);
    float d = std::sqrt(d2);
    // With equal distances the range below would be a division by zero; such a sphere reports full
    // presence at any distance.
    if (d <= minDistance || maxDistance == minDistance)
        return;
    if (d >= maxDistance) {
        *presence = *weight = 0;
        return;
    }
    // For distances 5 and 15 and a listener 10 away, r is 0.5, so the weight is 0.5 and the
    // presence 10^-1.5, about 0.032. Presence nears 0.001 at the outer edge and drops to 0 from
    // there on.
    float r = (d - minDistance) / (maxDistance - minDistance);
    *presence = std::pow(10.0f, -3 * r);
    *weight = 1 - r;
}

// Call this before the first Add: the members have no initial values, and the sums build on what
// is there.
void SonoReverbBlend::Clear() {
    std::memset(this, 0, sizeof(*this));
}

// Leaves the other sums alone, so a set that is off can pull the room level down without bringing
// in its decay or delays.
void SonoReverbBlend::AddRoomOnly(const SonoReverbProperties &p, float w) {
    room += w * std::exp(LEVEL_SCALE * p.room);
}

// Fields without a sum here, such as the echo and modulation ones, are lost in a blend and come
// out as zero.
void SonoReverbBlend::Add(const SonoReverbProperties &p, float w) {
    AddRoomOnly(p, w);
    roomHF += w * std::exp(LEVEL_SCALE * p.roomHF);
    roomLF += w * std::exp(LEVEL_SCALE * p.roomLF);
    reflections += w * std::exp(LEVEL_SCALE * p.reflections);
    reverb += w * std::exp(LEVEL_SCALE * p.reverb);
    decayTime += w * p.decayTime;
    decayHFRatio += w * p.decayHFRatio;
    reflectionsDelay += w * p.reflectionsDelay;
    reverbDelay += w * p.reverbDelay;
    roomRolloffFactor += w * p.roomRolloffFactor;
    diffusion += w * p.diffusion;
    density += w * p.density;
    // The logarithm needs a positive frequency. Summing logarithms gives a geometric mean: 1000
    // and 4000 Hz at weight 0.5 each blend to 2000, not 2500.
    if (p.hfReference > 0)
        hfReference += w * std::log(p.hfReference);
    if (p.lfReference > 0)
        lfReference += w * std::log(p.lfReference);
}

// The scale normalizes the weights: two sets added at weight 1 need 0.5. Environment comes out as
// 0, not -1, so SetProperties does not take a blended set for one that is off.
void SonoReverbBlend::ToProperties(SonoReverbProperties *out, float s) const {
    std::memset(out, 0, sizeof(*out));
    out->room = LevelFromSum(room, s);
    out->roomHF = LevelFromSum(roomHF, s);
    out->roomLF = LevelFromSum(roomLF, s);
    out->reflections = LevelFromSum(reflections, s);
    out->reverb = LevelFromSum(reverb, s);
    out->decayTime = float(s * decayTime);
    out->decayHFRatio = float(s * decayHFRatio);
    out->reflectionsDelay = float(s * reflectionsDelay);
    out->reverbDelay = float(s * reverbDelay);
    out->roomRolloffFactor = float(s * roomRolloffFactor);
    out->diffusion = float(s * diffusion);
    out->density = float(s * density);
    // With nothing added this is exp(0) = 1 Hz, which SonoReverbPropertiesClamp later raises to
    // the lower limit.
    out->hfReference = float(std::exp(s * hfReference));
    out->lfReference = float(std::exp(s * lfReference));
}

// ---- Reverb objects ----

namespace {

bool BadInstance(int32_t instance) {
    return instance < 0 || instance >= SONO_REVERB_INSTANCES;
}

// Integer fields reach the unit as floats.
struct UnitParameter {
    // The unit's own parameter number, passed to DspUnitSetParameter.
    int index;
    float (*get)(const SonoReverbProperties &p);
};
// Numbers start at 1, as parameter 0 is set when the unit is created. A field without a row here,
// such as decayLFRatio or the pans, is stored but never sent to the unit.
const UnitParameter s_unitParameters[] = {
    {1, [](const SonoReverbProperties &p) { return float(p.room); }},
    {2, [](const SonoReverbProperties &p) { return float(p.roomHF); }},
    {3, [](const SonoReverbProperties &p) { return p.roomRolloffFactor; }},
    {4, [](const SonoReverbProperties &p) { return p.decayTime; }},
    {5, [](const SonoReverbProperties &p) { return p.decayHFRatio; }},
    {6, [](const SonoReverbProperties &p) { return float(p.reflections); }},
    {7, [](const SonoReverbProperties &p) { return p.reflectionsDelay; }},
    {8, [](const SonoReverbProperties &p) { return float(p.reverb); }},
    {9, [](const SonoReverbProperties &p) { return p.reverbDelay; }},
    {10, [](const SonoReverbProperties &p) { return p.diffusion; }},
    {11, [](const SonoReverbProperties &p) { return p.density; }},
    {12, [](const SonoReverbProperties &p) { return p.hfReference; }},
    {13, [](const SonoReverbProperties &p) { return float(p.roomLF); }},
    {14, [](const SonoReverbProperties &p) { return p.lfReference; }},
};

}  // namespace

// Can be called repeatedly: existing sends are kept with their contents. Without a system or
// channels it succeeds and leaves sends null, which CheckSend then reports.
SonoResult SonoReverb::AllocateSends(int32_t instance) {
    Instance &in = instances[instance];
    if (in.sends || !system || system->channelCount <= 0)
        return SONO_RESULT_OK;
    const auto count = uint32_t(system->channelCount);
    in.sends = static_cast<SonoReverbChannelSend *>(SONO_ALLOC(count * sizeof(SonoReverbChannelSend)));
    if (!in.sends)
        return SONO_RESULT_OUT_OF_MEMORY;
    for (uint32_t c = 0; c < count; ++c)
        in.sends[c] = {SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES, nullptr, 0.0f};
    return SONO_RESULT_OK;
}

// The storage must be zeroed or previously initialized, because its pointers are released before
// they are cleared.
SonoResult SonoReverb::Init(SonoSystem *owner, bool is3d, int32_t reverbMode) {
    // The storage is zeroed or was set up before: give back what it held.
    for (int32_t i = 0; i < SONO_REVERB_INSTANCES; ++i) {
        // The unit goes before the sends, since releasing it clears the connection pointers held
        // in them. Both need the old system pointer, so the memset comes later.
        ReleaseInstanceUnit(i);
        SONO_FREE(instances[i].sends);
    }
    if (link.next)
        SonoUnlink(&link);
    std::memset(static_cast<void *>(this), 0, sizeof(*this));
    SonoLinkInit(&link, this);
    system = owner;
    mode = reverbMode;
    active = true;
    sphere.is3d = is3d;
    // The system's main and ambient pointers must already refer to this object for it to start
    // enabled.
    if (system && (this == system->mainReverb || this == system->ambientReverb))
        enabled = true;
    for (int32_t i = 0; i < SONO_REVERB_INSTANCES; ++i) {
        SonoReverbProperties p = SONO_REVERB_DEFAULT_PROPERTIES;
        p.instance = i;
        instances[i].properties = p;
    }
    // The other instances get their sends when CreateInstanceUnit is called for them.
    return AllocateSends(0);
}

// With freeMemory the object itself goes back to the allocator and must not be used afterwards.
SonoResult SonoReverb::Release(bool freeMemory) {
    for (int32_t i = 0; i < SONO_REVERB_INSTANCES; ++i) {
        ReleaseInstanceUnit(i);
        SONO_FREE(instances[i].sends);
        instances[i].sends = nullptr;
    }
    // Read before unlinking, which changes the link. A link that points to itself is in no list,
    // as with a reverb that was never added to the world.
    const bool wasListed = link.next && link.next != &link;
    if (link.next)
        SonoUnlink(&link);
    // The reverb has left the list by now, so the update and the counts below work without it.
    if (system && wasListed) {
        system->reverbsChanged = true;
        system->UpdateReverbs();
        if (system->ambientReverb && system->CountReverbs(SONO_REVERB_MODE_PRESENCE) == 0)
            system->ambientReverb->enabled = true;
        // SetProperties reads this flag to decide whether an off set keeps its unit running.
        if (system->CountReverbs(SONO_REVERB_MODE_BLEND) == 0)
            system->reverbs3dActive = false;
    }
    if (freeMemory)
        SONO_FREE(this);
    return SONO_RESULT_OK;
}

// Sends are allocated before the unit. An instance that already has a unit is left as it is, so
// repeated calls are harmless.
SonoResult SonoReverb::CreateInstanceUnit(int32_t instance) {
    if (BadInstance(instance))
        return SONO_RESULT_REVERB_INSTANCE;
    if (!system)
        return SONO_RESULT_NO_SYSTEM;
    SonoResult r = AllocateSends(instance);
    if (r != SONO_RESULT_OK)
        return r;
    Instance &in = instances[instance];
    if (in.unit)
        return SONO_RESULT_OK;
    if (!system->pluginFactory)
        return SONO_RESULT_PLUGIN_MISSING;
    int32_t count = 0;
    system->pluginFactory->GetNumDsps(&count);
    for (int32_t i = 0; i < count; ++i) {
        SonoDspDescription *d = nullptr;
        if (system->pluginFactory->GetDsp(i, &d) != SONO_RESULT_OK || !d || d->type != SONO_DSP_TYPE_SFXREVERB)
            continue;
        // The channel count is changed in a copy, leaving the factory's description as it was.
        SonoDspDescription copy = *d;
        copy.channels = system->outputChannels;
        r = system->pluginFactory->CreateDsp(&copy, &in.unit);
        if (r != SONO_RESULT_OK)
            return r;
        return DspUnitSetParameter(in.unit, 0, -10000.0f);
    }
    return SONO_RESULT_PLUGIN_MISSING;
}

SonoResult SonoReverb::ReleaseInstanceUnit(int32_t instance) {
    if (BadInstance(instance))
        return SONO_RESULT_REVERB_INSTANCE;
    // An instance without a unit counts as success, which lets Init and Release loop over all
    // instances.
    Instance &in = instances[instance];
    if (!in.unit)
        return SONO_RESULT_OK;
    // The channels' sends into the unit go with it.
    for (int32_t c = 0; in.sends && system && c < system->channelCount; ++c)
        in.sends[c].connection = nullptr;
    DspUnitDisconnectAll(in.unit, true, true, true);
    const SonoResult r = in.unit->release(true);
    // Cleared even when release reports an error, so the same unit is not released twice.
    in.unit = nullptr;
    return r;
}

// Works on a copy, so the caller's record keeps its unclamped values.
SonoResult SonoReverb::SetProperties(const SonoReverbProperties *properties) {
    if (!properties)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoReverbProperties next = *properties;
    const SonoResult clamp = SonoReverbPropertiesClamp(&next);
    if (clamp != SONO_RESULT_OK)
        return clamp;
    Instance &in = instances[next.instance];
    // Saved before the new set overwrites it, because the loop below needs both to find what
    // changed.
    const SonoReverbProperties previous = in.properties;
    in.properties = next;
    if (!in.unit)
        return HardwareReverb(next);

    if (enabled && next.environment == -1) {
        // An ambient set that is off runs only while world reverbs blend into it.
        if (system && system->reverbs3dActive) {
            in.unit->flags |= DSP_FLAG_ACTIVE;
        } else {
            in.unit->flags &= ~DSP_FLAG_ACTIVE;
            DspUnitReset(in.unit);
        }
    } else {
        in.unit->flags |= DSP_FLAG_ACTIVE;
    }
    // The comparison uses clamped values: decay times of 50 and then 30 are both stored as 20, so
    // the second call sends nothing for that field.
    for (const UnitParameter &u : s_unitParameters) {
        const float v = u.get(next);
        if (v == u.get(previous))
            continue;
        const SonoResult r = DspUnitSetParameter(in.unit, u.index, v);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return HardwareReverb(next);
}

// Reverbs other than the main one, and outputs without a reverbSet callback, are skipped with
// success.
SonoResult SonoReverb::HardwareReverb(const SonoReverbProperties &p) {
    if (!system || this != system->mainReverb || !system->output || !system->output->description.reverbSet)
        return SONO_RESULT_OK;
    return system->output->description.reverbSet(&system->output->state, &p);
}

SonoResult SonoReverb::GetProperties(SonoReverbProperties *inOut) const {
    if (!inOut)
        return SONO_RESULT_BAD_ARGUMENT;
    if (BadInstance(inOut->instance))
        return SONO_RESULT_REVERB_INSTANCE;
    *inOut = instances[inOut->instance].properties;
    return SONO_RESULT_OK;
}

// Once this succeeds, the caller may index sends[channel]. An instance whose sends were not
// allocated gives the same result as one out of range.
SonoResult SonoReverb::CheckSend(int32_t instance, int32_t channel) const {
    if (BadInstance(instance) || !instances[instance].sends)
        return SONO_RESULT_REVERB_INSTANCE;
    if (!system || channel < 0 || channel >= system->channelCount)
        return SONO_RESULT_BAD_ARGUMENT;
    return SONO_RESULT_OK;
}

// A null argument leaves its part unchanged, so this cannot clear a stored connection;
// ReleaseInstanceUnit does that.
SonoResult SonoReverb::SetChannelProperties(int32_t instance, int32_t channel,
                                            const SonoReverbChannelProperties *record, DspConnection *connection) {
    const SonoResult r = CheckSend(instance, channel);
    if (r != SONO_RESULT_OK)
        return r;
    SonoReverbChannelSend &s = instances[instance].sends[channel];
    if (record)
        s.properties = *record;
    if (connection)
        s.connection = connection;
    return SONO_RESULT_OK;
}

SonoResult SonoReverb::GetChannelProperties(int32_t instance, int32_t channel, SonoReverbChannelProperties *outRecord,
                                            DspConnection **outConnection) const {
    const SonoResult r = CheckSend(instance, channel);
    if (r != SONO_RESULT_OK)
        return r;
    const SonoReverbChannelSend &s = instances[instance].sends[channel];
    if (outRecord)
        *outRecord = s.properties;
    if (outConnection)
        *outConnection = s.connection;
    return SONO_RESULT_OK;
}

SonoResult SonoReverb::SetChannelLevel(int32_t instance, int32_t channel, float level) {
    const SonoResult r = CheckSend(instance, channel);
    if (r == SONO_RESULT_OK)
        instances[instance].sends[channel].level = level;
    return r;
}

SonoResult SonoReverb::GetChannelLevel(int32_t instance, int32_t channel, float *out) const {
    const SonoResult r = CheckSend(instance, channel);
    if (r != SONO_RESULT_OK)
        return r;
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = instances[instance].sends[channel].level;
    return SONO_RESULT_OK;
}

SonoResult SonoReverb::Set3dAttributes(const float centre[3], float minDistance, float maxDistance) {
    // The tests are negated so that a distance that is not a number is refused too. Equal
    // distances pass, and a null centre keeps the old one.
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance))
        return SONO_RESULT_BAD_ARGUMENT;
    if (centre)
        std::memcpy(sphere.centre, centre, sizeof(sphere.centre));
    sphere.minDistance = minDistance;
    sphere.maxDistance = maxDistance;
    span = maxDistance - minDistance;
    sphere.is3d = true;
    if (system)
        system->reverbsChanged = true;
    return SONO_RESULT_OK;
}

SonoResult SonoReverb::Get3dAttributes(float outCentre[3], float *outMin, float *outMax) const {
    if (outCentre)
        std::memcpy(outCentre, sphere.centre, sizeof(sphere.centre));
    if (outMin)
        *outMin = sphere.minDistance;
    if (outMax)
        *outMax = sphere.maxDistance;
    return SONO_RESULT_OK;
}

SonoResult SonoReverb::SetActive(bool on) {
    // An unchanged state does not mark the system's reverbs as changed.
    if (system && active != on)
        system->reverbsChanged = true;
    active = on;
    return SONO_RESULT_OK;
}

SonoResult SonoReverb::GetActive(bool *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = active;
    return SONO_RESULT_OK;
}

// The flag is stored first because SetProperties reads it. A failure does not stop the loop: the
// remaining instances are still updated, and the first error is returned.
SonoResult SonoReverb::SetEnabled(bool on) {
    enabled = on;
    SonoResult first = SONO_RESULT_OK;
    for (Instance &in : instances) {
        // The same values set no parameter; the unit's active flag follows the new state.
        const SonoReverbProperties p = in.properties;
        const SonoResult r = SetProperties(&p);
        if (first == SONO_RESULT_OK)
            first = r;
    }
    return first;
}
