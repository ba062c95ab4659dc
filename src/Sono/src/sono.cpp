/*
 * Turns flat calls on opaque handles into method calls on the system, channel, sound and reverb
 * objects behind them. Systems go through Check and channels through SonoChannel::Validate, mostly
 * by way of the OnSystem and OnChannel wrappers, while world reverbs are found by walking the
 * lists of live systems. Sounds are made, played, locked and released through the function table
 * in s_soundLayer, which all systems share and which can be replaced. Entries that need the
 * library's own SonoSound first make sure the library's table is the one installed. A method's
 * result code goes back to the caller as it came.
 */
#include "Sono/src/sono.h"

#include <new>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"

namespace {

// Filled by a function call at start-up, so a static initialiser elsewhere may run first and find
// it null. The create, play, release, lock and unlock entries test for that and answer
// SONO_RESULT_UNSUPPORTED.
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

// Calls `call` with the system of `handle`, or gives the check's failure.
template <class Call> SonoResult OnSystem(HSonoSystem handle, Call call) {
    // Stays null unless the check succeeds, and `call` runs on success alone, so the lambdas below
    // use their system without testing it.
    SonoSystem *system = nullptr;
    const SonoResult result = Check(handle, &system);
    return result != SONO_RESULT_OK ? result : call(system);
}

// The same for the channel of `handle`.
template <class Call> SonoResult OnChannel(HSonoChannel handle, Call call) {
    SonoChannel *channel = nullptr;
    // Channel handles are 32-bit numbers, not pointers, so Validate has to turn one into the
    // object before `call` can run.
    const SonoResult result = SonoChannel::Validate(handle, &channel);
    return result != SONO_RESULT_OK ? result : call(channel);
}

// What `read` gives of the output while it records, or nothing (0); read
// under the mix lock, as device threads may end a recording.
template <class T, class Read> SonoResult ReadRecording(HSonoSystem handle, T *out, Read read) {
    // Cleared before the handle is checked, so a caller who ignores the result still reads false
    // or 0 after a bad handle.
    if (out)
        *out = T{};
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // Tested inside the wrapper, so a bad handle is reported ahead of a null `out`.
        if (!out)
            return SONO_RESULT_BAD_ARGUMENT;
        // The test of `recording` and the read after it must share one hold of the lock. Otherwise
        // the recording could end between them and `read` would give a value from a finished one.
        system->LockDsp();
        // With no output, or an output that is not recording, `out` keeps its zero and the call
        // still succeeds.
        if (system->output && system->output->recording)
            *out = read(system->output);
        // No return stands between the lock and this line. An early exit added there would have to
        // unlock first.
        system->UnlockDsp();
        return SONO_RESULT_OK;
    });
}

}  // namespace

// The pointer is kept and the table is not copied, so it must live as long as it is installed;
// null puts the library's own table back. Nothing here records which layer made a sound, and a
// handle goes to whichever layer is installed at the time of the call. Change layers only while no
// sound of the old one is still in use.
void SonoSetSoundLayer(const SonoSoundLayer *layer) {
    s_soundLayer = layer ? layer : SonoLibrarySoundLayer();
}

// Makes a system in zeroed memory, gives it the lowest free index from 1 to SONO_MAX_SYSTEMS and
// links it into the global list. The output handle is null on each failure after the argument
// check. The list is walked and changed without a lock, so calls must not overlap.
SonoResult SonoSystemCreate(HSonoSystem *outSystem) {
    if (!outSystem)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSystem = nullptr;
    void *block = SONO_CALLOC(sizeof(SonoSystem));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Built in place in a block from SONO_CALLOC, so a plain delete would not match how the memory
    // was obtained.
    SonoSystem *system = new (block) SonoSystem();
    // One slot more than the limit lets an index serve directly as the subscript; slot 0 stays
    // unused.
    bool used[SONO_MAX_SYSTEMS + 1] = {};
    SonoLink *head = &SonoGetGlobals()->systems;
    // The list is a ring closed by its head, so the walk ends on coming back to the head, and an
    // empty list gives no steps.
    for (SonoLink *l = head->next; l != head; l = l->next) {
        int32_t index = static_cast<SonoSystem *>(l->owner)->index;
        // Keeps an index outside the range from writing past the array.
        if (index >= 1 && index <= SONO_MAX_SYSTEMS)
            used[index] = true;
    }
    int32_t index = 1;
    // Finds the lowest gap: with systems 1 and 3 alive, slot 1 is used and slot 2 is not, so the
    // new index is 2. The limit is tested before the array is read, so a full table stops at
    // SONO_MAX_SYSTEMS + 1 without reading beyond the end.
    while (index <= SONO_MAX_SYSTEMS && used[index])
        ++index;
    if (index > SONO_MAX_SYSTEMS) {
        // The new system is not in the list yet, so the global list needs no repair here.
        system->Release();
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    // Set before linking, so a walk of the list does not meet this system without its number.
    // SonoSystemGetChannel builds channel handles from the same index.
    system->index = index;
    // From here the next create counts this index as used, and CheckReverb can find the reverbs of
    // this system.
    SonoLinkAddAfter(head, &system->link);
    *outSystem = reinterpret_cast<HSonoSystem>(system);
    return SONO_RESULT_OK;
}

SonoResult SonoSystemRelease(HSonoSystem handle) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->Release(); });
}

