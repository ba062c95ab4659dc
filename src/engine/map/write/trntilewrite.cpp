/*
 * Builds terrain tile files out of four quadrant colours and a switch for shaped alpha. Draw fills
 * ARGB levels through a callback and converts them to DXT3, and Encode turns them into file bytes;
 * the function that asked for an image frees it afterwards. The high image shows the four
 * quadrants, while the low one shows 16 cells that combine them through the corner masks. A stored
 * tile is the high file, then a RIFF block with the low file and an average colour, then a trailer
 * giving the block's offset.
 */
#include "engine/map/write/trntilewrite.h"

#include "base/os/ostext.h"
#include "base/rtl/rtlhandle.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"

#include "base/os/exe/errdump/ederror.h"

#include <cstring>
#include <functional>

namespace {

constexpr uint32_t HIGH_DIM = 256;
constexpr uint32_t HIGH_LEVELS = 9;
constexpr uint32_t LOW_DIM = 128;
// The cells shrink from 32 to 4 texels over these levels, and 4 is one DXT block; a further level
// would put several cells into one block.
constexpr uint32_t LOW_LEVELS = 4;
constexpr uint32_t BLOCK_BYTES = 16;
constexpr uint16_t ROT = 0x8000;
// Has the ROT bit set and a quadrant of 3 in its low bits, so it must be tested before an entry is
// taken apart.
constexpr uint16_t NONE = 0xFFFF;

// The corner masks' quadrant entries, drawn in order (kept apart from the
// terrain's own table so that the fixtures check it).
constexpr uint16_t MASK_ENTRIES[16][2] = {
    {0 | ROT, 0}, {3 | ROT, NONE}, {1, NONE},       {0 | ROT, NONE}, {1 | ROT, NONE}, {2, NONE},
    {1 | ROT, 1}, {2, 1},          {3, NONE},       {3 | ROT, 3},    {2 | ROT, NONE}, {0 | ROT, 3},
    {0, NONE},    {0, 3 | ROT},    {0, 1},          {2 | ROT, 2},
};

// Bit 0 is the right half, bit 1 the lower: (20, 5) in size 32 gives 1. Size 1 gives 3, as its
// half is 0.
uint32_t Corner(uint32_t x, uint32_t y, uint32_t size) {
    return (x >= size / 2 ? 1u : 0u) | (y >= size / 2 ? 2u : 0u);
}

std::vector<uint8_t> ToVector(const TArray<uint8_t> &bytes) {
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// DXT3 image of `levels` levels whose texels come from texel(level, x, y).
ImgBits Draw(uint32_t dim, uint32_t levels, const std::function<uint32_t(uint32_t, uint32_t, uint32_t)> &texel) {
    const Coord2u dims{dim, dim};
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        auto *p = static_cast<uint32_t *>(argb[l]);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x)
                p[y * d.x + x] = texel(l, x, y);
    }
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT3, dims, levels, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT3, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    GrImageFree(argb);
    return dxt;
}

uint32_t HighTexel(const TrnTestTile &tile, uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t size = HIGH_DIM >> level;
    // The last level is a single texel; a half of 0 would make the remainders below divide by
    // zero.
    const uint32_t half = size >= 2 ? size / 2 : 1;
    const uint32_t q = (x >= half ? 1u : 0u) | (y >= half ? 2u : 0u);
    const uint32_t alpha = TrnTestTileTexelAlpha(tile, q, x % half, y % half, half);
    return (tile.colors[q] & 0xFFFFFF) | alpha << 24;
}

ImgBits DrawHigh(const TrnTestTile &tile, uint32_t levels) {
    return Draw(HIGH_DIM, levels, [&](uint32_t l, uint32_t x, uint32_t y) { return HighTexel(tile, l, x, y); });
}

std::vector<uint8_t> Encode(const char16_t *name, ImgBits bits, uint32_t dim, uint32_t levels) {
    TArray<uint8_t> out;
    const bool written = GrImageWrite(&out, name, bits, nullptr, GR_FORMAT_DXT3, Coord2u{dim, dim}, levels);
    ASSERTMSG(written, "a DXT3 tile");
    return ToVector(out);
}

// Repeats the top bits at the bottom so the full range is reached: 5-bit 31 gives 255 and 16 gives
// 132.
uint32_t Widen(uint32_t v, uint32_t bits) {
    return bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4);
}

}  // namespace

TrnTestTile TrnTestTileSolid(uint32_t argb, bool shapes) {
    TrnTestTile tile;
    for (uint32_t &c : tile.colors)
        c = argb;
    tile.shapes = shapes;
    return tile;
}

uint32_t TrnTestTileTexelAlpha(const TrnTestTile &tile, uint32_t q, uint32_t x, uint32_t y, uint32_t size) {
    if (!tile.shapes)
        return 255;
    return (TRN_TEST_QUADRANT_MASK[q & 3] >> Corner(x, y, size)) & 1 ? 255 : 0;
}

std::vector<uint8_t> TrnTestTilePlain(const TrnTestTile &tile) {
    ImgBits bits = DrawHigh(tile, 1);
    std::vector<uint8_t> out = Encode(u"tile.divu", bits, HIGH_DIM, 1);
    GrImageFree(bits);
    return out;
}

std::vector<uint8_t> TrnTestTileHighDivu(const TrnTestTile &tile) {
    ImgBits bits = DrawHigh(tile, HIGH_LEVELS);
    std::vector<uint8_t> out = Encode(u"tile.divu", bits, HIGH_DIM, HIGH_LEVELS);
    GrImageFree(bits);
    return out;
}

