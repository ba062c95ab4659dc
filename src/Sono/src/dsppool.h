// Pools that keep the mixer's per-connection memory out of the general
// allocator while sound plays: connections with their level storage, carved
// from blocks that grow and never shrink, and the channels' speaker-level
// matrices.
#pragma once
#include <cstdint>

#include "Sono/src/dspconnection.h"

struct DspGraph;

inline constexpr int DSP_POOL_MAX_BLOCKS = 128;

struct DspPoolNode {
    DspPoolNode *next;
    DspPoolNode *prev;
    DspConnection *connection;
};

struct DspConnectionPool {
    DspGraph *system;
    DspConnection *blocks[DSP_POOL_MAX_BLOCKS];
    void *blockMemory[DSP_POOL_MAX_BLOCKS];
    DspPoolNode *nodes[DSP_POOL_MAX_BLOCKS];
    float *levelBlocks[DSP_POOL_MAX_BLOCKS];
    void *levelMemory[DSP_POOL_MAX_BLOCKS];
    int outputLimit;
    int inputLimit;
    int blockSize;
    DspPoolNode used;
    DspPoolNode free;
};

SonoResult DspConnectionPoolInit(DspConnectionPool *pool, DspGraph *system, int count, int outputLimit,
                                 int inputLimit);
SonoResult DspConnectionPoolAllocate(DspConnectionPool *pool, DspConnection **out, bool lock);
SonoResult DspConnectionPoolRelease(DspConnectionPool *pool, DspConnection *connection, bool lock);
void DspConnectionPoolClose(DspConnectionPool *pool);
// Blocks that hold memory (for the pool's own checks).
int DspConnectionPoolBlockCount(const DspConnectionPool *pool);

struct SpeakerLevelsSlot {
    uint8_t inUse;
    float *matrix;
};

struct SpeakerLevelsPool {
    SpeakerLevelsSlot *slots;
    int slotCount;
    DspGraph *system;
};

// The system's per-channel speaker-level arrays.
using SonoSpeakerLevelsPool = SpeakerLevelsPool;

// Matrices of (output speakers, 6 for matrix-encoded stereo) x the maximum
// input channels, one slot per channel of the system.
SonoResult SpeakerLevelsPoolAllocate(SpeakerLevelsPool *pool, float **out);
void SpeakerLevelsPoolRelease(SpeakerLevelsPool *pool, float *matrix);
void SpeakerLevelsPoolClose(SpeakerLevelsPool *pool);
