// Phase 2 of the texture task: the chunk's light buffer from its corner
// intensities, darkened by its shadow bitmap, then compressed to a DXT5
// light map whose alpha is the darkness. Integer arithmetic throughout.
#include "engine/map/terrain/trntexlight.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Builds one chunk's light map a slice at a time, under a work budget. TrnTexLightStep is called
// repeatedly for a task: the early calls each fill a band of cell rows in the terrain's light
// buffer, and a last one compresses that buffer, stores the image and moves the task to its next
// phase. Progress between calls lives in task->step and the buffer, so the buffer must stay
// untouched until compression. Higher levels use fewer texels per cell: 8, 4, 2 or 1 a side.
constexpr uint32_t CORNERS = TRN_LIGHT_CORNERS;
constexpr uint32_t BORDER = 8;  // bits of the neighbours around the chunk's 256

// Weighted counts of a bit and its two neighbours (1, 2, 1): left bit high.
constexpr uint8_t WEIGHT3[8] = {0, 1, 2, 3, 1, 2, 3, 4};

// Two-bit groups weighted (1, 2, 1): left group in the top bits.
struct Weight6Table {
    uint8_t w[64];
    constexpr Weight6Table() : w{} {
        for (uint32_t v = 0; v < 64; ++v)
            w[v] = uint8_t(std::popcount(v >> 4) + 2 * std::popcount((v >> 2) & 3) + std::popcount(v & 3));
    }
};
constexpr Weight6Table WEIGHT6;

// Maps a ramp position to its DXT5 alpha index. Position 0, the darkest value, is the first
// endpoint and position 7 the second, which DXT5 numbers 0 and 1; the steps between take 2 to 7.
constexpr uint8_t ALPHA_INDEX[8] = {0, 2, 3, 4, 5, 6, 7, 1};

bool CellMasked(const uint8_t *mask, uint32_t x, uint32_t y) {
    return (mask[y * 4 + x / 8] & (0x80u >> (x & 7))) != 0;
}

const uint8_t *BitRow(const uint8_t *bitmap, uint32_t row) {
    return bitmap + row * TRN_SHADOW_ROW_BYTES;
}

// The cell's 8 bits of a bitmap row with one neighbour bit either side
// (bit 9 the left one, bits 8..1 the cell's columns 0..7).
uint32_t Window10(const uint8_t *row, uint32_t x) {
    // Byte 0 of a row is border, so cell x lies in byte x + 1, and both edge cells still have a
    // neighbour to read.
    return (uint32_t(row[x] & 1) << 9) | (uint32_t(row[x + 1]) << 1) | (row[x + 2] >> 7);
}
// Two neighbour bits either side (bits 11, 10 and 1, 0).
uint32_t Window12(const uint8_t *row, uint32_t x) {
    return (uint32_t(row[x] & 3) << 10) | (uint32_t(row[x + 1]) << 2) | (row[x + 2] >> 6);
}

void Interpolate(uint8_t *block, uint32_t pitch, uint32_t level, int32_t i00, int32_t i10, int32_t i01,
                 int32_t i11) {
    switch (level) {
    case 0:
    case 1: {
        const int32_t n = 8 >> level, shift = 3 - int32_t(level), half = n / 2;
        for (int32_t j = 0; j < n; ++j) {
            uint8_t *out = block + uint32_t(j) * pitch;
            for (int32_t i = 0; i < n; ++i) {
                // The cell is split along the diagonal from i10 to i01, each half being a plane
                // through its three corners; both formulas agree on the diagonal. At level 0, i00
                // = 100, i10 = 180 and i01 = 100 give texel (2, 0) as (800 + 4 + 160) >> 3 = 120.
                const int32_t v = i + j <= n
                                      ? (n * i00 + half + i * (i10 - i00) + j * (i01 - i00)) >> shift
                                      : (n * i11 + half - (n - i) * (i11 - i01) - (n - j) * (i11 - i10)) >> shift;
                out[i] = uint8_t(v);
            }
        }
        break;
    }
    case 2:
        block[0] = uint8_t(i00);
        block[1] = uint8_t((i00 + i10 + 1) >> 1);
        block[pitch] = uint8_t((i00 + i01 + 1) >> 1);
        block[pitch + 1] = uint8_t((i01 + i10 + 1) >> 1);
        break;
    default:
        block[0] = uint8_t(i00);
        break;
    }
}

