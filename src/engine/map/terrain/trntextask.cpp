// The texture task of a chunk: blend codes, shadow bitmap and light map,
// the low-detail colour texture and its mips, then the chunk's material, in
// budgeted phases.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trntexlight.h"

namespace {

// The light steps take an unsigned budget; they run only while units are
// left.
uint32_t LightPhase(CTerrain *terrain, TrnTextureTask *task, int32_t *units,
                    uint32_t (*step)(CTerrain *, TrnTextureTask *, uint32_t *)) {
    // A balance of -1 cast to unsigned would become a budget of 4,294,967,295, so zero and below
    // stop here.
    if (*units <= 0)
        return 0;
    uint32_t budget = uint32_t(*units);
    const uint32_t done = step(terrain, task, &budget);
    *units = int32_t(budget);
    return done;
}

}  // namespace

TrnChunk *TrnTexTaskChunk(CTerrain *terrain, const TrnTextureTask *task) {
    return TrnChunkMgrGet(&terrain->chunks, task->coord[0], task->coord[1]);
}

// Takes one step of the head texture task and returns 1, or returns 0 when the units do not cover
// it. This switch moves the phase on from 0 alone; the steps of phases 1 to 4 are handed the task
// and advance it themselves, so a phase may take several calls.
uint32_t TrnTexTaskStep(CTerrain *terrain, int32_t *units) {
    auto *task = static_cast<TrnTextureTask *>(TrnTaskHead(&terrain->tasks, TASK_TEXTURE));
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    switch (task->phase) {
    case 0:
        // Dropping the task of a missing or unbuilt chunk counts as a step, so the caller carries
        // on.
        if (!chunk || !ChunkIsBuilt(chunk)) {
            TrnTaskCompleteHead(&terrain->tasks, TASK_TEXTURE);
            return 1;
        }
        chunk->textureLevel = chunk->distanceLevel;
        // With the queued flag down, a refresh can queue another texture task during the work; the
        // texturing flag makes a release complete this one.
        chunk->FlagClear(CHUNK_FLAG_TEXTURE_QUEUED);
        chunk->FlagSet(CHUNK_FLAG_TEXTURING);
        TrnTexComputeBlendCodes(&terrain->tex, terrain, task->coord);
        task->phase = 1;
        task->step = 0;
        return 1;
    case 1:
        return LightPhase(terrain, task, units, TrnTexShadowStep);
    case 2:
        return LightPhase(terrain, task, units, TrnTexLightStep);
    case 3:
        return TrnBlendLoStep(&terrain->tex, terrain, task, units);
    case 4:
        return TrnBlendLoMips(&terrain->tex, terrain, task, units);
    case 5: {
        ASSERTMSG(chunk, "chunk");
        const bool built = chunk->FlagTest(CHUNK_FLAG_NEAR) ? TrnTexBuildFullMaterial(terrain, task, units)
                                                             : TrnTexBuildLowMaterial(terrain, task, units);
        if (!built)
            return 0;
        TrnUpdateMarkInstall(&terrain->update, chunk);
        // Cleared along with the task: ReleaseChunk completes the head texture task for a flagged
        // chunk, and that head would by then be another's.
        chunk->FlagClear(CHUNK_FLAG_TEXTURING);
        TrnTaskCompleteHead(&terrain->tasks, TASK_TEXTURE);
        return 1;
    }
    default:
        ASSERTMSG(false, "No valid case for switch variable 'task->phase'");
        return 0;
    }
}
