// Phase 1 of the texture task: the chunk's shadow bitmap, decoded once for
// the light steps that follow.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntexlight.h"

#include <cstring>

uint32_t TrnTexShadowStep(CTerrain *terrain, TrnTextureTask *task, uint32_t *budget) {
    ASSERTMSG(task, "task");
    const uint32_t cx = task->coord[0], cy = task->coord[1];
    ASSERTMSG(cx < terrain->chunks.m_gridDims[0], "coord.x < m_gridDims.x");
    ASSERTMSG(cy < terrain->chunks.m_gridDims[1], "coord.y < m_gridDims.y");
    const TrnShadowStore &shadows = terrain->mapMgr.shadows;
    ASSERTMSG(cy * shadows.gridDims[0] + cx < shadows.records.Count(), "index < m_count");
    ASSERTMSG(TrnChunkMgrGet(&terrain->chunks, cx, cy), "chunk");
    if (*budget < TRN_SHADOW_STEP_COST)
        return 0;
    *budget -= TRN_SHADOW_STEP_COST;
    uint8_t *bitmap = terrain->tex.shadowBitmap;
    if (!TrnMapDecodeShadowTile(&shadows, cx, cy, bitmap)) {
        // A damaged stream costs the chunk its shadows, not its light map.
        std::memset(bitmap, 0, TRN_SHADOW_BITMAP_BYTES);
        LogMsgA(2, "Shadow decompression failure");
    }
    task->phase = 2;
    task->step = 0;
    return 1;
}
