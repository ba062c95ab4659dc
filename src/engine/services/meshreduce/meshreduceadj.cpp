#include "engine/services/meshreduce/meshreduceadj.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/ederror.h"

namespace {

struct Shared {
    uint32_t cell;
    float pos[3];
    std::vector<uint16_t> members;  // the newest first when read backwards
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
    std::unordered_map<uint32_t, std::vector<uint32_t>> cells;
    std::vector<uint32_t> sharedOf(vertexCount);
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
            auto it = cells.find(c);
            if (it == cells.end())
                continue;
            for (uint32_t r : it->second) {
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
            shared.push_back({cell, {p[0], p[1], p[2]}, {}});
            cells[cell].push_back(found);
        }
        shared[found].members.push_back(uint16_t(v));
        sharedOf[v] = found;
    }

    // Directed edges over shared positions and over vertex indices.
    bool repeated = false;
    std::unordered_map<uint64_t, uint32_t> posEdges;
    std::unordered_map<uint32_t, uint32_t> idxEdges;
    posEdges.reserve(indexCount);
    idxEdges.reserve(indexCount);
    const uint32_t triCount = indexCount / 3;
    for (uint32_t t = 0; t < triCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            uint32_t sa = a < vertexCount ? sharedOf[a] : UINT32_MAX - a;
            uint32_t sb = b < vertexCount ? sharedOf[b] : UINT32_MAX - b;
            if (!posEdges.emplace(Key64(sa, sb), t).second)
                repeated = true;
            idxEdges.emplace(Key(a, b), t);
        }
    }

    out->indexAdj.SetCount(indexCount);
    out->positionAdj.SetCount(indexCount);
    for (uint32_t t = 0; t < triCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            uint32_t sa = a < vertexCount ? sharedOf[a] : UINT32_MAX - a;
            uint32_t sb = b < vertexCount ? sharedOf[b] : UINT32_MAX - b;
            auto ii = idxEdges.find(Key(b, a));
            auto pi = posEdges.find(Key64(sb, sa));
            out->indexAdj[3 * t + k] = ii == idxEdges.end() ? -1 : int32_t(ii->second);
            out->positionAdj[3 * t + k] = pi == posEdges.end() ? -1 : int32_t(pi->second);
        }
    }

    out->groups.Clear();
    for (const Shared &s : shared) {
        if (s.members.size() < 2)
            continue;
        out->groups.Add(uint16_t(s.members.size()));
        for (auto it = s.members.rbegin(); it != s.members.rend(); ++it)
            out->groups.Add(*it);
    }
    return repeated;
}
