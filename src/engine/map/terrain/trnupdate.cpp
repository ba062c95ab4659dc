// The update manager: the window of live chunks that follows the camera,
// the generations their work is queued in, the requests to rebuild or
// refresh chunks, and the models of the visible ones.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t MIN_RADIUS = 3;
// Far beyond the window's cap of 12 chunks; keeps the rounding in range for
// any radius a file stores.
constexpr float MAX_RADIUS = 4096.0f;

void FlushPendingRelease(CTerrain *terrain);

void AssertRect(const CTerrain *terrain, const MapTileRect &rect) {
    ASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1);
    ASSERT(rect.x1 <= terrain->gridDims[0] && rect.y1 <= terrain->gridDims[1]);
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
            TrnUpdateQueueChunk(terrain, chunk, it.x, it.y);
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
            TrnUpdateQueueChunk(terrain, chunk, x, y);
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
    if (update->pendingReleaseCount)
        FlushPendingRelease(terrain);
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
    if (terrain->update.pendingReleaseCount)
        FlushPendingRelease(terrain);
    ++terrain->update.generation;
    RefreshRect(terrain, rect, flags);
}

// ---------------------------------------------------------------------------
// The camera and the window of live chunks.

namespace {

constexpr float HALF_CHUNK_UNITS = 1536.0f;
constexpr float JUMP_SQUARED = 2359296.0f;  // 1536²: a jump of more than half a chunk
constexpr uint32_t MOTION_JUMP = 5000;
constexpr uint32_t MOTION_NEAR = 10;
constexpr uint32_t MOTION_STILL = 3;
constexpr uint32_t MAX_WINDOW_RADIUS = 12;
constexpr uint32_t FINISH_UNITS = 5000000;
// Budgets of TerrainSetBudget in thousands of units a pass (cut-scene, game,
// unbounded).
constexpr uint32_t BUDGET_THOUSANDS[TRN_BUDGETS] = {3, 5, 5000};
// Visibility bit maps: level 4 has one word a row and 25 rows and columns,
// the camera's chunk at row and bit 12.
constexpr uint32_t VIS_LEVEL = 4;
constexpr int32_t VIS_CENTRE = 12;
constexpr int32_t VIS_SIDE = 25;

void CheckTerrain(const CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Cells a camera far off the terrain falls in stay far off without
// overflowing.
int32_t CellOf(float offset, float cellUnits) {
    constexpr float LIMIT = 1 << 28;
    float cell = std::floor(offset / cellUnits);
    if (!(cell >= -LIMIT))
        cell = -LIMIT;
    if (cell > LIMIT)
        cell = LIMIT;
    return int32_t(cell);
}

int32_t FloorDiv2(int32_t v) {
    return v >> 1;  // arithmetic: rounds toward −∞
}

// Whether a chunk that has just turned near lies among the four the camera
// is closest to. Negative cells (north or west of the terrain) use the same
// quadrants on the floored halves; only chunks of the grid are looked at.
bool NearChanged(const CTerrain *terrain, const int32_t cell[2]) {
    static constexpr int32_t OFFSETS[4][4][2] = {
        {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},  // row parity 0, column parity 0
        {{0, -1}, {1, -1}, {1, 0}, {0, 0}},    // 0, 1
        {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},    // 1, 0
        {{1, 0}, {0, 1}, {1, 1}, {0, 0}},      // 1, 1
    };
    const int32_t quadrant = 2 * (cell[1] & 1) + (cell[0] & 1);
    const int32_t cx = FloorDiv2(cell[0]), cy = FloorDiv2(cell[1]);
    for (const auto &offset : OFFSETS[quadrant]) {
        const int64_t x = int64_t(cx) + offset[0], y = int64_t(cy) + offset[1];
        if (x < 0 || y < 0 || x >= int64_t(terrain->gridDims[0]) || y >= int64_t(terrain->gridDims[1]))
            continue;
        const TrnChunk *chunk = TrnChunkMgrGet(&terrain->chunks, uint32_t(x), uint32_t(y));
        if (chunk && chunk->FlagTest(CHUNK_FLAG_NEAR_CHANGED))
            return true;
    }
    return false;
}

bool RectEmpty(const MapTileRect &r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// Removes the coordinate from a list, the last entry taking its place.
void ListRemove(TArray<TrnCoord> *list, uint32_t x, uint32_t y) {
    for (uint32_t i = 0; i < list->Count(); ++i) {
        if ((*list)[i].x == x && (*list)[i].y == y) {
            (*list)[i] = (*list)[list->Count() - 1];
            list->Pop();
            return;
        }
    }
}

void ReleaseChunk(CTerrain *terrain, TrnChunk *chunk, uint32_t x, uint32_t y) {
    TrnUpdate *update = &terrain->update;
    TrnTaskQueue *tasks = &terrain->tasks;
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_GEOMETRY)) {
        // Between the two build phases: the head build task is this chunk's.
        TrnTaskCompleteHead(tasks, TASK_BUILD);
        chunk->FlagClear(CHUNK_FLAG_AWAITING_GEOMETRY);
        if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
            MemDelete(update->detailedVertices);
            update->detailedVertices = nullptr;
        }
    } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
        TrnTexDropPendingImages(&terrain->tex);
        TrnTaskCompleteHead(tasks, TASK_TEXTURE);
        chunk->FlagClear(CHUNK_FLAG_TEXTURING);
    }
    static constexpr struct {
        uint32_t flag, kind;
    } QUEUED[] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                  {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                  {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                  {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
    for (const auto &q : QUEUED) {
        if (chunk->FlagTest(q.flag))
            TrnTaskRemoveChunkTasks(tasks, q.kind, x, y);
        chunk->FlagClear(q.flag);
    }
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL))
        ListRemove(&update->installList, x, y);
    // Built neighbours forget the chunk and the splits it held for them.
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk *side = chunk->neighbours[d];
        if (!side)
            continue;
        const uint32_t back = d ^ 1;
        side->neighbours[back] = nullptr;
        side->splitsReceived &= uint8_t(~(1u << back));
    }
    TrnChunkMgrRelease(&terrain->chunks, x, y);
}

