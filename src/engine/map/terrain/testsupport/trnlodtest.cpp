/*
 * Makes a terrain from a height function, takes its chunks through their level of detail and tests
 * the triangles they draw. A world holds three work lists and, per chunk in row-major order, the
 * last index buffer and mesh. Chunks are built and linked first; settling evaluates them for a
 * camera, and draining works through triangulation, then split sends, then index buffers, whose
 * triangles replace the stored mesh. The mesh check reads those stored triangles, so it reports on
 * the state after the last drain. A world owns its terrain until it is freed.
 */
#include "engine/map/terrain/testsupport/trnlodtest.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/gr/grgeo.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/write/trnwrite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <unordered_set>

namespace {

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 1) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

float Sample(const CTerrain *terrain, const TrnChunk *chunk, uint32_t i, uint32_t j) {
    return TerrainGetSample(terrain, CHUNK_SIZE * chunk->coord[0] + i, CHUNK_SIZE * chunk->coord[1] + j);
}

TrnChunk *ChunkAt(TrnLodTestWorld *world, uint32_t x, uint32_t y) {
    return TrnChunkMgrGet(&world->terrain->chunks, x, y);
}

bool Built(const TrnChunk *chunk) {
    return chunk && ChunkIsBuilt(chunk);
}

// The neighbour on side d of (x, y), when inside the grid.
TrnChunk *Side(TrnLodTestWorld *world, uint32_t x, uint32_t y, uint32_t d) {
    const uint32_t *grid = world->terrain->gridDims;
    // Sides come in opposite pairs, 0 with 1 and 2 with 3, so d ^ 1 names the same border as the
    // neighbour sees it.
    switch (d) {
    case 0:
        return x > 0 ? ChunkAt(world, x - 1, y) : nullptr;
    case 1:
        return x + 1 < grid[0] ? ChunkAt(world, x + 1, y) : nullptr;
    case 2:
        return y > 0 ? ChunkAt(world, x, y - 1) : nullptr;
    default:
        return y + 1 < grid[1] ? ChunkAt(world, x, y + 1) : nullptr;
    }
}

void MarkModeling(TrnLodTestWorld *world, TrnChunk *chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    world->modeling.Add(TrnCoord{chunk->coord[0], chunk->coord[1]});
}

// What the install does with the buffer: the drawn mesh follows it.
void TakeIndices(TrnLodTestWorld *world, TrnChunk *chunk) {
    const uint32_t cx = chunk->coord[0], cy = chunk->coord[1];
    const uint32_t slot = cy * world->terrain->gridDims[0] + cx;
    std::vector<uint16_t> &indices = world->indices[slot];
    std::vector<TrnLodTestTriangle> &mesh = world->meshes[slot];
    indices.clear();
    mesh.clear();
    const int32_t ox = int32_t(CHUNK_SIZE * cx), oy = int32_t(CHUNK_SIZE * cy);
    // A near chunk draws its full grid, so its index list stays empty and its buffer is left
    // alone. Both triangles of a cell have a Cross of 1, the winding and area that the mesh check
    // expects.
    if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
        for (int32_t y = 0; y < int32_t(CHUNK_SIZE); ++y) {
            for (int32_t x = 0; x < int32_t(CHUNK_SIZE); ++x) {
                const TrnLodTestPoint tl{ox + x, oy + y}, tr{ox + x + 1, oy + y};
                const TrnLodTestPoint bl{ox + x, oy + y + 1}, br{ox + x + 1, oy + y + 1};
                mesh.push_back({tl, tr, bl});
                mesh.push_back({bl, tr, br});
            }
        }
        return;
    }
    if (world->install) {
        TrnChunkInstallModel(chunk, world->terrain);
        const GrGeosetData *data = IGrGeosetFromHandle(chunk->geoset)->m_data;
        indices.assign(data->indices.Ptr(), data->indices.Ptr() + data->indices.Count());
    } else {
        const uint16_t *built = chunk->m_indexBuffer.indices;
        indices.assign(built, built + chunk->m_indexBuffer.indexCount);
        // Without an install the chunk still owns the buffer, so it is freed once copied. The null
        // keeps the release and free functions from freeing it again.
        MemFree(chunk->m_indexBuffer.indices);
        chunk->m_indexBuffer.indices = nullptr;
    }
    TrnTestLodAppendMesh(indices, ox, oy, &mesh);
}