SonoResult SonoSystemSetOutput(HSonoSystem handle, int32_t outputType) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->SetOutput(outputType); });
}

SonoResult SonoSystemGetNumDrivers(HSonoSystem handle, int32_t *outCount) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // The null test is made here, after the handle check, so the method receives a usable
        // pointer.
        return outCount ? system->GetNumDrivers(outCount) : SONO_RESULT_BAD_ARGUMENT;
    });
}

SonoResult SonoSystemGetDriverName(HSonoSystem handle, int32_t id, char *name, int32_t nameLength,
                                   uint32_t *outDriverId) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // The id, the buffer, its length and the output pointer go on unchecked; the method
        // decides what it accepts.
        return system->GetDriverName(id, name, nameLength, outDriverId);
    });
}

SonoResult SonoSystemGetDriverCaps(HSonoSystem handle, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                   int32_t *outMaxRate, int32_t *outSpeakerMode) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        return system->GetDriverCaps(id, outCaps, outMinRate, outMaxRate, outSpeakerMode);
    });
}

SonoResult SonoSystemGetDriver(HSonoSystem handle, int32_t *outDriver) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        return outDriver ? system->GetDriver(outDriver) : SONO_RESULT_BAD_ARGUMENT;
    });
}

SonoResult SonoSystemGetOutput(HSonoSystem handle, int32_t *outType) {
    // Unlike the driver getters above, this passes a null outType through to the method.
    return OnSystem(handle, [&](SonoSystem *system) { return system->GetOutput(outType); });
}

SonoResult SonoSystemSetSoftwareChannels(HSonoSystem handle, int32_t count) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->SetSoftwareChannels(count); });
}

SonoResult SonoSystemSetDspBufferSize(HSonoSystem handle, uint32_t length, int32_t blocks) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->SetDspBufferSize(length, blocks); });
}

SonoResult SonoSystemSetSpeakerMode(HSonoSystem handle, int32_t speakerMode) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->SetSpeakerMode(speakerMode); });
}

SonoResult SonoSystemInit(HSonoSystem handle, int32_t maxChannels, uint32_t flags, void *extraDriverData) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->Init(maxChannels, flags, extraDriverData); });
}

SonoResult SonoSystemUpdate(HSonoSystem handle) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->Update(); });
}

SonoResult SonoSystemSet3dSettings(HSonoSystem handle, float dopplerScale, float distanceFactor, float rolloffScale) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // Refuses NaN, a negative Doppler or rolloff scale, and a distance factor of zero or less,
        // and then keeps all three old values.
        return system->Set3dSettings(dopplerScale, distanceFactor, rolloffScale);
    });
}

SonoResult SonoSystemSet3dListener(HSonoSystem handle, int32_t listener, const float *position,
                                   const float *velocity, const float *forward, const float *up) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // Each pointer stands for three floats in a row, read as x, y and z. A null pointer stays
        // null through the cast, and the listener then keeps its stored value for that vector.
        return system->Set3dListener(listener, reinterpret_cast<const SonoVector *>(position),
                                     reinterpret_cast<const SonoVector *>(velocity),
                                     reinterpret_cast<const SonoVector *>(forward),
                                     reinterpret_cast<const SonoVector *>(up));
    });
}

