// The update pass: queued chunk tasks run in generation order, each step
// paid for out of the pass's work units, and the chunks one generation
// finished are installed together when the next one begins.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/grgeo.h"

#include <algorithm>
#include <climits>

namespace {

// A budget or allowance of 3 therefore gives a pass 3000 units.
constexpr uint32_t UNITS_PER_BUDGET = 1000;
constexpr uint32_t FINISH_ALLOWANCE = 5000;  // 5,000,000 units: in effect unbounded
// A motion of exactly this value lasts for one pass and then drops straight to MOTION_STILL, while
// other values fall by one a pass.
constexpr uint32_t MOTION_JUMP = 5000;
constexpr uint32_t MOTION_STILL = 3;

// An ordinary chunk built for the first time costs 120 + 970 = 1090 over its two phases, so 3000
// units finish two chunks, start a third and leave 700, too little for the third geoset.
// Rebuilding it costs 120 + 100 = 220.
constexpr int32_t BUILD_COST_NEAR = 1000;
constexpr int32_t BUILD_COST = 120;
constexpr int32_t GEOSET_COST_FRESH_NEAR = 1000;
constexpr int32_t GEOSET_COST_FRESH = 970;
constexpr int32_t GEOSET_COST_NEAR = 130;
constexpr int32_t GEOSET_COST = 100;
constexpr int32_t PREDECIMATE_COST = 45;
constexpr int32_t SEND_COST = 5;
// The cap equals the units of a pass with allowance 1, so even the largest chunk can be paid for
// out of a fresh pass.
constexpr int32_t STEP_COST_CAP = 1000;
constexpr int32_t LIGHT_COST = 1000;

// Full-detail geometry: four vertices a cell, two triangles a quad.
constexpr uint32_t NEAR_QUADS = CHUNK_SIZE * CHUNK_SIZE;
constexpr uint32_t NEAR_INDICES = 6 * NEAR_QUADS;
constexpr uint32_t FVF_ORDINARY = 261;  // position, normal, one texture set
constexpr uint32_t FVF_NEAR = 3845;     // position, normal, four texture sets

// Accepts null, so the result of a chunk lookup or a neighbour pointer can be tested directly.
bool Built(const TrnChunk *chunk) {
    return chunk && ChunkIsBuilt(chunk);
}

TrnChunk *ChunkAt(CTerrain *terrain, uint32_t x, uint32_t y) {
    return TrnChunkMgrGet(&terrain->chunks, x, y);
}

// Charges cost when the units can pay it.
bool Pay(int32_t *units, int32_t cost) {
    // The test comes before the charge, so a refused step leaves the units untouched and its task
    // stays at the head of the queue to be tried again by a later pass.
    if (*units < cost)
        return false;
    *units -= cost;
    return true;
}

// The flag stands for membership of the modeling list: a chunk that is triangulated and also
// receives splits from several neighbours is listed once.
void MarkModeling(TrnUpdate *update, TrnChunk *chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    update->modelingList.Add(TrnCoord{chunk->coord[0], chunk->coord[1]});
}

// Every built chunk of the window is evaluated again for the camera; those
// that turn near or far are rebuilt, those that change level retextured.
void Reevaluate(CTerrain *terrain) {
    TrnUpdate *update = &terrain->update;
    update->flags &= ~TRN_UPDATE_DIRTY;
    // New tasks join update->generation, which can be ahead of the generation in work.
    const uint32_t key = update->generation;
    bool any = false;
    TrnChunkIter it;
    for (TrnChunkIterBegin(&it, &terrain->chunks, update->window); it.entry; TrnChunkIterNext(&it)) {
        TrnChunk *chunk = *it.entry;
        if (!Built(chunk))
            continue;
        any = true;
        const uint32_t change = TrnChunkUpdateDistanceLevel(chunk, terrain, update->camera);
        // A chunk whose build is still queued needs no second one, since BuildStep reads the near
        // flag when it runs.
        if (change == 1 && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            TrnUpdateQueueChunk(terrain, chunk, it.x, it.y);
        } else if (change == 2 && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->FlagSet(CHUNK_FLAG_TEXTURE_QUEUED);
            TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, it.x, it.y);
        }
        // A chunk just passed to TrnUpdateQueueChunk already carries this flag, so its predecimate
        // task is not added twice.
        if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
            chunk->FlagSet(CHUNK_FLAG_PREDECIMATE_QUEUED);
            TrnTaskAdd(&terrain->tasks, TASK_PREDECIMATE, key, it.x, it.y);
        }
    }
    // One decimate task serves the whole generation, because it works through the shared lists
    // rather than a single chunk. With no built chunk there is nothing for it to do.
    if (any)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, key);
}

