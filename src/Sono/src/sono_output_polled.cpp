/*
 * Runs an output from the system's mixer thread and decides which outputs are run that way. Start
 * fills a device record with the system's block layout and sample format, plus small adapter
 * functions, and hands it to the polled feed. The feed knows the output through untyped pointers
 * to its state, and the adapters turn these back into the output object to reach the back-end's
 * hooks or the mixer. The factory at the end allocates such an object when the description's mixer
 * pulls, otherwise the plain base.
 */
#include "Sono/src/sono_output_polled.h"

#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_systemi.h"

namespace {

// The hook is looked up in the output's own description at call time. Start installs this adapter
// when that hook is set, so no null check is needed here.
SonoResult SlotPlayCursor(void *state, uint32_t *outSamples) {
    auto *s = static_cast<SonoOutputState *>(state);
    return s->instance->description.PlayCursor(s, outSamples);
}

SonoResult SlotLockRange(void *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                         uint32_t *l2) {
    auto *s = static_cast<SonoOutputState *>(state);
    return s->instance->description.LockRange(s, offset, length, p1, p2, l1, l2);
}

SonoResult SlotUnlockRange(void *state, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    auto *s = static_cast<SonoOutputState *>(state);
    return s->instance->description.UnlockRange(s, p1, p2, l1, l2);
}

// The mixer pointer is the same state as the device pointer; its instance field leads to the
// output whose system is mixed.
SonoResult SystemMix(void *mixer, void *buffer, uint32_t samples) {
    auto *s = static_cast<SonoOutputState *>(mixer);
    return SonoOutputMix(s->instance, buffer, samples);
}

}  // namespace

SonoOutputPolled::SonoOutputPolled(SonoSystem *owner)
    : SonoOutput(owner), polled{}, extraBlocks(0), started(false) {}

SonoResult SonoOutputPolled::Start() {
    if (!system)
        return SONO_RESULT_NOT_INITIALISED;
    // A back-end whose own start runs this, and the system after it: one
    // mixer thread, not two.
    if (started)
        return SONO_RESULT_OK;
    uint32_t blockLength = 0;
    int32_t blocks = 0;
    SonoResult r = SonoSystemGetDspBufferSize(system, &blockLength, &blocks);
    int32_t rate = 0, format = 0, channels = 0;
    if (r == SONO_RESULT_OK)
        r = SonoSystemGetSoftwareFormat(system, &rate, &format, &channels, nullptr, nullptr, nullptr);
    if (r != SONO_RESULT_OK)
        return r;
    // The record holds pointers into this object, so the object has to stay in place until Stop
    // has run.
    SonoFeedDevice &d = polled.device;
    d.state = &state;
    // A hook the back-end lacks is passed on as null rather than as an adapter that would call
    // through a null pointer. The no-sound output, for one, has no UnlockRange.
    d.playCursor = description.PlayCursor ? SlotPlayCursor : nullptr;
    d.lockRange = description.LockRange ? SlotLockRange : nullptr;
    d.unlockRange = description.UnlockRange ? SlotUnlockRange : nullptr;
    d.mix = SystemMix;
    d.mixer = &state;
    d.blockLength = blockLength;
    d.blockCount = blocks > 0 ? uint32_t(blocks) : 0;
    d.extraBlocks = extraBlocks;
    d.rate = rate;
    d.channels = channels;
    d.format = format;
    r = PolledOutputStart(&polled, system->initFlags);
    // After a failed start the flag stays false, so Stop and Wake do nothing and a later Start
    // tries again.
    started = r == SONO_RESULT_OK;
    return r;
}

SonoResult SonoOutputPolled::Stop() {
    if (!started)
        return SONO_RESULT_OK;
    // Cleared before the feed is stopped, so a second Stop returns at once, whatever the first one
    // got back.
    started = false;
    return PolledOutputStop(&polled);
}

SonoResult SonoOutputPolled::Wake() {
    return started && polled.signalled ? SonoThreadWake(&polled.thread, 0) : SONO_RESULT_OK;
}

bool SonoOutputIsPolled(const OutputDescription *description) {
    return description->mixerPulls && description->outputType != SONO_OUTPUT_OPENAL;
}

SonoOutput *SonoOutputCreateFor(const OutputDescription *description, SonoSystem *system) {
    if (!SonoOutputIsPolled(description))
        return SonoOutputCreate(description, system);
    // A description may ask for more room than the class needs, but a smaller stateSize, such as
    // sizeof(SonoOutput), is raised to the size of the polled class.
    size_t size = sizeof(SonoOutputPolled);
    if (description->stateSize > 0 && size_t(description->stateSize) > size)
        size = size_t(description->stateSize);
    void *block = SONO_CALLOC(uint32_t(size));
    if (!block)
        return nullptr;
    SonoOutputPolled *output = new (block) SonoOutputPolled(system);
    output->description = *description;
    // The assignment above also copied the list link of the source description, so the copy gets a
    // fresh link of its own.
    SonoLinkInit(&output->description.link);
    return output;
}

int32_t SonoDefaultOutputTypeFor(int32_t osMajorVersion) {
    return osMajorVersion < 6 ? SONO_OUTPUT_DSOUND : SONO_OUTPUT_WASAPI;
}

SonoResult SonoGetDefaultOutputType(int32_t *outType) {
    if (!outType)
        return SONO_RESULT_BAD_ARGUMENT;
    *outType = SonoDefaultOutputTypeFor(6);
    return SONO_RESULT_OK;
}
