/*
 * Turns packed cloth records into simulation records, one after another through a single cursor.
 * For each record the head is read, its arrays are taken and checked, a reduced level is
 * attempted, constraints are built for both levels, and the expanded head and arrays are appended
 * to the output. Two conventions run through it all: locked vertices hold the numbers from 0 to
 * lockCount - 1, and after the reordering the reduced level uses a prefix of the same vertex
 * array. A bad record fails the whole section, while a reduced level that can't be simulated is
 * dropped and the cloth is kept.
 */
#include "engine/model/mdlcloth.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

constexpr float MDL_CLOTH_WELD = 0.1f;
constexpr uint32_t NO_EDGE = UINT32_MAX;

// Gives a side the same key in both directions: (5, 2) and (2, 5) both become 0x00020005. The
// smaller index lands in the high half, so a decoded key always has a <= b. Both indices must fit
// in 16 bits or they would overlap.
uint32_t PairKey(uint32_t a, uint32_t b) {
    return a < b ? a << 16 | b : b << 16 | a;
}

const uint8_t *Pos(const uint8_t *vertices, uint32_t vertexSize, uint32_t v) {
    return vertices + size_t(v) * vertexSize;
}

// Positions are the first 12 bytes of a vertex. They are copied out because the packed stream
// gives no alignment for floats.
float Distance(const uint8_t *vertices, uint32_t vertexSize, uint32_t a, uint32_t b) {
    float pa[3], pb[3];
    memcpy(pa, Pos(vertices, vertexSize, a), 12);
    memcpy(pb, Pos(vertices, vertexSize, b), 12);
    float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float TriangleArea(const void *a, const void *b, const void *c) {
    float pa[3], pb[3], pc[3];
    memcpy(pa, a, 12);
    memcpy(pb, b, 12);
    memcpy(pc, c, 12);
    return MathTriangleArea(pa, pb, pc);
}

// The packed head after decoding. Its counts size each array that follows in the record, so a
// wrong one shifts everything read after it.
struct ClothHead {
    uint32_t groupCount;
    uint32_t transCount;
    uint32_t material;
    uint8_t flags;
    float weight;
    uint8_t rigidness;
    uint8_t bending;
    uint8_t setCount;
    uint16_t vertexCount;
    uint32_t indexCount;
    // Locked vertices come first in the vertex array, so a vertex is free exactly when its number
    // is at least lockCount.
    uint16_t lockCount;
    uint8_t colliderCount;
    uint16_t softCount;
};

// Reads by byte offset because the packed fields are unaligned: weight starts at 13, for instance.
// The last field covers bytes 29 and 30, which makes the 31 bytes the caller has to take first.
void ReadHead(const uint8_t *p, ClothHead *h) {
    h->groupCount = MdlGetU32(p);
    h->transCount = MdlGetU32(p + 4);
    h->material = MdlGetU32(p + 8);
    h->flags = p[12];
    h->weight = MdlGetF32(p + 13);
    h->rigidness = p[17];
    h->bending = p[18];
    h->setCount = p[19];
    h->vertexCount = MdlGetU16(p + 20);
    h->indexCount = MdlGetU32(p + 22);
    h->lockCount = MdlGetU16(p + 26);
    h->colliderCount = p[28];
    h->softCount = MdlGetU16(p + 29);
}

// Returns false so that a check can log and fail in one statement.
bool Refuse(const char *why) {
    LogMsgA(2, "Model: cloth refused: %s", why);
    return false;
}

// Expands one record and leaves the cursor at the start of the next. All checks on the input
// arrays come before the first write to out, and so do the edge checks, so a refused cloth appends
// nothing of its own.
bool ExpandOne(MdlCursor *in, TArray<uint8_t> *out) {
    const uint8_t *headBytes = MdlCursorTake(in, MDL_CLOTH_PACKED_HEAD_BYTES);
    if (!headBytes)
        return false;
    ClothHead h;
    ReadHead(headBytes, &h);
    if (h.setCount > 8)
        return Refuse("too many texture coordinate sets");
    // A position and two floats per texture coordinate set: two sets give 12 + 16 = 28 bytes. The
    // limit above keeps this at 76 or less.
    const uint32_t vertexSize = 12 + 8 * h.setCount;
    const uint32_t wordCount = (h.flags & MDL_CLOTH_FLAG_ALL_WORDS) ? h.vertexCount : h.lockCount;
    // The order of these calls is the layout of the packed record. Sizes are computed in 64 bits
    // so that a large count can't wrap to a small one.
    const uint8_t *groups = MdlCursorTake(in, 4ull * h.groupCount);
    const uint8_t *transforms = MdlCursorTake(in, 4ull * h.transCount);
    const uint8_t *words = MdlCursorTake(in, 4ull * wordCount);
    const uint8_t *vertices = MdlCursorTake(in, uint64_t(vertexSize) * h.vertexCount);
    const uint8_t *indexBytes = MdlCursorTake(in, 2ull * h.indexCount);
    const uint8_t *colliders = MdlCursorTake(in, 36ull * h.colliderCount);
    const uint8_t *softs = MdlCursorTake(in, 3ull * h.softCount);
    // A null pointer counts as an overrun only if its array should have had elements. This has to
    // come before the group sum, which already reads through groups.
    if ((!groups && h.groupCount) || (!transforms && h.transCount) || (!words && wordCount) ||
        (!vertices && h.vertexCount) || (!indexBytes && h.indexCount) || (!colliders && h.colliderCount) ||
        (!softs && h.softCount))
        return false;
    // Summed in 64 bits, so that huge group counts can't wrap around to match transCount.
    uint64_t transSum = 0;
    for (uint32_t g = 0; g < h.groupCount; ++g)
        transSum += MdlGetU32(groups + 4 * g);
    if (transSum != h.transCount)
        return Refuse("group transform counts do not add up");
    // A cloth with no locked vertex passes here, but MdlClothValidate later rejects its reduced
    // level, so it is written with level 0 only.
    if (!h.vertexCount || !h.indexCount || h.indexCount % 3 || h.lockCount > h.vertexCount)
        return Refuse("counts out of range");
    std::vector<uint16_t> indexes(h.indexCount);
    memcpy(indexes.data(), indexBytes, 2ull * h.indexCount);
    std::vector<bool> used(h.vertexCount, false);
    for (uint16_t i : indexes) {
        if (i >= h.vertexCount)
            return Refuse("index beyond the vertices");
        used[i] = true;
    }
    // The reordering numbers free vertices by their use in triangles, so an unused one would get
    // no number. Checking here applies the rule to cloths without a reduced level too.
    for (uint32_t v = 0; v < h.vertexCount; ++v)
        if (!used[v])
            return Refuse("vertex in no triangle");
    // Each entry is a 16-bit vertex and an 8-bit weight. Requiring a free vertex keeps the later
    // subtraction of lockCount from going below zero.
    for (uint32_t s = 0; s < h.softCount; ++s) {
        uint16_t v = MdlGetU16(softs + 3 * s);
        if (v < h.lockCount || v >= h.vertexCount)
            return Refuse("soft lock of a locked or missing vertex");
    }

    // With every vertex locked there is nothing to simulate, so no reduced level is tried.
    bool noLod = (h.flags & MDL_CLOTH_FLAG_NO_REDUCED) || h.vertexCount == h.lockCount;
    const uint32_t grFvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(h.setCount);
    MeshAdjacency adj;
    MeshAdjacencyBuild(vertexSize, h.vertexCount, vertices, h.indexCount, indexes.data(), MDL_CLOTH_WELD, &adj);

    MdlClothLod lod;
    TArray<uint8_t> vertexOut;
    TArray<uint16_t> indexOut;
    TArray<uint32_t> wordOut;
    wordOut.SetCount(wordCount);
    // The sparse list becomes one float per free vertex, or no floats if the list is empty. With 8
    // vertices, 4 of them locked, a single entry is enough to produce 4 floats, and those not
    // named stay 0.
    const uint32_t softLockCount = h.softCount ? h.vertexCount - h.lockCount : 0;
    TArray<float> softWeights;
    softWeights.SetCount(softLockCount);
    for (uint32_t i = 0; i < softLockCount; ++i)
        softWeights[i] = 0;
    if (noLod) {
        MdlPutBytes(&vertexOut, vertices, vertexSize * h.vertexCount);
        indexOut.AddRange(indexes.data(), h.indexCount);
        memcpy(wordOut.Ptr(), words, 4ull * wordCount);
        for (uint32_t s = 0; s < h.softCount; ++s)
            softWeights[MdlGetU16(softs + 3 * s) - h.lockCount] = float(softs[3 * s + 2]) / 255;
    } else {
        if (!MdlClothBuildLod(h.vertexCount, vertexSize, grFvf, vertices, h.indexCount, indexes.data(), h.lockCount,
                              adj, &lod))
            return Refuse("vertex in no triangle");
        vertexOut.AddArray(lod.vertices);
        indexOut.AddArray(lod.indexes);
        // Words follow their vertices to the new numbers. If there are words for locked vertices
        // only, remap leaves those in place, so the writes stay within wordCount.
        for (uint32_t i = 0; i < wordCount; ++i)
            memcpy(&wordOut[lod.remap[i]], words + 4 * i, 4);
        // A free vertex stays at or above lockCount after the remap, so the slot index can't go
        // below zero. Byte 51 becomes 51 / 255 = 0.2.
        for (uint32_t s = 0; s < h.softCount; ++s)
            softWeights[lod.remap[MdlGetU16(softs + 3 * s)] - h.lockCount] = float(softs[3 * s + 2]) / 255;
    }

    TArray<uint16_t> edges0, edges1;
    TArray<float> rest0, rest1;
    MeshAdjacency adj0;
    // Built again from the arrays that will be written, since the vertices and indices may have
    // been renumbered above.
    MeshAdjacencyBuild(vertexSize, h.vertexCount, vertexOut.Ptr(), h.indexCount, indexOut.Ptr(), MDL_CLOTH_WELD,
                       &adj0);
    if (!MdlClothEdges(h.vertexCount, vertexSize, vertexOut.Ptr(), h.indexCount, indexOut.Ptr(), h.lockCount, adj0,
                       h.bending != 0, &edges0, &rest0))
        return Refuse("edge too short");
    if (!noLod) {
        // Failure here costs only the reduced level. The vertices keep their new order in that
        // case, which is harmless because indices, words and soft weights were all moved with
        // them.
        bool keep = lod.lodIndexes.Count() >= 3 &&
                    MdlClothValidate(lod.lodVertexCount, lod.lodIndexes.Count(), lod.lodIndexes.Ptr(), h.lockCount);
        if (keep) {
            MeshAdjacency adj1;
            MeshAdjacencyBuild(vertexSize, lod.lodVertexCount, vertexOut.Ptr(), lod.lodIndexes.Count(),
                               lod.lodIndexes.Ptr(), MDL_CLOTH_WELD, &adj1);
            keep = MdlClothEdges(lod.lodVertexCount, vertexSize, vertexOut.Ptr(), lod.lodIndexes.Count(),
                                 lod.lodIndexes.Ptr(), h.lockCount, adj1, h.bending != 0, &edges1, &rest1);
        }
        // MdlClothEdges may have appended some pairs before it failed, and these must not reach
        // the record.
        if (!keep) {
            noLod = true;
            edges1.Clear();
            rest1.Clear();
        }
    }
    // Edge counts are stored in 16 bits. Each edge takes two entries in the list, hence the
    // halving.
    if (edges0.Count() / 2 > 0xffff || edges1.Count() / 2 > 0xffff)
        return Refuse("too many edges");

    // lodVertexCount has no default value and is set only by MdlClothBuildLod, so it must not be
    // read when that was skipped.
    const uint32_t lodVertexCount = noLod ? 0 : lod.lodVertexCount;
    const uint32_t lodIndexCount = noLod ? 0 : lod.lodIndexes.Count();
    const uint32_t transitionCount = noLod ? 0 : lod.transitionCount;
    // The expanded head takes 46 bytes. Its field order and widths are a contract with whoever
    // reads the record; lockCount and colliderCount, for example, grow to 32 bits here.
    MdlPutU32(out, h.groupCount);
    MdlPutU32(out, h.transCount);
    MdlPutU32(out, h.material);
    // The flag is also set when the reduced level was dropped above, so it agrees with the zero
    // counts below.
    MdlPutU8(out, uint8_t(h.flags | (noLod ? MDL_CLOTH_FLAG_NO_REDUCED : 0)));
    MdlPutF32(out, h.weight);
    MdlPutU8(out, h.rigidness);
    MdlPutU8(out, h.bending);
    MdlPutU8(out, h.setCount);
    MdlPutU16(out, h.vertexCount);
    MdlPutU32(out, h.indexCount);
    MdlPutU32(out, h.lockCount);
    MdlPutU32(out, h.colliderCount);
    MdlPutU16(out, uint16_t(softLockCount));
    MdlPutU16(out, uint16_t(edges0.Count() / 2));
    MdlPutU16(out, uint16_t(edges1.Count() / 2));
    MdlPutU16(out, uint16_t(lodVertexCount));
    MdlPutU32(out, lodIndexCount);
    // The arrays carry no sizes of their own. A reader finds each one from the counts in the head,
    // so this order can't change without changing the readers.
    MdlPutBytes(out, groups, 4 * h.groupCount);
    MdlPutBytes(out, transforms, 4 * h.transCount);
    MdlPutBytes(out, wordOut.Ptr(), wordOut.Bytes());
    MdlPutBytes(out, vertexOut.Ptr(), vertexOut.Bytes());
    MdlPutBytes(out, indexOut.Ptr(), indexOut.Bytes());
    MdlPutBytes(out, colliders, 36 * h.colliderCount);
    MdlPutBytes(out, softWeights.Ptr(), softWeights.Bytes());
    MdlPutBytes(out, edges0.Ptr(), edges0.Bytes());
    MdlPutBytes(out, rest0.Ptr(), rest0.Bytes());
    MdlPutBytes(out, edges1.Ptr(), edges1.Bytes());
    MdlPutBytes(out, rest1.Ptr(), rest1.Bytes());
    if (!noLod) {
        MdlPutBytes(out, lod.lodIndexes.Ptr(), lod.lodIndexes.Bytes());
        MdlPutBytes(out, lod.barycentric.Ptr(), 12 * transitionCount);
        MdlPutBytes(out, lod.barycentricVertIndex.Ptr(), 6 * transitionCount);
    }
    return true;
}

}  // namespace

