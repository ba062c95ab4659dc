#include "engine/services/meshreduce/meshreduceadj.h"

#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/services/meshreduce/meshreducemap.h"

namespace {

struct Shared {
    float pos[3];
    uint32_t next;  // the next shared position of the same cell, in creation order
};

struct Cell {
    uint32_t first;
    uint32_t last;
};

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

    // Weld.
    std::vector<Shared> shared;
    std::vector<Cell> cellList;
    CMeshMap<uint32_t> cells(vertexCount);  // cell number to its index in cellList
    std::vector<uint32_t> sharedOf(vertexCount);
    shared.reserve(vertexCount);
    uint32_t emptyCell = UINT32_MAX;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float p[3];
        Position(vertices, vertexSize, v, p);
        long double s = (long double)p[0] + (long double)p[1] + (long double)p[2];
        long double q = s / cellSize;
        int64_t whole = (q >= -9.2e18L && q <= 9.2e18L) ? int64_t(q) : 0;
        uint32_t cell = uint32_t(uint64_t(whole));
        uint32_t found = UINT32_MAX;
        const uint32_t tries[3] = {cell - 1, cell, cell + 1};
        for (uint32_t c : tries) {
            // The cell number can be the map's empty marker; such a cell is
            // kept apart (it can only hold far-off positions).
            const uint32_t *at = c == CMeshMap<uint32_t>::EMPTY ? &emptyCell : cells.Find(c);
            if (!at || *at == UINT32_MAX)
                continue;
            for (uint32_t r = cellList[*at].first; r != UINT32_MAX; r = shared[r].next) {
                const float *rp = shared[r].pos;
                float dx = rp[0] - p[0], dy = rp[1] - p[1], dz = rp[2] - p[2];
                if (dx * dx + dy * dy + dz * dz <= tolSq) {
                    found = r;
                    break;
                }
            }
            if (found != UINT32_MAX)
                break;
        }
        if (found == UINT32_MAX) {
            found = uint32_t(shared.size());
            shared.push_back({{p[0], p[1], p[2]}, UINT32_MAX});
            uint32_t *at = cell == CMeshMap<uint32_t>::EMPTY ? &emptyCell : cells.Find(cell);
            if (!at || *at == UINT32_MAX) {
                const uint32_t index = uint32_t(cellList.size());
                cellList.push_back({found, found});
                if (cell == CMeshMap<uint32_t>::EMPTY)
                    emptyCell = index;
                else
                    cells.Insert(cell, index);
            } else {
                shared[cellList[*at].last].next = found;
                cellList[*at].last = found;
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
