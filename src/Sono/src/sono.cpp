#include "Sono/src/sono.h"

#include <new>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"

namespace {

const SonoSoundLayer *s_soundLayer = SonoLibrarySoundLayer();

// The system check: 36 for a null or unknown system.
SonoResult Check(HSonoSystem handle, SonoSystem **out) {
    *out = nullptr;
    if (!handle)
        return SONO_RESULT_BAD_HANDLE;
    SonoSystem *system = SonoFindSystem(handle);
    if (!system)
        return SONO_RESULT_BAD_HANDLE;
    *out = system;
    return SONO_RESULT_OK;
}

}  // namespace

void SonoSetSoundLayer(const SonoSoundLayer *layer) {
    s_soundLayer = layer ? layer : SonoLibrarySoundLayer();
}

SonoResult SonoSystemCreate(HSonoSystem *outSystem) {
    if (!outSystem)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSystem = nullptr;
    void *block = SONO_CALLOC(sizeof(SonoSystem));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    SonoSystem *system = new (block) SonoSystem();
    bool used[SONO_MAX_SYSTEMS + 1] = {};
    SonoLink *head = &SonoGetGlobals()->systems;
    for (SonoLink *l = head->next; l != head; l = l->next) {
        int32_t index = static_cast<SonoSystem *>(l->owner)->index;
        if (index >= 1 && index <= SONO_MAX_SYSTEMS)
            used[index] = true;
    }
    int32_t index = 1;
    while (index <= SONO_MAX_SYSTEMS && used[index])
        ++index;
    if (index > SONO_MAX_SYSTEMS) {
        system->Release();
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    system->index = index;
    SonoLinkAddAfter(head, &system->link);
    *outSystem = reinterpret_cast<HSonoSystem>(system);
    return SONO_RESULT_OK;
}

SonoResult SonoSystemRelease(HSonoSystem handle) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->Release();
}

SonoResult SonoSystemSetOutput(HSonoSystem handle, int32_t outputType) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->SetOutput(outputType);
}

SonoResult SonoSystemGetNumDrivers(HSonoSystem handle, int32_t *outCount) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result == SONO_RESULT_OK && !outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    return result != SONO_RESULT_OK ? result : system->GetNumDrivers(outCount);
}

SonoResult SonoSystemGetDriverName(HSonoSystem handle, int32_t id, char *name, int32_t nameLength,
                                   uint32_t *outDriverId) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->GetDriverName(id, name, nameLength, outDriverId);
}

SonoResult SonoSystemGetDriverCaps(HSonoSystem handle, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                   int32_t *outMaxRate, int32_t *outSpeakerMode) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result
                                    : system->GetDriverCaps(id, outCaps, outMinRate, outMaxRate, outSpeakerMode);
}

SonoResult SonoSystemGetDriver(HSonoSystem handle, int32_t *outDriver) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result == SONO_RESULT_OK && !outDriver)
        return SONO_RESULT_BAD_ARGUMENT;
    return result != SONO_RESULT_OK ? result : system->GetDriver(outDriver);
}

SonoResult SonoSystemSetSoftwareChannels(HSonoSystem handle, int32_t count) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->SetSoftwareChannels(count);
}

SonoResult SonoSystemSetDspBufferSize(HSonoSystem handle, uint32_t length, int32_t blocks) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->SetDspBufferSize(length, blocks);
}

SonoResult SonoSystemSetSpeakerMode(HSonoSystem handle, int32_t speakerMode) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->SetSpeakerMode(speakerMode);
}

SonoResult SonoSystemInit(HSonoSystem handle, int32_t maxChannels, uint32_t flags, void *extraDriverData) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->Init(maxChannels, flags, extraDriverData);
}

SonoResult SonoSystemUpdate(HSonoSystem handle) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->Update();
}

SonoResult SonoSystemSet3dSettings(HSonoSystem handle, float dopplerScale, float distanceFactor, float rolloffScale) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->Set3dSettings(dopplerScale, distanceFactor, rolloffScale);
}

SonoResult SonoSystemSet3dListener(HSonoSystem handle, int32_t listener, const float *position,
                                   const float *velocity, const float *forward, const float *up) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result != SONO_RESULT_OK)
        return result;
    return system->Set3dListener(listener, reinterpret_cast<const SonoVector *>(position),
                                 reinterpret_cast<const SonoVector *>(velocity),
                                 reinterpret_cast<const SonoVector *>(forward),
                                 reinterpret_cast<const SonoVector *>(up));
}

SonoResult SonoSystemGetHardwareChannels(HSonoSystem handle, int32_t *out2d, int32_t *out3d, int32_t *outTotal) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : system->GetHardwareChannels(out2d, out3d, outTotal);
}

SonoResult SonoSystemCreateSound(HSonoSystem handle, const char *nameOrData, uint32_t mode,
                                 SonoCreateSoundInfo *info, HSonoSound *outSound) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result != SONO_RESULT_OK)
        return result;
    if (!outSound)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSound = nullptr;
    if (!s_soundLayer)
        return SONO_RESULT_UNSUPPORTED;
    return s_soundLayer->create(system, nameOrData, mode, info, outSound);
}

SonoResult SonoSystemPlaySound(HSonoSystem handle, int32_t channelIndex, HSonoSound sound, bool paused,
                               HSonoChannel *inOutChannel) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result != SONO_RESULT_OK)
        return result;
    if (!inOutChannel)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!s_soundLayer)
        return SONO_RESULT_UNSUPPORTED;
    return s_soundLayer->play(system, channelIndex, sound, paused, inOutChannel);
}

