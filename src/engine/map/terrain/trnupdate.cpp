// The update manager: the window of live chunks around the camera, the
// generations their work is queued in, and the requests to rebuild or
// refresh chunks.
#include "engine/map/terrain/trnint.h"

#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"

namespace {

constexpr uint32_t MIN_RADIUS = 3;
// Far beyond the window's cap of 12 chunks; keeps the rounding in range for
// any radius a file stores.
constexpr float MAX_RADIUS = 4096.0f;

void AssertRect(const CTerrain *terrain, const MapTileRect &rect) {
    ASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1);
    ASSERT(rect.x1 <= terrain->gridDims[0] && rect.y1 <= terrain->gridDims[1]);
}

void QueueChunkWork(CTerrain *terrain, TrnChunk *chunk, uint32_t x, uint32_t y) {
    const uint32_t key = terrain->update.generation;
    chunk->FlagSet(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED);
    TrnTaskAdd(&terrain->tasks, TASK_BUILD, key, x, y);
    TrnTaskAdd(&terrain->tasks, TASK_PREDECIMATE, key, x, y);
    TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, x, y);
}

// Built chunks of rect get their light and texture work again; with flags
// 0x1 the detailed ones are rebuilt too.
void RefreshRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags) {
    AssertRect(terrain, rect);
    if (rect.x0 == rect.x1 || rect.y0 == rect.y1)
        return;
    const uint32_t key = terrain->update.generation;
    bool built = false;
    TrnChunkIter it;
    for (TrnChunkIterBegin(&it, &terrain->chunks, rect); it.entry; TrnChunkIterNext(&it)) {
        TrnChunk *chunk = *it.entry;
        if (!chunk || !ChunkIsBuilt(chunk))
            continue;
        if (flags & 0x2)
            TrnTaskAdd(&terrain->tasks, TASK_LIGHT, key, it.x, it.y);
        if ((flags & 0x1) && chunk->FlagTest(CHUNK_FLAG_NEAR) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueChunkWork(terrain, chunk, it.x, it.y);
            built = true;
        } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->FlagSet(CHUNK_FLAG_TEXTURE_QUEUED);
            TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, it.x, it.y);
        }
    }
    if (built)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, key);
}

}  // namespace

void TrnUpdateInit(TrnUpdate *update) {
    update->generationInWork = 0;
    update->window = MapTileRect{};
    update->generation = 0;
    update->motion = 3;
    update->budget = 3;
    update->camera[0] = -50000.0f;
    update->camera[1] = 50000.0f;
    update->camera[2] = 0.0f;
    update->cameraChunk[0] = update->cameraChunk[1] = INT32_MIN;
    update->cameraCell[0] = update->cameraCell[1] = INT32_MIN;
    update->flags = 0;
    update->modelingIndex = update->sendIndex = update->triangulationIndex = 0;
    update->stagingVertices = static_cast<uint8_t *>(MemNew(TRN_STAGING_VERTICES * TRN_VERTEX_BYTES));
    update->detailedVertices = nullptr;
    // 25,000 units, rounded to chunks.
    update->radius = 8;
}

// Releases everything the manager holds: its lists and vertex blocks.
void TrnUpdateFreeLists(TrnUpdate *update) {
    update->installList.Free();
    update->modelingList.Free();
    update->sendLog.Free();
    update->triangulationList.Free();
    MemDelete(update->stagingVertices);
    update->stagingVertices = nullptr;
    MemDelete(update->detailedVertices);
    update->detailedVertices = nullptr;
}

void TrnUpdateSetRadius(TrnUpdate *update, float units) {
    float chunks = units / TRN_CHUNK_UNITS;
    if (!(chunks >= 0.0f))
        chunks = 0.0f;
    if (chunks > MAX_RADIUS)
        chunks = MAX_RADIUS;
    uint32_t radius = MathRoundUnsigned(chunks);
    update->radius = radius < MIN_RADIUS ? MIN_RADIUS : radius;
}

void TrnUpdateFinish(CTerrain *terrain) {
    // Tasks are queued only by the camera update, which opens the window of
    // live chunks; the pass that would run them comes with it. Until then
    // nothing may be queued here.
    ASSERTMSG(!terrain->tasks.total, "!terrain->tasks.total");
}

void TrnUpdateQueueRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags) {
    AssertRect(terrain, rect);
    bool queued = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TrnChunk *chunk = TrnChunkMgrGetOrCreate(&terrain->chunks, x, y);
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            if (flags & 0x1)
                chunk->FlagSet(CHUNK_FLAG_FRESH);
            QueueChunkWork(terrain, chunk, x, y);
            if (flags & 0x2) {
                chunk->FlagSet(CHUNK_FLAG_LIGHT_QUEUED);
                TrnTaskAdd(&terrain->tasks, TASK_LIGHT, terrain->update.generation, x, y);
            }
            queued = true;
        }
    }
    if (queued)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, terrain->update.generation);
}

void TrnUpdateRequeueRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags) {
    TrnUpdate *update = &terrain->update;
    ++update->generation;
    TrnUpdateQueueRect(terrain, rect, flags);
    // The two columns east of rect share edges with it: their detailed
    // chunks are rebuilt so that the seams match.
    const MapTileRect &window = update->window;
    if (rect.x1 < window.x1) {
        MapTileRect east;
        east.x0 = rect.x1 > window.x0 ? rect.x1 : window.x0;
        east.x1 = rect.x1 + 2 < window.x1 ? rect.x1 + 2 : window.x1;
        east.y0 = rect.y0 > window.y0 ? rect.y0 : window.y0;
        east.y1 = rect.y1 < window.y1 ? rect.y1 : window.y1;
        if (east.x0 < east.x1 && east.y0 < east.y1)
            RefreshRect(terrain, east, 1);
    }
}

void TrnUpdateRefreshRect(CTerrain *terrain, const MapTileRect &rect, uint32_t flags) {
    ++terrain->update.generation;
    RefreshRect(terrain, rect, flags);
}
