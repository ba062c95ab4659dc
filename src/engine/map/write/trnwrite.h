// Writers of terrain element data for tests, benchmarks and generated maps:
// the stripped form (packed header, Huffman-coded heights, bit-packed lists,
// run-length shadows) and the bloated form the bloat makes of it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One block of 4 × 4 samples as 16 coefficients (k = 4 · row + column).
using TrnTestBlock = std::array<int32_t, 16>;

// The forward transform of one block: exact when every sample is a multiple
// of 16 (the two passes each divide by 4).
TrnTestBlock TrnTestBlockForward(const int32_t samples[16]);

// A stripped height stream of dims.x · dims.y samples given in row order.
// Samples are rounded to multiples of 16 so that the stream decodes to them
// exactly.
std::vector<uint8_t> TrnTestEncodeHeights(const uint32_t dims[2], const float *rowHeights);
// The same from given coefficients: 64 blocks a chunk (block rows, then
// blocks west to east), chunks in chunk order.
std::vector<uint8_t> TrnTestEncodeBlocks(const uint32_t dims[2], const std::vector<TrnTestBlock> &blocks);

struct TrnTestTerrain {
    uint32_t dims[2] = {64, 64};      // cells, multiples of 32
    std::vector<float> heights;       // row order, dims.x × dims.y; empty: flat 0
    std::vector<uint8_t> tileIds;     // row order, one a cell; empty: all 0
    std::vector<uint8_t> tileTypes{0};
    std::vector<uint8_t> tileSurfaces{0};
    std::vector<uint8_t> variants;    // rows of dims.x / 4 bytes; empty: all 0
    // Per chunk (chunk order): a 9248-byte shadow bitmap and a 128-byte cell
    // mask; empty: no shadow sub-chunk data (the store stays empty).
    std::vector<std::vector<uint8_t>> shadowBitmaps;
    std::vector<std::vector<uint8_t>> shadowMasks;
    uint32_t radiusChunks = 8;
    uint8_t elevation = 90;      // steps of pi / 508
    uint16_t shadowColor = 0;    // 5-6-5
    uint8_t ambient = 70;        // steps of 2 / 255
    uint8_t diffuse = 89;
    bool shiny = false;
    float shinyValues[4] = {};   // normal scale, shiny height, shiny scale, shiny strength
};

// A terrain of the map rectangle's size (width and height in units, each a
// multiple of 3072) whose heights come from height(x, y) at each sample's
// world position (x0 and y1 the rectangle's west and north edges); null
// height: flat 0.
TrnTestTerrain TrnTestTerrainFor(float x0, float y0, float x1, float y1,
                                 const std::function<float(float x, float y)> &height = nullptr);
std::vector<uint8_t> TrnTestWriteStripped(const TrnTestTerrain &terrain);
// The bloated form, heights as given (intensities computed as the bloat
// does); for heights that are multiples of 16 it is byte for byte what
// TerrainBloatData makes of TrnTestWriteStripped.
std::vector<uint8_t> TrnTestWriteBloated(const TrnTestTerrain &terrain);

// A w × h cell terrain with every table filled: heights in multiples of 16
// (one detail past the height stream's escape), tile ids over six tiles,
// variants, the light record, shadows in every chunk (unless `shadows` is
// false) and the shiny record (unless `shiny` is false).
TrnTestTerrain TrnTestTerrainRich(uint32_t w, uint32_t h, bool shadows = true, bool shiny = true);
