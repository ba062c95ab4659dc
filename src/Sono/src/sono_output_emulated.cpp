/*
 * Builds a set of silent voices over one shared pool and takes it down again. Init creates the
 * pool, points both pool pointers of the base at it, then constructs and registers the voices one
 * by one. A step that fails returns at once and leaves what exists for Release, which goes by
 * voiceCount to see how far Init came.
 */
#include "Sono/src/sono_output_emulated.h"

#include <new>

#include "Sono/src/sono_channel_emulated.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_memory.h"

SonoOutputEmulated::SonoOutputEmulated(SonoSystem *owner)
    : SonoOutput(owner), voicePool(nullptr), voices(nullptr), voiceCount(0) {}

SonoResult SonoOutputEmulated::Init(int32_t count, SonoDspBase *masterUnit) {
    if (!system)
        return SONO_RESULT_NOT_INITIALISED;
    if (count <= 0)
        return SONO_RESULT_OK;
    voicePool = SonoChannelPoolCreate();
    if (!voicePool)
        return SONO_RESULT_OUT_OF_MEMORY;
    SonoResult result = SonoChannelPoolInit(voicePool, system, this, count);
    if (result != SONO_RESULT_OK)
        return result;
    pool2d = voicePool;
    pool3d = voicePool;
    voices = static_cast<EmulatedChannel *>(SONO_CALLOC(uint32_t(count) * uint32_t(sizeof(EmulatedChannel))));
    if (!voices)
        return SONO_RESULT_OUT_OF_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        new (&voices[i]) EmulatedChannel();
        // Counted before registration, so that Release also closes a voice whose
        // SonoChannelPoolSet failed.
        voiceCount = i + 1;
        result = SonoChannelPoolSet(voicePool, i, &voices[i], masterUnit);
        if (result != SONO_RESULT_OK)
            return result;
    }
    return SONO_RESULT_OK;
}

void SonoOutputEmulated::Release() {
    for (int32_t i = 0; i < voiceCount; ++i)
        voices[i].Close();  // gives back the head units
    if (voicePool) {
        voicePool->Release();  // destroys the voices
        voicePool = nullptr;
    }
    // Both name the pool released above, so they are cleared before the base Release runs.
    pool2d = nullptr;
    pool3d = nullptr;
    SONO_FREE(voices);
    voices = nullptr;
    voiceCount = 0;
    SonoOutput::Release();
}

SonoOutputEmulated *SonoOutputEmulatedCreate(SonoSystem *system) {
    void *block = SONO_CALLOC(sizeof(SonoOutputEmulated));
    return block ? new (block) SonoOutputEmulated(system) : nullptr;
}