// Floods the mesh from the locked vertices along its distinct sides, then looks for a side the
// flood never touched. With triangles (0, 1, 2) and (3, 4, 5) and only vertex 0 locked, the flood
// takes the first triangle and (3, 4) is reported.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t *indexes, uint32_t lockCount) {
    if (!indexCount || indexCount % 3 || !lockCount)
        return false;
    std::vector<bool> inMesh(vertexCount, false);
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indexes[i] >= vertexCount)
            return false;
        inMesh[indexes[i]] = true;
    }
    // The range test comes first because lockCount may exceed vertexCount.
    for (uint32_t v = 0; v < lockCount; ++v)
        if (v >= vertexCount || !inMesh[v])
            return false;
    // Each edge sits in two linked lists, one per end: nextA continues the list of a, and nextB
    // that of b. The links are positions in the edges vector, ended by NO_EDGE.
    struct Edge {
        uint16_t a, b;
        bool reached;
        uint32_t nextA, nextB;
    };
    std::vector<Edge> edges;
    edges.reserve(indexCount);
    std::vector<uint32_t> head(vertexCount, NO_EDGE);
    std::unordered_set<uint32_t> seen;
    seen.reserve(indexCount);
    for (uint32_t t = 0; t < indexCount; t += 3) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint16_t a = indexes[t + k], b = indexes[t + (k + 1) % 3];
            if (a > b)
                std::swap(a, b);
            if (!seen.insert(PairKey(a, b)).second)
                continue;
            uint32_t id = uint32_t(edges.size());
            // The old list heads are stored as the links of the new edge before both heads are
            // replaced by it.
            edges.push_back({a, b, false, head[a], head[b]});
            head[a] = id;
            head[b] = id;
        }
    }
    std::vector<bool> visited(vertexCount, false);
    std::vector<uint32_t> stack;
    for (uint32_t v = 0; v < lockCount; ++v) {
        stack.push_back(v);
        while (!stack.empty()) {
            uint32_t at = stack.back();
            stack.pop_back();
            // A vertex can be pushed by several edges before it is popped, so repeats are dropped
            // here.
            if (visited[at])
                continue;
            visited[at] = true;
            for (uint32_t e = head[at]; e != NO_EDGE;) {
                Edge &edge = edges[e];
                uint32_t next = edge.a == at ? edge.nextA : edge.nextB;
                if (!edge.reached) {
                    edge.reached = true;
                    stack.push_back(edge.a == at ? edge.b : edge.a);
                }
                e = next;
            }
        }
    }
    for (const Edge &e : edges) {
        if (!e.reached) {
            LogMsgA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", e.a, e.b);
            return false;
        }
    }
    return true;
}