SonoResult SonoSystemGetChannel(HSonoSystem handle, int32_t channelIndex, HSonoChannel *outChannel) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result != SONO_RESULT_OK)
        return result;
    if (!outChannel || channelIndex < 0 || channelIndex >= system->channelCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outChannel = SonoChannelHandleMake(system->index, channelIndex, 0);
    return SONO_RESULT_OK;
}

SonoResult SonoSoundRelease(HSonoSound sound) {
    if (!sound)
        return SONO_RESULT_BAD_HANDLE;
    return s_soundLayer ? s_soundLayer->release(sound) : SONO_RESULT_UNSUPPORTED;
}

SonoResult SonoSoundLock(HSonoSound sound, uint32_t offset, uint32_t length, void **outPtr1, void **outPtr2,
                         uint32_t *outLength1, uint32_t *outLength2) {
    if (!sound)
        return SONO_RESULT_BAD_HANDLE;
    if (!s_soundLayer)
        return SONO_RESULT_UNSUPPORTED;
    if (!s_soundLayer->ready(sound))
        return SONO_RESULT_NOT_READY;
    return s_soundLayer->lock(sound, offset, length, outPtr1, outPtr2, outLength1, outLength2);
}

SonoResult SonoSoundUnlock(HSonoSound sound, void *ptr1, void *ptr2, uint32_t length1, uint32_t length2) {
    if (!sound)
        return SONO_RESULT_BAD_HANDLE;
    if (!s_soundLayer)
        return SONO_RESULT_UNSUPPORTED;
    if (!s_soundLayer->ready(sound))
        return SONO_RESULT_NOT_READY;
    return s_soundLayer->unlock(sound, ptr1, ptr2, length1, length2);
}

SonoResult SonoChannelStop(HSonoChannel handle) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->Stop();
}

SonoResult SonoChannelSetPaused(HSonoChannel handle, bool paused) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->SetPaused(paused);
}

SonoResult SonoChannelSetVolume(HSonoChannel handle, float volume) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->SetVolume(volume);
}

SonoResult SonoChannelSetFrequency(HSonoChannel handle, float frequency) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->SetFrequency(frequency);
}

SonoResult SonoChannelSetPan(HSonoChannel handle, float pan) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->SetPan(pan);
}

SonoResult SonoChannelGetPosition(HSonoChannel handle, uint32_t *outPosition, uint32_t timeUnit) {
    if (!outPosition)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    if (result != SONO_RESULT_OK) {
        *outPosition = 0;
        return result;
    }
    return channel->GetPosition(outPosition, timeUnit);
}

SonoResult SonoChannelSetPosition(HSonoChannel handle, uint32_t position, uint32_t timeUnit) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->SetPosition(position, timeUnit);
}

SonoResult SonoChannelSet3dAttributes(HSonoChannel handle, const float *position, const float *velocity) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->Set3dAttributes(position, velocity);
}

SonoResult SonoChannelSet3dMinMaxDistance(HSonoChannel handle, float minimum, float maximum) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->Set3dMinMaxDistance(minimum, maximum);
}

SonoResult SonoChannelIsPlaying(HSonoChannel handle, bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    if (result != SONO_RESULT_OK) {
        *outPlaying = false;
        return result;
    }
    return channel->IsPlaying(outPlaying);
}

SonoResult SonoChannelSetLoopCount(HSonoChannel handle, int32_t loopCount) {
    SonoChannel *channel = nullptr;
    SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->SetLoopCount(loopCount);
}

SonoResult SonoSystemSet3dRolloffCallback(HSonoSystem handle, SonoRolloffCallback callback) {
    SonoSystem *system = nullptr;
    const SonoResult result = Check(handle, &system);
    if (result == SONO_RESULT_OK)
        system->rolloffCallback = callback;
    return result;
}

namespace {

// The library's own sound behind a handle, when the library's layer is in use.
SonoResult LibrarySound(HSonoSound handle, SonoSound **out) {
    if (!handle)
        return SONO_RESULT_BAD_HANDLE;
    if (s_soundLayer != SonoLibrarySoundLayer())
        return SONO_RESULT_UNSUPPORTED;
    if (!s_soundLayer->ready(handle))
        return SONO_RESULT_NOT_READY;
    *out = reinterpret_cast<SonoSound *>(handle);
    return SONO_RESULT_OK;
}

}  // namespace

SonoResult SonoSoundSet3dCustomRolloff(HSonoSound handle, const float *points, int32_t count) {
    SonoSound *sound = nullptr;
    const SonoResult result = LibrarySound(handle, &sound);
    return result != SONO_RESULT_OK ? result
                                    : sound->Set3dCustomRolloff(reinterpret_cast<const SonoVector *>(points), count);
}

SonoResult SonoSoundGet3dCustomRolloff(HSonoSound handle, const float **outPoints, int32_t *outCount) {
    SonoSound *sound = nullptr;
    const SonoResult result = LibrarySound(handle, &sound);
    if (result != SONO_RESULT_OK)
        return result;
    const SonoVector *points = nullptr;
    sound->Get3dCustomRolloff(&points, outCount);
    if (outPoints)
        *outPoints = reinterpret_cast<const float *>(points);
    return SONO_RESULT_OK;
}

SonoResult SonoChannelSet3dOcclusion(HSonoChannel handle, float direct, float reverb) {
    SonoChannel *channel = nullptr;
    const SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : channel->Set3dOcclusion(direct, reverb, false);
}
