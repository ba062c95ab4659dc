#include "Sono/src/sono_channeli.h"

#include <cmath>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"

void SonoChannel::Construct(int32_t newIndex, SonoSystem *owner) {
    *this = SonoChannel{};
    SonoLinkInit(&link, this);
    SonoLinkInit(&audibilityLink, this);
    sortKey = 0xFFFFFFFFu;
    index = newIndex;
    system = owner;
    voiceCount = 1;
    currentHandle = SonoChannelHandleMake(owner ? owner->index : 0, newIndex, 0);
    playHandle = currentHandle;
    volume = 1.0f;
    frequency = 44100.0f;
    loopCount = -1;
    minDistance = 1.0f;
    maxDistance = 1000000000.0f;
}

SonoResult SonoChannel::Validate(uint32_t handle, SonoChannel **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    SonoSystem *system = SonoFindSystemByIndex(static_cast<int32_t>(handle >> 28));
    if (!system)
        return SONO_RESULT_BAD_HANDLE;
    if (!system->channels)
        return SONO_RESULT_NOT_INITIALISED;
    int32_t channelIndex = static_cast<int32_t>((handle >> 16) & 0xFFFu);
    if (channelIndex >= system->channelCount)
        return SONO_RESULT_BAD_HANDLE;
    SonoChannel *channel = &system->channels[channelIndex];
    uint32_t counter = handle & 0xFFFFu;
    if (counter != 0 && channel->currentHandle != handle) {
        uint32_t next = counter == 0xFFFFu ? 1u : counter + 1u;
        return (channel->currentHandle & 0xFFFFu) == next ? SONO_RESULT_BAD_HANDLE : SONO_RESULT_CHANNEL_REUSED;
    }
    *out = channel;
    return SONO_RESULT_OK;
}

void SonoChannel::RenewHandle(bool both) {
    uint32_t from = both ? currentHandle : playHandle;
    uint32_t counter = (from & 0xFFFFu) + 1u;
    if (counter > 0xFFFFu)
        counter = 1;
    currentHandle = (currentHandle & 0xFFFF0000u) | counter;
    if (both)
        playHandle = currentHandle;
}

// Channels get their voices from play; until then every operation that
// needs a voice answers 36.
namespace {

bool HasVoice(const SonoChannel *channel) {
    return channel->voices[0] != nullptr;
}

}  // namespace

SonoResult SonoChannel::Stop() {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    for (int32_t i = 0; i < voiceCount; ++i) {
        if (voices[i]) {
            voices[i]->Stop(false, false, true);
            voices[i]->parent = nullptr;
            voices[i]->flags = (voices[i]->flags & ~(SONO_VOICE_IN_USE | SONO_VOICE_PAUSED | SONO_VOICE_CLAIMED)) |
                               SONO_VOICE_STOPPED;
        }
        voices[i] = nullptr;
    }
    sound = nullptr;
    SonoUnlink(&audibilityLink);
    sortKey = 0xFFFFFFFFu;
    RenewHandle(false);
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetPaused(bool value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    paused = value;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetPaused(value);
    return result;
}

SonoResult SonoChannel::SetVolume(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    volume = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetVolume(volume);
    return result;
}

SonoResult SonoChannel::SetFrequency(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    frequency = value;
    factors.frequency = value;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetFrequency(value * factors.doppler);
    return result;
}

SonoResult SonoChannel::SetPan(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    pan = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
    pan3d.pan = pan;
    SonoResult result = SONO_RESULT_OK;
    if (!(mode & SONO_MODE_3D)) {
        for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
            if (voices[i])
                result = voices[i]->SetPan(pan, 0.0f);
    }
    return result;
}

SonoResult SonoChannel::GetPosition(uint32_t *outPosition, uint32_t unit) {
    if (!outPosition)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPosition = 0;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    uint32_t samples = 0;
    SonoResult result = voices[0]->GetPosition(&samples, SONO_TIMEUNIT_PCM);
    if (result != SONO_RESULT_OK)
        return result;
    switch (unit) {
    case SONO_TIMEUNIT_PCM:
        *outPosition = samples;
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_MS: {
        const uint64_t rate = sound ? uint64_t(sound->defaultFrequency) : 0;
        *outPosition = rate ? uint32_t(uint64_t(samples) * 1000u / rate) : 0;
        return SONO_RESULT_OK;
    }
    case SONO_TIMEUNIT_PCMBYTES:
        if (!sound)
            return SONO_RESULT_BAD_ARGUMENT;
        return SonoSamplesToBytes(samples, outPosition, sound->channels, sound->format);
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
}

SonoResult SonoChannel::Set3dAttributes(const float *position, const float *velocity) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    for (int i = 0; i < 3; ++i) {
        if (position)
            position3d[i] = position[i];
        if (velocity)
            velocity3d[i] = velocity[i];
    }
    flags |= 0x10u;
    return (mode & SONO_MODE_3D) ? Update3d() : SONO_RESULT_OK;
}

SonoResult SonoChannel::Set3dMinMaxDistance(float minimum, float maximum) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!(minimum >= 0.0f && minimum <= maximum))
        return SONO_RESULT_BAD_ARGUMENT;
    minDistance = minimum;
    maxDistance = maximum;
    return (mode & SONO_MODE_3D) ? Update3d() : SONO_RESULT_OK;
}