SonoResult SonoSystemGetHardwareChannels(HSonoSystem handle, int32_t *out2d, int32_t *out3d, int32_t *outTotal) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->GetHardwareChannels(out2d, out3d, outTotal); });
}

SonoResult SonoSystemCreateSound(HSonoSystem handle, const char *nameOrData, uint32_t mode,
                                 SonoCreateSoundInfo *info, HSonoSound *outSound) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // The output is cleared once the system is known to be good; with a bad system handle it
        // keeps its old content.
        if (!outSound)
            return SONO_RESULT_BAD_ARGUMENT;
        *outSound = nullptr;
        if (!s_soundLayer)
            return SONO_RESULT_UNSUPPORTED;
        return s_soundLayer->create(system, nameOrData, mode, info, outSound);
    });
}

SonoResult SonoSystemPlaySound(HSonoSystem handle, int32_t channelIndex, HSonoSound sound, bool paused,
                               HSonoChannel *inOutChannel) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // The channel handle is read as well as written by the layer, so it is not cleared here as
        // the sound handle is on creation.
        if (!inOutChannel)
            return SONO_RESULT_BAD_ARGUMENT;
        if (!s_soundLayer)
            return SONO_RESULT_UNSUPPORTED;
        // The sound handle is not tested here, not even for null; that is left to the layer.
        return s_soundLayer->play(system, channelIndex, sound, paused, inOutChannel);
    });
}

SonoResult SonoSystemGetChannel(HSonoSystem handle, int32_t channelIndex, HSonoChannel *outChannel) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // The index must be from 0 to channelCount - 1: with 32 channels, 31 passes and 32 is
        // refused. A system whose count is still 0 refuses each index, and a refusal leaves
        // outChannel untouched.
        if (!outChannel || channelIndex < 0 || channelIndex >= system->channelCount)
            return SONO_RESULT_BAD_ARGUMENT;
        *outChannel = SonoChannelHandleMake(system->index, channelIndex, 0);
        // The handle is put together from numbers without looking at the channel, so success does
        // not mean that something is playing on it.
        return SONO_RESULT_OK;
    });
}

// Only null is caught here. There is no search for the sound as there is for reverbs, so the
// handle must belong to a live sound of the installed layer. Release does not ask whether the
// sound is ready, while lock and unlock do.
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
    // A sound whose open has not finished has no data to hand out yet, so it is turned away before
    // the layer's lock runs.
    if (!s_soundLayer->ready(sound))
        return SONO_RESULT_NOT_READY;
    return s_soundLayer->lock(sound, offset, length, outPtr1, outPtr2, outLength1, outLength2);
}

// Takes back the two pointers and lengths that the matching lock gave. They are passed on as they
// are, so the caller must keep them unchanged.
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
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->Stop(); });
}

SonoResult SonoChannelSetPaused(HSonoChannel handle, bool paused) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetPaused(paused); });
}

SonoResult SonoChannelSetVolume(HSonoChannel handle, float volume) {
    // The value goes to the channel as given, as do frequency and pan below; no range is applied
    // in this layer.
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetVolume(volume); });
}

SonoResult SonoChannelSetFrequency(HSonoChannel handle, float frequency) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetFrequency(frequency); });
}

SonoResult SonoChannelSetPan(HSonoChannel handle, float pan) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetPan(pan); });
}

// Written out instead of using OnChannel because a failed handle must also set the position to 0.
// The null test comes first here, so a null pointer is reported ahead of a bad handle.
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
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetPosition(position, timeUnit); });
}

SonoResult SonoChannelSet3dAttributes(HSonoChannel handle, const float *position, const float *velocity) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->Set3dAttributes(position, velocity); });
}

SonoResult SonoChannelSet3dMinMaxDistance(HSonoChannel handle, float minimum, float maximum) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->Set3dMinMaxDistance(minimum, maximum); });
}

// Follows the same pattern as the position getter: a channel handle that fails validation gives
// false together with the failure code, so a caller who reads just the flag sees a channel that is
// not playing.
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
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetLoopCount(loopCount); });
}

