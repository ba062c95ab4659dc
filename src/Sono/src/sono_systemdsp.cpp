// The system's DSP unit and channel-group creation, the connection request
// flush, and the main, ambient and world reverbs.
#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspsfxreverb.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_geometry.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_reverbi.h"
#include "Sono/src/sono_string.h"
#include "Sono/src/sono_systemi.h"

namespace {

constexpr int32_t DSP_TYPE_MIXER = 1;
constexpr int32_t GROUP_UNIT_NAME_CHARS = 18;  // of the group's name, after "ChannelGroup:"
// A blending reverb with less weight than this is left out, and its small share goes to the stored
// ambient set instead.
constexpr float BLEND_MIN_WEIGHT = 0.001f;

}  // namespace

// With clearOut the result is emptied before the checks, so a failing call leaves null rather than
// an old pointer. Without it the caller's pointer stays as it was when a check fails.
SonoResult SonoSystem::CreateDspWithCategory(const DspDescription *description, DspUnit **outUnit, bool clearOut) {
    if (outUnit && clearOut)
        *outUnit = nullptr;
    if (!description || !outUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    if (initFlags & SONO_INIT_SOFTWARE_DISABLE)
        return SONO_RESULT_NEEDS_SOFTWARE;
    if (!pluginFactory)
        return SONO_RESULT_NOT_INITIALISED;
    // The factory gets a copy whose registry node is zeroed, so the new unit's description carries
    // no links from a list its source may be in, and the caller's description stays unchanged.
    DspDescription copy = *description;
    std::memset(&copy.registryNode, 0, sizeof(copy.registryNode));
    return pluginFactory->CreateDsp(&copy, outUnit);
}

// The description is copied, its type, category and factory fields are overwritten, and the copy
// goes through CreateDspWithCategory, which makes the initialisation checks. The caller's own
// description is not modified.
SonoResult SonoSystem::CreateDsp(const DspDescription *description, DspUnit **outUnit) {
    if (outUnit)
        *outUnit = nullptr;
    if (!description || !outUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    // A user's description makes a plain effect unit whatever it claims.
    DspDescription copy = *description;
    copy.type = 0;
    copy.recordSize = 0;
    copy.category = DSP_CATEGORY_EFFECT;
    copy.factoryWord = 5;
    copy.factoryWord2 = 0;
    copy.externalModule = nullptr;
    return CreateDspWithCategory(&copy, outUnit, true);
}

// The mixer is built here from an empty description; other types are looked up in the plugin
// factory, where the first description with a matching type is used. A type that is not found
// leaves the result null.
SonoResult SonoSystem::CreateDspByType(int32_t type, DspUnit **outUnit) {
    if (!pluginFactory)
        return SONO_RESULT_NOT_INITIALISED;
    if (!outUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    *outUnit = nullptr;
    if (type == DSP_TYPE_MIXER) {
        DspDescription d{};
        // The description starts zeroed and at most size minus one characters are copied, so the
        // last byte stays a terminator even for a name that fills the field.
        SonoStrCopyN(d.name, "Sono Mixer unit", sizeof(d.name) - 1);
        d.version = DSP_VERSION;
        const SonoResult r = CreateDsp(&d, outUnit);
        // CreateDsp resets the type to 0, so it can only be marked as a mixer once the unit
        // exists.
        if (r == SONO_RESULT_OK)
            (*outUnit)->description.type = DSP_TYPE_MIXER;
        return r;
    }
    int32_t count = 0;
    pluginFactory->GetNumDsps(&count);
    for (int32_t i = 0; i < count; ++i) {
        SonoDspDescription *d = nullptr;
        if (pluginFactory->GetDsp(i, &d) == SONO_RESULT_OK && d && d->type == type)
            return pluginFactory->CreateDsp(d, outUnit);
    }
    return SONO_RESULT_PLUGIN_MISSING;
}

SonoResult SonoSystem::CreateChannelGroup(const char *name, ChannelGroup **outGroup) {
    if (!outGroup)
        return SONO_RESULT_BAD_ARGUMENT;
    *outGroup = nullptr;
    // Without a master every new group would take its place.
    if (!channelGroups.master)
        return SONO_RESULT_NOT_INITIALISED;
    // A group may come back without a unit. That counts as success, and there is then nothing to
    // name.
    const SonoResult r = ChannelGroupCreate(&channelGroups, name, outGroup);
    if (r != SONO_RESULT_OK || !(*outGroup)->unit)
        return r;
    DspUnit *unit = (*outGroup)->unit;
    // The array has the size of the unit's name field, so the memcpy below replaces the whole
    // field and no tail of an earlier name remains.
    char unitName[sizeof(unit->description.name)] = "ChannelGroup";
    if (name) {
        SonoStrCat(unitName, ":");
        // The prefix with its colon takes 13 characters, so with 18 from the group's name and the
        // terminator the unit name needs at most 32 bytes. Only the unit's name is cut here.
        SonoStrCatN(unitName, name, GROUP_UNIT_NAME_CHARS);
    }
    std::memcpy(unit->description.name, unitName, sizeof(unitName));
    unit->description.version = DSP_VERSION;
    unit->defaultFrequency = float(sampleRate);
    return SONO_RESULT_OK;
}

// Before a master exists the result is set to null and the call reports that the system is not
// initialised.
SonoResult SonoSystem::GetMasterChannelGroup(ChannelGroup **out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = masterChannelGroup;
    return masterChannelGroup ? SONO_RESULT_OK : SONO_RESULT_NOT_INITIALISED;
}

SonoResult SonoSystem::GetDspHead(DspUnit **out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!soundCardUnit)
        return SONO_RESULT_INTERNAL;
    *out = soundCardUnit;
    return SONO_RESULT_OK;
}

// Before the graph is initialised there is no queue to flush, and the call still succeeds. The
// flag tells the graph whether to take the connection lock itself.
SonoResult SonoSystem::FlushConnectionRequests(bool takeConnectionLock) {
    if (graph.initialised)
        DspGraphFlushRequests(&graph, takeConnectionLock);
    return SONO_RESULT_OK;
}

// ---- Reverbs ----

namespace {

SonoResult NewReverb(SonoSystem *system, bool is3d, int32_t mode, SonoReverb **out) {
    auto *r = static_cast<SonoReverb *>(SONO_CALLOC(sizeof(SonoReverb)));
    if (!r)
        return SONO_RESULT_OUT_OF_MEMORY;
    const SonoResult result = r->Init(system, is3d, mode);
    if (result != SONO_RESULT_OK) {
        // A reverb whose Init fails is released here and out is not written, so the caller has
        // nothing to give back.
        r->Release(true);
        return result;
    }
    *out = r;
    return SONO_RESULT_OK;
}

// Makes the reverb's unit when there is none yet and feeds it to the group
// target; force makes it even for a set that is off.
SonoResult SetSystemReverb(SonoSystem *system, SonoReverb *reverb, int32_t instance,
                           const SonoReverbProperties *properties, bool force) {
    // These checks come before instance is used as an index. SetReverbProperties relies on that:
    // it passes null properties on with instance 0 and lets this function refuse them.
    if (!properties)
        return SONO_RESULT_BAD_ARGUMENT;
    if (properties->instance < 0 || properties->instance >= SONO_REVERB_INSTANCES)
        return SONO_RESULT_REVERB_INSTANCE;
    if (!reverb)
        return SONO_RESULT_NOT_INITIALISED;
    SonoReverb::Instance &in = reverb->instances[instance];
    // An environment of -1 marks a set that is off. Without force such a set makes no unit, but it
    // is still stored through SetProperties below.
    if (!in.unit && (force || properties->environment != -1)) {
        SonoResult r = reverb->CreateInstanceUnit(instance);
        if (r != SONO_RESULT_OK)
            return r;
        if (!system->channelGroupTarget)
            return SONO_RESULT_NOT_INITIALISED;
        r = DspUnitAddInput(system->channelGroupTarget, in.unit, nullptr);
        if (r != SONO_RESULT_OK)
            return r;
        reverb->presence = 1.0f;
        in.unit->flags |= DSP_FLAG_ACTIVE;
        // Channels already playing send into the new unit too.
        for (int32_t i = 0; i < system->channelCount; ++i)
            if (system->channels[i].voices[0])
                system->channels[i].ApplyReverbSends();
    }
    // The properties go in last, so a unit made just above receives them as well.
    return reverb->SetProperties(properties);
}

}  // namespace

// The main reverb is made first, and a failure with the second leaves it in the system, where
// SonoSystemReleaseReverbs finds it. Neither has a unit yet; one is made when properties are first
// set that are on or forced.
SonoResult SonoSystemInitReverbs(SonoSystem *system) {
    SonoResult r = NewReverb(system, false, SONO_REVERB_MODE_NONE, &system->mainReverb);
    if (r == SONO_RESULT_OK)
        r = NewReverb(system, false, SONO_REVERB_MODE_NONE, &system->ambientReverb);
    if (r != SONO_RESULT_OK)
        return r;
    system->mainReverb->enabled = true;
    system->ambientReverb->enabled = true;
    system->storedAmbient = SONO_REVERB_DEFAULT_PROPERTIES;
    system->reverbs3dActive = false;
    return SONO_RESULT_OK;
}

void SonoSystemReleaseReverbs(SonoSystem *system) {
    // World reverbs go first, without blending into an ambient reverb that goes too.
    system->reverbs3dActive = false;
    // The loop takes the first reverb until the list is empty, so it depends on Release unlinking
    // the reverb. Walking by next pointers would read a link that has just been released.
    while (!SonoLinkIsEmpty(&system->reverbs3d))
        static_cast<SonoReverb *>(system->reverbs3d.next->owner)->Release(true);
    // Going through the addresses lets the loop null the system's own pointers, so a second call
    // finds nothing to release.
    for (SonoReverb **r : {&system->mainReverb, &system->ambientReverb}) {
        if (*r)
            (*r)->Release(true);
        *r = nullptr;
    }
    system->reverbs3dActive = false;
}

SonoResult SonoSystemCreateReverb3d(SonoSystem *system, int32_t mode, SonoReverb **outReverb) {
    if (!system || !outReverb)
        return SONO_RESULT_BAD_ARGUMENT;
    *outReverb = nullptr;
    if (mode != SONO_REVERB_MODE_PRESENCE && mode != SONO_REVERB_MODE_BLEND)
        return SONO_RESULT_BAD_ARGUMENT;
    const SonoResult r = NewReverb(system, true, mode, outReverb);
    if (r != SONO_RESULT_OK)
        return r;
    // Adding before the list head puts the reverb at the end of the ring.
    SonoLinkAddBefore(&system->reverbs3d, &(*outReverb)->link);
    // A blending reverb switches the blend on by itself, while a presence reverb leaves the switch
    // as it is.
    if (mode == SONO_REVERB_MODE_BLEND)
        system->reverbs3dActive = true;
    return SONO_RESULT_OK;
}

SonoResult SonoSystemSetReverb3dProperties(SonoReverb *reverb, const SonoReverbProperties *properties) {
    if (!reverb || !properties)
        return SONO_RESULT_BAD_ARGUMENT;
    // Channels send into a presence reverb's own unit; a blended one only
    // lends its properties to the ambient reverb.
    if (reverb->mode == SONO_REVERB_MODE_PRESENCE)
        return SetSystemReverb(reverb->system, reverb, properties->instance, properties, false);
    return reverb->SetProperties(properties);
}

SonoResult SonoSystem::SetReverbProperties(const SonoReverbProperties *properties, bool force) {
    return SetSystemReverb(this, mainReverb, properties ? properties->instance : 0, properties, force);
}

SonoResult SonoSystem::SetReverbAmbientProperties(const SonoReverbProperties *properties, bool force) {
    if (!properties)
        return SONO_RESULT_BAD_ARGUMENT;
    // The range is checked on the caller's set, because the copy's instance is forced to 0 and
    // would pass the check in SetSystemReverb whatever was asked for.
    if (properties->instance < 0 || properties->instance >= SONO_REVERB_INSTANCES)
        return SONO_RESULT_REVERB_INSTANCE;
    // The ambient reverb runs on its first instance only.
    SonoReverbProperties p = *properties;
    p.instance = 0;
    return SetSystemReverb(this, ambientReverb, 0, &p, force);
}

// Only stores the set; the next UpdateReverbs mixes it in. A set that is on also switches the
// blend on, but storing one that is off does not switch it off.
SonoResult SonoSystem::StoreAmbientProperties(const SonoReverbProperties *properties) {
    if (!properties)
        return SONO_RESULT_BAD_ARGUMENT;
    storedAmbient = *properties;
    if (properties->environment != -1)
        reverbs3dActive = true;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::LoadAmbientProperties(SonoReverbProperties *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = storedAmbient;
    return SONO_RESULT_OK;
}

int32_t SonoSystem::CountReverbs(int32_t mode) const {
    int32_t n = 0;
    // The list is a ring through its head, so the walk ends when it returns there, and an empty
    // list counts 0.
    for (const SonoLink *l = reverbs3d.next; l != &reverbs3d; l = l->next)
        if (static_cast<const SonoReverb *>(l->owner)->mode == mode)
            ++n;
    return n;
}

SonoResult SonoSystem::SetReverbsActive(bool on) {
    reverbs3dActive = on;
    return SONO_RESULT_OK;
}

SonoResult SonoSystem::GetReverbsActive(bool *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = reverbs3dActive;
    return SONO_RESULT_OK;
}

// Works out what listener 0 hears of each active world reverb. Presence reverbs keep a level of
// their own for the channels, while blending reverbs are averaged by weight, topped up with the
// stored ambient set and written to the ambient reverb.
SonoResult SonoSystem::UpdateReverbs() {
    SonoReverbBlend blend;
    blend.Clear();
    const SonoVector &at = listeners[0].position;
    const float position[3] = {at.x, at.y, at.z};
    for (SonoLink *l = reverbs3d.next; l != &reverbs3d; l = l->next) {
        auto *reverb = static_cast<SonoReverb *>(l->owner);
        if (!reverb->active)
            continue;
        float presence = 0.0f, weight = 0.0f;
        reverb->sphere.GetPresence(position, &presence, &weight);
        // Walls between listener and centre scale both shares: an occlusion of 0.5 turns a
        // presence and weight of 1 into 0.5 each. The direct occlusion is fetched but not used.
        if (presence > 0.0f && geometry) {
            const SonoVector centre = {reverb->sphere.centre[0], reverb->sphere.centre[1], reverb->sphere.centre[2]};
            float direct = 0.0f, occlusion = 0.0f;
            SonoGeometryGetOcclusion(geometry, &at, &centre, &direct, &occlusion);
            presence *= 1.0f - occlusion;
            weight *= 1.0f - occlusion;
        }
        if (reverb->mode == SONO_REVERB_MODE_PRESENCE) {
            // The system is flagged only when a level really differs, so a listener standing still
            // raises no change.
            if (reverb->presence != presence)
                reverbsChanged = true;
            reverb->presence = presence;
        } else if (reverb->mode == SONO_REVERB_MODE_BLEND && weight >= BLEND_MIN_WEIGHT) {
            blend.Add(reverb->instances[0].properties, weight);
            blend.totalWeight += weight;
        }
    }
    // This comes after the loop because presence reverbs must be kept up to date even while
    // nothing blends.
    if (!reverbs3dActive)
        return SONO_RESULT_OK;
    // The stored set fills what the reverbs leave open. With a single weight of 0.25 it gets 0.75;
    // once the weights reach 1 it is not heard at all.
    if (blend.totalWeight < 1.0) {
        const float rest = float(1.0 - blend.totalWeight);
        if (storedAmbient.environment == -1) {
            // An ambient set that is off fills the rest with silence.
            SonoReverbProperties silent = storedAmbient;
            silent.room = -10000;
            blend.AddRoomOnly(silent, rest);
        } else {
            blend.Add(storedAmbient, rest);
        }
        blend.totalWeight = 1.0;
    }
    SonoReverbProperties out;
    // Dividing by the total makes overlapping reverbs an average: two at full weight add up to 2
    // and are scaled by 0.5. A total that was topped up is exactly 1 and changes nothing.
    blend.ToProperties(&out, float(1.0 / blend.totalWeight));
    // Force makes the ambient unit even when the blended set comes out as off.
    return SetReverbAmbientProperties(&out, true);
}