SonoResult SonoChannel::IsPlaying(bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPlaying = false;
    if (currentHandle != playHandle)
        return SONO_RESULT_CHANNEL_REUSED;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (voices[0]->flags & SONO_VOICE_STOPPED)
        return SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount; ++i) {
        bool playing = false;
        if (voices[i] && voices[i]->IsPlaying(&playing) == SONO_RESULT_OK && playing)
            *outPlaying = true;
    }
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetLoopCount(int32_t count) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    loopCount = count;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetLoopCount(count);
    return result;
}

SonoResult SonoChannel::Update3d() {
    if (!HasVoice(this) || !system)
        return SONO_RESULT_BAD_HANDLE;
    const SonoListener &l = system->listeners[0];
    const float dx = position3d[0] - l.position.x;
    const float dy = position3d[1] - l.position.y;
    const float dz = position3d[2] - l.position.z;
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Inverse rolloff: full level inside the minimum distance, no further
    // fall beyond the maximum.
    if (distance > maxDistance)
        distance = maxDistance;
    float gain = 1.0f;
    if (distance > minDistance && minDistance > 0.0f)
        gain = minDistance / (minDistance + system->rolloffScale * (distance - minDistance));
    factors.distanceGain = gain;
    factors.level3d = 1.0f;

    pan3d.listenerCount = system->numListeners;
    pan3d.listenerPosition = {l.position.x, l.position.y, l.position.z};
    pan3d.forward = {l.forward.x, l.forward.y, l.forward.z};
    pan3d.right = {l.right.x, l.right.y, l.right.z};
    pan3d.rightHanded = (system->initFlags & SONO_INIT_RIGHTHANDED) != 0;
    pan3d.speakerMode = system->speakerMode;
    int32_t count = 0;
    for (int32_t s = 0; s < SONO_SPEAKER_COUNT; ++s) {
        pan3d.speakerExists[s] = system->speakers[s].active != 0;
        const SonoSpeaker *ordered = system->speakerOrder[s];
        if (ordered && ordered->active && ordered->id != SONO_SPEAKER_LOW_FREQUENCY)
            speakerList[count++] = {ordered->id, ordered->angle};
    }
    pan3d.sorted = speakerList;
    pan3d.sortedCount = count;
    pan3d.maxInputChannels = system->maxInputChannels;
    pan3d.position = {position3d[0], position3d[1], position3d[2]};
    pan3d.level3d = 1.0f;
    pan3d.levelMode = 0;
    pan3d.pan = pan;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i) {
        if (!voices[i])
            continue;
        result = voices[i]->Update3d();
        if (result == SONO_RESULT_OK)
            result = voices[i]->SetVolume(volume);
    }
    return result;
}
