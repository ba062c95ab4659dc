// What a channel sends into the reverbs, and how the world around it (the
// geometry between it and the listener, the reverbs placed in the world)
// sets its occlusion and its presence in those reverbs.

#include <cmath>

#include "Sono/src/dspconnection.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_geometry.h"
#include "Sono/src/sono_output_software.h"
#include "Sono/src/sono_reverbi.h"
#include "Sono/src/sono_systemi.h"

namespace {

// The lowest set bit of the three wins, so 0x30 gives 1 and 0x60 gives 2. With none of them set
// the answer is instance 0.
int32_t InstanceOf(uint32_t flags) {
    return (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : (flags & 0x40) ? 3 : 0;
}

// The unit a software mixer voice feeds reverbs from; other voices feed none.
DspUnit *SendUnit(const SonoChannel *c) {
    // The voice is found by comparing addresses with the output's own array, so a voice that
    // belongs elsewhere falls through to null. The first voice of the channel stands for the whole
    // channel.
    const SonoSoftwareOutput *output = c->system ? c->system->softwareOutput : nullptr;
    if (!output || !output->voiceArray || !c->voices[0])
        return nullptr;
    for (int32_t i = 0; i < output->voiceCount; ++i)
        if (c->voices[0] == static_cast<const SonoRealChannel *>(&output->voiceArray[i]))
            return output->voiceArray[i].sendUnit;
    return nullptr;
}

// Room level of a send record, in hundredths of a decibel, as a gain.
float RoomGain(const SonoReverbChannelProperties &p) {
    const float room = p.values[2];
    // A room of -2000 gives 10^-1 = 0.1. Values above 0 are held at 0, so the gain never exceeds
    // 1, and -10000 or lower is full silence.
    return room <= -10000.0f ? 0.0f : std::pow(10.0f, (room > 0.0f ? 0.0f : room) / 2000.0f);
}

// The pointer is cleared even when a unit is missing and nothing can be disconnected, so a later
// Apply will make a new connection.
void Drop(SonoReverbChannelSend &send, DspUnit *reverbUnit, DspUnit *sendUnit) {
    if (send.connection && reverbUnit && sendUnit)
        DspUnitDisconnectFromQueued(reverbUnit, sendUnit);
    send.connection = nullptr;
}

// Sends of one reverb object: connected at their gain, dropped at none.
void Apply(SonoChannel *c, SonoReverb *reverb, bool main) {
    // The channel index selects the record in each instance's sends array, so it must lie below
    // channelCount.
    if (!reverb || c->index < 0 || !c->system || c->index >= c->system->channelCount)
        return;
    DspUnit *sendUnit = SendUnit(c);
    for (auto &in : reverb->instances) {
        if (!in.sends)
            continue;
        SonoReverbChannelSend &send = in.sends[c->index];
        // The main reverb is heard everywhere; a world reverb by presence.
        const float level = main ? 1.0f : send.level;
        // The three factors multiply: a room gain of 0.1, a presence of 0.5 and an occlusion of
        // 0.5 give 0.1 * 0.5 * 0.5 = 0.025.
        const float gain = RoomGain(send.properties) * level * (1.0f - c->reverbOcclusion);
        if (!in.unit || !sendUnit || !c->voices[0] || gain <= 0.0f) {
            Drop(send, in.unit, sendUnit);
            continue;
        }
        // A send that is already connected just gets a new mix level. If connecting fails the
        // pointer stays null, so the next Apply tries again.
        if (!send.connection &&
            DspUnitAddInputQueued(in.unit, sendUnit, false, nullptr, &send.connection) != SONO_RESULT_OK)
            send.connection = nullptr;
        if (send.connection)
            DspConnectionSetMix(send.connection, gain);
    }
}

}  // namespace

SonoResult SonoChannel::SetReverbProperties(const SonoReverbChannelProperties *record) {
    if (!record)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!voices[0])
        return SONO_RESULT_BAD_HANDLE;
    // Voices on the device's own reverb take the record themselves.
    SonoResult hardware = SONO_RESULT_UNSUPPORTED;
    for (int32_t i = 0; i < voiceCount && i < SONO_CHANNEL_MAX_VOICES; ++i) {
        if (!voices[i])
            continue;
        hardware = voices[i]->SetReverbWords(reinterpret_cast<const uint32_t *>(record));
        // One voice without reverb support is enough to send the whole channel down the software
        // path below.
        if (hardware == SONO_RESULT_UNSUPPORTED)
            break;
        if (hardware != SONO_RESULT_OK)
            return hardware;
    }
    if (hardware != SONO_RESULT_UNSUPPORTED)
        return hardware;
    if (!system || !system->mainReverb)
        return SONO_RESULT_NOT_INITIALISED;
    // The record is stored first, because Apply reads its gain from the stored properties and not
    // from the caller's record.
    const SonoResult r = system->mainReverb->SetChannelProperties(InstanceOf(record->flags), index, record, nullptr);
    if (r != SONO_RESULT_OK)
        return r;
    Apply(this, system->mainReverb, true);
    return SONO_RESULT_OK;
}