// texel · (W − S) + shadow · S over W, W a power of two.
uint8_t Darken(uint32_t texel, uint32_t s, uint32_t shift) {
    // s must not exceed W, or w - s wraps. The weights of each filter in Shade add up to exactly
    // W, so a fully shadowed texel becomes TRN_SHADOW_VALUE.
    const uint32_t w = 1u << shift;
    return uint8_t((texel * (w - s) + TRN_SHADOW_VALUE * s) >> shift);
}

void Shade(uint8_t *block, uint32_t pitch, uint32_t level, const uint8_t *bitmap, uint32_t x, uint32_t y) {
    const uint32_t top = BORDER + 8 * y;  // first bitmap row of the cell
    switch (level) {
    case 0: {
        uint32_t win[10];
        uint32_t any = 0;
        for (uint32_t k = 0; k < 10; ++k)
            any |= win[k] = Window10(BitRow(bitmap, top - 1 + k), x);
        // With no shadow bit in reach, Darken would return every texel unchanged.
        if (!any)
            return;
        for (uint32_t j = 0; j < 8; ++j) {
            if (!(win[j] | win[j + 1] | win[j + 2]))
                continue;
            uint8_t *out = block + j * pitch;
            for (uint32_t i = 0; i < 8; ++i) {
                const uint32_t sh = 7 - i;
                // Texel row j is win[j + 1], since the windows start one row above the cell. A
                // lone shadow bit on the texel itself scores 2 · 2 = 4 of 16, moving it a quarter
                // of the way to the shadow value.
                const uint32_t s = WEIGHT3[(win[j] >> sh) & 7] + 2 * WEIGHT3[(win[j + 1] >> sh) & 7] +
                                   WEIGHT3[(win[j + 2] >> sh) & 7];
                out[i] = Darken(out[i], s, 4);
            }
        }
        break;
    }
    case 1: {
        uint32_t win[12];
        uint32_t any = 0;
        for (uint32_t k = 0; k < 12; ++k)
            any |= win[k] = Window12(BitRow(bitmap, top - 2 + k), x);
        if (!any)
            return;
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t *r = win + 2 * j;  // rows 2j − 2 .. 2j + 3 of the cell
            uint8_t *out = block + j * pitch;
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t sh = 6 - 2 * i;
                auto h = [&](uint32_t k) { return uint32_t(WEIGHT6.w[(r[k] >> sh) & 63]); };
                // Each texel spans 2 × 2 bits and is filtered over 6 × 6. A row scores up to 8, so
                // the sum reaches at most 8 + 8 + 2 · 16 + 8 + 8 = 64.
                const uint32_t s = h(0) + h(1) + 2 * (h(2) + h(3)) + h(4) + h(5);
                out[i] = Darken(out[i], s, 6);
            }
        }
        break;
    }
    case 2:
        for (uint32_t j = 0; j < 2; ++j) {
            // A plain count from here on: each texel covers 4 × 4 bits of its own cell, without
            // neighbours.
            uint32_t hi = 0, lo = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint8_t bits = BitRow(bitmap, top + 4 * j + k)[x + 1];
                hi += uint32_t(std::popcount(uint32_t(bits >> 4)));
                lo += uint32_t(std::popcount(uint32_t(bits & 15)));
            }
            block[j * pitch] = Darken(block[j * pitch], hi, 4);
            block[j * pitch + 1] = Darken(block[j * pitch + 1], lo, 4);
        }
        break;
    default: {
        uint32_t s = 0;
        for (uint32_t k = 0; k < 8; ++k)
            s += uint32_t(std::popcount(uint32_t(BitRow(bitmap, top + k)[x + 1])));
        block[0] = Darken(block[0], s, 6);
        break;
    }
    }
}

}  // namespace

