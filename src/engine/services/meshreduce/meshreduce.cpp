#include "engine/services/meshreduce/meshreduce.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"
#include "engine/services/meshreduce/meshreducemap.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr int32_t NONE = -1;
constexpr int32_t LIVE = 0;
constexpr int32_t INERT = -2;  // a degenerate input triangle: kept, never touched

struct MeshQuadric {
    float c[10];  // xx, xy, xz, x1, yy, yz, y1, zz, z1, 11
    float w;
};

void MeshQuadricAdd(MeshQuadric *q, const MeshQuadric &o) {
    for (int i = 0; i < 10; ++i)
        q->c[i] += o.c[i];
    q->w += o.w;
}

MeshQuadric MeshQuadricPlane(const float p[4], float w) {
    const float a = p[0], b = p[1], c = p[2], d = p[3];
    return {{w * a * a, w * a * b, w * a * c, w * a * d, w * b * b, w * b * c, w * b * d, w * c * c, w * c * d,
             w * d * d},
            w};
}

// MathSqrt's table, read back once so that the hot loops look it up inline
// with the same results.
struct SqrtTable {
    uint32_t s[256];
    SqrtTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            float f = std::bit_cast<float>(0x3F000000u | i << 16);
            MathSqrt(&f);
            s[i] = std::bit_cast<uint32_t>(f) - ((0x3Fu + 63) << 23);
        }
    }
};
const SqrtTable s_sqrt;

inline float Root(float v) {
    const uint32_t a = std::bit_cast<uint32_t>(v);
    return std::bit_cast<float>(s_sqrt.s[(a >> 16) & 0xFF] + (((a >> 24) + 63) << 23));
}

// sqrt(|p Q p| / weight).
float MeshQuadricError(const MeshQuadric &q, const float p[3]) {
    if (!(q.w > 0))
        return 0;
    const float x = p[0], y = p[1], z = p[2];
    const float *c = q.c;
    float v = c[0] * x * x + 2 * c[1] * x * y + 2 * c[2] * x * z + 2 * c[3] * x + c[4] * y * y + 2 * c[5] * y * z +
              2 * c[6] * y + c[7] * z * z + 2 * c[8] * z + c[9];
    float r = std::fabs(v) / q.w;
    return std::isfinite(r) ? Root(r) : INF;
}

// {w, w u, w v, w (u u + v v)}.
struct MeshTexRecord {
    float f[4];
};

float MeshTexRecordError(const MeshTexRecord &t, const float uv[2]) {
    const float w = t.f[0];
    if (!(w > 0))
        return 0;
    const float u = uv[0], v = uv[1];
    float e = w * (u * u + v * v) - 2 * (u * t.f[1] + v * t.f[2]) + t.f[3];
    float r = e > 0 ? e / w : 0;  // rounding can take a zero error below 0
    if (!std::isfinite(r))
        return INF;
    r = w * Root(r) * 1.4142135f / 6.2831855f;
    return r > 0 ? Root(r) : 0;
}

