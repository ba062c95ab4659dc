// Blend codes of a chunk's cells and the layer choice shared by the
// low-detail and the full-detail blending: tiles of a higher type are
// painted over those of a lower type, each group of equal type over the
// corners it holds.
#include "engine/map/terrain/trntexblend.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

// A mask fills one or two quadrant shapes, and an unused second place in its row holds
// TRN_TILE_NONE. Mask 2 counts 1 and mask 6 counts 2.
uint32_t QuadrantEntries(uint32_t mask) {
    return tileVar[mask][1] == TRN_TILE_NONE ? 1 : 2;
}

}  // namespace

// Sorts the types with the corner numbers carried along, then packs the corners with the lowest
// type in the low bits. Types 1, 1, 0, 1 exchange once, at pair (0, 2), which leaves corners 2, 1,
// 0, 3 and the code 0xC6.
uint8_t TrnBlendCodeOf(const uint8_t types[4]) {
    uint8_t type[4] = {types[0], types[1], types[2], types[3]};
    uint8_t corner[4] = {0, 1, 2, 3};
    // This exact exchange order, strictly greater only: cells that tie
    // choose the same corners on every path and every machine.
    static constexpr uint8_t PAIRS[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto &p : PAIRS) {
        if (type[p[0]] > type[p[1]]) {
            std::swap(type[p[0]], type[p[1]]);
            std::swap(corner[p[0]], corner[p[1]]);
        }
    }
    return uint8_t(corner[0] | corner[1] << 2 | corner[2] << 4 | corner[3] << 6);
}

uint8_t TrnBlendTileType(const CTerrain *terrain, uint32_t tile) {
    const TArray<uint8_t> &types = terrain->mapMgr.tileTypes;
    return tile < types.Count() ? types[tile] : 0;
}

// Walks the corners in code order. The code must come from the types of these same tiles: equal
// types then lie side by side, and comparing with the last group is enough. Types 0, 1, 2, 2 give
// a base and two groups with masks 2 and 12.
void TrnBlendGetGroups(const CTerrain *terrain, const uint8_t cornerTiles[4], uint8_t code, TrnBlendGroups *out) {
    const uint32_t first = code & 3;
    const uint32_t baseType = TrnBlendTileType(terrain, cornerTiles[first]);
    out->baseTile = cornerTiles[first];
    out->count = 0;
    uint32_t groupType = baseType;
    for (uint32_t k = 1; k < 4; ++k) {
        const uint32_t corner = (code >> (2 * k)) & 3;
        const uint32_t type = TrnBlendTileType(terrain, cornerTiles[corner]);
        // Types are compared, not tiles, so a second tile of the base's type is dropped from the
        // cell.
        if (type == baseType)
            continue;  // the base covers it
        if (!out->count || type != groupType) {
            out->tile[out->count] = cornerTiles[corner];
            out->mask[out->count] = 0;
            ++out->count;
            groupType = type;
        }
        out->mask[out->count - 1] = uint8_t(out->mask[out->count - 1] | 1u << corner);
    }
}

uint32_t TrnBlendNextVariant(TrnTex *tex, uint32_t variantOverride) {
    // Drawn even when the override wins. The low path finds its place again by skipping one value
    // per cell, so a cell that drew none would shift the variants of those after it.
    const uint32_t variant = tex->random.Next() & 3;
    return variantOverride ? variantOverride : variant;
}

// Stops at the first group that does not fit and does not try later ones, so the result is a
// leading run of the groups. TrnBlendHiLayers relies on this to stay within its three slots.
uint32_t TrnBlendHiGroupCount(const TrnBlendGroups &groups) {
    uint32_t entries = 0, n = 0;
    for (; n < groups.count; ++n) {
        entries += QuadrantEntries(groups.mask[n]);
        if (entries > TRN_BLEND_UPPER_ENTRIES)
            break;
    }
    return n;
}

const TrnTexEntry *TrnBlendEntry(const TrnTex *tex, uint32_t tile) {
    const TArray<TrnTexEntry *> &entries = tex->atlas.entries;
    return tile < entries.Count() ? entries[tile] : nullptr;
}