// Needs row0 + rows to be at most CHUNK_SIZE, because cell row y also reads corner row y + 1. A
// band writes only its own part of the buffer, so bands can be filled in separate calls.
void TrnLightFillRows(const uint8_t corners[TRN_LIGHT_CORNERS * TRN_LIGHT_CORNERS], const uint8_t *mask,
                      const uint8_t *bitmap, uint32_t level, uint32_t row0, uint32_t rows, uint8_t *buffer) {
    ASSERTMSG(level < TRN_LIGHT_LEVELS, "context.level < arrsize(s_tileShader)");
    const uint32_t n = 8 >> level, pitch = TrnLightMapSide(level);
    for (uint32_t y = row0; y < row0 + rows; ++y) {
        const uint8_t *c0 = corners + y * CORNERS;
        const uint8_t *c1 = c0 + CORNERS;
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            uint8_t *block = buffer + y * n * pitch + x * n;
            if (CellMasked(mask, x, y)) {
                for (uint32_t j = 0; j < n; ++j)
                    std::memset(block + j * pitch, TRN_SHADOW_VALUE, n);
                continue;
            }
            Interpolate(block, pitch, level, c0[x], c0[x + 1], c1[x], c1[x + 1]);
            Shade(block, pitch, level, bitmap, x, y);
        }
    }
}

void TrnLightEncodeBlock(const uint8_t values[16], uint32_t shadowColor, uint8_t block[16]) {
    uint32_t mx = values[0], mn = values[0];
    for (uint32_t t = 1; t < 16; ++t) {
        mx = std::max<uint32_t>(mx, values[t]);
        mn = std::min<uint32_t>(mn, values[t]);
    }
    // Alpha is darkness, so the darkest value gives the larger endpoint. DXT5 interpolates six
    // steps between the endpoints only when the first is the greater.
    block[0] = uint8_t(255 - mn);
    block[1] = uint8_t(255 - mx);
    // A 16.16 factor that maps mn..mx to 0..7. For 100 to 240 it is 3276, and a value of 160 gives
    // (60 · 3276 + 0x8000) >> 16 = 3, hence index 4. A uniform block takes 0, which avoids
    // dividing by zero and puts all its texels on index 0.
    const uint32_t ramp = mx == mn ? 0 : 0x70000 / (mx - mn);
    uint64_t indices = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t p = ((values[t] - mn) * ramp + 0x8000) >> 16;
        indices |= uint64_t(ALPHA_INDEX[p]) << (3 * t);
    }
    for (uint32_t b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(indices >> (8 * b));
    for (uint32_t b = 0; b < 4; ++b)
        block[8 + b] = uint8_t(shadowColor >> (8 * b));
    // Zero selectors pick the first colour for the whole block, so only the low 16 bits of
    // shadowColor show.
    std::memset(block + 12, 0, 4);
}

// Uses up the buffer: each smaller level is averaged into its top left corner, still at the full
// pitch. Returns null if the image cannot be allocated.
ImgBits TrnLightCompress(uint8_t *buffer, uint32_t level, uint32_t shadowColor) {
    const uint32_t side = TrnLightMapSide(level), pitch = side;
    const Coord2u dims{side, side};
    ImgBits image = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    if (!image)
        return nullptr;
    const uint32_t levels = ImgCalcLevelCount(dims);
    for (uint32_t lv = 0, s = side; lv < levels; ++lv, s >>= 1) {
        uint8_t *out = static_cast<uint8_t *>(image[lv]);
        // A level under 4 × 4 still encodes one whole block of the buffer.
        const uint32_t blocks = std::max(1u, s / 4);
        const uint32_t groups = std::min(2u, s / 2);  // 2 × 2 groups a block side
        for (uint32_t by = 0; by < blocks; ++by) {
            for (uint32_t bx = 0; bx < blocks; ++bx, out += 16) {
                uint8_t v[16];
                const uint8_t *src = buffer + 4 * by * pitch + 4 * bx;
                for (uint32_t r = 0; r < 4; ++r)
                    std::memcpy(v + 4 * r, src + r * pitch, 4);
                TrnLightEncodeBlock(v, shadowColor, out);
                // The next level's source, written where this level's values
                // have all been read.
                for (uint32_t gy = 0; gy < groups; ++gy) {
                    for (uint32_t gx = 0; gx < groups; ++gx) {
                        const uint8_t *g = v + 8 * gy + 2 * gx;
                        // The target lies in a block already encoded, or in this one, whose values
                        // were copied to v. Block (3, 2) writes columns 6 and 7 of rows 4 and 5,
                        // inside block (1, 1).
                        buffer[(2 * by + gy) * pitch + 2 * bx + gx] =
                            uint8_t((uint32_t(g[0]) + g[1] + g[4] + g[5]) >> 2);
                    }
                }
            }
        }
    }
    return image;
}

