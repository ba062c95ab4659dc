// Chunk level of detail: the camera distance picks each chunk's distance
// level and how far its box quadtree is split; the leaf boxes' triangles
// become the chunk's index buffer, installed with its geoset and material
// into its drawable model.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <cstring>

namespace {

// Drives a terrain chunk from camera distance to drawable mesh. TrnChunkUpdateDistanceLevel comes
// first, because it sets the near and full-detail flags that TrnChunkUpdateLod reads when it fills
// newBoxes and queues the chunk and affected neighbours for triangulation. Once a chunk awaits
// modeling, TrnChunkBuildIndices turns its leaf boxes and triangle bits into an index buffer,
// which TrnChunkInstallModel hands to the geoset. Chunk flags carry the state from step to step,
// while the inverse scale below and the index scratch are shared by all chunks.
float s_lodScaleInv = 1.0f;

constexpr uint32_t INDEX_SCRATCH = 6144;  // a full-detail chunk: 2048 triangles
// Filled from the start for one chunk at a time and copied out by TrnChunkBuildIndices, so two
// chunks must not be built at once.
uint16_t s_indexScratch[INDEX_SCRATCH];

constexpr float LOD_DISTANCE_UNITS = 5000.0f;
constexpr float LOD_QUARTIC = 1e-13f;
constexpr float LOD_BOX_FACTOR = 0.6666667f;
// Beyond this the wanted box size exceeds any box: keeps the float to
// integer step in range for any camera.
constexpr float LOD_WANT_CAP = 64.0f;
// Error units a child box may lie below its parent and still be merged into it.
constexpr uint32_t MERGE_TOLERANCE = 6;
// A box with an error above this is split once even where the distance would leave it whole.
constexpr uint32_t ROUGH_BOX = 40;

// Distance beyond which a chunk drops a distance level, by texture quality.
constexpr float LEVEL_OFFSET[5] = {1535.69287109375f, 1535.69287109375f, 3071.69287109375f, 3071.69287109375f,
                                   3071.69287109375f};
constexpr uint32_t MAX_DISTANCE_LEVEL = 3;

// Cleared together when a chunk leaves level 0, so that no stale near state survives.
constexpr uint32_t NEAR_FLAGS = CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_NEAR_CHANGED;

template <class H>
void CloseHandle(H *handle) {
    // The handle is nulled as well as closed, because the callers test these fields for null to
    // see whether an object is present.
    HandleCloseSafe(HandleToRec(*handle));
    *handle = nullptr;
}

// Grows with the distance and, through the quartic term, faster for far
// terrain.
float TrnLodCornerError(const float camera[3], float x, float y, float z) {
    const float dx = camera[0] - x;
    const float dy = camera[1] - y;
    const float dz = camera[2] - z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    float d = d2;
    MathSqrt(&d);
    float k = s_lodScaleInv * LOD_DISTANCE_UNITS;
    MathFastReciprocal(&k);
    const float quartic = d2 * d2;
    // With an inverse scale of 1, a distance of 5000 gives about (5000 + 62.5) / 5000 = 1.01, and
    // 20000 gives (20000 + 16000) / 5000 = 7.2, where the linear part alone would give 4.
    return (d + LOD_QUARTIC * quartic) * k;
}

// Writes the box map of newBoxes; returns whether it differs from curBoxes
// and, in *borderMask, the chunk borders touched by boxes that changed.
bool TrnChunkSelectBoxes(TrnChunk *chunk, const float camera[3], uint32_t *borderMask) {
    // The chunk extends toward +x and −y from its origin. The corner heights are stored row by
    // row, so index 2 is the left corner of the far row and index 3 the right one.
    const float x0 = chunk->origin[0];
    const float y0 = chunk->origin[1];
    const float e00 = TrnLodCornerError(camera, x0, y0, chunk->cornerZ[0]);
    const float e10 = TrnLodCornerError(camera, x0 + TRN_CHUNK_UNITS, y0, chunk->cornerZ[1]);
    const float e11 = TrnLodCornerError(camera, x0 + TRN_CHUNK_UNITS, y0 - TRN_CHUNK_UNITS, chunk->cornerZ[3]);
    const float e01 = TrnLodCornerError(camera, x0, y0 - TRN_CHUNK_UNITS, chunk->cornerZ[2]);

    TrnBoxState *next = &chunk->newBoxes;
    const TrnBoxState *cur = &chunk->curBoxes;
    // Only the box bits are cleared. The triangle bits behind them stay as they are, and so does
    // the leaf chain, which TrnChunkUpdateLod has already moved to curBoxes.
    std::memset(next->m_boxMap, 0, TRN_TRI_BITS_OFFSET);
    next->m_boxMap[0] = 0xFF;
    next->leafCount = 1;
    next->signature = 0;
    const uint8_t *error = chunk->m_errorField;

    uint32_t mask = 0;
    // Each level pops one box and pushes four, a net three. Only sizes 32, 16, 8 and 4 push
    // children, so at most 13 entries are in use.
    uint32_t stack[32];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t b = stack[--depth];
        const uint32_t size = uint32_t(s_boxSize[b]);
        ASSERTMSG(size >= 2, "boxSize >= 2");
        // The four corner errors are interpolated bilinearly at the box's origin corner, not at
        // its centre, with u running along x and w along the rows.
        const float u = float(s_boxOrigin[b].x) / float(CHUNK_SIZE);
        const float w = float(s_boxOrigin[b].y) / float(CHUNK_SIZE);
        const float top = e00 + u * (e10 - e00);
        const float bottom = e01 + u * (e11 - e01);
        float v = (top + w * (bottom - top)) * LOD_BOX_FACTOR;
        // The negated comparison also catches NaN, which would otherwise reach the integer
        // conversion.
        if (!(v < LOD_WANT_CAP))
            v = LOD_WANT_CAP;
        if (!(v > 0.0f))
            v = 0.0f;
        const uint32_t n = MathFloorUnsigned(v);
        // Rounds to a power-of-two box size: n = 0 gives 1, n = 1 gives 2, n = 2 or 3 gives 4, and
        // n = 4 gives 8. At the cap, n = 64 gives 128, larger than the root box of 32.
        uint32_t want = 1u << MathHighBitPos(2 * n + 1);

        uint32_t t = b;
        if (want >= size) {
            want = size;
        } else {
            // Goes down through first children to the box of the wanted size at b's origin corner.
            // From box 0 of size 32 with want 8, t goes 0, 1, 5.
            for (uint32_t s = size; s > want; s /= 2)
                t = 4 * t + 1;
            // Smooth finer boxes add nothing: grow back while the four
            // siblings lie within the tolerance below their parent. A sibling
            // rougher than its parent wraps to a large difference.
            while (want < size) {
                // t is a first child here, so its siblings are t to t + 3 and this division gives
                // their common parent. For t = 5 that is box 1, with siblings 5 to 8.
                const uint32_t parent = (t - 1) / 4;
                bool smooth = true;
                for (uint32_t i = 0; i < 4 && smooth; ++i) {
                    // Boxes of size 1 count as error 0 without reading the error field, so they
                    // merge only when their parent's own error is within the tolerance. A parent
                    // of 20 over a sibling of 15 is smooth, while a sibling of 21 wraps and stops
                    // the merging.
                    const uint32_t field = want < 2 ? 0 : error[t + i];
                    smooth = uint32_t(error[parent]) - field <= MERGE_TOLERANCE;
                }
                if (!smooth)
                    break;
                want *= 2;
                t = parent;
            }
        }
        // When want equals size, t is b again, either untouched or grown all the way back, so this
        // reads b's own error.
        if (want == size && error[t] > ROUGH_BOX)
            want = size / 2;

        // However small the wanted size, b is split by one level only. Each child is then judged
        // at its own origin, so detail can differ within the chunk.
        if (want < size) {
            if (TrnBoxIsSplit(next, b))
                continue;
            TrnBoxSplit(next, b);
            // Only a box whose split state differs from the current one marks its borders, which
            // keeps neighbours from being queued for nothing.
            if (!TrnBoxIsSplit(cur, b))
                mask |= uint32_t(s_boxBorderMask[b]);
            // Children of size 1 cannot split further, so they are not visited. This is what
            // upholds the size assertion above.
            if (size > 2) {
                for (uint32_t i = 4; i >= 1; --i)
                    stack[depth++] = 4 * b + i;
            }
        } else if (TrnBoxIsSplit(cur, b)) {
            // The box was split and is now whole. Its former descendants are not visited, so its
            // own mask stands for them.
            mask |= uint32_t(s_boxBorderMask[b]);
        }
    }
    *borderMask = mask;
    // The signature depends on the order of the splits as well as on the boxes: splitting 0 and
    // then 1 gives 4 + 65542 = 65546. The fixed visiting order above is therefore what makes equal
    // trees compare equal.
    return next->leafCount != cur->leafCount || next->signature != cur->signature;
}