std::vector<uint8_t> TrnTestTileLowDds(const TrnTestTile &tile) {
    ImgBits bits = Draw(LOW_DIM, LOW_LEVELS, [&](uint32_t l, uint32_t x, uint32_t y) {
        const uint32_t cell = 32 >> l;
        const uint32_t k = (y / cell) * 4 + x / cell;
        const uint32_t corner = Corner(x % cell, y % cell, cell);
        // Texels no entry covers keep the first entry's colour with alpha 0. Where both entries
        // cover a texel, the second one wins.
        uint32_t colour = tile.colors[MASK_ENTRIES[k][0] & 3] & 0xFFFFFF, alpha = 0;
        for (uint16_t entry : MASK_ENTRIES[k]) {
            if (entry == NONE)
                continue;
            const uint32_t q = entry & 3;
            const uint32_t mask = (entry & ROT) ? TRN_TEST_QUADRANT_MASK_ROT[q] : TRN_TEST_QUADRANT_MASK[q];
            if (!tile.shapes || (mask >> corner) & 1) {
                colour = tile.colors[q] & 0xFFFFFF;
                alpha = 255;
            }
        }
        return colour | alpha << 24;
    });
    // Cell-major: each level holds cell 0's blocks row by row, then cell 1's.
    for (uint32_t l = 0; l < LOW_LEVELS; ++l) {
        // Blocks per row of the level and per side of a cell: 32 and 8 at level 0, 4 and 1 at
        // level 3.
        const uint32_t row = (LOW_DIM >> l) / 4, n = 8 >> l;
        auto *p = static_cast<uint8_t *>(bits[l]);
        std::vector<uint8_t> ordered;
        for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t by = 0; by < n; ++by)
                for (uint32_t bx = 0; bx < n; ++bx) {
                    // At level 0, block (3, 2) of cell 5 is read from index (8 + 2) * 32 + 8 + 3 =
                    // 331 and lands at 5 * 64 + 2 * 8 + 3 = 339.
                    const uint8_t *block = p + (size_t((k / 4) * n + by) * row + (k % 4) * n + bx) * BLOCK_BYTES;
                    ordered.insert(ordered.end(), block, block + BLOCK_BYTES);
                }
        // Collected in a separate buffer first, since reordering in place would overwrite blocks
        // still to be read.
        std::memcpy(p, ordered.data(), ordered.size());
    }
    std::vector<uint8_t> out = Encode(u"low.dds", bits, LOW_DIM, LOW_LEVELS);
    GrImageFree(bits);
    return out;
}

uint16_t TrnTestTileAverage(const TrnTestTile &tile) {
    ImgBits bits = DrawHigh(tile, HIGH_LEVELS);
    // Even the 1 × 1 level takes a whole block: 8 bytes of alpha, two 565 colours, then 2-bit
    // indices, the lowest being the texel's.
    const auto *b = static_cast<const uint8_t *>(bits[HIGH_LEVELS - 1]);
    const uint32_t c[2] = {uint32_t(b[8] | b[9] << 8), uint32_t(b[10] | b[11] << 8)};
    const uint32_t index = b[12] & 3;
    GrImageFree(bits);
    uint32_t rgb[2][3];
    for (int i = 0; i < 2; ++i) {
        rgb[i][0] = Widen(c[i] >> 11, 5);
        rgb[i][1] = Widen((c[i] >> 5) & 63, 6);
        rgb[i][2] = Widen(c[i] & 31, 5);
    }
    uint32_t v[3];
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t a = rgb[0][ch], z = rgb[1][ch];
        // DXT3 colours use the four-entry palette whichever endpoint is larger.
        const uint32_t palette[4] = {a, z, (2 * a + z + 1) / 3, (a + 2 * z + 1) / 3};
        v[ch] = palette[index];
    }
    // Back to 565 with rounding. The subtraction keeps the top in range: 255 gives (255 - 7 + 4) /
    // 8 = 31, where 259 / 8 would give 32 and spill into the next field.
    const uint32_t r5 = (v[0] - v[0] / 32 + 4) / 8, g6 = (v[1] - v[1] / 64 + 2) / 4, b5 = (v[2] - v[2] / 32 + 4) / 8;
    return uint16_t(r5 << 11 | g6 << 5 | b5);
}

std::vector<uint8_t> TrnTestTileAssemble(const std::vector<uint8_t> &high,
                                         const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &chunks,
                                         uint32_t offset) {
    std::vector<uint8_t> out = high;
    HRiff riff = RiffCreate(7);
    for (const auto &[id, bytes] : chunks) {
        TArray<uint8_t> *data = RiffChunkBeginWrite(riff, id);
        data->AddRange(bytes.data(), uint32_t(bytes.size()));
        RiffChunkEndWrite(riff, id);
    }
    TArray<uint8_t> file;
    RiffSerialize(riff, &file);
    HandleClose(HandleToRec(riff));
    out.insert(out.end(), file.Ptr(), file.Ptr() + file.Count());
    // UINT32_MAX stands for the real start of the RIFF block, the size of `high`; another value is
    // stored unchecked. The words go out low byte first on any host.
    const uint32_t trailer[3] = {offset == UINT32_MAX ? uint32_t(high.size()) : offset, 0, 0x41545458};
    for (uint32_t word : trailer)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(word >> (8 * i)));
    return out;
}

std::vector<uint8_t> TrnTestTileStored(const TrnTestTile &tile) {
    const uint16_t average = TrnTestTileAverage(tile);
    // Chunk 1 holds the low image, chunk 2 the average as two bytes, low byte first.
    return TrnTestTileAssemble(TrnTestTileHighDivu(tile),
                               {{1, TrnTestTileLowDds(tile)}, {2, {uint8_t(average), uint8_t(average >> 8)}}});
}