void ReleaseRectNow(CTerrain *terrain, const MapTileRect &rect) {
    uint32_t *inWork = terrain->tex.chunkInWork;
    if (inWork[0] >= rect.x0 && inWork[0] < rect.x1 && inWork[1] >= rect.y0 && inWork[1] < rect.y1)
        inWork[0] = UINT32_MAX;
    TrnChunkIter it;
    for (TrnChunkIterBegin(&it, &terrain->chunks, rect); it.entry; TrnChunkIterNext(&it)) {
        if (*it.entry)
            ReleaseChunk(terrain, *it.entry, it.x, it.y);
    }
}

// A decimate task in work may name the chunks about to go: they stay until
// it completes (its lists, triangulations and splits are then exactly those
// of a release after it), and the passes pay for its steps as for any other.
void ReleaseRect(CTerrain *terrain, const MapTileRect &rect) {
    AssertRect(terrain, rect);
    if (RectEmpty(rect))
        return;
    TrnUpdate *update = &terrain->update;
    if (terrain->tasks.m_activeTask == TASK_DECIMATE) {
        ASSERT(update->pendingReleaseCount < 4);
        update->pendingRelease[update->pendingReleaseCount++] = rect;
        return;
    }
    ReleaseRectNow(terrain, rect);
}

// Completes the decimate task that held back released bands, at once: the
// window or the queue is about to change again.
void FlushPendingRelease(CTerrain *terrain) {
    TrnUpdate *update = &terrain->update;
    TrnTaskQueue *tasks = &terrain->tasks;
    int32_t units = int32_t(FINISH_UNITS);
    uint32_t kind;
    while (update->pendingReleaseCount && units > 0 && tasks->m_activeTask == TASK_DECIMATE &&
           TrnUpdateStep(terrain, &units, &kind)) {
    }
    TrnUpdateReleasePending(terrain);
}

