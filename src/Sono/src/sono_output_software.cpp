/*
 * Provides the output object that owns a system's software mixer voices. One allocation holds the
 * voices in an aligned array, and one channel pool hands them out for both 2-D and 3-D sounds.
 * CreateSoftwareVoices builds the pool and then the voices; Release takes both down, including a
 * set that was only partly built.
 */
#include "Sono/src/sono_output_software.h"

#include <cstdint>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_systemi.h"

namespace {

SonoResult SoftwareMaxChannels(SonoOutputState *, uint32_t, int32_t, int32_t *outMax) {
    if (!outMax)
        return SONO_RESULT_BAD_ARGUMENT;
    *outMax = SONO_SOFTWARE_MAX_SAMPLE_CHANNELS;
    return SONO_RESULT_OK;
}

SonoOutputDescription BuildSoftwareDescription() {
    SonoOutputDescription d{};
    d.name = "Sono Software Output";
    d.version = SONO_PLUGIN_VERSION;
    d.outputType = SONO_OUTPUT_SOFTWARE_TYPE;
    // The size of the derived class, so that its voice fields are counted too.
    d.stateSize = sizeof(SonoSoftwareOutput);
    d.getSampleMaxChannels = SoftwareMaxChannels;
    return d;
}

const SonoOutputDescription s_softwareDescription = BuildSoftwareDescription();

}  // namespace

const SonoOutputDescription *SonoSoftwareOutputGetDescription() {
    return &s_softwareDescription;
}

SonoSoftwareOutput::SonoSoftwareOutput(SonoSystem *owner)
    : SonoOutput(owner), voiceMemory(nullptr), voiceArray(nullptr), voiceCount(0) {
    // The shared description is copied, and the copy's list link is then set up anew so that it
    // does not carry over the original's.
    description = s_softwareDescription;
    SonoLinkInit(&description.link);
}

SonoSoftwareOutput *SonoSoftwareOutputCreate(SonoSystem *system) {
    void *block = SONO_CALLOC(sizeof(SonoSoftwareOutput));
    return block ? new (block) SonoSoftwareOutput(system) : nullptr;
}

void SonoSoftwareOutput::Release() {
    // Voices are closed while the pool and their memory still exist.
    for (int32_t i = 0; i < voiceCount; ++i)
        voiceArray[i].Close();  // gives the voices' units back to the graph
    // Both pool fields point to the same object, so it is released once and then both are cleared.
    SonoChannelPool *pool = pool2d;
    if (pool)
        pool->Release();
    pool2d = nullptr;
    pool3d = nullptr;
    // Frees the address the allocator returned; voiceArray may point some bytes further in.
    SONO_FREE(voiceMemory);
    voiceMemory = nullptr;
    voiceArray = nullptr;
    SonoOutput::Release();
}

// On an error the parts already made stay attached to the object, and Release cleans them up. A
// count of 0 succeeds and leaves both pools null.
SonoResult SonoSoftwareOutput::CreateSoftwareVoices(int32_t count) {
    if (!system)
        return SONO_RESULT_NOT_INITIALISED;
    if (count == 0)
        return SONO_RESULT_OK;
    if (count < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoChannelPool *pool = SonoChannelPoolCreate();
    if (!pool)
        return SONO_RESULT_OUT_OF_MEMORY;
    pool2d = pool;
    pool3d = pool;
    SonoResult result = SonoChannelPoolInit(pool, system, this, count);
    if (result != SONO_RESULT_OK)
        return result;
    // Voices keep their units on cache-line boundaries (the mixer's hot fields).
    const uint64_t bytes = uint64_t(count) * sizeof(SoftwareChannel) + alignof(SoftwareChannel);
    // The allocator takes a 32-bit size, so the 64-bit total is checked before it is narrowed.
    if (bytes > UINT32_MAX)
        return SONO_RESULT_OUT_OF_MEMORY;
    voiceMemory = SONO_CALLOC(static_cast<uint32_t>(bytes));
    if (!voiceMemory)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Rounds up to the next multiple of the alignment. With an alignment of 64, address 0x1010
    // becomes 0x1040. The extra alignment unit in the size covers the bytes skipped.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(voiceMemory) + alignof(SoftwareChannel) - 1) &
                         ~uintptr_t(alignof(SoftwareChannel) - 1);
    voiceArray = reinterpret_cast<SoftwareChannel *>(at);
    for (int32_t i = 0; i < count; ++i) {
        SoftwareChannel *voice = new (&voiceArray[i]) SoftwareChannel();
        // Counted before it is put into the pool, so that Release closes this voice even when the
        // next call fails.
        voiceCount = i + 1;
        result = SonoChannelPoolSet(pool, i, voice, system->channelGroupTarget);
        if (result != SONO_RESULT_OK)
            return result;
    }
    return SONO_RESULT_OK;
}