void TrnBlendReadTileRow(const CTerrain *terrain, uint32_t cx, uint32_t y, uint8_t out[CHUNK_SIZE + 1]) {
    const MapTiledGrid &grid = terrain->mapMgr.tileIds;
    std::memcpy(out, MapTiledGridAt(grid, cx * CHUNK_SIZE, y), CHUNK_SIZE);
    // The last sample belongs to the next chunk and is looked up by its own position; only the
    // CHUNK_SIZE samples before it are taken to lie side by side.
    out[CHUNK_SIZE] = *static_cast<const uint8_t *>(MapTiledGridAt(grid, (cx + 1) * CHUNK_SIZE, y));
}

// Four cells share a byte, the leftmost in the lowest bits: x = 5 is read from byte 1, shifted by
// 2.
void TrnBlendReadVariantRow(const CTerrain *terrain, uint32_t cx, uint32_t y, uint8_t out[CHUNK_SIZE]) {
    const TrnMap &map = terrain->mapMgr;
    const uint32_t rowBytes = map.dims[0] / 4;
    const uint8_t *bytes = map.variants.Ptr() + size_t(y) * rowBytes + cx * (CHUNK_SIZE / 4);
    for (uint32_t x = 0; x < CHUNK_SIZE; ++x)
        out[x] = uint8_t((bytes[x / 4] >> (2 * (x % 4))) & 3);
}

void TrnTexSeedChunk(TrnTex *tex, const uint32_t chunk[2]) {
    // The shift binds first, so chunk (3, 5) seeds with 0x30005. Both detail levels must start
    // from this seed to show the same ground.
    tex->random.Seed(chunk[0] << 16 ^ chunk[1]);
}

void TrnTexComputeBlendCodes(TrnTex *tex, const CTerrain *terrain, const uint32_t chunk[2]) {
    ASSERTMSG(terrain->mapMgr.tileTypes.Count(), "tileTypes");
    // Only the coordinates are compared, so a change to the tiles goes unseen until another chunk
    // has been computed in between.
    if (tex->blendChunk[0] == chunk[0] && tex->blendChunk[1] == chunk[1])
        return;
    const uint32_t cx = chunk[0], cy = chunk[1];
    uint8_t rows[2][CHUNK_SIZE + 1];
    TrnBlendReadTileRow(terrain, cx, cy * CHUNK_SIZE, rows[0]);
    // Cells whose layers cannot all be drawn and cells with a tile that has
    // no texture are map faults: drawn as far as they go, told once here.
    uint32_t crowded = 0, untextured = 0;
    // The two buffers swap roles on each row: the bottom samples of one cell row are the top
    // samples of the next, and each sample row is read once.
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y) {
        const uint8_t *top = rows[y & 1];
        uint8_t *bottom = rows[(y + 1) & 1];
        TrnBlendReadTileRow(terrain, cx, cy * CHUNK_SIZE + y + 1, bottom);
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            const uint8_t tiles[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            const uint8_t types[4] = {TrnBlendTileType(terrain, tiles[0]), TrnBlendTileType(terrain, tiles[1]),
                                      TrnBlendTileType(terrain, tiles[2]), TrnBlendTileType(terrain, tiles[3])};
            const uint8_t code = TrnBlendCodeOf(types);
            tex->blendCodes[y * CHUNK_SIZE + x] = code;
            TrnBlendGroups groups;
            TrnBlendGetGroups(terrain, tiles, code, &groups);
            // Counts a cell that either path would cut short. Masks 6 and 8 are two groups, enough
            // for the low path, but need three quadrant entries.
            if (groups.count > TRN_BLEND_LAYER_GROUPS || TrnBlendHiGroupCount(groups) < groups.count)
                ++crowded;
            bool missing = !TrnBlendEntry(tex, groups.baseTile);
            for (uint32_t g = 0; g < groups.count; ++g)
                missing = missing || !TrnBlendEntry(tex, groups.tile[g]);
            if (missing)
                ++untextured;
        }
    }
    // Marks the codes as held. Later calls for this chunk return early, which also keeps the
    // message below from repeating.
    tex->blendChunk[0] = cx;
    tex->blendChunk[1] = cy;
    if (crowded || untextured)
        LogMsgA(2, "Terrain chunk (%u, %u): %u cells with more tile layers than can be drawn, %u cells with a tile "
                   "that has no texture.", cx, cy, crowded, untextured);
}
