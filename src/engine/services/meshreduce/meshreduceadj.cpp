#include "engine/services/meshreduce/meshreduceadj.h"

#include <algorithm>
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

// Directed edges grouped by their start, each group in triangle order, so
// that the first triangle holding an edge is the first match. Long groups
// (many triangles on one vertex) are sorted by end, stably, and searched.
class CDirectedEdges {
public:
    // node[i] is the node of index i; edge i runs from node[i] to the node of
    // the next corner of its triangle.
    CDirectedEdges(uint32_t nodeCount, uint32_t indexCount, const uint32_t *node)
        : m_start(nodeCount + 1, 0), m_edges(indexCount) {
        for (uint32_t i = 0; i < indexCount; ++i)
            ++m_start[node[i] + 1];
        for (uint32_t n = 0; n < nodeCount; ++n)
            m_start[n + 1] += m_start[n];
        std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (uint32_t i = 0; i < indexCount; ++i) {
            const uint32_t t = i / 3, next = i % 3 == 2 ? i - 2 : i + 1;
            m_edges[fill[node[i]]++] = {node[next], t};
        }
        for (uint32_t n = 0; n < nodeCount; ++n)
            if (m_start[n + 1] - m_start[n] > LONG)
                std::stable_sort(m_edges.begin() + m_start[n], m_edges.begin() + m_start[n + 1],
                                 [](const Entry &x, const Entry &y) { return x.end < y.end; });
    }
    // The first triangle with the edge from a to b, or -1.
    int32_t Find(uint32_t a, uint32_t b) const {
        const Entry *first = m_edges.data() + m_start[a], *last = m_edges.data() + m_start[a + 1];
        if (last - first > LONG) {
            first = std::lower_bound(first, last, b, [](const Entry &x, uint32_t end) { return x.end < end; });
            return first != last && first->end == b ? int32_t(first->tri) : -1;
        }
        for (; first != last; ++first)
            if (first->end == b)
                return int32_t(first->tri);
        return -1;
    }
    // Whether some edge belongs to more than one triangle.
    bool Repeated() const {
        for (size_t n = 0; n + 1 < m_start.size(); ++n) {
            const Entry *first = m_edges.data() + m_start[n], *last = m_edges.data() + m_start[n + 1];
            const bool sorted = last - first > LONG;
            for (const Entry *x = first; x != last; ++x) {
                if (sorted) {
                    if (x + 1 != last && x[1].end == x->end)
                        return true;
                    continue;
                }
                for (const Entry *y = x + 1; y != last; ++y)
                    if (y->end == x->end)
                        return true;
            }
        }
        return false;
    }

private:
    static constexpr ptrdiff_t LONG = 16;
    struct Entry {
        uint32_t end;
        uint32_t tri;
    };
    std::vector<uint32_t> m_start;
    std::vector<Entry> m_edges;
};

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

    // Directed edges over shared positions and over vertex indices. Indexes
    // past the vertices stand for themselves, after the shared positions.
    uint32_t topIndex = 0;
    for (uint32_t i = 0; i < indexCount; ++i)
        topIndex = std::max<uint32_t>(topIndex, indices[i]);
    const uint32_t sharedCount = uint32_t(shared.size());
    std::vector<uint32_t> nodes(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        nodes[i] = indices[i];
    const CDirectedEdges idxEdges(topIndex + 1, indexCount, nodes.data());
    for (uint32_t i = 0; i < indexCount; ++i)
        nodes[i] = indices[i] < vertexCount ? sharedOf[indices[i]] : sharedCount + (indices[i] - vertexCount);
    const CDirectedEdges posEdges(sharedCount + (topIndex >= vertexCount ? topIndex + 1 - vertexCount : 0),
                                  indexCount, nodes.data());
    const bool repeated = posEdges.Repeated();

    out->indexAdj.SetCount(indexCount);
    out->positionAdj.SetCount(indexCount);
    const uint32_t triCount = indexCount / 3;
    for (uint32_t t = 0; t < triCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t i = 3 * t + k, j = 3 * t + (k + 1) % 3;
            out->indexAdj[i] = idxEdges.Find(indices[j], indices[i]);
            // nodes now holds the shared positions
            out->positionAdj[i] = posEdges.Find(nodes[j], nodes[i]);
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