void QueueTriangulation(TrnChunk *chunk, TArray<TrnCoord> *triangulationList) {
    // The flag records that the chunk is in the list. Callers test it first, so that a chunk is
    // not added twice.
    chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    triangulationList->Add(TrnCoord{chunk->coord[0], chunk->coord[1]});
}

bool TriBit(const uint8_t *bits, uint32_t bit) {
    return (bits[bit / 8] >> (bit % 8)) & 1;
}

// Appends the triangles of leaf box `box` to the scratch from `count` on.
uint32_t TrnBoxEmitTriangles(const TrnBoxState *state, uint32_t box, uint32_t count) {
    const uint32_t size = uint32_t(s_boxSize[box]);
    // The vertex tables describe a triangle tree over the whole chunk, and every box reuses them
    // scaled down. For a box of size 8 the shift is CHUNK_SIZE_LOG2 − 3, which turns a coordinate
    // of CHUNK_SIZE into 8.
    const uint32_t shift = CHUNK_SIZE_LOG2 - MathHighBitPos(size);
    const uint32_t ox = uint32_t(s_boxOrigin[box].x);
    const uint32_t oy = uint32_t(s_boxOrigin[box].y);
    const TrnTriView view{state->triBits, uint32_t(s_boxTriBitOffset[box]), 4 * size * size};
    // First triangle of the finest level: 2046 for size 32 and 6 for size 2. For size 1 it is 0,
    // so both root triangles are emitted at once.
    const uint32_t finest = 2 * size * size - 2;

    // Two roots, plus one net entry for each of the ten levels below them in a box of size 32,
    // make exactly 12.
    uint32_t stack[12];
    uint32_t depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t t = stack[--depth];
        // A triangle on the finest level is emitted whatever its bit says. Above it, a triangle is
        // emitted only if its own bit is set and neither child bit is. One with a clear bit is
        // descended into, down to the finest level if nothing below it is set, so the box is left
        // without holes.
        const bool emit = t >= finest || (TriBit(view.map, view.m_bitOffset + t) && !IsTriSplit(view, t));
        if (!emit) {
            ASSERT(depth + 2 <= 12);
            stack[depth++] = 2 * t + 3;
            stack[depth++] = 2 * t + 2;
            continue;
        }
        ASSERT(count + 3 <= INDEX_SCRATCH);
        const int32_t corners[3] = {s_triVerts[t].apex, s_triVerts[t].first, s_triVerts[t].second};
        for (int32_t vertex : corners) {
            const uint32_t x = ox + (uint32_t(s_vertCoords[vertex].x) >> shift);
            const uint32_t y = oy + (uint32_t(s_vertCoords[vertex].y) >> shift);
            // The lookup goes by position in the chunk's grid of 33 samples per row, so boxes that
            // meet at a point share its vertex.
            s_indexScratch[count++] = uint16_t(s_vertIndex[33 * y + x]);
        }
    }
    return count;
}

