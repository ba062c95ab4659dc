// The geometry of a chunk being built: its 33 × 33 ordinary vertices in
// progressive order, the 4096 vertices of a chunk drawn at full detail, and
// the per-box roughness and peaks that let the level of detail decide
// without touching the samples again.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "base/services/space.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntexblend.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t SIDE = CHUNK_SIZE + 1;  // samples of a chunk per axis
constexpr float D = float(XY_DIST);

// Texture coordinates of the ordinary vertices, inset by half a texel of a
// 1024-texel light map so that neighbouring chunks never sample each other.
struct UvTable {
    // Entry k serves column k as u and row k as v. It runs from t[0] = 1/2048 to t[32] = 2047/2048
    // in equal steps.
    float t[SIDE];
    UvTable() {
        const float t0 = 1.0f / 2048.0f, t32 = 1.0f - 1.0f / 2048.0f;
        for (uint32_t k = 0; k < SIDE; ++k)
            t[k] = t0 + (t32 - t0) * float(k) / float(CHUNK_SIZE);
    }
};
const UvTable s_uv;

// Moves the shared iterator to the sample and leaves it there. The caller keeps x and y inside the
// rectangle the iterator was begun with. The bytes are copied out instead of being read through a
// float pointer, so the iterator's position needs no particular type or alignment.
float ReadHeight(MapGridIter *it, uint32_t x, uint32_t y) {
    MapGridIterSeek(it, x, y);
    float h;
    std::memcpy(&h, it->current, sizeof h);
    return h;
}

// The rectangle's ends are exclusive and a terrain has one more sample than cells per axis, hence
// the + 1 that keeps the last row and column reachable.
void BeginWholeGrid(MapGridIter *it, const CTerrain *terrain) {
    TrnMapHeightIterBegin(it, terrain, MapTileRect{0, 0, terrain->dims[0] + 1, terrain->dims[1] + 1});
}

// The chunk's 33 × 33 heights, row-major.
void ReadChunkHeights(const CTerrain *terrain, const TrnChunk *chunk, float *heights) {
    const uint32_t x0 = chunk->coord[0] * CHUNK_SIZE, y0 = chunk->coord[1] * CHUNK_SIZE;
    MapGridIter it;
    // Neighbouring chunks share their border samples: sample 32 of one chunk is sample 0 of the
    // next, so the rectangle is SIDE wide and not CHUNK_SIZE.
    TrnMapHeightIterBegin(&it, terrain, MapTileRect{x0, y0, x0 + SIDE, y0 + SIDE});
    uint32_t n = 0;
    do {
        std::memcpy(&heights[n++], it.current, sizeof(float));
    } while (MapGridIterNext(&it));
    ASSERT(n == SIDE * SIDE);
}

// Iterates over the whole grid, not the chunk's rectangle, because a border sample's slope needs
// heights from the chunks next to it. Two chunks therefore compute the same normal at a sample
// they share.
void ReadChunkNormals(const CTerrain *terrain, const TrnChunk *chunk, MathVec3 *normals) {
    MapGridIter it;
    BeginWholeGrid(&it, terrain);
    for (uint32_t j = 0; j < SIDE; ++j) {
        for (uint32_t i = 0; i < SIDE; ++i) {
            const uint32_t sample[2] = {chunk->coord[0] * CHUNK_SIZE + i, chunk->coord[1] * CHUNK_SIZE + j};
            TrnGeoSampleNormal(terrain, sample, &it, &normals[j * SIDE + i]);
        }
    }
}

}  // namespace

