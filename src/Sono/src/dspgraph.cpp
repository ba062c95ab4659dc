/*
 * Builds the mixing state, queues changes to the unit graph and runs the mix one block at a time.
 * Request records circulate between a free and a pending list: DspGraphTakeRequest hands one out,
 * and DspGraphFlushRequests carries out the pending ones and returns them. DspGraphMix flushes
 * first and then executes the root under the graph lock. Mix buffers keep both the raw allocation,
 * which is what gets freed, and an aligned pointer into it.
 */
#include "Sono/src/dspgraph.h"

#include <cstring>

#include "Sono/src/dspunit.h"

namespace {
// Rounds up to a multiple of 16: 0x1008 becomes 0x1010, and 0x1010 stays. The move is at most 15
// bytes, which the 16 spare bytes in each allocation cover.
float *Align16(void *p) {
    return reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}
}  // namespace

DspGraphFormat DspGraphDefaultFormat() {
    return DspGraphFormat{48000, 2, 6, 1, 2, 1024, 4, 64};
}

uint32_t DspGraphBufferFloats(const DspGraph *graph) {
    int ch = graph->outputChannels > graph->maxInputChannels ? graph->outputChannels : graph->maxInputChannels;
    // The default format gives 6 x 1024 = 6144 floats.
    return uint32_t(ch > 0 ? ch : 1) * graph->blockLength;
}