// One ridge of the chunk-border display: `count` segments along a row
// (alongRow) or a column of samples from (column, row).
void AddRidge(const CTerrain *terrain, const TrnChunk *chunk, bool alongRow, uint32_t column, uint32_t row,
              float *vertices, uint16_t *indices, uint32_t firstVertex) {
    constexpr uint32_t SEGMENTS = CHUNK_SIZE;
    constexpr float RAISE = 50.0f;  // toward −z, up
    constexpr float HALF_WIDTH = 12.0f;
    const uint32_t sx = CHUNK_SIZE * chunk->coord[0];
    const uint32_t sy = CHUNK_SIZE * chunk->coord[1];
    const float spacing = float(XY_DIST);
    auto surface = [&](uint32_t i, float out[3]) {
        const uint32_t c = alongRow ? column + i : column;
        const uint32_t r = alongRow ? row : row + i;
        out[0] = chunk->origin[0] + spacing * float(c);
        out[1] = chunk->origin[1] - spacing * float(r);
        out[2] = TerrainGetSample(terrain, sx + c, sy + r);
    };
    // Segment i joins samples i and i + 1, so the last one reads the sample on the chunk's far
    // edge.
    for (uint32_t i = 0; i < SEGMENTS; ++i) {
        float s[2][3];
        surface(i, s[0]);
        surface(i + 1, s[1]);
        float a[2][3], b[2][3];
        for (uint32_t k = 0; k < 2; ++k) {
            for (uint32_t c = 0; c < 3; ++c)
                a[k][c] = b[k][c] = s[k][c];
            a[k][2] -= RAISE;
            b[k][2] -= RAISE;
            if (alongRow) {
                a[k][1] += HALF_WIDTH;
                b[k][1] -= HALF_WIDTH;
            } else {
                a[k][0] -= HALF_WIDTH;
                b[k][0] += HALF_WIDTH;
            }
        }
        // The surface points stay on the ground while both edge lines are raised, so the
        // cross-section is a V. Every segment owns its six vertices and shares none with the next.
        const float *order[6] = {a[0], b[0], b[1], a[1], s[0], s[1]};
        float *out = vertices + 18 * i;
        for (uint32_t k = 0; k < 6; ++k)
            std::memcpy(out + 3 * k, order[k], 3 * sizeof(float));
        // Four triangles fanned around S(i): A 0, B 1, B' 2, A' 3, S 4, S' 5.
        static constexpr uint16_t FAN[12] = {4, 2, 1, 4, 5, 2, 4, 3, 5, 4, 0, 3};
        // Indices count from the start of the whole geoset, so a second ridge must begin after the
        // first one's vertices.
        const uint32_t base = firstVertex + 6 * i;
        for (uint32_t k = 0; k < 12; ++k)
            indices[12 * i + k] = uint16_t(base + FAN[k]);
    }
}