// The flags in the caller's record choose which reverb instance is read on the software path, so
// they must be set before the call.
SonoResult SonoChannel::GetReverbProperties(SonoReverbChannelProperties *inOut) const {
    if (!inOut)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!voices[0])
        return SONO_RESULT_BAD_HANDLE;
    const SonoResult hardware = voices[0]->GetReverbWords(reinterpret_cast<uint32_t *>(inOut));
    if (hardware != SONO_RESULT_UNSUPPORTED)
        return hardware;
    if (!system || !system->mainReverb)
        return SONO_RESULT_NOT_INITIALISED;
    return system->mainReverb->GetChannelProperties(InstanceOf(inOut->flags), index, inOut, nullptr);
}

void SonoChannel::ApplyReverbSends() {
    if (!system)
        return;
    Apply(this, system->mainReverb, true);
    // The list is circular and its head is a member of the system rather than a reverb, so the
    // walk ends when it comes back to the head.
    for (SonoLink *l = system->reverbs3d.next; l != &system->reverbs3d; l = l->next)
        Apply(this, static_cast<SonoReverb *>(l->owner), false);
}

// Call this while voices[0] is still set. Without it SendUnit finds no unit, and the connections
// are forgotten without being disconnected.
void SonoChannel::DropReverbSends() {
    if (!system || index < 0 || index >= system->channelCount)
        return;
    DspUnit *sendUnit = SendUnit(this);
    auto drop = [&](SonoReverb *reverb) {
        if (!reverb)
            return;
        for (auto &in : reverb->instances)
            if (in.sends)
                Drop(in.sends[index], in.unit, sendUnit);
    };
    drop(system->mainReverb);
    for (SonoLink *l = system->reverbs3d.next; l != &system->reverbs3d; l = l->next)
        drop(static_cast<SonoReverb *>(l->owner));
}

// Skips the geometry queries unless something that affects them has changed. It sets the occlusion
// targets for the channel and its level in each active presence reverb.
void SonoChannel::UpdateEnvironment() {
    if (!system || !voices[0] || !(mode & SONO_MODE_3D) || (mode & SONO_MODE_IGNORE_GEOMETRY))
        return;
    const SonoListener &listener = system->listeners[0];
    // The listener moving changes the path as much as the source moving does.
    const bool changed = (flags & SONO_CHANNEL_FLAG_3D_CHANGED) || listener.moved ||
                         (system->geometry && system->geometry->changed) || system->reverbsChanged ||
                         ((voices[0]->flags & SONO_VOICE_IN_USE) && paused);
    if (!changed)
        return;
    SonoVector source = {position3d[0], position3d[1], position3d[2]};
    // A head-relative position is an offset from the listener, so the listener's position is added
    // to get a point in the world. An offset of (1, 0, 0) with the listener at (5, 0, 0) becomes
    // (6, 0, 0).
    if (mode & SONO_MODE_3D_HEAD_RELATIVE) {
        source.x += listener.position.x;
        source.y += listener.position.y;
        source.z += listener.position.z;
    }
    if (system->geometry) {
        float direct = 0.0f, reverb = 0.0f;
        SonoGeometryGetOcclusion(system->geometry, &listener.position, &source, &direct, &reverb);
        // Just the targets are set here; the reverbOcclusion that Apply uses is not changed by
        // this function.
        directTarget = direct;
        reverbTarget = reverb;
    }
    const float at[3] = {source.x, source.y, source.z};
    bool moved = false;
    for (SonoLink *l = system->reverbs3d.next; l != &system->reverbs3d; l = l->next) {
        auto *reverb = static_cast<SonoReverb *>(l->owner);
        if (!reverb->active || reverb->mode != SONO_REVERB_MODE_PRESENCE)
            continue;
        float presence = 0.0f, weight = 0.0f;
        reverb->sphere.GetPresence(at, &presence, &weight);
        // Geometry between the reverb's centre and the source weakens the presence: 0.8 with an
        // occlusion of 0.25 becomes 0.6. A presence of 0 skips the query, as nothing could lower
        // it further.
        if (presence > 0.0f && system->geometry) {
            const SonoVector centre = {reverb->sphere.centre[0], reverb->sphere.centre[1], reverb->sphere.centre[2]};
            float direct = 0.0f, occlusion = 0.0f;
            SonoGeometryGetOcclusion(system->geometry, &centre, &source, &direct, &occlusion);
            presence *= 1.0f - occlusion;
        }
        float now = 0.0f;
        // Comparing with the stored level keeps the sends from being reapplied when no presence
        // has changed. A source that leaves the sphere stores 0, which makes Apply drop the
        // connection.
        if (reverb->GetChannelLevel(0, index, &now) == SONO_RESULT_OK && now != presence) {
            reverb->SetChannelLevel(0, index, presence);
            moved = true;
        }
    }
    if (moved)
        ApplyReverbSends();
}