// Returns 0 with task and budget unchanged when the budget is too small, or 1 after doing one step
// and charging its cost.
uint32_t TrnTexLightStep(CTerrain *terrain, TrnTextureTask *task, uint32_t *budget) {
    ASSERTMSG(task, "task");
    const uint32_t cx = task->coord[0], cy = task->coord[1];
    TrnChunk *chunk = TrnChunkMgrGet(&terrain->chunks, cx, cy);
    ASSERTMSG(chunk, "chunk");
    // Must not change while the task is filling: pitch, step count and band height all follow from
    // it.
    const uint32_t level = uint32_t(chunk->textureLevel);
    ASSERTMSG(level < TRN_LIGHT_LEVELS, "context.level < arrsize(s_tileShader)");
    TrnTex &tex = terrain->tex;
    if (task->step < TRN_LIGHT_STEP_COMPRESS) {
        const uint32_t cost = std::min(TRN_LIGHT_STEP_COST[level], TRN_LIGHT_STEP_MAX_COST);
        if (*budget < cost)
            return 0;
        *budget -= cost;
        const uint32_t steps = TRN_LIGHT_STEP_COUNT[level];
        // The step count must divide CHUNK_SIZE, or the last rows would be left unfilled.
        const uint32_t rows = CHUNK_SIZE / steps;
        uint8_t corners[CORNERS * CORNERS];
        const MapTiledGrid &grid = terrain->mapMgr.intensity;
        for (uint32_t j = 0; j < CORNERS; ++j) {
            const uint32_t y = cy * CHUNK_SIZE + j;
            std::memcpy(corners + j * CORNERS, MapTiledGridAt(grid, cx * CHUNK_SIZE, y), CHUNK_SIZE);
            // The last corner is the first sample of the next chunk, so it is looked up apart from
            // the copied run. For the last chunk it is the grid's extra border sample.
            corners[j * CORNERS + CHUNK_SIZE] = *static_cast<const uint8_t *>(MapTiledGridAt(grid, (cx + 1) * CHUNK_SIZE, y));
        }
        const TrnShadowStore &shadows = terrain->mapMgr.shadows;
        const uint32_t index = cy * shadows.gridDims[0] + cx;
        ASSERTMSG(index < shadows.records.Count(), "index < m_count");
        TrnLightFillRows(corners, shadows.records[index].mask, tex.shadowBitmap, level, task->step * rows, rows,
                         tex.lightBuffer);
        task->step = task->step + 1 == steps ? TRN_LIGHT_STEP_COMPRESS : task->step + 1;
        return 1;
    }
    ASSERTMSG(task->step < 2 * TRN_LIGHT_STEP_COMPRESS, "No valid case for switch variable 'task->step'");
    const uint32_t cost = TRN_LIGHT_COMPRESS_COST[level];
    if (*budget < cost)
        return 0;
    *budget -= cost;
    // The pointer is overwritten below, so an earlier light map must have been taken out by now.
    ASSERTMSG(!tex.m_lightMap, "!m_lightMap");
    tex.m_lightMap = TrnLightCompress(tex.lightBuffer, level, tex.shadowColor);
    task->phase = chunk->FlagTest(CHUNK_FLAG_NEAR) ? 5 : 3;
    task->step = 0;
    return 1;
}