void Sub(float out[3], const float a[3], const float b[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Position and coordinates apart from the rest: the validity check walks them.
struct Place {
    float pos[3];
    float uv[2];
};

// What costing reads of a vertex, in one cache line.
struct alignas(64) VertexError {
    MeshQuadric q;
    MeshTexRecord tr;
};

struct Vertex {
    // Changes whenever a triangle using the vertex changes or goes, so that
    // a move of the vertex checked before is not checked again while its
    // surroundings stand.
    uint32_t version;
    int32_t group;
    bool locked;
    // Its live triangles: count of them at m_triPool[at], room for cap.
    uint32_t at, count, cap;
};

// What the validity check reads of a face (the vertex set of live
// triangles): its vertices in the order of the triangle that made it, its
// normal, the normal's length and its coordinate area. Vertices never move,
// so it is fixed when the face is made. Faces have no records of their own:
// every live triangle of a face carries its shape, and a face is found by
// searching the triangle list of one of its vertices, which is short and
// close at hand where a table would miss the cache.
struct FaceShape {
    float normal[3];
    float length;
    float texArea;
    uint16_t v[3];
};

struct Triangle {
    uint16_t vPtr[3];  // vertex of the use at corner k
    int32_t face;     // LIVE, or NONE once removed
    uint32_t edge[3];  // edge of corner k (k to k + 1)
    FaceShape shape;   // of its face, copied so that the check reads no face
};

struct Edge {
    uint32_t key;
    // Its edge uses, triangle corners (3 triangle + corner) in the order they
    // joined, linked through m_useNext and m_usePrev: the first and the last.
    int32_t euPtr;
    int32_t last;
    // The vertices of the first use, its corner's then the next one's, kept
    // here so that costing reads no triangle.
    uint16_t end[2];
    uint8_t flags;
    bool alive;
    float cost;
    uint16_t collapseVertex;  // the end that moves
    uint32_t mark;
    // The stamp of its one live queue entry, or 0 while it has none.
    uint32_t stamp;
    // The validity of moving the smaller-numbered end onto the other [0],
    // and the other way [1], with the moving end's version when checked.
    uint32_t checkedVersion[2];
    bool valid[2];
};

uint32_t EdgeKey(uint32_t a, uint32_t b) {
    return a < b ? a << 16 | b : b << 16 | a;
}

uint64_t FaceKey(const uint16_t v[3]) {
    uint64_t a = v[0], b = v[1], c = v[2];
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    return a << 32 | b << 16 | c;
}

// Queue order: the cost, then the edge's vertex pair, so that equal costs
// come out in one order whatever the queue's shape. The cost's bits are
// mapped to an unsigned order (both zeros alike) so that one integer compare
// does both.
uint64_t EdgeOrder(float cost, uint32_t key) {
    const uint32_t bits = cost == 0 ? 0 : std::bit_cast<uint32_t>(cost);
    const uint32_t rank = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
    return uint64_t(rank) << 32 | key;
}

// The order rides along in the heap so that sifting reads no edge records.
// A recosted edge gets a new entry rather than a move: the old one goes
// stale (its stamp no longer the edge's) and is dropped when it surfaces.
struct HeapEntry {
    uint64_t order;
    uint32_t edge;
    uint32_t stamp;
};

class Reducer {
public:
    Reducer(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount, const uint16_t *indices,
            const MeshAdjacency &adj, float borderPenalty, float seamPenalty);
    void Lock(uint32_t count, const uint16_t *locks);
    void Reduce(bool byError, float maxError, uint32_t steps);
    void Write(TArray<uint16_t> *out) const;

private:
    uint32_t FindOrCreateEdge(uint32_t a, uint32_t b);
    uint32_t FaceMates(uint32_t tri, uint32_t list, const Triangle **first) const;
    void JoinFace(uint32_t tri, uint32_t list);
    void LeaveFace(uint32_t tri, uint32_t list);
    void RemoveUse(uint32_t edge, uint32_t tri, uint8_t corner);
    void UseUnlink(uint32_t edge, uint32_t use);
    void ReleaseEdgeIfEmpty(uint32_t edge);
    void UsePush(uint32_t edge, uint32_t use) {
        Edge &e = m_edges[edge];
        if (e.last == NONE)
            UseEnds(use, e.end);
        m_usePrev[use] = e.last;
        m_useNext[use] = NONE;
        (e.last == NONE ? e.euPtr : m_useNext[size_t(e.last)]) = int32_t(use);
        e.last = int32_t(use);
    }
    // avoid: a vertex whose triangle list is being rebuilt.
    void RemoveTriangle(uint32_t tri, uint32_t avoid = ~0u);
    void MoveVertex(uint32_t v, uint32_t t);
    void ComputeCost(uint32_t edge);
    bool MoveValid(uint32_t v, uint32_t t);
    void EdgeEnds(const Edge &e, uint32_t *a, uint32_t *b) const {
        *a = e.end[0];
        *b = e.end[1];
    }
    void UseEnds(uint32_t use, uint16_t end[2]) const {
        const uint32_t corner = use % 3;
        const Triangle &tri = m_tris[use / 3];
        end[0] = tri.vPtr[corner];
        end[1] = tri.vPtr[corner == 2 ? 0 : corner + 1];
    }
    const uint16_t *Members(uint32_t v, uint32_t *count, uint16_t *self) const;
    float TexArea(const uint16_t v[3]) const;

    // The queue: a 4-ary min-heap of edge entries; its shallow depth and
    // adjacent siblings save memory waits when sifting.
    static uint32_t Parent(uint32_t pos) { return (pos - 1) / 4; }
    // Queues the edge at its cost, making any entry it had stale.
    void HeapPush(uint32_t edge);
    // Makes the edge's entry stale.
    void HeapRemove(uint32_t edge) {
        if (m_edges[edge].stamp) {
            m_edges[edge].stamp = 0;
            --m_queued;
        }
    }
    // The live entry of least order, stale ones before it dropped; false
    // when none is left.
    bool HeapTop(uint32_t *edge);
    void HeapPop();
    void HeapDropFront();
    void HeapUp(uint32_t pos);
    void HeapDown(uint32_t pos);
    // Drops stale entries once they outnumber live ones.
    void HeapCompact();
    void HeapBuild();

    bool m_hasTex;
    // Per-vertex triangle lists; a list that outgrows its room moves to the
    // pool's end with twice the room.
    const uint32_t *Tris(uint32_t v) const { return m_triPool.data() + m_verts[v].at; }
    void TrisPush(uint32_t v, uint32_t t) {
        Vertex &x = m_verts[v];
        if (x.count == x.cap) {
            const uint32_t at = uint32_t(m_triPool.size());
            m_triPool.resize(at + 2 * size_t(x.cap));
            memcpy(m_triPool.data() + at, m_triPool.data() + x.at, x.count * sizeof(uint32_t));
            x.at = at;
            x.cap *= 2;
        }
        m_triPool[x.at + x.count++] = t;
    }

    std::vector<Vertex> m_verts;
    std::vector<VertexError> m_err;
    std::vector<uint32_t> m_triPool;
    std::vector<Triangle> m_tris;
    std::vector<Edge> m_edges;
    std::vector<uint32_t> m_freeEdges;
    CMeshMap<uint32_t> m_edgeTable;
    std::vector<Place> m_pu;
    std::vector<uint32_t> m_scratch;
    std::vector<std::pair<uint16_t, uint16_t>> m_ends;
    std::vector<std::vector<uint16_t>> m_groups;
    std::vector<HeapEntry> m_heap;
    std::vector<int32_t> m_useNext, m_usePrev;  // per triangle corner
    uint32_t m_stamp = 0;  // the last entry stamp given
    uint32_t m_queued = 0;  // edges with a live entry
    uint32_t m_edgeMark = 0;  // edges around a moved vertex
    uint32_t m_sharedFaces = 0;  // faces holding two triangles or more
};

Reducer::Reducer(uint32_t grFvf, uint32_t vertexCount, const void *vertexData, uint32_t indexCount,
                 const uint16_t *indices, const MeshAdjacency &adj, float borderPenalty, float seamPenalty) {
    const auto *bytes = static_cast<const uint8_t *>(vertexData);
    const uint32_t stride = GrFvfGetVertexSize(grFvf);
    m_hasTex = grFvf & GR_FVF_TEXCOORDS(1);
    const uint32_t texOffset = m_hasTex ? GrFvfGetVertexSize(grFvf & 0xff) : 0;
    m_verts.resize(vertexCount);
    m_err.resize(vertexCount);
    m_pu.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        Vertex &v = m_verts[i];
        Place &pu = m_pu[i];
        memcpy(pu.pos, bytes + size_t(i) * stride, 12);
        if (m_hasTex)
            memcpy(pu.uv, bytes + size_t(i) * stride + texOffset, 8);
        else
            pu.uv[0] = pu.uv[1] = 0;
        m_err[i] = {};
        v.locked = false;
        v.group = NONE;
        v.version = 1;
        v.at = v.count = v.cap = 0;
    }
    // Coincident groups; a vertex in two groups keeps its first.
    for (uint32_t at = 0; at < adj.groups.Count();) {
        uint32_t n = adj.groups[at++];
        if (at + n > adj.groups.Count())
            break;
        std::vector<uint16_t> members(adj.groups.Ptr() + at, adj.groups.Ptr() + at + n);
        at += n;
        for (uint16_t m : members)
            if (m < vertexCount && m_verts[m].group == NONE)
                m_verts[m].group = int32_t(m_groups.size());
        m_groups.push_back(std::move(members));
    }

    const uint32_t triCount = indexCount / 3;
    m_tris.resize(triCount);
    m_useNext.resize(3 * size_t(triCount));
    m_usePrev.resize(3 * size_t(triCount));
    m_edges.reserve(indexCount);
    m_edgeTable.Reserve(indexCount / 2);  // a closed surface has 1.5 edges a triangle
    {
        for (uint32_t t = 0; t < triCount; ++t) {
            const uint16_t *v = indices + 3 * t;
            if (v[0] != v[1] && v[1] != v[2] && v[0] != v[2])
                for (int k = 0; k < 3; ++k)
                    ++m_verts[v[k]].cap;
        }
        uint32_t at = 0;
        for (Vertex &v : m_verts) {
            v.cap = v.cap < 4 ? 8 : 2 * v.cap;
            v.at = at;
            at += v.cap;
        }
        m_triPool.resize(at);
    }
    for (uint32_t t = 0; t < triCount; ++t) {
        Triangle &tri = m_tris[t];
        memcpy(tri.vPtr, indices + 3 * t, 6);
        if (tri.vPtr[0] == tri.vPtr[1] || tri.vPtr[1] == tri.vPtr[2] || tri.vPtr[0] == tri.vPtr[2]) {
            tri.face = INERT;
            continue;
        }
        for (uint8_t k = 0; k < 3; ++k) {
            uint32_t e = FindOrCreateEdge(tri.vPtr[k], tri.vPtr[(k + 1) % 3]);
            int32_t pa = adj.positionAdj[3 * t + k];
            if (pa == -1)
                m_edges[e].flags |= 2;
            if (adj.indexAdj[3 * t + k] != pa)
                m_edges[e].flags |= 4;
            UsePush(e, 3 * t + k);
            m_tris[t].edge[k] = e;
        }
        JoinFace(t, tri.vPtr[0]);
        float p[4];
        const float *a = m_pu[tri.vPtr[0]].pos, *b = m_pu[tri.vPtr[1]].pos, *c = m_pu[tri.vPtr[2]].pos;
        GrPlaneFromPoints(p, a, b, c);
        float d1[3], d2[3], n[3];
        Sub(d1, b, a);
        Sub(d2, c, a);
        Cross(n, d1, d2);
        float area = std::sqrt(Dot(n, n)) / 2;
        MeshQuadric q = MeshQuadricPlane(p, area);
        for (uint16_t v : tri.vPtr) {
            MeshQuadricAdd(&m_err[v].q, q);
            TrisPush(v, t);
        }
    }
    if (m_hasTex) {
        for (uint32_t i = 0; i < vertexCount; ++i) {
            VertexError &v = m_err[i];
            const float *uv = m_pu[i].uv;
            float w = v.q.w;
            v.tr = {{w, w * uv[0], w * uv[1], w * (uv[0] * uv[0] + uv[1] * uv[1])}};
        }
    }
    // Penalty planes along borders and seams.
    for (Edge &e : m_edges) {
        if (!(e.flags & 6))
            continue;
        float scale = ((e.flags & 2) ? borderPenalty : 0) + ((e.flags & 4) ? seamPenalty : 0);
        uint32_t ea, eb;
        EdgeEnds(e, &ea, &eb);
        for (int32_t use = e.euPtr; use != NONE; use = m_useNext[size_t(use)]) {
            const Triangle &tri = m_tris[size_t(use) / 3];
            const float *a = m_pu[tri.vPtr[0]].pos, *b = m_pu[tri.vPtr[1]].pos, *c = m_pu[tri.vPtr[2]].pos;
            float d1[3], d2[3], n[3];
            Sub(d1, b, a);
            Sub(d2, c, a);
            Cross(n, d1, d2);
            float lenSq = Dot(n, n);
            float area = std::sqrt(lenSq) / 2;
            float inv = lenSq;
            MathFastInvSqrt(&inv);
            MathVec3 unit{n[0] * inv, n[1] * inv, n[2] * inv};
            MathVec3 dir{m_pu[eb].pos[0] - m_pu[ea].pos[0], m_pu[eb].pos[1] - m_pu[ea].pos[1],
                         m_pu[eb].pos[2] - m_pu[ea].pos[2]};
            MathNormalize3(&dir, dir);
            const float un[3] = {unit.x, unit.y, unit.z}, dv[3] = {dir.x, dir.y, dir.z};
            float pn[3];
            Cross(pn, un, dv);
            float plane[4] = {pn[0], pn[1], pn[2], -Dot(pn, m_pu[ea].pos)};
            MeshQuadric q = MeshQuadricPlane(plane, area);
            for (float &f : q.c)
                f *= scale;
            MeshQuadricAdd(&m_err[ea].q, q);
            MeshQuadricAdd(&m_err[eb].q, q);
        }
    }
    // Coincident vertices share their error.
    for (const auto &g : m_groups) {
        MeshQuadric q{};
        MeshTexRecord tr{};
        for (uint16_t m : g) {
            if (m >= vertexCount)
                continue;
            MeshQuadricAdd(&q, m_err[m].q);
            for (int i = 0; i < 4; ++i)
                tr.f[i] += m_err[m].tr.f[i];
        }
        for (uint16_t m : g) {
            if (m >= vertexCount)
                continue;
            m_err[m].q = q;
            m_err[m].tr = tr;
        }
    }
}

void Reducer::Lock(uint32_t count, const uint16_t *locks) {
    for (uint32_t i = 0; i < count; ++i)
        if (locks[i] < m_verts.size())
            m_verts[locks[i]].locked = true;
}

uint32_t Reducer::FindOrCreateEdge(uint32_t a, uint32_t b) {
    uint32_t key = EdgeKey(a, b);
    bool inserted;
    uint32_t *slot = m_edgeTable.Insert(key, 0, &inserted);
    if (!inserted)
        return *slot;
    uint32_t id;
    if (!m_freeEdges.empty()) {
        id = m_freeEdges.back();
        m_freeEdges.pop_back();
    } else {
        id = uint32_t(m_edges.size());
        m_edges.emplace_back();
    }
    Edge &e = m_edges[id];
    e.key = key;
    e.euPtr = e.last = NONE;
    e.flags = 0;
    e.alive = true;
    e.stamp = 0;
    e.cost = 0;
    e.collapseVertex = 0;
    e.mark = 0;
    e.checkedVersion[0] = e.checkedVersion[1] = 0;
    *slot = id;
    return id;
}

// Other live triangles on the face of tri, from the list of vertex list
// (which must hold them all), and the first of them.
uint32_t Reducer::FaceMates(uint32_t tri, uint32_t list, const Triangle **first) const {
    const uint64_t key = FaceKey(m_tris[tri].vPtr);
    const uint32_t *tris = Tris(list);
    uint32_t count = 0;
    for (uint32_t i = 0, n = m_verts[list].count; i < n; ++i) {
        const Triangle &other = m_tris[tris[i]];
        if (tris[i] != tri && other.face >= 0 && FaceKey(other.vPtr) == key && !count++)
            *first = &other;
    }
    return count;
}

void Reducer::JoinFace(uint32_t t, uint32_t list) {
    Triangle &tri = m_tris[t];
    const Triangle *mate = nullptr;
    const uint32_t mates = FaceMates(t, list, &mate);
    tri.face = LIVE;
    if (mates) {
        tri.shape = mate->shape;
        if (mates == 1)
            ++m_sharedFaces;
        return;
    }
    FaceShape &f = tri.shape;
    memcpy(f.v, tri.vPtr, 6);
    float d1[3], d2[3];
    Sub(d1, m_pu[f.v[1]].pos, m_pu[f.v[0]].pos);
    Sub(d2, m_pu[f.v[2]].pos, m_pu[f.v[0]].pos);
    Cross(f.normal, d1, d2);
    f.length = Root(Dot(f.normal, f.normal));
    f.texArea = TexArea(f.v);
}

void Reducer::LeaveFace(uint32_t t, uint32_t list) {
    // Without shared faces there is no count to keep.
    const Triangle *mate;
    if (m_sharedFaces && FaceMates(t, list, &mate) == 1)
        --m_sharedFaces;
}

void Reducer::UseUnlink(uint32_t edge, uint32_t use) {
    Edge &e = m_edges[edge];
    const int32_t prev = m_usePrev[use], next = m_useNext[use];
    if (prev == NONE && next != NONE)
        UseEnds(uint32_t(next), e.end);
    (prev == NONE ? e.euPtr : m_useNext[size_t(prev)]) = next;
    (next == NONE ? e.last : m_usePrev[size_t(next)]) = prev;
}

void Reducer::RemoveUse(uint32_t edge, uint32_t tri, uint8_t corner) {
    UseUnlink(edge, 3 * tri + corner);
    ReleaseEdgeIfEmpty(edge);
}

void Reducer::ReleaseEdgeIfEmpty(uint32_t edge) {
    Edge &e = m_edges[edge];
    if (e.euPtr == NONE) {
        HeapRemove(edge);
        m_edgeTable.Erase(e.key);
        e.alive = false;
        m_freeEdges.push_back(edge);
    }
}

void Reducer::RemoveTriangle(uint32_t t, uint32_t avoid) {
    Triangle &tri = m_tris[t];
    if (tri.face < 0)
        return;
    for (uint8_t k = 0; k < 3; ++k)
        RemoveUse(tri.edge[k], t, k);
    LeaveFace(t, tri.vPtr[0] != avoid ? tri.vPtr[0] : tri.vPtr[1]);
    tri.face = NONE;
    for (uint16_t v : tri.vPtr) {
        Vertex &x = m_verts[v];
        ++x.version;
        uint32_t *list = m_triPool.data() + x.at;
        for (uint32_t i = 0; i < x.count; ++i) {
            if (list[i] == t) {
                list[i] = list[--x.count];
                break;
            }
        }
    }
}

const uint16_t *Reducer::Members(uint32_t v, uint32_t *count, uint16_t *self) const {
    if (m_verts[v].group == NONE) {
        *self = uint16_t(v);
        *count = 1;
        return self;
    }
    const auto &g = m_groups[size_t(m_verts[v].group)];
    *count = uint32_t(g.size());
    return g.data();
}

void Reducer::MoveVertex(uint32_t v, uint32_t t) {
    if (v == t)
        return;
    std::vector<uint32_t> &tris = m_scratch;
    tris.assign(Tris(v), Tris(v) + m_verts[v].count);
    m_verts[v].count = 0;
    for (uint32_t ti : tris) {
        Triangle &tri = m_tris[ti];
        if (tri.face < 0)
            continue;
        if (tri.vPtr[0] == t || tri.vPtr[1] == t || tri.vPtr[2] == t) {
            TrisPush(v, ti);  // so that the removal finds it
            RemoveTriangle(ti, v);
            continue;
        }
        uint8_t kv = tri.vPtr[0] == v ? 0 : tri.vPtr[1] == v ? 1 : 2;
        // The face is left through the list of a vertex that stays.
        LeaveFace(ti, tri.vPtr[kv == 0 ? 1 : 0]);
        tri.vPtr[kv] = uint16_t(t);
        for (uint16_t x : tri.vPtr)
            ++m_verts[x].version;
        ++m_verts[v].version;
        const uint8_t corners[2] = {kv, uint8_t((kv + 2) % 3)};
        for (uint8_t k : corners) {
            // The use leaves its old edge before joining the new one; the
            // old edge, if left empty, goes after the new one is made.
            uint32_t old = tri.edge[k];
            UseUnlink(old, 3 * ti + k);
            uint32_t now = FindOrCreateEdge(tri.vPtr[k], tri.vPtr[(k + 1) % 3]);
            UsePush(now, 3 * ti + k);
            tri.edge[k] = now;
            ReleaseEdgeIfEmpty(old);
        }
        JoinFace(ti, tri.vPtr[kv == 0 ? 1 : 0]);
        TrisPush(t, ti);
    }
    m_verts[v].count = 0;
    MeshQuadricAdd(&m_err[t].q, m_err[v].q);
    for (int i = 0; i < 4; ++i)
        m_err[t].tr.f[i] += m_err[v].tr.f[i];
    ++m_edgeMark;
    // Costing reads the triangle lists but never changes them.
    const uint32_t *around = Tris(t);
    for (uint32_t i = 0, n = m_verts[t].count; i < n; ++i) {
        const Triangle &tri = m_tris[around[i]];
        for (uint8_t k = 0; k < 3; ++k) {
            if (tri.vPtr[k] != t && tri.vPtr[(k + 1) % 3] != t)
                continue;
            uint32_t e = tri.edge[k];
            if (m_edges[e].mark == m_edgeMark)
                continue;
            m_edges[e].mark = m_edgeMark;
            ComputeCost(e);
            HeapPush(e);
        }
    }
}

float Reducer::TexArea(const uint16_t v[3]) const {
    if (!m_hasTex)
        return 0;
    const float *a = m_pu[v[0]].uv, *b = m_pu[v[1]].uv, *c = m_pu[v[2]].uv;
    float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    return std::fabs(cross) / 2;
}

bool Reducer::MoveValid(uint32_t v, uint32_t t) {
    float area = 0, before = 0, after = 0;
    // Only when some face holds two triangles can a face come up twice.
    const bool once = m_sharedFaces != 0;
    const uint32_t *tris = Tris(v);
    for (uint32_t i = 0, n = m_verts[v].count; i < n; ++i) {
        const Triangle &tri = m_tris[tris[i]];
        if (tri.face < 0)
            continue;
        if (once) {
            // Skip a face already seen: some earlier live triangle has it.
            const uint64_t key = FaceKey(tri.vPtr);
            bool seen = false;
            for (uint32_t j = 0; j < i && !seen; ++j)
                seen = m_tris[tris[j]].face >= 0 && FaceKey(m_tris[tris[j]].vPtr) == key;
            if (seen)
                continue;
        }
        const FaceShape &f = tri.shape;
        float d1[3], d2[3], n1[3];
        const float *n0 = f.normal;
        area += f.length;
        before += f.texArea;
        uint16_t nv[3];
        for (int k = 0; k < 3; ++k)
            nv[k] = f.v[k] == v ? uint16_t(t) : f.v[k];
        if (nv[0] == nv[1] || nv[1] == nv[2] || nv[0] == nv[2])
            continue;
        Sub(d1, m_pu[nv[1]].pos, m_pu[nv[0]].pos);
        Sub(d2, m_pu[nv[2]].pos, m_pu[nv[0]].pos);
        Cross(n1, d1, d2);
        if (Root(Dot(n1, n1)) < 0.001f && area >= 0.001f)
            return false;
        if (Dot(n0, n1) < 0.001f)
            return false;
        after += TexArea(nv);
    }
    return !(0.6f * before > after);
}

void Reducer::ComputeCost(uint32_t edge) {
    Edge &e = m_edges[edge];
    uint32_t a, b;
    EdgeEnds(e, &a, &b);
    const VertexError &va = m_err[a], &vb = m_err[b];
    const bool lockedA = m_verts[a].locked, lockedB = m_verts[b].locked;
    MeshQuadric q = va.q;
    MeshQuadricAdd(&q, vb.q);
    MeshTexRecord tr;
    for (int i = 0; i < 4; ++i)
        tr.f[i] = va.tr.f[i] + vb.tr.f[i];
    const Place &pa = m_pu[a], &pb = m_pu[b];
    float geoAB = lockedA ? INF : MeshQuadricError(q, pb.pos) * q.w;
    float geoBA = lockedB ? INF : MeshQuadricError(q, pa.pos) * q.w;
    float texAB = m_hasTex ? MeshTexRecordError(tr, pb.uv) * tr.f[0] : 0;
    float texBA = m_hasTex ? MeshTexRecordError(tr, pa.uv) * tr.f[0] : 0;
    float denom = tr.f[0] + q.w;
    float costAB = denom > 0 ? (texAB + geoAB) / denom : (lockedA ? INF : 0);
    float costBA = denom > 0 ? (texBA + geoBA) / denom : (lockedB ? INF : 0);
    uint32_t collapse, other;
    // At equal costs the higher-numbered end moves, whichever use came first.
    if (costBA > costAB || (costBA == costAB && a > b)) {
        e.cost = costAB;
        collapse = a;
        other = b;
    } else {
        e.cost = costBA;
        collapse = b;
        other = a;
    }
    if (std::isnan(e.cost))
        e.cost = INF;
    e.collapseVertex = uint16_t(collapse);
    if (e.cost == INF || e.cost == 0)  // four times either is the same
        return;
    const int slot = collapse < other ? 0 : 1;
    bool valid;
    if (e.checkedVersion[slot] == m_verts[collapse].version) {
        valid = e.valid[slot];
    } else {
        valid = MoveValid(collapse, other);
        e.checkedVersion[slot] = m_verts[collapse].version;
        e.valid[slot] = valid;
    }
    if (valid && m_verts[collapse].group != NONE) {
        for (uint16_t m : m_groups[size_t(m_verts[collapse].group)]) {
            if (m != collapse && !MoveValid(m, other)) {
                valid = false;
                break;
            }
        }
    }
    if (!valid)
        e.cost *= 4;
}

void Reducer::HeapUp(uint32_t pos) {
    const HeapEntry entry = m_heap[pos];
    while (pos) {
        const uint32_t parent = Parent(pos);
        if (!(entry.order < m_heap[parent].order))
            break;
        m_heap[pos] = m_heap[parent];
        pos = parent;
    }
    m_heap[pos] = entry;
}

void Reducer::HeapDown(uint32_t pos) {
    const HeapEntry entry = m_heap[pos];
    const uint32_t n = uint32_t(m_heap.size());
    for (;;) {
        const uint32_t first = 4 * pos + 1;
        if (first >= n)
            break;
        uint32_t child = first;
        for (uint32_t c = first + 1; c < first + 4 && c < n; ++c)
            if (m_heap[c].order < m_heap[child].order)
                child = c;
        if (!(m_heap[child].order < entry.order))
            break;
        m_heap[pos] = m_heap[child];
        pos = child;
    }
    m_heap[pos] = entry;
}

void Reducer::HeapBuild() {
    for (uint32_t pos = uint32_t(m_heap.size()) / 4 + 1; pos-- > 0;)
        if (pos < m_heap.size())
            HeapDown(pos);
}

void Reducer::HeapPush(uint32_t edge) {
    Edge &e = m_edges[edge];
    if (e.stamp == 0)
        ++m_queued;
    e.stamp = ++m_stamp;
    m_heap.push_back({EdgeOrder(e.cost, e.key), edge, e.stamp});
    HeapUp(uint32_t(m_heap.size() - 1));
    if (m_heap.size() > 2 * size_t(m_queued) + 1024)
        HeapCompact();
}

void Reducer::HeapCompact() {
    size_t kept = 0;
    for (const HeapEntry &h : m_heap)
        if (m_edges[h.edge].stamp == h.stamp)
            m_heap[kept++] = h;
    m_heap.resize(kept);
    HeapBuild();
}

bool Reducer::HeapTop(uint32_t *edge) {
    while (!m_heap.empty()) {
        const HeapEntry &top = m_heap.front();
        if (m_edges[top.edge].stamp == top.stamp) {
            *edge = top.edge;
            return true;
        }
        HeapDropFront();
    }
    return false;
}

void Reducer::HeapPop() {
    m_edges[m_heap.front().edge].stamp = 0;
    --m_queued;
    HeapDropFront();
}

void Reducer::HeapDropFront() {
    // Stale entries at the back go first: sifting one down is wasted work.
    while (m_heap.size() > 1 && m_edges[m_heap.back().edge].stamp != m_heap.back().stamp)
        m_heap.pop_back();
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty())
        HeapDown(0);
}

