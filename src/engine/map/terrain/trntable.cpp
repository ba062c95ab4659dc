// The triangle tree shared by every chunk: triangles 0 and 1 halve the chunk,
// the children of t are 2t + 2 and 2t + 3, and each split adds the midpoint of
// the hypotenuse. Vertices are numbered in the order the splits create them,
// so the vertices of the levels 0..L are a prefix of the chunk's vertex list.
#include "engine/map/terrain/trnlod.h"

#include <algorithm>
#include <cstring>
#include <iterator>

TrnPoint s_vertCoords[TRN_VERTICES];
int32_t s_vertIndex[33 * 33];
TrnTriVerts s_triVerts[TRN_TRIANGLES];
int32_t s_triBaseNeighbor[TRN_TRIANGLES];
uint8_t s_triOnBorder[4096];
uint8_t s_triOrientation[4096];
int32_t s_triSpan[TRN_TRIANGLES];
uint32_t s_reciprocal8[256];
uint32_t s_reciprocal16[256];

namespace {

constexpr int32_t SIDE = 32;
constexpr uint32_t LEVELS = 11;  // level k holds triangles 2^(k+1) − 2 .. 2^(k+2) − 3

uint32_t LevelFirst(uint32_t level) {
    return (2u << level) - 2;
}

const TrnPoint &Vert(int32_t vertex) {
    return s_vertCoords[vertex];
}

bool OnChunkBorder(const TrnPoint &a, const TrnPoint &b) {
    return (a.x == b.x && (a.x == 0 || a.x == SIDE)) || (a.y == b.y && (a.y == 0 || a.y == SIDE));
}

uint8_t TriOrientation(const TrnTriVerts &tri) {
    const TrnPoint &a = Vert(tri.apex), &l = Vert(tri.first), &r = Vert(tri.second);
    if (l.x != r.x && l.y != r.y) {
        // Diagonal hypotenuse: the legs run along x and y from the apex.
        int32_t dx = l.x != a.x ? l.x - a.x : r.x - a.x;
        int32_t dy = l.y != a.y ? l.y - a.y : r.y - a.y;
        if (dx > 0)
            return dy > 0 ? 0 : 2;
        return dy < 0 ? 1 : 3;
    }
    if (l.x == r.x)
        return l.x < a.x ? 4 : 6;
    return l.y < a.y ? 5 : 7;
}

}  // namespace

// Fills s_vertCoords, s_triVerts and s_triOrientation by the splitting rule.
static void TrnTableBuild() {
    // Vertex made at each sample so far; a hypotenuse shared by two
    // triangles gets its midpoint numbered once.
    int32_t made[33 * 33];
    std::fill(std::begin(made), std::end(made), -1);
    int32_t next = 0;
    auto vertexAt = [&](int32_t x, int32_t y) {
        int32_t &v = made[33 * y + x];
        if (v < 0) {
            ASSERT(next < int32_t(TRN_VERTICES));
            s_vertCoords[next] = {x, y};
            v = next++;
        }
        return v;
    };
    vertexAt(0, SIDE);
    vertexAt(0, 0);
    vertexAt(SIDE, 0);
    vertexAt(SIDE, SIDE);
    s_triVerts[0] = {1, 2, 0};
    s_triVerts[1] = {3, 0, 2};

    for (uint32_t level = 0; level + 1 < LEVELS; ++level) {
        bool childOdd = (level + 1) % 2 == 1;
        for (uint32_t t = LevelFirst(level); t < LevelFirst(level + 1); ++t) {
            TrnTriVerts tri = s_triVerts[t];
            const TrnPoint &l = Vert(tri.first), &r = Vert(tri.second);
            ASSERT((l.x + r.x) % 2 == 0 && (l.y + r.y) % 2 == 0);
            int32_t m = vertexAt((l.x + r.x) / 2, (l.y + r.y) / 2);
            TrnTriVerts towardFirst = {m, tri.second, tri.apex};
            TrnTriVerts towardSecond = {m, tri.apex, tri.first};
            s_triVerts[2 * t + 2] = childOdd ? towardFirst : towardSecond;
            s_triVerts[2 * t + 3] = childOdd ? towardSecond : towardFirst;
        }
    }
    ASSERT(next == int32_t(TRN_VERTICES));

    std::memset(s_triOrientation, 0, sizeof(s_triOrientation));
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t)
        s_triOrientation[t] = TriOrientation(s_triVerts[t]);
}

void TrnTableInit() {
    TrnTableBuild();

    std::memset(s_triOnBorder, 0, sizeof(s_triOnBorder));
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t) {
        const TrnPoint &a = Vert(s_triVerts[t].apex), &l = Vert(s_triVerts[t].first), &r = Vert(s_triVerts[t].second);
        s_triOnBorder[t] = OnChunkBorder(a, l) || OnChunkBorder(a, r) || OnChunkBorder(l, r);
        int32_t w = std::max({a.x, l.x, r.x}) - std::min({a.x, l.x, r.x});
        int32_t h = std::max({a.y, l.y, r.y}) - std::min({a.y, l.y, r.y});
        s_triSpan[t] = std::max(w, h);
    }

    // Base neighbours, level by level: the two triangles of a level whose
    // hypotenuses have the same midpoint (in half units, wrapped around the
    // chunk so that a border hypotenuse meets its twin in the next chunk).
    constexpr int32_t HALF = 2 * SIDE;
    int32_t owner[HALF * HALF];
    for (uint32_t level = 0; level < LEVELS; ++level) {
        std::fill(std::begin(owner), std::end(owner), -1);
        for (uint32_t t = LevelFirst(level); t < LevelFirst(level + 1); ++t) {
            const TrnPoint &l = Vert(s_triVerts[t].first), &r = Vert(s_triVerts[t].second);
            int32_t key = ((l.y + r.y) % HALF) * HALF + (l.x + r.x) % HALF;
            int32_t other = owner[key];
            if (other < 0) {
                owner[key] = int32_t(t);
                s_triBaseNeighbor[t] = -1;
            } else {
                ASSERT(s_triBaseNeighbor[other] < 0);
                s_triBaseNeighbor[other] = int32_t(t);
                s_triBaseNeighbor[t] = other;
            }
        }
        for (uint32_t t = LevelFirst(level); t < LevelFirst(level + 1); ++t)
            ASSERTMSG(s_triBaseNeighbor[t] >= 0, "No hypotenuse found\n");
    }

    for (int32_t v = 0; v < int32_t(TRN_VERTICES); ++v)
        s_vertIndex[33 * s_vertCoords[v].y + s_vertCoords[v].x] = v;
}

void TrnLodTablesInit() {
    static bool s_ready = false;
    if (s_ready)
        return;
    TrnTableInit();
    TrnBoxTablesInit();
    TrnBoxCurveInit();
    s_reciprocal8[0] = s_reciprocal16[0] = 0;
    for (uint32_t i = 1; i < 256; ++i) {
        s_reciprocal8[i] = 256 / i;
        s_reciprocal16[i] = 65536 / i;
    }
    s_ready = true;
}

// The tables exist before any terrain does.
[[maybe_unused]] static const bool s_lodTablesBuilt = (TrnLodTablesInit(), true);