// Writes the callback straight into the system. Null is stored like any other value, and a failed
// check leaves the old callback in place.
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
    // Must come before the cast below: another layer's handle need not point to a SonoSound, and
    // using it as one would read foreign memory.
    if (s_soundLayer != SonoLibrarySoundLayer())
        return SONO_RESULT_UNSUPPORTED;
    // A sound still being opened is refused, so callers do not touch its members too early. On any
    // failure `out` is left as it was.
    if (!s_soundLayer->ready(handle))
        return SONO_RESULT_NOT_READY;
    *out = reinterpret_cast<SonoSound *>(handle);
    return SONO_RESULT_OK;
}

}  // namespace

// `count` is in points, not floats: 4 points means 12 floats behind `points`.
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
    // Fetched into a vector pointer first, as the method gives points of three floats and the
    // caller wants a plain float pointer. The caller may pass null for outPoints if the points are
    // not needed; outCount goes to the method unchecked.
    const SonoVector *points = nullptr;
    sound->Get3dCustomRolloff(&points, outCount);
    if (outPoints)
        *outPoints = reinterpret_cast<const float *>(points);
    return SONO_RESULT_OK;
}

SonoResult SonoChannelSet3dOcclusion(HSonoChannel handle, float direct, float reverb) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->Set3dOcclusion(direct, reverb, false); });
}

SonoResult SonoSystemSetReverbProperties(HSonoSystem handle, const SonoReverbProperties *properties) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->SetReverbProperties(properties, false); });
}

// The record is read on entry to select the instance, so the caller must fill that part before the
// call.
SonoResult SonoSystemGetReverbProperties(HSonoSystem handle, SonoReverbProperties *inOut) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        if (!inOut)
            return SONO_RESULT_BAD_ARGUMENT;
        // A system without a main reverb has nothing to read, which is reported as not
        // initialised.
        return system->mainReverb ? system->mainReverb->GetProperties(inOut) : SONO_RESULT_NOT_INITIALISED;
    });
}

// Takes two steps on the system, so it uses Check directly; the handle is judged before the
// properties pointer.
SonoResult SonoSystemSetReverbAmbientProperties(HSonoSystem handle, const SonoReverbProperties *properties) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result != SONO_RESULT_OK)
        return result;
    if (!properties)
        return SONO_RESULT_BAD_ARGUMENT;
    // Kept for the blend with world reverbs, and heard at once.
    result = system->StoreAmbientProperties(properties);
    // If storing fails, the set being heard is not touched. If this second step fails, the stored
    // set is not rolled back here.
    return result != SONO_RESULT_OK ? result : system->SetReverbAmbientProperties(properties, false);
}

SonoResult SonoSystemGetReverbAmbientProperties(HSonoSystem handle, SonoReverbProperties *out) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->LoadAmbientProperties(out); });
}

// The output is tested and cleared before the system is looked up, so a bad system handle also
// leaves a null reverb.
SonoResult SonoSystemCreateReverb(HSonoSystem handle, int32_t mode, HSonoReverb *outReverb) {
    if (!outReverb)
        return SONO_RESULT_BAD_ARGUMENT;
    *outReverb = nullptr;
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        // The new reverb is held locally and handed out on success alone, so a failed creation
        // leaves the caller's handle null.
        SonoReverb *reverb = nullptr;
        const SonoResult r = SonoSystemCreateReverb3d(system, mode, &reverb);
        if (r == SONO_RESULT_OK)
            *outReverb = reinterpret_cast<HSonoReverb>(reverb);
        return r;
    });
}

namespace {

// A world reverb of a live system, or null.
SonoReverb *CheckReverb(HSonoReverb handle) {
    if (!handle)
        return nullptr;
    SonoLink *systems = &SonoGetGlobals()->systems;
    for (SonoLink *s = systems->next; s != systems; s = s->next) {
        SonoSystem *system = static_cast<SonoSystem *>(s->owner);
        // Each system has its own ring of reverbs with the head inside the system, so a system
        // without reverbs is passed over at once.
        for (SonoLink *l = system->reverbs3d.next; l != &system->reverbs3d; l = l->next)
            if (l->owner == reinterpret_cast<SonoReverb *>(handle))
                return static_cast<SonoReverb *>(l->owner);
    }
    return nullptr;
}

}  // namespace

SonoResult SonoReverbRelease(HSonoReverb handle) {
    SonoReverb *reverb = CheckReverb(handle);
    return reverb ? reverb->Release(true) : SONO_RESULT_BAD_HANDLE;
}

