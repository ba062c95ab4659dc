// Terrains for the query and geometry tests: a default terrain shaped by a
// function of the sample, chunk records built as the build task leaves them,
// and drawn level-of-detail states grown at random.
#pragma once

#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cmath>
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

// The plain exhaustive answer to an altitude query, one triangle at a time in
// double precision. Vertices are relative to the disc's centre. The lowest z
// of a plane over a triangle cut by a disc lies at a vertex inside the disc,
// where an edge crosses the circle, or where the circle is lowest along the
// plane's slope if that point is in the triangle. INFINITY when the disc
// misses the triangle; `normal` (if given) gets the plane's unit normal.
struct TrnQueryTestV3 {
    double x, y, z;
};
inline double TrnQueryTestTriangleLowest(const TrnQueryTestV3 &a, const TrnQueryTestV3 &b, const TrnQueryTestV3 &c,
                                         double r, TrnQueryTestV3 *normal = nullptr) {
    const double r2 = r * r;
    double best = INFINITY;
    const TrnQueryTestV3 *v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        const TrnQueryTestV3 &s = *v[k], &e = *v[(k + 1) % 3];
        if (s.x * s.x + s.y * s.y < r2)
            best = std::min(best, s.z);
        const double dx = e.x - s.x, dy = e.y - s.y;
        const double qa = dx * dx + dy * dy, qb = 2 * (s.x * dx + s.y * dy), qc = s.x * s.x + s.y * s.y - r2;
        const double disc = qb * qb - 4 * qa * qc;
        if (disc < 0)
            continue;
        for (double t : {(-qb - std::sqrt(disc)) / (2 * qa), (-qb + std::sqrt(disc)) / (2 * qa)})
            if (t >= 0 && t <= 1)
                best = std::min(best, s.z + t * (e.z - s.z));
    }
    const TrnQueryTestV3 u{c.x - b.x, c.y - b.y, c.z - b.z}, w{a.x - b.x, a.y - b.y, a.z - b.z};
    const TrnQueryTestV3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const double slope = std::sqrt(n.x * n.x + n.y * n.y);
    auto side = [](const TrnQueryTestV3 &p, const TrnQueryTestV3 &q, double x, double y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    // Uphill (smaller z) runs along −(n.x, n.y) / n.z's sign: try both ends.
    for (double sign : {-1.0, 1.0}) {
        const double px = slope > 0 ? sign * r * n.x / slope : 0, py = slope > 0 ? sign * r * n.y / slope : 0;
        if (side(a, b, px, py) <= 0 && side(b, c, px, py) <= 0 && side(c, a, px, py) <= 0)
            best = std::min(best, -(n.x * px + n.y * py - (n.x * a.x + n.y * a.y + n.z * a.z)) / n.z);
    }
    if (normal) {
        const double len = std::sqrt(slope * slope + n.z * n.z);
        *normal = {n.x / len, n.y / len, n.z / len};
    }
    return best;
}