// Takes central differences over two cells. The slope along x is (right - left) / 2D; scaling the
// normal by 2 gives (right - left) / D with z = -2, so the result is not of unit length. Up minus
// down matches world y, which falls as rows increase, and z is negative because smaller z is
// higher ground. With D = 96 and heights changing by -10 a column, x is -20 / 96.
void TrnGeoSampleNormal(const CTerrain *terrain, const uint32_t sample[2], MapGridIter *heights, MathVec3 *normal) {
    ASSERT(terrain && heights && normal);
    const uint32_t x = sample[0], y = sample[1];
    ASSERT(x <= terrain->dims[0] && y <= terrain->dims[1]);
    const float self = ReadHeight(heights, x, y);
    // At the terrain's edge the sample itself replaces the missing neighbour, so no read leaves
    // the grid; the difference then spans one cell while the divisor stays D.
    const float left = x > 0 ? ReadHeight(heights, x - 1, y) : self;
    const float right = x < terrain->dims[0] ? ReadHeight(heights, x + 1, y) : self;
    const float up = y > 0 ? ReadHeight(heights, x, y - 1) : self;
    const float down = y < terrain->dims[1] ? ReadHeight(heights, x, y + 1) : self;
    *normal = {(right - left) / D, (up - down) / D, -2.0f};
}

// Fills the staging block with one chunk and remembers which one it holds. The key is the chunk's
// grid coordinate alone, so code that changes heights under a staged chunk has to reset
// stagedChunk to get a refill.
void TrnGeoStageVertices(TrnUpdate *update, const CTerrain *terrain, const TrnChunk *chunk) {
    ASSERT(update && terrain && chunk);
    ASSERT(update->stagingVertices);
    if (update->stagedChunk[0] == chunk->coord[0] && update->stagedChunk[1] == chunk->coord[1])
        return;
    float heights[SIDE * SIDE];
    ReadChunkHeights(terrain, chunk, heights);
    MapGridIter it;
    BeginWholeGrid(&it, terrain);
    auto *vertices = reinterpret_cast<TrnVertex *>(update->stagingVertices);
    for (uint32_t j = 0; j < SIDE; ++j) {
        for (uint32_t i = 0; i < SIDE; ++i) {
            // Heights are read row by row, but s_vertIndex puts each vertex at its place in the
            // progressive order.
            TrnVertex &v = vertices[s_vertIndex[j * SIDE + i]];
            v.position[0] = chunk->origin[0] + D * float(i);
            v.position[1] = chunk->origin[1] - D * float(j);
            v.position[2] = heights[j * SIDE + i];
            const uint32_t sample[2] = {chunk->coord[0] * CHUNK_SIZE + i, chunk->coord[1] * CHUNK_SIZE + j};
            MathVec3 n;
            TrnGeoSampleNormal(terrain, sample, &it, &n);
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
            v.uv[0] = s_uv.t[i];
            v.uv[1] = s_uv.t[j];
        }
    }
    update->stagedChunk[0] = chunk->coord[0];
    update->stagedChunk[1] = chunk->coord[1];
}