// Collects the distinct pairs first and measures them afterwards. Results are appended, and on
// false the pairs measured so far remain in the lists. The adjacency must come from this same
// index list, because it is looked up by triangle and side.
bool MdlClothEdges(uint32_t vertexCount, uint32_t vertexSize, const void *vertexData, uint32_t indexCount,
                   const uint16_t *indexes, uint32_t lockCount, const MeshAdjacency &adj, bool bending,
                   TArray<uint16_t> *edges, TArray<float> *restLengths) {
    const auto *vertices = static_cast<const uint8_t *>(vertexData);
    // Pairs are kept in order of first appearance, so the output doesn't depend on the iteration
    // order of the hash set.
    std::vector<uint32_t> order;
    std::unordered_set<uint32_t> seen;
    seen.reserve(indexCount);
    auto add = [&](uint32_t a, uint32_t b) {
        uint32_t key = PairKey(a, b);
        if (seen.insert(key).second)
            order.push_back(key);
    };
    for (uint32_t t = 0; t < indexCount / 3; ++t) {
        const uint16_t *tri = indexes + 3 * t;
        for (uint32_t k = 0; k < 3; ++k)
            add(tri[k], tri[(k + 1) % 3]);
        if (!bending)
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            // The triangle across side k, or a negative value if there is none.
            int32_t n = adj.positionAdj[3 * t + k];
            if (n < 0)
                continue;
            uint16_t a = tri[k], b = tri[(k + 1) % 3], off = tri[(k + 2) % 3];
            const uint16_t *other = indexes + 3 * uint32_t(n);
            // The neighbour has to use the same two vertex numbers. One that meets this side
            // through other vertices gets no bending edge.
            bool hasA = other[0] == a || other[1] == a || other[2] == a;
            bool hasB = other[0] == b || other[1] == b || other[2] == b;
            if (!hasA || !hasB)
                continue;
            // Joins the two corners that face each other across the shared side. Triangles (0, 1,
            // 2) and (2, 1, 3) share 1-2, which adds 0-3. The second triangle finds the same pair
            // again and the set drops it.
            for (uint32_t j = 0; j < 3; ++j) {
                uint16_t o = other[j];
                if (o != a && o != b && o != off)
                    add(off, o);
            }
        }
    }
    for (uint32_t key : order) {
        uint32_t a = key >> 16, b = key & 0xffff;
        // The distance between two locked vertices needs no constraint, so such a pair is skipped
        // before its length could fail the cloth.
        if (a < lockCount && b < lockCount)
            continue;
        if (a >= vertexCount || b >= vertexCount)
            return false;
        float length = Distance(vertices, vertexSize, a, b);
        // Written as a negation so that a NaN length fails as well.
        if (!(length > 0.001f) || !std::isfinite(length))
            return false;
        edges->Add(uint16_t(a));
        edges->Add(uint16_t(b));
        restLengths->Add(length);
    }
    return true;
}

