// The low-detail colour texture of a chunk (phases 3 and 4 of the texture
// task): every cell composed in compressed form from the pre-shaped cells of
// its tiles' low tiles, level by level down to the low tiles' smallest, then
// the remaining mips reduced 2 × 2 blocks at a time.
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trndxt.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntexblend.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t ROWS_PER_STEP[LTILE_LEVELS] = {1, 4, 16, 32};
constexpr uint32_t COST_PER_1024_BLOCKS[LTILE_LEVELS] = {700, 748, 983, 1147};
constexpr uint32_t STEP_COST_CAP = 1000;
constexpr int32_t MIPS_COST = 265;
constexpr uint32_t STEP_LEVEL_SHIFT = 16;
constexpr uint32_t STEP_ROW_MASK = 0xFFFF;
// Low-tile cells of the four ground variants: quadrants 0..3 unturned.
constexpr uint32_t BASE_CELL[4] = {12, 2, 5, 8};

// A layer that does not exist: fully transparent.
alignas(8) constexpr uint8_t CLEAR_BLOCK[TRN_DXT3_BLOCK_BYTES] = {};
// A tile without a texture shows as the white solid does.
constexpr const uint8_t *WHITE_BLOCK = TRN_WHITE_DXT3_BLOCK;

uint32_t CellSide(uint32_t lvl) {
    return 8u >> lvl;  // blocks
}

struct LayerSource {
    const uint8_t *block;
    uint32_t stride;  // bytes from one block to the next (0: the same block)
};

LayerSource CellOf(const TrnTex *tex, uint32_t tile, uint32_t cell, uint32_t lvl) {
    const TrnTexEntry *entry = TrnBlendEntry(tex, tile);
    if (!entry || !entry->lowTile)
        return {WHITE_BLOCK, 0};
    const uint32_t n = CellSide(lvl);
    const auto *level = static_cast<const uint8_t *>(entry->lowTile[lvl]);
    return {level + size_t(cell) * n * n * TRN_DXT3_BLOCK_BYTES, TRN_DXT3_BLOCK_BYTES};
}

}  // namespace

void TrnBlendLoCell(CTerrain *terrain, uint32_t lvl, const uint8_t cornerTiles[4], uint8_t code, uint32_t rowBlocks,
                    uint32_t variantOverride, uint8_t *out) {
    ASSERTMSG(lvl < LTILE_LEVELS, "level < TILE_LEVELS");
    ASSERTMSG(terrain->mapMgr.tileTypes.Count(), "tileType");
    TrnTex *tex = &terrain->tex;
    TrnBlendGroups groups;
    TrnBlendGetGroups(terrain, cornerTiles, code, &groups);
    const uint32_t variant = TrnBlendNextVariant(tex, variantOverride);
    // A fourth type at the corner has no layer left: the highest group is
    // not drawn (told when the codes were computed).
    LayerSource layers[3] = {CellOf(tex, groups.baseTile, BASE_CELL[variant], lvl), {CLEAR_BLOCK, 0}, {CLEAR_BLOCK, 0}};
    const uint32_t drawn = std::min(groups.count, TRN_BLEND_LAYER_GROUPS);
    for (uint32_t g = 0; g < drawn; ++g)
        layers[g + 1] = CellOf(tex, groups.tile[g], groups.mask[g], lvl);
    const uint32_t n = CellSide(lvl);
    for (uint32_t by = 0; by < n; ++by) {
        uint8_t *row = out + size_t(by) * rowBlocks * TRN_DXT1_BLOCK_BYTES;
        for (uint32_t bx = 0; bx < n; ++bx) {
            const uint32_t i = by * n + bx;
            const uint8_t *blocks[3] = {layers[0].block + i * layers[0].stride, layers[1].block + i * layers[1].stride,
                                        layers[2].block + i * layers[2].stride};
            TrnDxtComposite(blocks, row + bx * TRN_DXT1_BLOCK_BYTES);
        }
    }
}