// Gives each cell four vertices of its own, 4 · 32 · 32 = 4096, since the blend data written by
// TrnBlendHiCell belongs to a cell and cannot be shared across its borders. The update owns the
// buffer, and each call replaces it, so pointers into the old one die here.
void TrnGeoBuildDetailed(TrnUpdate *update, CTerrain *terrain, const TrnChunk *chunk) {
    ASSERT(update && terrain && chunk);
    MemDelete(update->detailedVertices);
    update->detailedVertices = static_cast<uint8_t *>(MemNew(TRN_DETAILED_VERTICES * TRN_DETAILED_VERTEX_BYTES));
    auto *out = reinterpret_cast<TrnDetailedVertex *>(update->detailedVertices);

    TrnTex *tex = &terrain->tex;
    // The codes for the whole chunk have to exist before the loop below, which reads blendCodes
    // for every cell.
    TrnTexComputeBlendCodes(tex, terrain, chunk->coord);
    TrnTexSeedChunk(tex, chunk->coord);
    float heights[SIDE * SIDE];
    ReadChunkHeights(terrain, chunk, heights);
    // Two tile rows used in turn. Cell row y needs corner rows y and y + 1, so the bottom row of
    // one pass is the top row of the next. At y = 1 the top is tiles[1], read during y = 0, and
    // tiles[0] is overwritten with corner row 2.
    uint8_t tiles[2][SIDE];
    uint8_t variants[CHUNK_SIZE];
    const uint32_t cx = chunk->coord[0], y0 = chunk->coord[1] * CHUNK_SIZE;
    TrnBlendReadTileRow(terrain, cx, y0, tiles[0]);
    // Corners of a cell: top-left, top-right, bottom-left, bottom-right.
    static constexpr uint32_t CORNER[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The step 1/32 is exact in binary, so repeated addition gathers no rounding error and v
    // equals y / 32 exactly.
    float v = 0.0f;
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y, v += 0.03125f) {
        const uint8_t *top = tiles[y & 1];
        uint8_t *bottom = tiles[(y + 1) & 1];
        TrnBlendReadTileRow(terrain, cx, y0 + y + 1, bottom);
        TrnBlendReadVariantRow(terrain, cx, y0 + y, variants);
        float u = 0.0f;
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x, u += 0.03125f) {
            TrnDetailedVertex *cell = out + 4 * (y * CHUNK_SIZE + x);
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t i = x + CORNER[k][0], j = y + CORNER[k][1];
                TrnDetailedVertex &vert = cell[k];
                vert.position[0] = chunk->origin[0] + D * float(i);
                vert.position[1] = chunk->origin[1] - D * float(j);
                vert.position[2] = heights[j * SIDE + i];
                vert.chunkUv[0] = CORNER[k][0] ? u + 0.03125f : u;
                vert.chunkUv[1] = CORNER[k][1] ? v + 0.03125f : v;
            }
            const uint8_t corners[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            TrnBlendHiCell(tex, terrain, corners, tex->blendCodes[y * CHUNK_SIZE + x], variants[x], cell);
        }
    }

    // Normals go in a second pass over a temporary table: a corner shared by four cells is then
    // computed once, not four times.
    auto *normals = static_cast<MathVec3 *>(SpaceAlloc(SIDE * SIDE * sizeof(MathVec3), false));
    ReadChunkNormals(terrain, chunk, normals);
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            TrnDetailedVertex *cell = out + 4 * (y * CHUNK_SIZE + x);
            for (uint32_t k = 0; k < 4; ++k) {
                const MathVec3 &n = normals[(y + CORNER[k][1]) * SIDE + x + CORNER[k][0]];
                cell[k].normal[0] = n.x;
                cell[k].normal[1] = n.y;
                cell[k].normal[2] = n.z;
            }
        }
    }
    SpaceFree(normals);
}

// Measures how far the samples of each box lie from the two triangles that would replace it. The
// error is 4 · sqrt(sum of squared distances) / sample count. With the count outside the root, one
// pit of 960 units in a flat 4-cell box gives 4 · 960 / 25 = 153.6, stored as 154, and counts for
// less in larger boxes.
void TrnGeoComputeErrors(TrnUpdate *update, const CTerrain *terrain, TrnChunk *chunk) {
    ASSERT(update && terrain && chunk);
    ASSERT(chunk->m_errorField);
    float heights[SIDE * SIDE];
    ReadChunkHeights(terrain, chunk, heights);
    for (uint32_t k = 0; k < TRN_SPLITTABLE_BOXES; ++k) {
        const uint32_t bx = uint32_t(s_boxOrigin[k].x), by = uint32_t(s_boxOrigin[k].y);
        const uint32_t e = uint32_t(s_boxSize[k]);
        const float s = D * float(e);
        auto h = [&](uint32_t i, uint32_t j) { return heights[(by + j) * SIDE + bx + i]; };
        // Corners are relative to the box's top-left in x and y only; heights stay absolute, which
        // the planes' d takes up.
        const MathVec3 tl{0, 0, h(0, 0)}, tr{s, 0, h(e, 0)}, bl{0, -s, h(0, e)}, br{s, -s, h(e, e)};
        MathPlane p0, p1;
        MathPlaneFromPoints(&p0, tl, tr, bl);
        MathPlaneFromPoints(&p1, bl, tr, br);
        float sum = 0.0f;
        for (uint32_t j = 0; j <= e; ++j) {
            for (uint32_t i = 0; i <= e; ++i) {
                // The box is cut from top-right to bottom-left, so i + j = e is the diagonal. Its
                // samples lie on the edge both triangles share and are counted once, with p0.
                const MathPlane &p = i + j <= e ? p0 : p1;
                const float dist = p.normal.x * (D * float(i)) + p.normal.y * (-D * float(j)) + p.normal.z * h(i, j) + p.d;
                sum += dist * dist;
            }
        }
        float scale = float((e + 1) * (e + 1));
        MathFastReciprocal(&scale);
        const float error = 4.0f * std::sqrt(sum) * scale;
        // Not-a-number (damaged heights) counts as rough.
        chunk->m_errorField[k] = error < 255.0f ? uint8_t(MathRoundUnsigned(error)) : 255;
    }
}