int64_t Cross(const TrnLodTestTriangle &t) {
    const int64_t ax = t[1].x - t[0].x, ay = t[1].y - t[0].y;
    const int64_t bx = t[2].x - t[0].x, by = t[2].y - t[0].y;
    return ax * by - ay * bx;
}

uint64_t Key(const TrnLodTestPoint &p) {
    return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y);
}

std::string Where(const char *what, uint32_t cx, uint32_t cy, const TrnLodTestTriangle &t) {
    std::string s = std::string(what) + " in chunk (" + std::to_string(cx) + ", " + std::to_string(cy) + "):";
    for (const TrnLodTestPoint &p : t)
        s += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    return s;
}

}  // namespace

CTerrain *TrnTestLodTerrain(uint32_t chunksX, uint32_t chunksY,
                            const std::function<float(uint32_t column, uint32_t row)> &height) {
    const float w = float(chunksX) * TRN_CHUNK_UNITS, h = float(chunksY) * TRN_CHUNK_UNITS;
    const TrnTestTerrain t = TrnTestTerrainFor(0, 0, w, h, [&](float x, float y) {
        // The writer passes map units with y growing upwards, while rows count from the top: y = h
        // is row 0. Rounding absorbs the float error of the division.
        return height(uint32_t(std::lround(x / float(XY_DIST))), uint32_t(std::lround((h - y) / float(XY_DIST))));
    });
    const std::vector<uint8_t> stripped = TrnTestWriteStripped(t);
    const MapRect rect{0, 0, w, h};
    TrnBloatContext context{rect, 0};
    TArray<uint8_t> bloated;
    if (!TerrainBloatData(&context, uint32_t(stripped.size()), stripped.data(), nullptr, &bloated))
        return nullptr;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    return TerrainCreate(rect, 0, bloated.Count(), bloated.Ptr(), u"", &progress);
}

float TrnTestLodRoughHeight(uint32_t column, uint32_t row, uint32_t seed) {
    const float c = float(column), r = float(row);
    float z = 500.0f * std::sin(c / 11.0f + float(seed)) * std::cos(r / 7.0f) + 60.0f * std::sin((c + r) / 3.1f);
    // Flat plateaus and smooth slopes beside the rough ground.
    const uint32_t patch = (column / 20 + 3 * (row / 20) + seed) % 5;
    // Patches are squares of 20 × 20 samples. With seed 0, column 40 and row 20 give (2 + 3) % 5 =
    // 0, a plateau; column 20 and row 0 give 1, a slope.
    if (patch == 0)
        return -160.0f;
    if (patch == 1)
        return -16.0f * float(column + row);
    // The remainder is made signed before 4 is taken off, since unsigned it would wrap. The noise
    // runs from -64 to 64 in steps of 16.
    z += float(int32_t(Hash(column, row, seed) % 9) - 4) * 16.0f;
    return z;
}

void TrnLodTestWorldInit(TrnLodTestWorld *world, CTerrain *terrain) {
    world->terrain = terrain;
    const size_t chunks = size_t(terrain->gridDims[0]) * terrain->gridDims[1];
    world->indices.assign(chunks, {});
    world->meshes.assign(chunks, {});
}

// A world without a terrain is accepted, so a second call does no harm. The chunks' buffers go
// before the terrain, through which they are reached.
void TrnLodTestWorldFree(TrnLodTestWorld *world) {
    if (world->terrain) {
        // Buffers the test did not hand on belong to no geoset yet.
        TrnChunkIter it;
        const MapTileRect all{0, 0, world->terrain->gridDims[0], world->terrain->gridDims[1]};
        for (TrnChunkIterBegin(&it, &world->terrain->chunks, all); it.entry; TrnChunkIterNext(&it)) {
            if (*it.entry) {
                MemFree((*it.entry)->m_indexBuffer.indices);
                (*it.entry)->m_indexBuffer.indices = nullptr;
            }
        }
        TerrainDestroy(world->terrain);
    }
    world->terrain = nullptr;
    world->triangulation.Free();
    world->sendLog.Free();
    world->modeling.Free();
    TrnLodReleaseScratch();
}