// Every chunk of `from` outside `keep`: the columns west and east of it over
// from's rows, then the rows north and south of it over keep's columns.
template <class Visit>
void ForEachBand(const MapTileRect &from, const MapTileRect &keep, Visit visit) {
    if (from.x0 < keep.x0)
        visit(MapTileRect{from.x0, from.y0, keep.x0, from.y1});
    if (keep.x1 < from.x1)
        visit(MapTileRect{keep.x1, from.y0, from.x1, from.y1});
    if (from.y0 < keep.y0)
        visit(MapTileRect{keep.x0, from.y0, keep.x1, keep.y0});
    if (keep.y1 < from.y1)
        visit(MapTileRect{keep.x0, keep.y1, keep.x1, from.y1});
}

uint32_t Clamp(int64_t v, uint32_t high) {
    return v < 0 ? 0 : v > int64_t(high) ? high : uint32_t(v);
}

void MoveWindow(CTerrain *terrain, const int32_t chunk[2]) {
    TrnUpdate *update = &terrain->update;
    const uint32_t radius = std::min(update->radius * TrnUpdateGetWindowScale(), MAX_WINDOW_RADIUS);
    const uint32_t *grid = terrain->gridDims;
    MapTileRect next{Clamp(int64_t(chunk[0]) - radius, grid[0]), Clamp(int64_t(chunk[1]) - radius, grid[1]),
                     Clamp(int64_t(chunk[0]) + radius + 1, grid[0]), Clamp(int64_t(chunk[1]) + radius + 1, grid[1])};
    if (RectEmpty(next))
        next = MapTileRect{};
    const MapTileRect cur = update->window;
    if (next.x0 == cur.x0 && next.y0 == cur.y0 && next.x1 == cur.x1 && next.y1 == cur.y1)
        return;
    // One window move's bands wait at most.
    if (update->pendingReleaseCount)
        FlushPendingRelease(terrain);
    const MapTileRect overlap{std::max(cur.x0, next.x0), std::max(cur.y0, next.y0), std::min(cur.x1, next.x1),
                              std::min(cur.y1, next.y1)};
    if (RectEmpty(overlap)) {
        if (!RectEmpty(cur))
            ReleaseRect(terrain, cur);
        if (!RectEmpty(next))
            TrnUpdateQueueRect(terrain, next, 0);
    } else {
        // Both sides of each axis: a window that changes size as it moves
        // loses and gains chunks on either side.
        ForEachBand(cur, overlap, [&](const MapTileRect &band) { ReleaseRect(terrain, band); });
        ForEachBand(next, overlap, [&](const MapTileRect &band) { TrnUpdateQueueRect(terrain, band, 0); });
    }
    update->window = next;
}

void CameraUpdate(CTerrain *terrain, const MathVec3 &camera, bool runPass) {
    TrnUpdate *update = &terrain->update;
    const MapRect &world = terrain->worldRect;
    const int32_t cell[2] = {CellOf(camera.x - world.x0, HALF_CHUNK_UNITS),
                             CellOf(world.y1 - camera.y, HALF_CHUNK_UNITS)};
    if (NearChanged(terrain, cell))
        update->flags |= TRN_UPDATE_NEAR_CHANGED;
    else
        update->flags &= ~TRN_UPDATE_NEAR_CHANGED;

    const float dx = camera.x - update->camera[0], dy = camera.y - update->camera[1];
    uint32_t motion = MOTION_STILL;
    if (!(dx * dx + dy * dy <= JUMP_SQUARED))
        motion = MOTION_JUMP;
    else if (update->flags & TRN_UPDATE_NEAR_CHANGED)
        motion = MOTION_NEAR;
    if (update->flags & TRN_UPDATE_NO_PASS) {
        motion = std::max(motion, update->motion);
        update->flags &= ~TRN_UPDATE_NO_PASS;
    }
    update->motion = motion;
    if (!runPass)
        update->flags |= TRN_UPDATE_NO_PASS;

    if (cell[0] != update->cameraCell[0] || cell[1] != update->cameraCell[1]) {
        ++update->generation;
        update->cameraCell[0] = cell[0];
        update->cameraCell[1] = cell[1];
        const int32_t chunk[2] = {CellOf(camera.x - world.x0, TRN_CHUNK_UNITS),
                                  CellOf(world.y1 - camera.y, TRN_CHUNK_UNITS)};
        if (chunk[0] != update->cameraChunk[0] || chunk[1] != update->cameraChunk[1]) {
            update->cameraChunk[0] = chunk[0];
            update->cameraChunk[1] = chunk[1];
            MoveWindow(terrain, chunk);
        }
        update->flags |= TRN_UPDATE_DIRTY;
    }
    update->camera[0] = camera.x;
    update->camera[1] = camera.y;
    update->camera[2] = camera.z;
}

}  // namespace