SonoResult DspGraphInit(DspGraph *graph, SonoSystem *system, const DspGraphFormat *format) {
    // Checked before anything is written, so a bad format leaves the graph as it was.
    if (!format || format->blockLength == 0 || format->outputChannels <= 0 || format->channelCount < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    graph->system = system;
    graph->outputRate = format->outputRate;
    graph->outputChannels = format->outputChannels;
    // Raised to at least the output count, so a mix buffer sized from it also holds the output.
    graph->maxInputChannels =
        format->maxInputChannels > format->outputChannels ? format->maxInputChannels : format->outputChannels;
    graph->resampleMethod = format->resampleMethod;
    graph->speakerMode = format->speakerMode;
    graph->blockLength = format->blockLength;
    graph->blockCount = format->blockCount;
    graph->channelCount = format->channelCount;
    graph->scratchIndex = 0;
    graph->flushRunning = false;
    graph->mixerClock = 0;
    graph->notify = nullptr;
    for (int i = 0; i < DSP_MAX_DEPTH; ++i) {
        graph->depthBuffers[i] = nullptr;
        graph->depthMemory[i] = nullptr;
    }
    DspListInit(&graph->pendingRequests);
    DspListInit(&graph->freeRequests);
    DspListInit(&graph->units);
    graph->units.owner = nullptr;
    std::memset(&graph->speakerLevels, 0, sizeof(graph->speakerLevels));
    graph->speakerLevels.system = graph;

    const size_t bytes = size_t(DspGraphBufferFloats(graph)) * sizeof(float) + 16;
    graph->scratchMemory[0] = SonoMemCalloc(bytes, __FILE__, __LINE__, 0);
    graph->scratchMemory[1] = SonoMemCalloc(bytes, __FILE__, __LINE__, 0);
    graph->requestMemory = static_cast<DspRequest *>(
        SonoMemCalloc(sizeof(DspRequest) * DSP_REQUEST_COUNT, __FILE__, __LINE__, 0));
    // Stays in place if an allocation failed, which sends that case through the same cleanup as a
    // failed pool.
    SonoResult r = SONO_RESULT_OUT_OF_MEMORY;
    if (graph->scratchMemory[0] && graph->scratchMemory[1] && graph->requestMemory) {
        // Mode 7 counts as 6 outputs whatever the format says, and the pool is given at least 2
        // even for mono.
        int outLimit = graph->speakerMode == 7 ? 6 : graph->outputChannels;
        r = DspConnectionPoolInit(&graph->connectionPool, graph, graph->channelCount * 2 + 1,
                                  outLimit > 2 ? outLimit : 2, graph->maxInputChannels);
    }
    if (r != SONO_RESULT_OK) {
        SonoMemFree(graph->scratchMemory[0], __FILE__, __LINE__, 0);
        SonoMemFree(graph->scratchMemory[1], __FILE__, __LINE__, 0);
        SonoMemFree(graph->requestMemory, __FILE__, __LINE__, 0);
        graph->scratchMemory[0] = graph->scratchMemory[1] = nullptr;
        graph->requestMemory = nullptr;
        return r;
    }
    graph->scratch[0] = Align16(graph->scratchMemory[0]);
    graph->scratch[1] = Align16(graph->scratchMemory[1]);
    for (int i = 0; i < DSP_REQUEST_COUNT; ++i) {
        // Set once for the life of the record: the lists pass nodes around, and owner is the way
        // back from a node to its request.
        graph->requestMemory[i].node.owner = &graph->requestMemory[i];
        DspListAddTail(&graph->freeRequests, &graph->requestMemory[i].node);
    }
    // Set last, because DspGraphClose frees only when it is set.
    graph->initialised = true;
    return SONO_RESULT_OK;
}

void DspGraphClose(DspGraph *graph) {
    if (!graph->initialised)
        return;
    DspConnectionPoolClose(&graph->connectionPool);
    SpeakerLevelsPoolClose(&graph->speakerLevels);
    for (int i = 0; i < DSP_MAX_DEPTH; ++i) {
        // Freed through the raw pointer, with the same hint it was allocated with.
        SonoMemFree(graph->depthMemory[i], __FILE__, __LINE__, DSP_MEM_DEPTH_BUFFER);
        graph->depthMemory[i] = nullptr;
        graph->depthBuffers[i] = nullptr;
    }
    SonoMemFree(graph->scratchMemory[0], __FILE__, __LINE__, 0);
    SonoMemFree(graph->scratchMemory[1], __FILE__, __LINE__, 0);
    SonoMemFree(graph->requestMemory, __FILE__, __LINE__, 0);
    graph->scratchMemory[0] = graph->scratchMemory[1] = nullptr;
    graph->scratch[0] = graph->scratch[1] = nullptr;
    graph->requestMemory = nullptr;
    // The list nodes lived inside requestMemory, so the heads must be reset or they would point
    // into freed memory.
    DspListInit(&graph->pendingRequests);
    DspListInit(&graph->freeRequests);
    graph->initialised = false;
}

// Depths 1 to 127 have a buffer; others return null. Without create, a depth not yet used also
// returns null. A failed allocation stores nothing, so a later call tries again.
float *DspGraphDepthBuffer(DspGraph *graph, int depth, bool create) {
    if (depth <= 0 || depth >= DSP_MAX_DEPTH)
        return nullptr;
    if (!graph->depthMemory[depth] && create) {
        void *mem = SonoMemCalloc(size_t(DspGraphBufferFloats(graph)) * sizeof(float) + 16, __FILE__, __LINE__,
                                 DSP_MEM_DEPTH_BUFFER);
        if (!mem)
            return nullptr;
        graph->depthMemory[depth] = mem;
        graph->depthBuffers[depth] = Align16(mem);
    }
    return graph->depthBuffers[depth];
}

namespace {
void RunRequest(DspRequest *q) {
    switch (q->op) {
    case DSP_REQUEST_CONNECT:
    case DSP_REQUEST_CONNECT_CHECKED:
        // The result is not looked at here. DspGraphFlushRequests detects a refusal by the
        // connection still having no output unit.
        DspUnitConnect(q->unit, q->target, q->op == DSP_REQUEST_CONNECT_CHECKED, q->connection, nullptr, false);
        break;
    case DSP_REQUEST_DISCONNECT:
        // The pending flag is cleared on the target when there is one, otherwise on the unit
        // itself.
        DspUnitDisconnectFrom(q->unit, q->target, nullptr, false);
        (q->target ? q->target : q->unit)->flags &= ~DSP_FLAG_DISCONNECT_PENDING;
        break;
    case DSP_REQUEST_DISCONNECT_INPUTS:
        // Dropping only the inputs leaves the pending flag alone, unlike the two cases below.
        DspUnitDisconnectAll(q->unit, true, false, false);
        break;
    case DSP_REQUEST_DISCONNECT_OUTPUTS:
        DspUnitDisconnectAll(q->unit, false, true, false);
        q->unit->flags &= ~DSP_FLAG_DISCONNECT_PENDING;
        break;
    case DSP_REQUEST_DISCONNECT_ALL:
        DspUnitDisconnectAll(q->unit, true, true, false);
        q->unit->flags &= ~DSP_FLAG_DISCONNECT_PENDING;
        break;
    case DSP_REQUEST_INSERT:
        DspUnitInsert(q->unit, q->target, q->index, q->connection, false);
        q->target->flags |= DSP_FLAG_INSERTED;
        // The reset comes before the unit is marked active.
        DspUnitReset(q->target);
        q->target->flags |= DSP_FLAG_ACTIVE;
        break;
    default:
        break;
    }
}
}  // namespace

SonoResult DspGraphFlushRequests(DspGraph *graph, bool takeGraphLock) {
    std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
    // The request lock is held for the whole flush, so only a nested call on the same thread can
    // find flushRunning set. It returns at once and leaves the rest to the outer loop.
    if (graph->flushRunning || DspListEmpty(&graph->pendingRequests))
        return SONO_RESULT_OK;
    graph->flushRunning = true;
    std::unique_lock<std::recursive_mutex> mix(graph->graphLock, std::defer_lock);
    if (takeGraphLock)
        mix.lock();
    // The head is read afresh each round, so requests queued while one runs are carried out in
    // this flush too.
    while (!DspListEmpty(&graph->pendingRequests)) {
        DspListNode *n = graph->pendingRequests.next;
        DspListRemove(n);
        DspRequest *q = static_cast<DspRequest *>(n->owner);
        RunRequest(q);
        // A connection that a refused connect never linked goes back to the
        // pool instead of being lost.
        if ((q->op == DSP_REQUEST_CONNECT || q->op == DSP_REQUEST_CONNECT_CHECKED) && q->connection &&
            !q->connection->outputUnit)
            DspConnectionPoolRelease(&graph->connectionPool, q->connection, false);
        // Returned only now, since the record's fields are needed up to this point and reuse wipes
        // them.
        DspListAddTail(&graph->freeRequests, n);
    }
    graph->flushRunning = false;
    return SONO_RESULT_OK;
}

DspRequest *DspGraphTakeRequest(DspGraph *graph) {
    std::lock_guard<std::recursive_mutex> requests(graph->requestLock);
    if (DspListEmpty(&graph->freeRequests))
        DspGraphFlushRequests(graph, true);
    if (DspListEmpty(&graph->freeRequests))
        return nullptr;
    DspListNode *n = graph->freeRequests.next;
    DspListRemove(n);
    DspRequest *q = static_cast<DspRequest *>(n->owner);
    // The record is now on neither list, so the caller has to queue it or it is lost to the pool.
    q->unit = q->target = nullptr;
    q->connection = nullptr;
    q->op = 0;
    q->index = 0;
    return q;
}

SonoResult DspGraphMix(DspGraph *graph, DspUnit *root, void *buffer, uint32_t length, int channels) {
    if (!graph || !root || !buffer)
        return SONO_RESULT_BAD_ARGUMENT;
    // Must come before the graph lock is taken: flushing while holding it would take the two locks
    // in the reverse order and could deadlock against another thread.
    DspGraphFlushRequests(graph, true);
    std::lock_guard<std::recursive_mutex> mix(graph->graphLock);
    DspUnitClearExecuted(root);
    graph->scratchIndex = 0;
    float *result = nullptr;
    int outChannels = channels;
    // At most one block is mixed per call, as the buffers hold no more: asking for 4096 frames
    // with a block of 1024 mixes 1024.
    uint32_t n = length < graph->blockLength ? length : graph->blockLength;
    SonoResult r = root->execute(static_cast<float *>(buffer), &result, &n, channels, &outChannels,
                                 graph->speakerMode);
    // The clock moves by the frame count the root left in n, even when it reports an error.
    graph->mixerClock += n;
    if (r != SONO_RESULT_OK)
        return r;
    // A root that leaves its mix in its own buffer is copied out.
    const size_t bytes = sizeof(float) * size_t(n) * size_t(outChannels > 0 ? outChannels : 0);
    // A null result means the root produced nothing, so the block is silence. The copy is a
    // memmove because the result may overlap the caller's buffer.
    if (!result)
        std::memset(buffer, 0, bytes);
    else if (result != buffer)
        std::memmove(buffer, result, bytes);
    return SONO_RESULT_OK;
}