// A chunk already built is returned as it is. Sample goes through the chunk's coordinates, so the
// position is set before the corner heights are read.
TrnChunk *TrnTestLodBuildChunk(TrnLodTestWorld *world, uint32_t x, uint32_t y) {
    CTerrain *terrain = world->terrain;
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&terrain->chunks, x, y);
    if (ChunkIsBuilt(chunk))
        return chunk;
    TrnChunkSetPosition(chunk, x, y, terrain->worldRect);
    const float corners[4] = {Sample(terrain, chunk, 0, 0), Sample(terrain, chunk, CHUNK_SIZE, 0),
                              Sample(terrain, chunk, 0, CHUNK_SIZE), Sample(terrain, chunk, CHUNK_SIZE, CHUNK_SIZE)};
    TrnChunkSetCornerHeights(chunk, corners);
    TrnGeoComputeErrors(&terrain->update, terrain, chunk);
    TrnGeoComputePeaks(&terrain->update, terrain, chunk);
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk *side = Side(world, x, y, d);
        if (!Built(side)) {
            chunk->neighbours[d] = nullptr;
            continue;
        }
        chunk->neighbours[d] = side;
        side->neighbours[d ^ 1] = chunk;
        // Either side may already hold splits for the other. The receiver's bit is numbered from
        // its own side: splits held for side 1 set bit 0 in that neighbour.
        if (chunk->splitLists[d].m_count)
            side->splitsReceived |= uint8_t(1u << (d ^ 1));
        if (side->splitLists[d ^ 1].m_count)
            chunk->splitsReceived |= uint8_t(1u << d);
    }
    // Set last, so that a chunk counts as built once its errors, peaks and links are in place.
    chunk->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_FORCE_TRIANGULATION);
    return chunk;
}

void TrnTestLodBuildAll(TrnLodTestWorld *world) {
    for (uint32_t y = 0; y < world->terrain->gridDims[1]; ++y)
        for (uint32_t x = 0; x < world->terrain->gridDims[0]; ++x)
            TrnTestLodBuildChunk(world, x, y);
}

// The chunk must exist. Work list entries that name it may remain, since draining tests Built for
// each one.
void TrnTestLodReleaseChunk(TrnLodTestWorld *world, uint32_t x, uint32_t y) {
    TrnChunk *chunk = ChunkAt(world, x, y);
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk *side = chunk->neighbours[d];
        if (!side)
            continue;
        side->neighbours[d ^ 1] = nullptr;
        side->splitsReceived &= uint8_t(~(1u << (d ^ 1)));
    }
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer.indices = nullptr;
    TrnChunkMgrRelease(&world->terrain->chunks, x, y);
    const uint32_t slot = y * world->terrain->gridDims[0] + x;
    // The second pass of the mesh check reads every slot, built or not, so a stale mesh would
    // still be tested.
    world->indices[slot].clear();
    world->meshes[slot].clear();
}

void TrnTestLodSettle(TrnLodTestWorld *world, const float camera[3]) {
    const uint32_t *grid = world->terrain->gridDims;
    for (uint32_t y = 0; y < grid[1]; ++y) {
        for (uint32_t x = 0; x < grid[0]; ++x) {
            TrnChunk *chunk = ChunkAt(world, x, y);
            if (!Built(chunk))
                continue;
            // A chunk that turns near or far gets a new geoset.
            if (TrnChunkUpdateDistanceLevel(chunk, world->terrain, camera) == 1)
                chunk->FlagSet(CHUNK_FLAG_FORCE_TRIANGULATION);
            TrnChunkUpdateLod(chunk, camera, &world->triangulation);
        }
    }
    TrnTestLodDrain(world);
}

void TrnTestLodDrain(TrnLodTestWorld *world) {
    const uint32_t *grid = world->terrain->gridDims;
    // Count is read again on every turn, because triangulating may add to this same list. The
    // entry is copied, as growth could move the array.
    for (uint32_t i = 0; i < world->triangulation.Count(); ++i) {
        const TrnCoord c = world->triangulation[i];
        TrnChunk *chunk = ChunkAt(world, c.x, c.y);
        if (!Built(chunk))
            continue;
        TrnChunkTriangulate(chunk, grid, &world->triangulation, &world->sendLog);
        TrnChunkRequestResend(chunk, &world->sendLog);
        MarkModeling(world, chunk);
    }
    // Sends start after the last triangulation. Sending may lengthen the log, and the loop follows
    // it to the end.
    for (uint32_t i = 0; i < world->sendLog.Count(); ++i) {
        const TrnSendEntry e = world->sendLog[i];
        TrnChunk *chunk = ChunkAt(world, e.x, e.y);
        TrnChunk *side = Side(world, e.x, e.y, e.direction);
        if (!Built(chunk) || !Built(side))
            continue;
        // With sending off the pending bit is still cleared, but this entry brings the neighbour
        // neither splits nor a new index buffer.
        if (!world->sendSplits) {
            chunk->m_splitsToBeSent &= uint8_t(~(1u << e.direction));
            continue;
        }
        TrnChunkSendSplits(chunk, grid, side, e.direction, &world->sendLog);
        MarkModeling(world, side);
    }
    // Index buffers come last, so that they are made from the final splits.
    for (uint32_t i = 0; i < world->modeling.Count(); ++i) {
        const TrnCoord c = world->modeling[i];
        TrnChunk *chunk = ChunkAt(world, c.x, c.y);
        if (!Built(chunk))
            continue;
        TrnChunkBuildIndices(chunk);
        TakeIndices(world, chunk);
    }
    world->triangulation.Clear();
    world->sendLog.Clear();
    world->modeling.Clear();
}