uint32_t TrnBlendLoStep(TrnTex *tex, CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    ASSERT(tex == &terrain->tex);  // the cells draw their variants from the terrain's
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    const uint32_t base = uint32_t(chunk->textureLevel);
    const uint32_t row0 = task->step & STEP_ROW_MASK;
    const uint32_t lvl = base + (task->step >> STEP_LEVEL_SHIFT);
    ASSERTMSG(lvl < LTILE_LEVELS, "level < TILE_LEVELS");
    ASSERTMSG(row0 < CHUNK_SIZE, "row0 < CHUNK_SIZE");
    const uint32_t n = CellSide(lvl), rows = ROWS_PER_STEP[lvl];
    const int32_t cost =
        int32_t(std::min((CHUNK_SIZE * n * n * rows * COST_PER_1024_BLOCKS[lvl]) >> 10, STEP_COST_CAP));
    if (*budget < cost)
        return 0;
    *budget -= cost;

    const uint32_t cx = task->coord[0], cy = task->coord[1];
    TrnTexComputeBlendCodes(tex, terrain, task->coord);
    if (!task->step) {
        ASSERTMSG(!tex->m_colorMap, "!m_loResBuffer");
        const uint32_t side = TRN_COLOR_MAP_SIDE >> base;
        tex->m_colorMap = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u{side, side}, 0, nullptr);
    }
    // Other chunks' passes may have drawn from the generator since the last
    // step: it is brought to this row's place afresh, so that every level
    // and the full-detail path see the same variants.
    TrnTexSeedChunk(tex, task->coord);
    for (uint32_t i = 0; i < row0 * CHUNK_SIZE; ++i)
        tex->random.Next();

    const uint32_t rowBlocks = CHUNK_SIZE * n;
    auto *level = static_cast<uint8_t *>(tex->m_colorMap[lvl - base]);
    uint8_t tiles[2][CHUNK_SIZE + 1];
    uint8_t variants[CHUNK_SIZE];
    TrnBlendReadTileRow(terrain, cx, cy * CHUNK_SIZE + row0, tiles[0]);
    for (uint32_t y = row0; y < row0 + rows; ++y) {
        const uint8_t *top = tiles[(y - row0) & 1];
        uint8_t *bottom = tiles[(y - row0 + 1) & 1];
        TrnBlendReadTileRow(terrain, cx, cy * CHUNK_SIZE + y + 1, bottom);
        TrnBlendReadVariantRow(terrain, cx, cy * CHUNK_SIZE + y, variants);
        uint8_t *out = level + size_t(y) * n * rowBlocks * TRN_DXT1_BLOCK_BYTES;
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            const uint8_t corners[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            TrnBlendLoCell(terrain, lvl, corners, tex->blendCodes[y * CHUNK_SIZE + x], rowBlocks, variants[x],
                           out + size_t(x) * n * TRN_DXT1_BLOCK_BYTES);
        }
    }

    const uint32_t next = row0 + rows;
    if (next < CHUNK_SIZE) {
        task->step = next | (lvl - base) << STEP_LEVEL_SHIFT;
        return 1;
    }
    TrnTexSeedChunk(tex, task->coord);
    if (lvl + 1 == LTILE_LEVELS) {
        task->phase = 4;
        task->step = 0;
    } else {
        task->step = (lvl + 1 - base) << STEP_LEVEL_SHIFT;
    }
    return 1;
}

uint32_t TrnBlendLoMips(TrnTex *tex, CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    if (*budget < MIPS_COST)
        return 0;
    *budget -= MIPS_COST;
    ASSERTMSG(tex->m_colorMap, "m_loResBuffer");
    const uint32_t base = uint32_t(chunk->textureLevel);
    const uint32_t side = TRN_COLOR_MAP_SIDE >> base;
    const uint32_t levels = ImgCalcLevelCount(Coord2u{side, side});
    // The low tiles gave the levels down to 128 × 128 texels; the rest are
    // filtered here.
    for (uint32_t lv = LTILE_LEVELS - base; lv < levels; ++lv) {
        const uint32_t s = side >> lv;
        const auto *above = static_cast<const uint8_t *>(tex->m_colorMap[lv - 1]);
        auto *out = static_cast<uint8_t *>(tex->m_colorMap[lv]);
        if (s < 4) {
            // The level above is one block as well.
            TrnDxtReduceInBlock(above, 2 * s, out);
            continue;
        }
        const uint32_t blocks = s / 4, stride = 2 * blocks;
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                TrnDxtReduce2x2(above + (size_t(2 * by) * stride + 2 * bx) * TRN_DXT1_BLOCK_BYTES, stride,
                                out + (size_t(by) * blocks + bx) * TRN_DXT1_BLOCK_BYTES);
    }
    task->phase = 5;
    task->step = 0;
    return 1;
}
