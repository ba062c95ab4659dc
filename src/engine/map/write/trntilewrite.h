// Writers of terrain tile textures: DXT3 256 × 256 tiles of solid
// colours, one per quadrant, optionally with each quadrant's corner shape in
// its alpha, as the plain file a map ships ("divu", top level only) or in the
// stored form (the "divu" tile with all levels, the chunk file of the low tile
// and average colour, the trailer). Colours that are exact in 5-6-5 come back
// unchanged from the DXT blocks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TrnTestTile {
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // ARGB of quadrants 0..3
    // false: every texel opaque. true: a quadrant is opaque where the cell
    // corner nearest to the texel is in the quadrant's corner mask
    // (quadrants 0..3: masks 12, 2, 5, 8; the 64-texel halves of a quadrant
    // split it), transparent elsewhere.
    bool shapes = false;
};

// A tile of one colour.
TrnTestTile TrnTestTileSolid(uint32_t argb, bool shapes = false);
// The corner mask of each quadrant, unturned and turned by 180 degrees.
inline constexpr uint32_t TRN_TEST_QUADRANT_MASK[4] = {12, 2, 5, 8};
inline constexpr uint32_t TRN_TEST_QUADRANT_MASK_ROT[4] = {3, 4, 10, 1};
// Alpha (0 or 255) of texel (x, y) of quadrant q in its own 0..size-1
// coordinates, size being the quadrant's side at that level.
uint32_t TrnTestTileTexelAlpha(const TrnTestTile &tile, uint32_t q, uint32_t x, uint32_t y, uint32_t size);

// The plain file: "divu" DXT3 256 × 256 with level 0 only.
std::vector<uint8_t> TrnTestTilePlain(const TrnTestTile &tile);
// The high tile of the stored form: "divu" with all 9 levels (each level
// drawn at its own size).
std::vector<uint8_t> TrnTestTileHighDivu(const TrnTestTile &tile);
// Chunk 1 of the stored form: a "dds" DXT3 128 × 128 of 4 levels, cell-major.
// Cell k shows corner mask k: a texel takes the colour of the last of mask
// k's quadrant entries whose shape covers its nearest corner, opaque; a
// texel no entry covers is transparent in the first entry's colour.
std::vector<uint8_t> TrnTestTileLowDds(const TrnTestTile &tile);
// The RGB565 average colour of the tile (the first texel of its 1 × 1 level).
uint16_t TrnTestTileAverage(const TrnTestTile &tile);
// The stored form from its parts: high tile bytes, then a chunk file (type 7)
// with the given chunks, then the trailer {offset, 0, 0x41545458}; offset
// UINT32_MAX: the chunk file's real offset.
std::vector<uint8_t> TrnTestTileAssemble(const std::vector<uint8_t> &high,
                                         const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &chunks,
                                         uint32_t offset = UINT32_MAX);
// The whole stored form of a tile.
std::vector<uint8_t> TrnTestTileStored(const TrnTestTile &tile);