// The first pass tests chunks one by one and gathers their vertices. The second needs that full
// set, because a T-junction can lie on the border between two chunks.
std::string TrnTestLodCheckMeshes(const TrnLodTestWorld &world) {
    const uint32_t *grid = world.terrain->gridDims;
    std::unordered_set<uint64_t> used;
    for (uint32_t cy = 0; cy < grid[1]; ++cy) {
        for (uint32_t cx = 0; cx < grid[0]; ++cx) {
            const TrnChunk *chunk = TrnChunkMgrGet(&world.terrain->chunks, cx, cy);
            if (!Built(chunk))
                continue;
            const std::vector<TrnLodTestTriangle> &mesh = world.meshes[cy * grid[0] + cx];
            if (mesh.empty())
                return "no mesh in chunk (" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
            const int32_t x0 = int32_t(CHUNK_SIZE * cx), y0 = int32_t(CHUNK_SIZE * cy);
            int64_t area = 0;
            for (const TrnLodTestTriangle &t : mesh) {
                for (const TrnLodTestPoint &p : t) {
                    if (p.x < x0 || p.x > x0 + 32 || p.y < y0 || p.y > y0 + 32)
                        return Where("vertex outside", cx, cy, t);
                    used.insert(Key(p));
                }
                const int64_t cross = Cross(t);
                if (cross <= 0)
                    return Where("reversed or empty triangle", cx, cy, t);
                area += cross;
            }
            // Cross is twice the area, so 32 × 32 cells must sum to 2048; two triangles of 1024
            // each would do.
            if (area != 2 * 32 * 32)
                return "chunk (" + std::to_string(cx) + ", " + std::to_string(cy) + ") covers " +
                       std::to_string(area) + " half cells";
        }
    }
    for (uint32_t cy = 0; cy < grid[1]; ++cy) {
        for (uint32_t cx = 0; cx < grid[0]; ++cx) {
            for (const TrnLodTestTriangle &t : world.meshes[cy * grid[0] + cx]) {
                for (uint32_t k = 0; k < 3; ++k) {
                    const TrnLodTestPoint a = t[k], b = t[(k + 1) % 3];
                    const int32_t dx = b.x - a.x, dy = b.y - a.y;
                    // The gcd counts the whole-sample steps along the edge: from (0, 0) to (8, 4)
                    // it is 4, with inner points (2, 1), (4, 2) and (6, 3). Vertices have whole
                    // coordinates, so no other point needs a test.
                    const int32_t steps = std::gcd(std::abs(dx), std::abs(dy));
                    for (int32_t s = 1; s < steps; ++s) {
                        const TrnLodTestPoint p{a.x + dx / steps * s, a.y + dy / steps * s};
                        if (used.count(Key(p)))
                            return Where("T-junction", cx, cy, t) + " at (" + std::to_string(p.x) + ", " +
                                   std::to_string(p.y) + ")";
                    }
                }
            }
        }
    }
    return {};
}

void TrnTestLodAppendMesh(const std::vector<uint16_t> &indices, int32_t ox, int32_t oy,
                          std::vector<TrnLodTestTriangle> *mesh) {
    // Adds to the mesh without clearing it. One or two indices left over at the end are ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        TrnLodTestTriangle triangle;
        for (uint32_t k = 0; k < 3; ++k) {
            // Table coordinates are local to the chunk. The offset makes them terrain samples, so
            // that vertices on a shared border get the same Key from both chunks.
            const TrnPoint &p = s_vertCoords[indices[i + k]];
            triangle[k] = {ox + p.x, oy + p.y};
        }
        mesh->push_back(triangle);
    }
}
