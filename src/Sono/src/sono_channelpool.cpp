/*
 * Keeps a fixed array of voice pointers and lends voices out by setting flags on them. Create
 * makes an empty pool, Init gives it an array of null slots, SetVoice fills and initialises the
 * slots, and Claim then picks from them. The pool stores pointers to voices but never frees the
 * voices; Release tells each one to let go, then destroys the pool itself. Which voices are taken
 * is recorded in the flags of the voices, not in the pool.
 */
#include "Sono/src/sono_channelpool.h"

#include <new>

#include "Sono/src/sono_memory.h"

SonoChannelPool *SonoChannelPoolCreate() {
    void *block = SONO_ALLOC(sizeof(SonoChannelPool));
    return block ? new (block) SonoChannelPool() : nullptr;
}

SonoResult SonoChannelPool::Init(SonoSystem *newSystem, SonoOutput *newOutput, int32_t newCount) {
    if (newCount < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    if (newCount > 0) {
        // The array starts zeroed, so a slot that SetVoice has not filled reads as null, which
        // Claim and Release check for. A count of 0 allocates nothing and leaves voices null.
        voices = static_cast<SonoRealChannel **>(
            SONO_CALLOC(static_cast<uint32_t>(newCount) * static_cast<uint32_t>(sizeof(SonoRealChannel *))));
        if (!voices)
            return SONO_RESULT_BAD_ARGUMENT;
    }
    // The count is stored after the allocation has succeeded, so a new pool whose Init failed
    // still has count 0 and its index checks refuse every slot.
    count = newCount;
    system = newSystem;
    output = newOutput;
    return SONO_RESULT_OK;
}

SonoResult SonoChannelPool::SetVoice(int32_t index, SonoRealChannel *voice, SonoDspBase *masterUnit) {
    if (!voice || index < 0 || index >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    voices[index] = voice;
    // The back pointer is set before Init, so it is already in place when the voice's own setup
    // runs.
    voice->pool = this;
    return voice->Init(index, system, output, masterUnit);
}

SonoResult SonoChannelPool::GetVoice(int32_t index, SonoRealChannel **out) const {
    if (!out || index < 0 || index >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = voices[index];
    return SONO_RESULT_OK;
}

SonoResult SonoChannelPool::GetCount(int32_t *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = count;
    return SONO_RESULT_OK;
}

SonoResult SonoChannelPool::GetInUse(int32_t *out) const {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = inUse;
    return SONO_RESULT_OK;
}

// With index -1 this scans from slot 0 and marks voices as it finds them, undoing the marks if it
// falls short. With any other index it takes that one slot without asking whether it is in use or
// playing.
SonoResult SonoChannelPool::Claim(SonoRealChannel **outVoices, int32_t index, int32_t wanted, int32_t *outClaimed,
                                  bool allowReserved) {
    if (!outVoices) {
        if (outClaimed)
            *outClaimed = 0;
        return SONO_RESULT_BAD_ARGUMENT;
    }
    if (index == -1) {
        int32_t found = 0;
        for (int32_t i = 0; i < count && found < wanted; ++i) {
            SonoRealChannel *voice = voices[i];
            if (!voice || (voice->flags & (SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED)))
                continue;
            if ((voice->flags & SONO_VOICE_RESERVED) && !allowReserved)
                continue;
            // A voice whose playing state cannot be read is passed over, just like one that is
            // playing.
            bool playing = true;
            if (voice->IsPlaying(&playing) != SONO_RESULT_OK || playing)
                continue;
            voice->flags = (voice->flags | SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED) &
                           ~(SONO_VOICE_STOPPED | SONO_VOICE_RESERVED);
            outVoices[found++] = voice;
        }
        // A request for 0 voices ends in the failure below, as nothing was found to hand out.
        if (found >= wanted && wanted > 0) {
            if (outClaimed)
                *outClaimed = found;
            return SONO_RESULT_OK;
        }
        for (int32_t i = 0; i < found; ++i) {
            outVoices[i]->flags = (outVoices[i]->flags & ~(SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED)) |
                                  SONO_VOICE_STOPPED;
        }
        // On failure this reports how many were free, though none of them is kept.
        if (outClaimed)
            *outClaimed = found;
        return SONO_RESULT_NO_FREE_CHANNEL;
    }
    if (index < 0 || index >= count) {
        if (outClaimed)
            *outClaimed = 0;
        return SONO_RESULT_NO_FREE_CHANNEL;
    }
    // An index names a single slot, so it cannot serve a request for several voices.
    if (wanted > 1)
        return SONO_RESULT_NO_FREE_CHANNEL;
    SonoRealChannel *voice = voices[index];
    if (!voice)
        return SONO_RESULT_NO_FREE_CHANNEL;
    voice->flags = (voice->flags | SONO_VOICE_IN_USE | SONO_VOICE_CLAIMED) & ~SONO_VOICE_STOPPED;
    outVoices[0] = voice;
    return SONO_RESULT_OK;
}

void SonoChannelPool::Release() {
    for (int32_t i = 0; i < count; ++i) {
        if (voices[i])
            voices[i]->Release(false);
    }
    SONO_FREE(voices);
    voices = nullptr;
    count = 0;
    // The pool was built by placement new, so its destructor is called by hand before the block is
    // freed. The pointer is dead once this returns.
    this->~SonoChannelPool();
    SONO_FREE(this);
}

SonoResult SonoChannelPoolInit(SonoChannelPool *pool, SonoSystem *system, SonoOutput *output, int32_t count) {
    return pool ? pool->Init(system, output, count) : SONO_RESULT_BAD_ARGUMENT;
}

SonoResult SonoChannelPoolSet(SonoChannelPool *pool, int32_t index, SonoRealChannel *voice,
                              SonoDspBase *masterUnit) {
    return pool ? pool->SetVoice(index, voice, masterUnit) : SONO_RESULT_BAD_ARGUMENT;
}
