// Terrains for the query and geometry tests: a default terrain shaped by a
// function of the sample, chunk records built as the build task leaves them,
// and drawn level-of-detail states grown at random.
#pragma once

#include "engine/map/terrain/trnint.h"

#include <cstring>
#include <functional>
#include <random>
#include <vector>

struct TrnQueryTestTerrain {
    CTerrain *terrain = nullptr;

    // cellsX × cellsY cells (multiples of 32) with the top-left corner at
    // (x0, y1); samples dims repeat the last real ones as the import leaves
    // them.
    TrnQueryTestTerrain(uint32_t cellsX, uint32_t cellsY, const std::function<float(uint32_t, uint32_t)> &height,
                        uint32_t mapFlags = 0, float x0 = 0, float y1 = 0) {
        const MapRect rect{x0, y1 - float(XY_DIST * cellsY), x0 + float(XY_DIST * cellsX), y1};
        terrain = TerrainCreateDefault(rect, mapFlags);
        Shape(height);
    }
    ~TrnQueryTestTerrain() { TerrainDestroy(terrain); }
    TrnQueryTestTerrain(const TrnQueryTestTerrain &) = delete;
    TrnQueryTestTerrain &operator=(const TrnQueryTestTerrain &) = delete;

    void Shape(const std::function<float(uint32_t, uint32_t)> &height) {
        TrnMap &map = terrain->mapMgr;
        for (uint32_t y = 0; y < map.dims[1]; ++y)
            for (uint32_t x = 0; x < map.dims[0]; ++x) {
                const float h = height(x, y);
                std::memcpy(MapTiledGridAt(map.heights, x, y), &h, sizeof h);
            }
        MapTiledGridFillBorders(&map.heights, map.dims[0], map.dims[1]);
        TrnMapUpdateAllChunkBounds(terrain);
    }

    float Height(uint32_t x, uint32_t y) const {
        float h;
        std::memcpy(&h, MapTiledGridAt(terrain->mapMgr.heights, x, y), sizeof h);
        return h;
    }

    // A chunk record as a finished build leaves it: placed, built, with its
    // roughness and peaks, drawn as its two root triangles.
    TrnChunk *BuildChunk(uint32_t cx, uint32_t cy) {
        TrnChunk *chunk = TrnChunkMgrGetOrCreate(&terrain->chunks, cx, cy);
        TrnChunkSetPosition(chunk, cx, cy, terrain->worldRect);
        chunk->FlagSet(CHUNK_FLAG_BUILT);
        TrnGeoComputeErrors(&terrain->update, terrain, chunk);
        TrnGeoComputePeaks(&terrain->update, terrain, chunk);
        chunk->FlagClear(CHUNK_FLAG_FRESH);
        return chunk;
    }

    // Opens the live-chunk window over the whole terrain.
    void OpenWindow() { terrain->update.window = MapTileRect{0, 0, terrain->gridDims[0], terrain->gridDims[1]}; }
};

inline void TrnQueryTestSetTriBit(TrnBoxState *state, uint32_t bit) {
    state->triBits[bit / 8] |= uint8_t(1u << (bit % 8));
}

// Splits boxes and triangles of a fresh state at random: each box below the
// finest splittable level with probability boxSplit, each triangle of a leaf
// box with probability triSplit.
inline void TrnQueryTestRandomMesh(TrnBoxState *state, std::mt19937 *rng, double boxSplit, double triSplit) {
    std::bernoulli_distribution splitBox(boxSplit), splitTri(triSplit);
    std::vector<uint32_t> boxes{0};
    while (!boxes.empty()) {
        const uint32_t b = boxes.back();
        boxes.pop_back();
        if (b < TRN_SPLITTABLE_BOXES && splitBox(*rng)) {
            TrnBoxSplit(state, b);
            for (uint32_t c = 1; c <= 4; ++c)
                boxes.push_back(4 * b + c);
            continue;
        }
        const uint32_t s = uint32_t(s_boxSize[b]);
        const uint32_t offset = uint32_t(s_boxTriBitOffset[b]);
        const uint32_t finest = 2 * s * s - 2;  // first triangle of the finest level
        std::vector<uint32_t> tris{0, 1};
        while (!tris.empty()) {
            const uint32_t t = tris.back();
            tris.pop_back();
            TrnQueryTestSetTriBit(state, offset + t);
            if (t < finest && splitTri(*rng)) {
                tris.push_back(2 * t + 2);
                tris.push_back(2 * t + 3);
            }
        }
    }
}

// Every drawn triangle of a chunk's state as chunk-local sample coordinates
// (apex, first, second).
struct TrnQueryTestTriangle {
    uint32_t x[3], y[3];
};
inline std::vector<TrnQueryTestTriangle> TrnQueryTestDrawnTriangles(const TrnBoxState *state) {
    std::vector<TrnQueryTestTriangle> out;
    std::vector<uint32_t> boxes{0};
    while (!boxes.empty()) {
        const uint32_t b = boxes.back();
        boxes.pop_back();
        if (TrnBoxIsSplit(state, b)) {
            for (uint32_t c = 1; c <= 4; ++c)
                boxes.push_back(4 * b + c);
            continue;
        }
        const uint32_t s = uint32_t(s_boxSize[b]);
        const TrnTriView view{state->triBits, uint32_t(s_boxTriBitOffset[b]), 4 * s * s};
        std::vector<uint32_t> tris{0, 1};
        while (!tris.empty()) {
            const uint32_t t = tris.back();
            tris.pop_back();
            if (IsTriSplit(view, t)) {
                tris.push_back(2 * t + 2);
                tris.push_back(2 * t + 3);
                continue;
            }
            TrnQueryTestTriangle tri;
            const int32_t v[3] = {s_triVerts[t].apex, s_triVerts[t].first, s_triVerts[t].second};
            for (int k = 0; k < 3; ++k) {
                tri.x[k] = uint32_t(s_boxOrigin[b].x) + uint32_t(s_vertCoords[v[k]].x) * s / CHUNK_SIZE;
                tri.y[k] = uint32_t(s_boxOrigin[b].y) + uint32_t(s_vertCoords[v[k]].y) * s / CHUNK_SIZE;
            }
            out.push_back(tri);
        }
    }
    return out;
}