// Finds the highest sample of every splittable box, and the chunk's height range on the way.
// Highest means smallest z throughout, so the comparisons look for minima.
TrnChunk *TrnGeoComputePeaks(TrnUpdate *update, const CTerrain *terrain, TrnChunk *chunk) {
    ASSERT(update && terrain && chunk);
    ASSERT(chunk->m_peakField);
    float heights[SIDE * SIDE];
    ReadChunkHeights(terrain, chunk, heights);
    auto zOfVertex = [&](uint32_t vertex) {
        const TrnPoint &p = s_vertCoords[vertex];
        return heights[uint32_t(p.y) * SIDE + uint32_t(p.x)];
    };
    float largest = -INFINITY, smallest = INFINITY;
    // Boxes of 2 cells: the highest of their 3 × 3 samples.
    for (uint32_t k = 85; k < TRN_SPLITTABLE_BOXES; ++k) {
        // Together the 2-cell boxes cover all 33 × 33 samples, so this loop alone settles largest
        // and smallest.
        const uint32_t bx = uint32_t(s_boxOrigin[k].x), by = uint32_t(s_boxOrigin[k].y);
        uint32_t best = 0;
        float bestZ = INFINITY;
        for (uint32_t j = 0; j <= 2; ++j) {
            for (uint32_t i = 0; i <= 2; ++i) {
                const uint32_t index = (by + j) * SIDE + bx + i;
                const float z = heights[index];
                if (z > largest)
                    largest = z;
                if (z < smallest)
                    smallest = z;
                // The first sample is taken whatever its value, so best names a vertex of this box
                // even if no comparison succeeds, as with not-a-number heights. The strict test
                // keeps the earliest sample in row order on ties.
                if (z < bestZ || (j == 0 && i == 0)) {
                    bestZ = z;
                    best = uint32_t(s_vertIndex[index]);
                }
            }
        }
        chunk->m_peakField[k] = uint16_t(best);
    }
    // Coarser boxes take the highest peak of their children, the first on
    // ties; box numbers fall level by level.
    for (uint32_t k = 85; k-- > 0;) {
        // The children of box k are 4k + 1 to 4k + 4; box 84 has 337 to 340. Counting k down means
        // they are final before their parent reads them.
        uint16_t best = chunk->m_peakField[4 * k + 1];
        float bestZ = zOfVertex(best);
        for (uint32_t c = 2; c <= 4; ++c) {
            const uint16_t peak = chunk->m_peakField[4 * k + c];
            const float z = zOfVertex(peak);
            if (z < bestZ) {
                bestZ = z;
                best = peak;
            }
        }
        chunk->m_peakField[k] = best;
    }
    // Index 0 holds the largest z, the lowest ground, and index 1 the smallest.
    chunk->zRange[0] = largest;
    chunk->zRange[1] = smallest;
    return chunk;
}