constexpr uint32_t RIDGE_VERTICES = 6 * CHUNK_SIZE;
constexpr uint32_t RIDGE_INDICES = 12 * CHUNK_SIZE;

// A geoset of `ridges` ridges, the geoset taking both arrays.
HGrGeoset RidgeGeoset(const CTerrain *terrain, const TrnChunk *chunk, uint32_t ridges, const bool *alongRow,
                      const uint32_t *column, const uint32_t *row) {
    auto *vertices = static_cast<float *>(MEMALLOC(ridges * RIDGE_VERTICES * 3 * sizeof(float)));
    auto *indices = static_cast<uint16_t *>(MEMALLOC(ridges * RIDGE_INDICES * sizeof(uint16_t)));
    for (uint32_t r = 0; r < ridges; ++r)
        AddRidge(terrain, chunk, alongRow[r], column[r], row[r], vertices + r * RIDGE_VERTICES * 3,
                 indices + r * RIDGE_INDICES, r * RIDGE_VERTICES);
    return GrGeosetCreate(ridges * RIDGE_VERTICES, GR_FVF_POSITION, vertices, ridges * RIDGE_INDICES, indices,
                          GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

HGrMaterial RidgeMaterial(uint32_t argb) {
    constexpr uint32_t TEXOP = 7;
    // Two-sided and see-through: the value the graphics core takes as
    // material flags (as a layer argument it names no operation).
    constexpr uint32_t MATERIAL_FLAGS = 192;
    HGrTexture texture = GrTextureCreateSolid(&argb);
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEXOP, nullptr, nullptr, nullptr, MATERIAL_FLAGS, 0);
    GrTextureClose(texture);
    return material;
}

}  // namespace