void Reducer::Reduce(bool byError, float maxError, uint32_t steps) {
    m_heap.reserve(2 * m_edges.size() + 1024);
    for (uint32_t i = 0; i < m_edges.size(); ++i) {
        Edge &edge = m_edges[i];
        if (!edge.alive)
            continue;
        ComputeCost(i);
        edge.stamp = ++m_stamp;
        m_heap.push_back({EdgeOrder(edge.cost, edge.key), i, edge.stamp});
    }
    m_queued = uint32_t(m_heap.size());
    HeapBuild();
    std::vector<uint32_t> coincident;
    std::vector<uint8_t> aSide;  // index into A's members of each coincident edge's A end
    for (;;) {
        uint32_t e;
        if (!HeapTop(&e))
            break;
        if (byError && !(maxError > m_edges[e].cost))
            break;
        if (!byError && !steps)
            break;
        HeapPop();
        if (m_edges[e].cost == INF)
            break;
        uint32_t a, b;
        EdgeEnds(m_edges[e], &a, &b);
        uint16_t selfA, selfB;
        uint32_t countA, countB;
        const uint16_t *membersA = Members(a, &countA, &selfA);
        const uint16_t *membersB = Members(b, &countB, &selfB);
        coincident.clear();
        std::vector<std::pair<uint16_t, uint16_t>> &ends = m_ends;
        ends.clear();
        float highest = m_edges[e].cost;
        for (uint32_t i = 0; i < countA; ++i) {
            for (uint32_t j = 0; j < countB; ++j) {
                const uint32_t *found = m_edgeTable.Find(EdgeKey(membersA[i], membersB[j]));
                if (!found || membersA[i] == membersB[j])
                    continue;
                coincident.push_back(*found);
                ends.emplace_back(membersA[i], membersB[j]);
                if (m_edges[*found].cost > highest)
                    highest = m_edges[*found].cost;
            }
        }
        if (highest > m_edges[e].cost) {
            m_edges[e].cost = highest;
            HeapPush(e);
            continue;
        }
        const uint32_t c = m_edges[e].collapseVertex;
        const uint32_t t = c == a ? b : a;
        const bool cIsA = c == a;
        // A locked vertex on the moving side (seam data can lock any
        // vertex) leaves this edge out; its neighbours' moves bring it back.
        bool blocked = false;
        for (const auto &end : ends)
            if (m_verts[cIsA ? end.first : end.second].locked)
                blocked = true;
        if (blocked)
            continue;
        for (size_t i = 0; i < ends.size(); ++i) {
            uint32_t from = cIsA ? ends[i].first : ends[i].second;
            uint32_t to = cIsA ? ends[i].second : ends[i].first;
            if (const uint32_t *found = m_edgeTable.Find(EdgeKey(from, to))) {
                uint32_t ce = *found;
                m_edges[ce].collapseVertex = uint16_t(from);
                while (m_edgeTable.Find(EdgeKey(from, to)) && m_edges[ce].euPtr != NONE)
                    RemoveTriangle(uint32_t(m_edges[ce].euPtr) / 3);
            }
            MoveVertex(from, to);
        }
        if (m_verts[c].group != NONE) {
            uint16_t selfT;
            uint32_t countT;
            const uint16_t *membersT = Members(t, &countT, &selfT);
            const std::vector<uint16_t> &group = m_groups[size_t(m_verts[c].group)];
            for (uint16_t m : group) {
                if (m_verts[m].locked)
                    continue;
                uint32_t best = t;
                if (m_hasTex) {
                    auto dist = [&](uint32_t x) {
                        float du = m_pu[x].uv[0] - m_pu[m].uv[0], dv = m_pu[x].uv[1] - m_pu[m].uv[1];
                        return du * du + dv * dv;
                    };
                    float bestDist = dist(t);
                    for (uint32_t i = 0; i < countT; ++i) {
                        float d = dist(membersT[i]);
                        if (d < bestDist) {
                            bestDist = d;
                            best = membersT[i];
                        }
                    }
                }
                MoveVertex(m, best);
            }
        }
        if (steps)
            --steps;
    }
}

