// The system's mixing state: the software format the graph runs at, the
// scratch and per-depth mix buffers, the two locks, the queue of graph edits
// made from other threads, the connection and speaker-level pools, the list of
// units and the mixer clock. The system object owns one.
#pragma once
#include <cstdint>
#include <mutex>

#include "Sono/src/dspconnection.h"
#include "Sono/src/dsppool.h"

class SonoSystem;

inline constexpr int DSP_MAX_DEPTH = 128;
inline constexpr int DSP_REQUEST_COUNT = 1024;
// Memory-manager hint for the per-depth mix buffers.
inline constexpr uint32_t DSP_MEM_DEPTH_BUFFER = 0x200000;
// Notification code: a connection was refused because it would close a cycle.
inline constexpr int SONO_NOTIFY_DSP_CYCLE = 3;

enum DspRequestOp : uint32_t {
    DSP_REQUEST_CONNECT = 0,
    DSP_REQUEST_CONNECT_CHECKED = 1,
    DSP_REQUEST_DISCONNECT = 2,
    DSP_REQUEST_DISCONNECT_INPUTS = 3,
    DSP_REQUEST_DISCONNECT_OUTPUTS = 4,
    DSP_REQUEST_DISCONNECT_ALL = 5,
    DSP_REQUEST_INSERT = 6,
};

struct DspRequest {
    DspListNode node;
    DspUnit *unit;
    DspUnit *target;
    DspConnection *connection;
    uint32_t op;
    int32_t index;
};

using SonoNotifyCallback = void (*)(SonoSystem *system, int code, void *a, void *b);

struct DspGraphFormat {
    int32_t outputRate;        // 48000
    int32_t outputChannels;    // 2
    int32_t maxInputChannels;  // 6
    int32_t resampleMethod;    // 1 linear
    int32_t speakerMode;       // 2 stereo
    uint32_t blockLength;      // 1024
    uint32_t blockCount;       // 4
    int32_t channelCount;      // software channels: sizes the pools
};

struct DspGraph {
    SonoSystem *system;  // the owner, handed to the notification callback
    int32_t outputRate;
    int32_t outputChannels;
    int32_t maxInputChannels;
    int32_t resampleMethod;
    int32_t speakerMode;
    uint32_t blockLength;
    uint32_t blockCount;
    int32_t channelCount;
    bool initialised;

    float *scratch[2];
    void *scratchMemory[2];
    int32_t scratchIndex;
    float *depthBuffers[DSP_MAX_DEPTH];
    void *depthMemory[DSP_MAX_DEPTH];

    // Order: requestLock before graphLock wherever both are taken.
    std::recursive_mutex requestLock;
    std::recursive_mutex graphLock;
    DspListNode pendingRequests;
    DspListNode freeRequests;
    DspRequest *requestMemory;
    bool flushRunning;

    DspConnectionPool connectionPool;
    SpeakerLevelsPool speakerLevels;
    DspListNode units;
    uint64_t mixerClock;
    SonoNotifyCallback notify;
};

DspGraphFormat DspGraphDefaultFormat();
// Allocates the scratch buffers, the request records and the first block of
// connections; 42 when memory runs out (what was made is freed).
SonoResult DspGraphInit(DspGraph *graph, SonoSystem *system, const DspGraphFormat *format);
// Frees the buffers and pools; the units must have been released.
void DspGraphClose(DspGraph *graph);
// Floats a mix buffer holds: max(output channels, maximum input channels)
// x block length.
uint32_t DspGraphBufferFloats(const DspGraph *graph);
// The buffer of depth k (k >= 1), made on first use; null when out of memory.
float *DspGraphDepthBuffer(DspGraph *graph, int depth, bool create);
// Runs every pending request in queue order and recycles the records.
SonoResult DspGraphFlushRequests(DspGraph *graph, bool takeGraphLock);
// Takes a free request record, flushing the queue when none is free.
DspRequest *DspGraphTakeRequest(DspGraph *graph);
// One block of the mix: clears the executed flags below the root, reads it
// under the graph lock and advances the mixer clock.
SonoResult DspGraphMix(DspGraph *graph, DspUnit *root, void *buffer, uint32_t length, int channels);