float TrnLodGetScaleInv() {
    return s_lodScaleInv;
}

void TerrainSetLodScale(CTerrain *terrain, float scale) {
    // Written negated so that NaN also becomes 0.1. The inverse thus stays at about 10 or below.
    if (!(scale >= 0.1f))
        scale = 0.1f;
    MathFastReciprocal(&scale);
    s_lodScaleInv = scale;
    // A null terrain is accepted and only the scale is stored. The scale applies to every chunk,
    // but the dirty mark goes to this terrain alone.
    if (terrain) {
        ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
        terrain->update.flags |= TRN_UPDATE_DIRTY;
    }
}

// Returns 0 when nothing changed for the caller, 1 when full detail was entered or left at quality
// 2 and above, and 2 for other level changes. Below quality 2 every level change returns 2.
uint32_t TrnChunkUpdateDistanceLevel(TrnChunk *chunk, const CTerrain *terrain, const float camera[2]) {
    const float x0 = chunk->origin[0];
    const float x1 = x0 + TRN_CHUNK_UNITS;
    const float y0 = chunk->origin[1];
    const float y1 = y0 - TRN_CHUNK_UNITS;
    // Gaps from the camera to the chunk's rectangle, zero on an axis where the camera lies within
    // its extent. The larger gap counts, so 300 and 400 give 400 before scaling.
    float dx = 0.0f, dy = 0.0f;
    if (camera[0] > x1)
        dx = camera[0] - x1;
    else if (camera[0] < x0)
        dx = x0 - camera[0];
    if (camera[1] > y0)
        dy = camera[1] - y0;
    else if (camera[1] < y1)
        dy = y1 - camera[1];
    chunk->distance = (dx > dy ? dx : dy) * s_lodScaleInv;

    uint32_t quality = terrain->tex.quality;
    if (quality > 4)
        quality = 4;
    int32_t level = 0;
    if (chunk->distance != 0.0f) {
        float beyond = chunk->distance - LEVEL_OFFSET[quality];
        if (!(beyond > 0.0f))
            beyond = 0.0f;
        const float steps = beyond / TRN_CHUNK_UNITS;
        // Rounds up, so any distance past the offset already leaves level 0: 0.1 steps give level
        // 1 and 2.3 give level 3. Comparing as floats first keeps a huge distance out of the
        // integer conversion.
        level = steps < float(MAX_DISTANCE_LEVEL) ? int32_t(MathCeilUnsigned(steps)) : int32_t(MAX_DISTANCE_LEVEL);
    }
    const int32_t previous = chunk->distanceLevel;
    chunk->distanceLevel = level;
    // Both flags must be read before they are changed below, since the result depends on the
    // transition.
    const bool wasNear = chunk->FlagTest(CHUNK_FLAG_NEAR);
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);

    if (quality < 2) {
        // Full detail on the ordinary vertices; no near geometry.
        chunk->FlagClear(NEAR_FLAGS);
        if (level == 0)
            chunk->FlagSet(CHUNK_FLAG_FULL_DETAIL);
        return level != previous ? 2 : 0;
    }
    if (level == 0) {
        chunk->FlagSet(CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL);
        // Raised only on entering the near state, not while the chunk stays there.
        if (!wasNear)
            chunk->FlagSet(CHUNK_FLAG_NEAR_CHANGED);
        return wasFull ? 0 : 1;
    }
    chunk->FlagClear(NEAR_FLAGS);
    if (wasFull)
        return 1;
    return level != previous ? 2 : 0;
}