// Each listed coordinate must still name a built chunk that carries the install flag, so whoever
// releases a chunk has to take it off this list first.
void InstallAll(CTerrain *terrain) {
    TArray<TrnCoord> &list = terrain->update.installList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        TrnChunk *chunk = ChunkAt(terrain, list[i].x, list[i].y);
        ASSERTMSG(chunk && ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                  "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        TrnChunkInstallModel(chunk, terrain);
    }
    list.Clear();
}

// Built neighbours point at each other and learn of the forced splits each
// holds for the other.
void LinkNeighbours(CTerrain *terrain, TrnChunk *chunk, uint32_t x, uint32_t y) {
    const uint32_t *grid = terrain->gridDims;
    // Directions run -x, +x, -y, +y. The bounds are tested before the lookup because the
    // coordinates are unsigned: adding uint32_t(-1) to 0 would wrap instead of giving a column off
    // the grid.
    const bool inside[DIRECTIONS] = {x > 0, x + 1 < grid[0], y > 0, y + 1 < grid[1]};
    const int32_t step[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk *side = inside[d] ? ChunkAt(terrain, x + uint32_t(step[d][0]), y + uint32_t(step[d][1])) : nullptr;
        if (!Built(side)) {
            chunk->neighbours[d] = nullptr;
            continue;
        }
        // Opposite directions differ only in the lowest bit: 0 pairs with 1 and 2 with 3.
        const uint32_t back = d ^ 1;
        chunk->neighbours[d] = side;
        side->neighbours[back] = chunk;
        // A split list held for direction d sets the opposite bit on the neighbour. For the +x
        // side, d is 1 and back is 0, so the neighbour gets bit 0x1. The test below does the same
        // the other way round.
        if (chunk->splitLists[d].m_count)
            side->splitsReceived |= uint8_t(1u << back);
        if (side->splitLists[back].m_count)
            chunk->splitsReceived |= uint8_t(1u << d);
    }
}

