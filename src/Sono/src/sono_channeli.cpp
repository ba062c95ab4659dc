#include "Sono/src/sono_channeli.h"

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
        if (voices[i])
            voices[i]->flags = (voices[i]->flags & ~(SONO_VOICE_IN_USE | SONO_VOICE_PAUSED | SONO_VOICE_CLAIMED)) |
                               SONO_VOICE_STOPPED;
        voices[i] = nullptr;
    }
    sortKey = 0xFFFFFFFFu;
    RenewHandle(false);
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetPaused(bool paused) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    flags = paused ? (flags | 0x1u) : (flags & ~0x1u);
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetVolume(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    volume = value;
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetFrequency(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    frequency = value;
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetPan(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    pan = value;
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::GetPosition(uint32_t *outPosition, uint32_t) {
    if (!outPosition)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPosition = 0;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    *outPosition = voices[0]->position;
    return SONO_RESULT_OK;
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
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::Set3dMinMaxDistance(float minimum, float maximum) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    minDistance = minimum;
    maxDistance = maximum;
    return SONO_RESULT_OK;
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
    return SONO_RESULT_OK;
}