void TrnChunkUpdateLod(TrnChunk *chunk, const float camera[3], TArray<TrnCoord> *triangulationList) {
    // The last selection becomes the current one. The box and triangle bits are copied, but the
    // leaf chain is moved, which leaves newBoxes without leaves until it is triangulated again or
    // gets them back below.
    TrnBoxStateCopy(&chunk->curBoxes, &chunk->newBoxes);
    bool changed;
    uint32_t borderMask;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        // This signature is what TrnBoxStateSetFull leaves behind, so it tells whether the chunk
        // was already full. It must be read before the next line overwrites it.
        changed = chunk->newBoxes.signature != 0xFFFFFFFF;
        TrnBoxStateSetFull(&chunk->newBoxes);
        borderMask = changed ? 15 : 0;
    } else {
        changed = TrnChunkSelectBoxes(chunk, camera, &borderMask);
    }
    ASSERTMSG(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
    // The request is used up here, so it forces one triangulation even if the boxes came out the
    // same.
    if (chunk->FlagTest(CHUNK_FLAG_FORCE_TRIANGULATION)) {
        chunk->FlagClear(CHUNK_FLAG_FORCE_TRIANGULATION);
        changed = true;
    }
    if (chunk->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBORS))
        borderMask = 15;

    if (changed) {
        // The installed mesh still matches the previous state until the new
        // one is triangulated.
        chunk->drawnBoxes = &chunk->curBoxes;
        if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            QueueTriangulation(chunk, triangulationList);
    } else {
        // With the boxes unchanged, the leaf list taken away at the top is still valid and returns
        // to newBoxes, where TrnChunkBuildIndices looks for it.
        TrnBoxStateMoveLeaves(&chunk->newBoxes, &chunk->curBoxes);
    }

    // The neighbours' stitching depends on this chunk's boxes.
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        if (!(borderMask & (1u << d)))
            continue;
        // Bit d of the mask belongs to neighbours[d], which is null where there is no chunk on
        // that side.
        TrnChunk *neighbour = chunk->neighbours[d];
        if (neighbour && ChunkIsBuilt(neighbour) && !neighbour->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            QueueTriangulation(neighbour, triangulationList);
    }
}

void TrnChunkBuildIndices(TrnChunk *chunk) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    if (chunk->m_indexBuffer.indices) {
        // Work added to a generation after its decimate ran (a window band,
        // a re-evaluation) decimates it again before it is installed: the
        // newer buffer replaces the waiting one.
        MemFree(chunk->m_indexBuffer.indices);
        chunk->m_indexBuffer.indices = nullptr;
    }
    chunk->FlagClear(CHUNK_FLAG_AWAITING_MODELING);
    if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
        // The near geometry carries its own indices.
        chunk->m_indexBuffer.indexCount = 4096;
        return;
    }
    uint32_t count = 0;
    TrnChain *leaves = &chunk->newBoxes.leaves;
    TrnChainWalkBegin(leaves);
    uint16_t leaf;
    while (TrnChainWalkNext(leaves, &leaf))
        count = TrnBoxEmitTriangles(&chunk->newBoxes, leaf, count);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = s_indexScratch[i] > largest ? s_indexScratch[i] : largest;
    auto *indices = static_cast<uint16_t *>(MEMALLOC(count * sizeof(uint16_t)));
    std::memcpy(indices, s_indexScratch, count * sizeof(uint16_t));
    chunk->m_indexBuffer.indices = indices;
    // Indices start at 0, so a largest index of 80 means 81 vertices are needed.
    chunk->m_indexBuffer.indexCount = count;
    // Vertices are numbered coarse first, so the mesh uses a prefix.
    chunk->m_indexBuffer.vertexCount = count ? largest + 1 : 1;
}