// Building takes two paid phases with the task kept at the head between them: phase 0 generates
// vertices into the update's buffers, phase 1 turns them into a geoset. A pass may end between the
// two and the next resumes from task->phase.
bool BuildStep(CTerrain *terrain, int32_t *units) {
    TrnUpdate *update = &terrain->update;
    auto *task = static_cast<TrnBuildTask *>(TrnTaskHead(&terrain->tasks, TASK_BUILD));
    ASSERTMSG(task, "task");
    const uint32_t x = task->coord[0], y = task->coord[1];
    TrnChunk *chunk = ChunkAt(terrain, x, y);
    ASSERTMSG(chunk, "chunk");
    const bool near = chunk->FlagTest(CHUNK_FLAG_NEAR);
    switch (task->phase) {
    case 0: {
        if (!Pay(units, near ? BUILD_COST_NEAR : BUILD_COST))
            return false;
        // Position, links and corner heights are set on the first build only; a rebuild goes
        // straight to the vertices.
        if (!ChunkIsBuilt(chunk)) {
            TrnChunkSetPosition(chunk, x, y, terrain->worldRect);
            LinkNeighbours(terrain, chunk, x, y);
            const uint32_t sx = CHUNK_SIZE * x, sy = CHUNK_SIZE * y;
            // Corner samples are shared between chunks: the far edge of chunk x is sample
            // CHUNK_SIZE * (x + 1), which is also the near edge of chunk x + 1.
            const float corners[4] = {TerrainGetSample(terrain, sx, sy), TerrainGetSample(terrain, sx + CHUNK_SIZE, sy),
                                      TerrainGetSample(terrain, sx, sy + CHUNK_SIZE),
                                      TerrainGetSample(terrain, sx + CHUNK_SIZE, sy + CHUNK_SIZE)};
            TrnChunkSetCornerHeights(chunk, corners);
            TrnChunkUpdateDistanceLevel(chunk, terrain, update->camera);
            chunk->FlagSet(CHUNK_FLAG_BUILT);
        }
        // The flag is read again rather than taken from near, because the distance evaluation
        // above may have changed it for a chunk built for the first time.
        if (chunk->FlagTest(CHUNK_FLAG_NEAR))
            TrnGeoBuildDetailed(update, terrain, chunk);
        else
            TrnGeoStageVertices(update, terrain, chunk);
        // Cleared already in this phase: the vertices now exist, so a later switch between near
        // and far has to be able to queue another build.
        chunk->FlagClear(CHUNK_FLAG_BUILD_QUEUED);
        chunk->FlagSet(CHUNK_FLAG_AWAITING_GEOMETRY);
        task->phase = 1;
        return true;
    }
    case 1: {
        ASSERTMSG(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
        const bool fresh = chunk->FlagTest(CHUNK_FLAG_FRESH);
        const int32_t cost = fresh ? (near ? GEOSET_COST_FRESH_NEAR : GEOSET_COST_FRESH)
                                   : (near ? GEOSET_COST_NEAR : GEOSET_COST);
        if (!Pay(units, cost))
            return false;
        // Errors and peaks are computed once, with the chunk's first geoset, which is what the
        // higher fresh costs pay for.
        if (fresh) {
            TrnGeoComputeErrors(update, terrain, chunk);
            TrnGeoComputePeaks(update, terrain, chunk);
            chunk->FlagClear(CHUNK_FLAG_FRESH);
        }
        HGrGeoset geoset;
        if (near) {
            ASSERTMSG(update->detailedVertices, "vertex");
            auto *indices = static_cast<uint16_t *>(MEMALLOC(NEAR_INDICES * sizeof(uint16_t)));
            for (uint32_t q = 0; q < NEAR_QUADS; ++q) {
                // Each cell owns four vertices, so cell 5 starts at 20 and yields the triangles
                // 20, 21, 22 and 22, 21, 23, which share the diagonal 21-22 and wind the same way.
                const uint16_t v = uint16_t(4 * q);
                uint16_t *out = indices + 6 * q;
                out[0] = v;
                out[1] = uint16_t(v + 1);
                out[2] = uint16_t(v + 2);
                out[3] = uint16_t(v + 2);
                out[4] = uint16_t(v + 1);
                out[5] = uint16_t(v + 3);
            }
            geoset = GrGeosetCreate(TRN_DETAILED_VERTICES, FVF_NEAR, update->detailedVertices, NEAR_INDICES, indices,
                                    GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
            // The geoset has adopted both buffers, so the pointer is dropped without freeing the
            // memory, and the indices are not freed here either.
            update->detailedVertices = nullptr;
        } else {
            // No adopt flags are passed, since the staging block stays with the update. The geoset
            // starts without indices; they follow from the decimate work.
            geoset = GrGeosetCreate(TRN_STAGING_VERTICES, FVF_ORDINARY, update->stagingVertices, 0, nullptr, 0);
            // The block is free for the next chunk; it is staged afresh so
            // that heights changed since are read again.
            update->stagedChunk[0] = update->stagedChunk[1] = UINT32_MAX;
        }
        TrnChunkSetPendingGeoset(chunk, geoset);
        HandleCloseSafe(HandleToRec(geoset));
        chunk->FlagClear(CHUNK_FLAG_AWAITING_GEOMETRY);
        chunk->FlagSet(CHUNK_FLAG_FORCE_TRIANGULATION);
        TrnUpdateMarkInstall(update, chunk);
        TrnTaskCompleteHead(&terrain->tasks, TASK_BUILD);
        return true;
    }
    default:
        ASSERTMSG(false, "No valid case for switch variable 'task->phase'");
        return false;
    }
}

// The cost is charged before the lookup, so a task whose chunk is gone still takes 45 units.
// Chunks that need new triangles are gathered in the triangulation list, which DecimateStep
// consumes.
bool PredecimateStep(CTerrain *terrain, int32_t *units) {
    auto *task = static_cast<TrnPredecimateTask *>(TrnTaskHead(&terrain->tasks, TASK_PREDECIMATE));
    ASSERTMSG(task, "task");
    if (!Pay(units, PREDECIMATE_COST))
        return false;
    TrnChunk *chunk = ChunkAt(terrain, task->coord[0], task->coord[1]);
    if (Built(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_PREDECIMATE_QUEUED);
        TrnChunkUpdateLod(chunk, terrain->update.camera, &terrain->update.triangulationList);
    }
    TrnTaskCompleteHead(&terrain->tasks, TASK_PREDECIMATE);
    return true;
}

int32_t LeafCount(const TrnChunk *chunk) {
    return int32_t(chunk->newBoxes.leafCount);
}

// The task moves through triangulating, sending splits and building indices. Its place in each
// list is kept in the update, not the task, and an index advances only past entries that were
// handled or skipped, so a refused payment resumes at the same entry.
bool DecimateStep(CTerrain *terrain, int32_t *units) {
    TrnUpdate *update = &terrain->update;
    auto *task = static_cast<TrnDecimateTask *>(TrnTaskHead(&terrain->tasks, TASK_DECIMATE));
    ASSERTMSG(task, "task");
    const uint32_t *grid = terrain->gridDims;
    switch (task->phase) {
    case 0:
        // Count() is read on every round because the list is passed to TrnChunkTriangulate, and
        // entries added there must be reached too.
        for (; update->triangulationIndex < update->triangulationList.Count(); ++update->triangulationIndex) {
            const TrnCoord c = update->triangulationList[update->triangulationIndex];
            TrnChunk *chunk = ChunkAt(terrain, c.x, c.y);
            // An entry left by a chunk released since is not triangulated.
            if (!Built(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
                continue;
            // An empty chunk costs 204800 / 1024 = 200, one with 100 leaves 348100 / 1024 = 339,
            // and the cap takes hold from 572 leaves on.
            const int32_t cost = std::min(STEP_COST_CAP, (LeafCount(chunk) * 1433 + 204800) / 1024);
            if (!Pay(units, cost))
                return false;
            TrnChunkTriangulate(chunk, grid, &update->triangulationList, &update->sendLog);
            TrnChunkRequestResend(chunk, &update->sendLog);
            MarkModeling(update, chunk);
            TrnUpdateMarkInstall(update, chunk);
        }
        task->phase = update->sendLog.Count() ? 1 : 2;
        [[fallthrough]];
    case 1:
        // Case 0 falls through to here with phase 2 as well when the send log is empty, so the
        // phase has to be tested again.
        if (task->phase == 1) {
            for (; update->sendIndex < update->sendLog.Count(); ++update->sendIndex) {
                const TrnSendEntry e = update->sendLog[update->sendIndex];
                TrnChunk *chunk = ChunkAt(terrain, e.x, e.y);
                if (!Built(chunk))
                    continue;
                TrnChunk *side = chunk->neighbours[e.direction];
                if (!Built(side))
                    continue;
                if (!Pay(units, SEND_COST))
                    return false;
                TrnChunkSendSplits(chunk, grid, side, e.direction, &update->sendLog);
                // The receiving side is marked, not the sender, as it is the side's mesh that has
                // to take in the splits.
                MarkModeling(update, side);
                TrnUpdateMarkInstall(update, side);
            }
            task->phase = 2;
        }
        [[fallthrough]];
    case 2:
        // Indices are built only after the send log is exhausted, so a chunk hit by several splits
        // is modelled once with all of them.
        for (; update->modelingIndex < update->modelingList.Count(); ++update->modelingIndex) {
            const TrnCoord c = update->modelingList[update->modelingIndex];
            TrnChunk *chunk = ChunkAt(terrain, c.x, c.y);
            if (!Built(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
                continue;
            // Compared unsigned, as the leaf count is.
            const uint32_t cost = std::min<uint32_t>(STEP_COST_CAP, uint32_t(LeafCount(chunk)) + 100);
            if (!Pay(units, int32_t(cost)))
                return false;
            TrnChunkBuildIndices(chunk);
        }
        TrnTaskCompleteHead(&terrain->tasks, TASK_DECIMATE);
        update->triangulationList.Clear();
        update->sendLog.Clear();
        update->modelingList.Clear();
        // Reset together with the lists; a stale index would make the next decimate task skip its
        // first entries.
        update->triangulationIndex = update->sendIndex = update->modelingIndex = 0;
        // Chunks that left the window while this task was in work were kept until now, because its
        // lists refer to chunks by coordinate.
        TrnUpdateReleasePending(terrain);
        return true;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'phase'");
        return false;
    }
}

bool LightStep(CTerrain *terrain, int32_t *units) {
    auto *task = static_cast<TrnLightTask *>(TrnTaskHead(&terrain->tasks, TASK_LIGHT));
    ASSERTMSG(task, "task");
    if (!Pay(units, LIGHT_COST))
        return false;
    const uint32_t x = task->coord[0], y = task->coord[1];
    TrnChunk *chunk = ChunkAt(terrain, x, y);
    if (Built(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_LIGHT_QUEUED);
        chunk->FlagSet(CHUNK_FLAG_LIGHTING);
        // The rectangle's end is exclusive, so the extra 1 takes in the samples on the far edge,
        // which the next chunk shares.
        const MapTileRect samples{CHUNK_SIZE * x, CHUNK_SIZE * y, CHUNK_SIZE * x + CHUNK_SIZE + 1,
                                  CHUNK_SIZE * y + CHUNK_SIZE + 1};
        TrnIntensityUpdateRect(terrain, samples);
        chunk->FlagClear(CHUNK_FLAG_LIGHTING);
    }
    TrnTaskCompleteHead(&terrain->tasks, TASK_LIGHT);
    return true;
}

}  // namespace

// Ignoring unbuilt chunks and those already flagged keeps the list free of duplicates and upholds
// what InstallAll asserts.
void TrnUpdateMarkInstall(TrnUpdate *update, TrnChunk *chunk) {
    if (!ChunkIsBuilt(chunk) || chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_INSTALL);
    update->installList.Add(TrnCoord{chunk->coord[0], chunk->coord[1]});
}

void TrnUpdateQueueChunk(CTerrain *terrain, TrnChunk *chunk, uint32_t x, uint32_t y) {
    const uint32_t key = terrain->update.generation;
    chunk->FlagSet(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED);
    TrnTaskAdd(&terrain->tasks, TASK_BUILD, key, x, y);
    TrnTaskAdd(&terrain->tasks, TASK_PREDECIMATE, key, x, y);
    TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, x, y);
}

// Returns true when a step was paid for and run. False means either an idle queue, with kind left
// at TASK_NONE, or a step the units could not cover, with kind naming it.
bool TrnUpdateStep(CTerrain *terrain, int32_t *units, uint32_t *kind) {
    TrnUpdate *update = &terrain->update;
    TrnTaskQueue *tasks = &terrain->tasks;
    *kind = TASK_NONE;
    const uint32_t key = TrnTaskCurrentKey(tasks);
    if (key != update->generationInWork) {
        // A generation is over: what it finished shows at once.
        InstallAll(terrain);
        update->generationInWork = key;
        if (update->flags & TRN_UPDATE_DIRTY)
            Reevaluate(terrain);
    }
    // Read only now, since Reevaluate may have queued new tasks.
    const uint32_t active = tasks->m_activeTask;
    if (active == TASK_NONE)
        return false;
    *kind = active;
    bool done;
    switch (active) {
    case TASK_BUILD:
        done = BuildStep(terrain, units);
        break;
    case TASK_PREDECIMATE:
        done = PredecimateStep(terrain, units);
        break;
    case TASK_DECIMATE:
        done = DecimateStep(terrain, units);
        break;
    case TASK_LIGHT:
        done = LightStep(terrain, units);
        break;
    case TASK_TEXTURE:
        done = TrnTexTaskStep(terrain, units) != 0;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'taskType'");
        return false;
    }
    if (!tasks->total) {
        // Generations restart at 0 once the queue is empty. UINT32_MAX makes the next key, even 0,
        // count as a change.
        update->generation = 0;
        update->generationInWork = UINT32_MAX;
    }
    return done;
}

void TrnUpdatePass(CTerrain *terrain, uint32_t allowance) {
    TrnUpdate *update = &terrain->update;
    if (update->flags & TRN_UPDATE_PAUSED)
        return;
    // With an empty queue no step would notice the dirty flag, so the evaluation that refills the
    // queue happens here.
    if (!terrain->tasks.total && (update->flags & TRN_UPDATE_DIRTY))
        Reevaluate(terrain);
    if (terrain->tasks.total) {
        // A nonzero allowance overrides both budget and motion; otherwise the larger wins, so
        // budget 3 with motion 10 gives 10,000 units. The product is formed in 64 bits and
        // clamped, as it could overflow 32.
        const uint64_t thousands = allowance ? allowance : std::max(update->budget, update->motion);
        int32_t units = int32_t(std::min<uint64_t>(thousands * UNITS_PER_BUDGET, INT32_MAX));
        // Motion 10 becomes 9, then 8, and stays at 3 once there; a jump's 5000 becomes 3 at once.
        update->motion = update->motion == MOTION_JUMP ? MOTION_STILL : std::max(update->motion - 1, MOTION_STILL);
        uint32_t kind;
        // Units can end below zero: a texture step may start a material with 1000 units and charge
        // 1300, leaving -300.
        while (units > 0 && TrnUpdateStep(terrain, &units, &kind)) {
        }
    }
    // The last task may end a pass that has no units left to begin the next
    // step with: the chunks it finished are installed all the same, or they
    // would wait for the next camera move.
    if (!terrain->tasks.total && terrain->update.installList.Count()) {
        InstallAll(terrain);
        update->generationInWork = TrnTaskCurrentKey(&terrain->tasks);
    }
}

// A paused terrain keeps its queue, as the pass returns at once.
void TrnUpdateFinish(CTerrain *terrain) {
    if (terrain->tasks.total)
        TrnUpdatePass(terrain, FINISH_ALLOWANCE);
}

// Lifts a pause for as long as it works, so that a query can settle the chunk it reads on a paused
// terrain too. After a jump a single pass with the finishing allowance is run; otherwise passes
// repeat until the chunk's notify flag is gone.
void TrnUpdateSettleChunk(CTerrain *terrain, TrnChunk *chunk, uint32_t allowance) {
    ASSERT(terrain && chunk);
    TrnUpdate *update = &terrain->update;
    const uint32_t flags = update->flags;
    update->flags &= ~TRN_UPDATE_PAUSED;
    if (update->motion == MOTION_JUMP) {
        TrnUpdatePass(terrain, FINISH_ALLOWANCE);
    } else {
        // A pass without work to do changes nothing: stop there rather than
        // wait for a chunk nothing will triangulate.
        while (chunk->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBORS) &&
               (terrain->tasks.total || (update->flags & TRN_UPDATE_DIRTY)))
            TrnUpdatePass(terrain, allowance);
    }
    // Only the pause bit is restored; other flags keep what the passes made of them, such as a
    // cleared dirty flag.
    update->flags = (update->flags & ~TRN_UPDATE_PAUSED) | (flags & TRN_UPDATE_PAUSED);
}