SonoResult SonoReverbSet3dAttributes(HSonoReverb handle, const float *position, float minDistance,
                                     float maxDistance) {
    SonoReverb *reverb = CheckReverb(handle);
    return reverb ? reverb->Set3dAttributes(position, minDistance, maxDistance) : SONO_RESULT_BAD_HANDLE;
}

SonoResult SonoReverbGet3dAttributes(HSonoReverb handle, float *outPosition, float *outMinDistance,
                                     float *outMaxDistance) {
    SonoReverb *reverb = CheckReverb(handle);
    return reverb ? reverb->Get3dAttributes(outPosition, outMinDistance, outMaxDistance) : SONO_RESULT_BAD_HANDLE;
}

SonoResult SonoReverbSetProperties(HSonoReverb handle, const SonoReverbProperties *properties) {
    SonoReverb *reverb = CheckReverb(handle);
    // Setting goes through a system-level function and not a method of the reverb, unlike reading,
    // which asks the reverb itself.
    return reverb ? SonoSystemSetReverb3dProperties(reverb, properties) : SONO_RESULT_BAD_HANDLE;
}

SonoResult SonoReverbGetProperties(HSonoReverb handle, SonoReverbProperties *inOut) {
    SonoReverb *reverb = CheckReverb(handle);
    if (!reverb)
        return SONO_RESULT_BAD_HANDLE;
    // The record selects as well as receives, so null is refused; a bad handle is reported first.
    return inOut ? reverb->GetProperties(inOut) : SONO_RESULT_BAD_ARGUMENT;
}

SonoResult SonoReverbSetActive(HSonoReverb handle, bool active) {
    SonoReverb *reverb = CheckReverb(handle);
    return reverb ? reverb->SetActive(active) : SONO_RESULT_BAD_HANDLE;
}

SonoResult SonoReverbGetActive(HSonoReverb handle, bool *outActive) {
    SonoReverb *reverb = CheckReverb(handle);
    return reverb ? reverb->GetActive(outActive) : SONO_RESULT_BAD_HANDLE;
}

SonoResult SonoChannelSetReverbProperties(HSonoChannel handle, const SonoReverbChannelProperties *properties) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->SetReverbProperties(properties); });
}

SonoResult SonoChannelGetReverbProperties(HSonoChannel handle, SonoReverbChannelProperties *inOut) {
    return OnChannel(handle, [&](SonoChannel *channel) { return channel->GetReverbProperties(inOut); });
}

SonoResult SonoSystemGetRecordNumDrivers(HSonoSystem handle, int32_t *outCount) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->GetRecordNumDrivers(outCount); });
}

SonoResult SonoSystemGetRecordDriverInfo(HSonoSystem handle, int32_t id, char *name, int32_t nameLength,
                                         uint32_t *outDriverId) {
    return OnSystem(handle, [&](SonoSystem *system) -> SonoResult {
        return system->GetRecordDriverInfo(id, name, nameLength, outDriverId);
    });
}

// Needs both a live system and a ready sound of the library's own. With another sound layer
// installed it gives SONO_RESULT_UNSUPPORTED, because recording works on a SonoSound directly. The
// driver number is left to StartRecording.
SonoResult SonoSystemRecordStart(HSonoSystem handle, int32_t driver, HSonoSound soundHandle, bool loop) {
    SonoSystem *system = nullptr;
    SonoResult result = Check(handle, &system);
    if (result != SONO_RESULT_OK)
        return result;
    SonoSound *sound = nullptr;
    result = LibrarySound(soundHandle, &sound);
    return result != SONO_RESULT_OK ? result : system->StartRecording(driver, sound, loop);
}

SonoResult SonoSystemRecordStop(HSonoSystem handle) {
    return OnSystem(handle, [&](SonoSystem *system) { return system->StopRecording(); });
}

SonoResult SonoSystemIsRecording(HSonoSystem handle, bool *outRecording) {
    // The reader can return a plain true because it runs only during a recording; the false answer
    // is the zero value set beforehand.
    return ReadRecording(handle, outRecording, [](const SonoOutput *) { return true; });
}

// A position of 0 can mean the start of a recording or none at all; SonoSystemIsRecording tells
// the two apart.
SonoResult SonoSystemGetRecordPosition(HSonoSystem handle, uint32_t *outPosition) {
    return ReadRecording(handle, outPosition, [](const SonoOutput *output) { return output->recordPosition; });
}