TrnChunk *TrnUpdateLiveChunk(const CTerrain *terrain, uint32_t x, uint32_t y) {
    const TrnUpdate &update = terrain->update;
    for (uint32_t i = 0; i < update.pendingReleaseCount; ++i) {
        const MapTileRect &r = update.pendingRelease[i];
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            return nullptr;
    }
    return TrnChunkMgrGet(&terrain->chunks, x, y);
}

void TrnUpdateReleasePending(CTerrain *terrain) {
    TrnUpdate *update = &terrain->update;
    const uint32_t count = update->pendingReleaseCount;
    update->pendingReleaseCount = 0;
    for (uint32_t i = 0; i < count; ++i)
        ReleaseRectNow(terrain, update->pendingRelease[i]);
}

void TerrainUpdate(CTerrain *terrain, const MathVec3 &camera, const MathVec3 &, uint32_t runPass) {
    CheckTerrain(terrain);
    CameraUpdate(terrain, camera, runPass != 0);
    if (runPass)
        TrnUpdatePass(terrain, 0);
}

void TerrainSetBudget(CTerrain *terrain, uint32_t budget) {
    CheckTerrain(terrain);
    ASSERTMSG(budget < TRN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    terrain->update.budget = BUDGET_THOUSANDS[budget];
}

void TerrainSetPaused(CTerrain *terrain, bool run) {
    CheckTerrain(terrain);
    if (run)
        terrain->update.flags &= ~TRN_UPDATE_PAUSED;
    else
        terrain->update.flags |= TRN_UPDATE_PAUSED;
}

void TerrainGetModels(CTerrain *terrain, uint32_t view, TArray<HGrModel> *models) {
    CheckTerrain(terrain);
    ASSERTMSG(models, "models");
    const MapTileRect window = terrain->update.window;
    ASSERTMSG(window.x0 <= window.x1 && window.y0 <= window.y1, "MathRectIsValid(rect)");
    if (RectEmpty(window))
        return;
    models->ReserveExtra(2 * (window.x1 - window.x0) * (window.y1 - window.y0));
    const uint32_t *end = nullptr;
    const uint32_t *rows = MapVisGetLevel(view, VIS_LEVEL, &end);
    const int64_t rowCount = rows ? end - rows : 0;
    const int32_t *camera = terrain->update.cameraChunk;
    TrnChunkIter it;
    for (TrnChunkIterBegin(&it, &terrain->chunks, window); it.entry; TrnChunkIterNext(&it)) {
        TrnChunk *chunk = *it.entry;
        if (!chunk || !ChunkIsBuilt(chunk))
            continue;
        const int64_t row = int64_t(it.y) - camera[1] + VIS_CENTRE;
        const int64_t bit = int64_t(it.x) - camera[0] + VIS_CENTRE;
        if (row < 0 || row >= std::min<int64_t>(rowCount, VIS_SIDE) || bit < 0 || bit >= VIS_SIDE)
            continue;
        if (!((rows[row] >> bit) & 1))
            continue;
        TrnChunkUpdateBorderModel(chunk, terrain);
        if (chunk->model)
            models->Add(chunk->model);
        if (chunk->borderModel)
            models->Add(chunk->borderModel);
    }
}
