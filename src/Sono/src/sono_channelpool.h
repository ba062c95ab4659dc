#pragma once
// The fixed array of voices an output offers; channels claim one or more
// free voices from it.

#include <cstdint>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_common.h"

class SonoChannelPool {
public:
    SonoResult Init(SonoSystem *system, SonoOutput *output, int32_t count);
    SonoResult SetVoice(int32_t index, SonoRealChannel *voice, SonoDspBase *masterUnit);
    SonoResult GetVoice(int32_t index, SonoRealChannel **out) const;
    SonoResult GetCount(int32_t *out) const;
    SonoResult GetInUse(int32_t *out) const;
    // index -1 takes any free voices; allowReserved lets reserved voices be
    // taken too. 10 when fewer than count voices are free (none is kept).
    SonoResult Claim(SonoRealChannel **outVoices, int32_t index, int32_t count, int32_t *outClaimed,
                     bool allowReserved);
    // Releases every voice (without freeing it: the owner holds the voice
    // memory), frees the reference array and the pool.
    void Release();

    int32_t count = 0;
    int32_t inUse = 0;  // raised and lowered by the voices as they start and stop
    SonoSystem *system = nullptr;
    SonoOutput *output = nullptr;
    SonoRealChannel **voices = nullptr;
};

// Allocates and constructs an empty pool; null when memory runs out.
SonoChannelPool *SonoChannelPoolCreate();

// The pool under the plain names the outputs use. Init: count < 0 or a
// reference array that cannot be had answers 37; a null pool 37. Set: an
// index outside the pool or a null voice 37; runs the voice's init.
SonoResult SonoChannelPoolInit(SonoChannelPool *pool, SonoSystem *system, SonoOutput *output, int32_t count);
SonoResult SonoChannelPoolSet(SonoChannelPool *pool, int32_t index, SonoRealChannel *voice, SonoDspBase *masterUnit);
