#include "engine/services/meshreduce/meshreduceadj.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/services/meshreduce/meshreducemap.h"

namespace {

struct Shared {
    float pos[3];
    uint32_t cell;      // the diagonal cell it is filed under
    uint32_t gridNext;  // the next older record of the same grid cell
};

// A grid coordinate, clamped to 21 bits; clamping keeps neighbours within one
// cell of each other, it only crowds the outermost cells.
uint32_t GridCoord(double whole) {
    constexpr double LIMIT = 1 << 20;
    whole = whole < -LIMIT ? -LIMIT : whole > LIMIT - 1 ? LIMIT - 1 : whole;
    return uint32_t(int32_t(whole) + (1 << 20));
}

// Never the map's empty marker: the top bit stays clear.
uint64_t GridKey(const uint32_t c[3]) {
    return uint64_t(c[0]) << 42 | uint64_t(c[1]) << 21 | c[2];
}

void Position(const uint8_t *vertices, uint32_t vertexSize, uint32_t v, float out[3]) {
    memcpy(out, vertices + size_t(v) * vertexSize, 12);
}

uint32_t Key(uint32_t a, uint32_t b) {
    return a << 16 | (b & 0xffff);
}

uint64_t Key64(uint32_t a, uint32_t b) {
    return uint64_t(a) << 32 | b;
}

// Index edges of out-of-range indexes can make any 32-bit key, the map's
// empty marker included: that one key is kept apart.
struct IndexEdges {
    CMeshMap<uint32_t> map;
    bool hasEmptyKey = false;
    uint32_t emptyKeyValue = 0;
};

void InsertIndexEdge(IndexEdges *e, uint32_t key, uint32_t t) {
    if (key != CMeshMap<uint32_t>::EMPTY) {
        e->map.Insert(key, t);
    } else if (!e->hasEmptyKey) {
        e->hasEmptyKey = true;
        e->emptyKeyValue = t;
    }
}

const uint32_t *FindIndexEdge(IndexEdges *e, uint32_t key) {
    if (key == CMeshMap<uint32_t>::EMPTY)
        return e->hasEmptyKey ? &e->emptyKeyValue : nullptr;
    return e->map.Find(key);
}

}  // namespace