// Needs lockCount <= vertexCount and indices below vertexCount. With 6 vertices, 2 locked, reduced
// list 0 1 4 and full list 0 1 2 2 1 3 3 4 5, the locked ones stay, 4 becomes 2, 2 becomes 3, 3
// becomes 4 and 5 stays 5.
bool MdlClothReorder(uint32_t vertexCount, uint32_t lockCount, const TArray<uint16_t> &reduced,
                     const uint16_t *indexes, uint32_t indexCount, TArray<uint16_t> *remap) {
    remap->SetCount(vertexCount);
    std::vector<bool> placed(vertexCount, false);
    uint32_t next = 0;
    for (; next < lockCount; ++next) {
        (*remap)[next] = uint16_t(next);
        placed[next] = true;
    }
    auto place = [&](uint16_t v) {
        if (!placed[v]) {
            placed[v] = true;
            (*remap)[v] = uint16_t(next++);
        }
    };
    for (uint32_t i = 0; i < reduced.Count(); ++i)
        place(reduced[i]);
    for (uint32_t i = 0; i < indexCount; ++i)
        place(indexes[i]);
    return next == vertexCount;
}

// Expects vertices in the new order, so that the dropped ones are the tail of the array, and at
// least one triangle in lod, because its first three entries are read as a fallback. That
// fallback, with equal weights, stands if no triangle gives a usable result.
void MdlClothTransitions(uint32_t vertexCount, uint32_t vertexSize, const uint8_t *vertices,
                         uint32_t lodVertexCount, const TArray<uint16_t> &lod, MdlClothLod *out) {
    const uint32_t triCount = lod.Count() / 3;
    for (uint32_t v = lodVertexCount; v < vertexCount; ++v) {
        float p[3];
        memcpy(p, Pos(vertices, vertexSize, v), 12);
        float best = INFINITY;
        float weights[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
        uint16_t corners[3] = {lod[0], lod[1], lod[2]};
        for (uint32_t t = 0; t < triCount; ++t) {
            const uint16_t *tri = lod.Ptr() + 3 * t;
            const uint8_t *A = Pos(vertices, vertexSize, tri[0]);
            const uint8_t *B = Pos(vertices, vertexSize, tri[1]);
            const uint8_t *C = Pos(vertices, vertexSize, tri[2]);
            // Each corner is weighted by the area of the triangle that p forms with the other two.
            // For corners (0, 0), (1, 0), (0, 1) and p = (0.25, 0.25) the areas are 0.25, 0.125,
            // 0.125, so the weights are 0.5, 0.25, 0.25.
            float a = TriangleArea(p, B, C), b = TriangleArea(p, C, A), c = TriangleArea(p, A, B);
            float s = a + b + c;
            if (!(s > 0))
                continue;  // a degenerate triangle embeds nothing
            float pa[3], pb[3], pc[3];
            memcpy(pa, A, 12);
            memcpy(pb, B, 12);
            memcpy(pc, C, 12);
            // Squared distance between p and the point the weights give back. It is near zero for
            // p inside the triangle and serves as the measure of nearness; on a tie the earlier
            // triangle wins.
            float d = 0;
            for (int k = 0; k < 3; ++k) {
                float q = (a * pa[k] + b * pb[k] + c * pc[k]) / s - p[k];
                d += q * q;
            }
            if (d < best) {
                best = d;
                weights[0] = a / s;
                weights[1] = b / s;
                weights[2] = c / s;
                memcpy(corners, tri, 6);
            }
        }
        out->barycentric.AddRange(weights, 3);
        out->barycentricVertIndex.AddRange(corners, 3);
        ++out->transitionCount;
    }
}

// Expects a fresh out, since transitions are appended and counted up from what is there.
bool MdlClothBuildLod(uint32_t vertexCount, uint32_t vertexSize, uint32_t grFvf, const void *vertexData,
                      uint32_t indexCount, const uint16_t *indexes, uint32_t lockCount, const MeshAdjacency &adj,
                      MdlClothLod *out) {
    const auto *vertices = static_cast<const uint8_t *>(vertexData);
    std::vector<uint16_t> locks(lockCount);
    for (uint32_t i = 0; i < lockCount; ++i)
        locks[i] = uint16_t(i);
    TArray<uint16_t> reduced;
    // Aims at half the triangles: 48 indices are 16 triangles, and 48 / 6 asks for 8. The locked
    // vertices are passed as a list of their own numbers.
    MeshReduceToCount(grFvf, vertexCount, vertices, indexCount, indexes, lockCount, locks.data(), adj,
                      indexCount / 6, 100, 100, &reduced);
    if (!MdlClothReorder(vertexCount, lockCount, reduced, indexes, indexCount, &out->remap))
        return false;
    out->vertices.SetCount(vertexCount * vertexSize);
    for (uint32_t v = 0; v < vertexCount; ++v)
        memcpy(out->vertices.Ptr() + size_t(out->remap[v]) * vertexSize, vertices + size_t(v) * vertexSize,
               vertexSize);
    out->indexes.SetCount(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        out->indexes[i] = out->remap[indexes[i]];
    out->lodIndexes.SetCount(reduced.Count());
    uint32_t largest = 0;
    for (uint32_t i = 0; i < reduced.Count(); ++i) {
        out->lodIndexes[i] = out->remap[reduced[i]];
        largest = out->lodIndexes[i] > largest ? out->lodIndexes[i] : largest;
    }
    // The reordering puts the vertices of the reduced mesh straight after the locked ones, so the
    // highest index used gives the length of the prefix that level 1 needs.
    out->lodVertexCount = reduced.Count() ? largest + 1 : 0;
    if (out->lodIndexes.Count() >= 3)
        MdlClothTransitions(vertexCount, vertexSize, out->vertices.Ptr(), out->lodVertexCount, out->lodIndexes, out);
    return true;
}

// On false, out may already hold the section head and earlier cloths, so the caller must not use
// what was appended.
bool MdlExpandCloth(uint32_t bytes, uint32_t clothCount, const uint8_t *records, TArray<uint8_t> *out) {
    MdlCursor in{records, records + bytes};
    // Kept as an offset because out may move its storage while growing. The size is written as 0
    // here and filled in at the end, without counting these 8 bytes.
    uint32_t headAt = out->Count();
    MdlPutU32(out, 0);
    MdlPutU32(out, clothCount);
    for (uint32_t i = 0; i < clothCount; ++i)
        if (!ExpandOne(&in, out))
            return false;
    // The records must use up the input exactly; bytes left over mean the sizes and counts
    // disagree.
    if (in.at != in.end)
        return false;
    MdlSetU32(out, headAt, out->Count() - headAt - 8);
    return true;
}