void Reducer::Write(TArray<uint16_t> *out) const {
    for (const Triangle &tri : m_tris)
        if (tri.face >= 0 || tri.face == INERT)
            out->AddRange(tri.vPtr, 3);
}

void Run(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount, const uint16_t *indices,
         uint32_t lockCount, const uint16_t *locks, const MeshAdjacency &adj, bool byError, float maxError,
         uint32_t steps, float borderPenalty, float seamPenalty, TArray<uint16_t> *out) {
    Reducer r(grFvf, vertexCount, vertices, indexCount, indices, adj, borderPenalty, seamPenalty);
    r.Lock(lockCount, locks);
    r.Reduce(byError, maxError, steps);
    r.Write(out);
}

}  // namespace

void MeshReduceToError(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                       const uint16_t *indices, uint32_t lockCount, const uint16_t *locks, const MeshAdjacency &adj,
                       float maxError, float borderPenalty, float seamPenalty, TArray<uint16_t> *out) {
    Run(grFvf, vertexCount, vertices, indexCount, indices, lockCount, locks, adj, true, maxError, 0, borderPenalty,
        seamPenalty, out);
}

void MeshReduceToCount(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                       const uint16_t *indices, uint32_t lockCount, const uint16_t *locks, const MeshAdjacency &adj,
                       uint32_t targetTris, float borderPenalty, float seamPenalty, TArray<uint16_t> *out) {
    uint32_t steps = (indexCount / 3 - targetTris) / 2;
    Run(grFvf, vertexCount, vertices, indexCount, indices, lockCount, locks, adj, false, 0, steps, borderPenalty,
        seamPenalty, out);
}