bool MeshAdjacencyBuild(uint32_t vertexSize, uint32_t vertexCount, const void *vertexData, uint32_t indexCount,
                        const uint16_t *indices, float tolerance, MeshAdjacency *out) {
    ASSERT(vertexSize >= 12);
    ASSERT(indexCount % 3 == 0);
    ASSERT(vertexCount && vertexData && indexCount && indices && out);
    const auto *vertices = static_cast<const uint8_t *>(vertexData);
    const float tolSq = tolerance * tolerance;
    const long double cellSize = (long double)(10 * tolerance);

    // Weld. A shared position is taken by the first record in scan order:
    // diagonal cells cell - 1, cell, cell + 1 (of x + y + z), each in creation
    // order. Scanning those bands visits far more records than can match, so
    // records are also filed in a cube grid whose cells are wider than the
    // weld distance; the 8 grid cells nearest a vertex hold every record within
    // it, and among those that match, the earliest in scan order wins.
    std::vector<Shared> shared;
    std::vector<uint32_t> sharedOf(vertexCount);
    shared.reserve(vertexCount);
    // With an infinite squared tolerance even far-off positions can match:
    // one grid cell holds every record then.
    const bool boundless = !std::isfinite(tolSq);
    const double reach = double(std::fabs(tolerance)) * 1.001 + 1e-21;  // float rounding and underflow
    const double grid = 2.5 * reach;
    CMeshMap<uint64_t> gridCells(vertexCount);  // grid cell to its newest record
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float p[3];
        Position(vertices, vertexSize, v, p);
        long double s = (long double)p[0] + (long double)p[1] + (long double)p[2];
        long double q = s / cellSize;
        int64_t whole = (q >= -9.2e18L && q <= 9.2e18L) ? int64_t(q) : 0;
        const uint32_t cell = uint32_t(uint64_t(whole));
        // Positions that are not finite match nothing under a finite
        // tolerance, so they stay out of the grid.
        const bool filed = boundless || (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        uint32_t home[3] = {0, 0, 0}, near[3] = {0, 0, 0};
        if (!boundless && filed) {
            for (int k = 0; k < 3; ++k) {
                const double f = double(p[k]) / grid;
                const double whole3 = std::floor(f);
                home[k] = GridCoord(whole3);
                near[k] = GridCoord(f - whole3 < 0.5 ? whole3 - 1 : whole3 + 1);
            }
        }
        uint32_t found = UINT32_MAX, foundRank = 3;
        if (filed) {
            for (uint32_t m = 0; m < 8; ++m) {
                uint32_t c[3];
                bool repeat = false;
                for (int k = 0; k < 3; ++k) {
                    c[k] = (m >> k & 1) ? near[k] : home[k];
                    repeat |= (m >> k & 1) && near[k] == home[k];
                }
                if (repeat)
                    continue;
                const uint32_t *at = gridCells.Find(GridKey(c));
                for (uint32_t r = at ? *at : UINT32_MAX; r != UINT32_MAX; r = shared[r].gridNext) {
                    const uint32_t rank = shared[r].cell - cell + 1;
                    if (rank > 2 || rank > foundRank || (rank == foundRank && r > found))
                        continue;
                    const float *rp = shared[r].pos;
                    float dx = rp[0] - p[0], dy = rp[1] - p[1], dz = rp[2] - p[2];
                    if (dx * dx + dy * dy + dz * dz <= tolSq) {
                        found = r;
                        foundRank = rank;
                    }
                }
            }
        }
        if (found == UINT32_MAX) {
            found = uint32_t(shared.size());
            shared.push_back({{p[0], p[1], p[2]}, cell, UINT32_MAX});
            if (filed) {
                bool inserted;
                uint32_t *at = gridCells.Insert(GridKey(home), found, &inserted);
                if (!inserted) {
                    shared[found].gridNext = *at;
                    *at = found;
                }
            }
        }
        sharedOf[v] = found;
    }

    // Directed edges over shared positions and over vertex indices.
    bool repeated = false;
    CMeshMap<uint64_t> posEdges(indexCount);
    IndexEdges idxEdges;
    idxEdges.map.Reserve(indexCount);
    const uint32_t triCount = indexCount / 3;
    for (uint32_t t = 0; t < triCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            uint32_t sa = a < vertexCount ? sharedOf[a] : UINT32_MAX - a;
            uint32_t sb = b < vertexCount ? sharedOf[b] : UINT32_MAX - b;
            bool inserted;
            posEdges.Insert(Key64(sa, sb), t, &inserted);
            if (!inserted)
                repeated = true;
            InsertIndexEdge(&idxEdges, Key(a, b), t);
        }
    }

    out->indexAdj.SetCount(indexCount);
    out->positionAdj.SetCount(indexCount);
    for (uint32_t t = 0; t < triCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            uint32_t sa = a < vertexCount ? sharedOf[a] : UINT32_MAX - a;
            uint32_t sb = b < vertexCount ? sharedOf[b] : UINT32_MAX - b;
            const uint32_t *ii = FindIndexEdge(&idxEdges, Key(b, a));
            const uint32_t *pi = posEdges.Find(Key64(sb, sa));
            out->indexAdj[3 * t + k] = ii ? int32_t(*ii) : -1;
            out->positionAdj[3 * t + k] = pi ? int32_t(*pi) : -1;
        }
    }

    // Members of each shared position, in vertex order, listed newest first.
    std::vector<uint32_t> start(shared.size() + 1, 0);
    for (uint32_t v = 0; v < vertexCount; ++v)
        ++start[sharedOf[v] + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<uint16_t> members(vertexCount);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t v = 0; v < vertexCount; ++v)
        members[fill[sharedOf[v]]++] = uint16_t(v);
    out->groups.Clear();
    for (size_t s = 0; s < shared.size(); ++s) {
        const uint32_t n = start[s + 1] - start[s];
        if (n < 2)
            continue;
        out->groups.Add(uint16_t(n));
        for (uint32_t i = n; i-- > 0;)
            out->groups.Add(members[start[s] + i]);
    }
    return repeated;
}