void TrnChunkInstallModel(TrnChunk *chunk, CTerrain *terrain) {
    // Set when a pending part cannot go into the present model, because there is no model or
    // because it is of the other kind, near or ordinary.
    bool kept = false;
    const bool modelNear = chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR);
    if (chunk->pendingGeoset) {
        // TrnChunkUpdateBorderModel keeps an existing border model, so it is dropped here to be
        // rebuilt from the terrain's current heights.
        CloseHandle(&chunk->borderModel);
        if (!chunk->model || chunk->FlagTest(CHUNK_FLAG_GEOSET_NEAR) != modelNear) {
            kept = true;
        } else {
            CloseHandle(&chunk->geoset);
            chunk->geoset = chunk->pendingGeoset;
            chunk->pendingGeoset = nullptr;
            GrModelSetSubmodelGeoset(chunk->model, 0, HandleToRec(chunk->geoset));
        }
    }
    if (chunk->pendingMaterial) {
        if (!chunk->model || chunk->FlagTest(CHUNK_FLAG_MATERIAL_NEAR) != modelNear) {
            kept = true;
        } else {
            CloseHandle(&chunk->material);
            chunk->material = chunk->pendingMaterial;
            chunk->pendingMaterial = nullptr;
            GrModelSetSubmodelMaterial(chunk->model, 0, chunk->material);
        }
    }
    // A change of kind needs both parts. If only one has arrived it stays pending, and the old
    // model goes on being drawn with its matching geoset and material.
    if (kept && chunk->pendingGeoset && chunk->pendingMaterial &&
        chunk->FlagTest(CHUNK_FLAG_GEOSET_NEAR) == chunk->FlagTest(CHUNK_FLAG_MATERIAL_NEAR)) {
        // Geometry and material of the other kind: a new model of both.
        CloseHandle(&chunk->geoset);
        CloseHandle(&chunk->material);
        CloseHandle(&chunk->model);
        chunk->geoset = chunk->pendingGeoset;
        chunk->pendingGeoset = nullptr;
        chunk->material = chunk->pendingMaterial;
        chunk->pendingMaterial = nullptr;
        HandleRec *geometry = HandleToRec(chunk->geoset);
        chunk->model = GrModelCreate(1, &geometry, &chunk->material, nullptr, nullptr);
        if (chunk->model) {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->model, 0);
            GrModelSetCategory(chunk->model, 5);
        }
        if (chunk->FlagTest(CHUNK_FLAG_GEOSET_NEAR))
            chunk->FlagSet(CHUNK_FLAG_MODEL_NEAR);
        else
            chunk->FlagClear(CHUNK_FLAG_MODEL_NEAR);
    }

    if (chunk->m_indexBuffer.indices) {
        // These indices refer to the ordinary vertices, so they are dropped if the chunk is to be
        // near or its model still is.
        if (chunk->FlagTest(CHUNK_FLAG_NEAR) || chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR)) {
            MemFree(chunk->m_indexBuffer.indices);
            chunk->m_indexBuffer.indices = nullptr;
        } else if (chunk->geoset) {
            // A re-triangulation that came out as the installed one leaves the
            // geoset alone: setting indices copies its vertices too.
            const GrGeosetData *shown = IGrGeosetFromHandle(chunk->geoset)->m_data;
            const uint32_t count = chunk->m_indexBuffer.indexCount;
            if (shown->indices.Count() == count && shown->usedVertexCount == chunk->m_indexBuffer.vertexCount &&
                !std::memcmp(shown->indices.Ptr(), chunk->m_indexBuffer.indices, count * sizeof(uint16_t))) {
                MemFree(chunk->m_indexBuffer.indices);
            } else {
                // The geoset takes over the buffer, whereas the equal case above frees it. Either
                // way the pointer is nulled below, so the buffer is not freed twice.
                GrGeosetSetIndices(chunk->geoset, count, chunk->m_indexBuffer.indices, chunk->m_indexBuffer.vertexCount,
                                   GR_GEOSET_ADOPT_INDICES);
            }
            chunk->triangleCount = count / 3;
            chunk->m_indexBuffer.indices = nullptr;
        }
        // Without an installed geoset the buffer waits for the model that
        // the next install makes.
    }
    chunk->FlagClear(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_NEAR_CHANGED);

    if (chunk->model && terrain->tex.m_displayMode == 1) {
        // The overlay texture spans the whole terrain.
        const float gx = float(terrain->gridDims[0]);
        const float gy = float(terrain->gridDims[1]);
        // With 4 chunks along x, the chunk at 2 moves by 2/4 − 1/256, about 0.496, and is scaled
        // by 0.25. The small shift is 1/64 of a chunk.
        const float move[3] = {float(chunk->coord[0]) / gx - 1.0f / (64.0f * gx),
                               float(chunk->coord[1]) / gy - 1.0f / (64.0f * gy), 0.0f};
        const float scale[3] = {1.0f / gx, 1.0f / gy, 0.0f};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTextureTransform(chunk->model, 0);
    }
}

void TrnChunkUpdateBorderModel(TrnChunk *chunk, CTerrain *terrain) {
    if (!terrain->debugView) {
        CloseHandle(&chunk->borderModel);
        return;
    }
    if (chunk->borderModel)
        return;
    constexpr uint32_t GREEN = 0x6000FF00;
    constexpr uint32_t BLUE = 0x600F0FFF;
    constexpr uint32_t MIDDLE = CHUNK_SIZE / 2;
    const uint32_t cx = chunk->coord[0], cy = chunk->coord[1];
    const uint32_t gx = terrain->gridDims[0], gy = terrain->gridDims[1];

    HGrGeoset geosets[3] = {};
    HGrMaterial materials[3] = {};
    uint32_t count = 0;
    {
        // The top row and the left column share one geoset.
        const bool alongRow[2] = {true, false};
        const uint32_t column[2] = {0, 0};
        const uint32_t row[2] = {0, 0};
        geosets[count] = RidgeGeoset(terrain, chunk, 2, alongRow, column, row);
        materials[count++] = RidgeMaterial(GREEN);
    }
    // Marks the second column from either side, without the first and last rows. With 8 by 8
    // chunks these are columns 1 and 6, rows 1 to 6. Adding to cx instead of subtracting from gx
    // avoids unsigned wrap on small grids.
    if ((cx == 1 || cx + 2 == gx) && cy != 0 && cy + 1 != gy) {
        const bool alongRow = false;
        const uint32_t column = MIDDLE, row = 0;
        geosets[count] = RidgeGeoset(terrain, chunk, 1, &alongRow, &column, &row);
        materials[count++] = RidgeMaterial(BLUE);
    }
    // The same for rows. A chunk such as (1, 1) meets both conditions and fills all three array
    // slots.
    if ((cy == 1 || cy + 2 == gy) && cx != 0 && cx + 1 != gx) {
        const bool alongRow = true;
        const uint32_t column = 0, row = MIDDLE;
        geosets[count] = RidgeGeoset(terrain, chunk, 1, &alongRow, &column, &row);
        materials[count++] = RidgeMaterial(BLUE);
    }
    bool complete = true;
    HandleRec *geometry[3] = {};
    for (uint32_t i = 0; i < count; ++i) {
        geometry[i] = HandleToRec(geosets[i]);
        complete = complete && geosets[i] && materials[i];
    }
    // If any part failed, no model is made and borderModel stays null, so the next call tries
    // again. The parts that were created are still closed below.
    if (complete) {
        chunk->borderModel = GrModelCreate(count, geometry, materials, nullptr, nullptr);
        if (chunk->borderModel) {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->borderModel, 0);
        }
    }
    // The model holds its own references.
    for (uint32_t i = 0; i < count; ++i) {
        CloseHandle(&geosets[i]);
        CloseHandle(&materials[i]);
    }
}
