/*
 * Turns the part of a shore line that lies in one cell into a textured strip of quads. Each
 * segment starting in the cell adds a pair of vertices at its start and a quad to the next pair,
 * and a closing pair is added where the line ends or leaves the cell. ShoreStripDirection says
 * which way the outer vertices are pushed. Folded quads are repaired last, and the finished blocks
 * are handed to a geoset.
 */
#include "engine/map/shore/shrbuild.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeo.h"

#include <cmath>

namespace {

constexpr uint32_t SHORE_VERTEX_GROWTH = 10;
constexpr uint32_t SHORE_INDEX_GROWTH = 128;
constexpr uint32_t SHORE_MAX_VERTICES = 0x10000;  // what 16-bit indices reach
constexpr uint32_t SHORE_INDICES_PER_QUAD = 6;

bool s_InCell(const MapRect &cell, const MathVec2 &p) {
    // The upper edges are excluded, so a point on the border of two adjoining cells belongs to
    // just one and its segment is not built twice.
    return cell.x0 <= p.x && p.x < cell.x1 && cell.y0 <= p.y && p.y < cell.y1;
}

// The pair of vertices at p: outer (clear, v = 1) and shore side (v = 0).
void s_AddPair(TArray<ShoreVertex> *vertices, const MathVec2 &p, const MathVec2 &d, float k, float f, float u,
               uint32_t shoreColor) {
    // The outer vertex comes first: the quad indices and s_Unfold both count on this order.
    vertices->Add(ShoreVertex{p.x + k * d.x, p.y + k * d.y, f / 2, SHORE_CLEAR_COLOR, u, 1});
    vertices->Add(ShoreVertex{p.x, p.y, f, shoreColor, u, 0});
}

// A quad folds over at a sharp inward corner: its second triangle then faces
// the other way, and exchanging its outer vertices opens it again.
void s_Unfold(TArray<ShoreVertex> *vertices, const TArray<uint16_t> &indices) {
    ShoreVertex *v = vertices->Ptr();
    // Starting at 3 picks the second triangle of each quad (base, base + 2, base + 3), so a and b
    // are the two outer vertices.
    for (uint32_t at = 3; at < indices.Count(); at += SHORE_INDICES_PER_QUAD) {
        const uint32_t a = indices[at], b = indices[at + 1], c = indices[at + 2];
        const MathVec3 e1{v[a].x - v[b].x, v[a].y - v[b].y, v[a].z - v[b].z};
        const MathVec3 e2{v[c].x - v[b].x, v[c].y - v[b].y, v[c].z - v[b].z};
        const MathVec3 n{e2.y * e1.z - e2.z * e1.y, e2.z * e1.x - e2.x * e1.z, e2.x * e1.y - e2.y * e1.x};
        float scale = n.x * n.x + n.y * n.y + n.z * n.z;
        MathFastInvSqrt(&scale);
        // n is e2 x e1, which points down for an open quad; only the sign of its z matters.
        if (n.z * scale >= 0) {
            const ShoreVertex t = v[a];
            v[a] = v[b];
            v[b] = t;
        }
    }
}

}  // namespace

// Adds up the left-hand normals of the segments around the point, so longer segments weigh more. A
// segment from (0,0) to (1,0) contributes (0,1). Usually two segments on each side count, but only
// one in loops of fewer than 8 points. An open line drops those beyond its ends.
MathVec2 ShoreStripDirection(uint32_t pointCount, const MathVec2 *points, uint32_t loop, uint32_t index) {
    ASSERTMSG(loop || index < pointCount, "loop || index < pointCount");
    ASSERTMSG(pointCount, "pointCount");
    const int64_t n = pointCount;
    if (loop)
        index %= pointCount;
    const int64_t w = loop && pointCount < 8 ? 1 : 2;
    MathVec2 sum{0, 0};
    for (int64_t c = int64_t(index) - w; c < int64_t(index) + w; ++c) {
        int64_t from = c, to = c + 1;
        if (loop) {
            // The remainder of a negative number is negative in C++, so n is added: for n = 5, -1
            // becomes 4.
            from = ((from % n) + n) % n;
            to = ((to % n) + n) % n;
        } else if (from < 0 || to >= n) {
            continue;
        }
        sum.x += -(points[to].y - points[from].y);
        sum.y += points[to].x - points[from].x;
    }
    MathVec2 out;
    MathNormalize2(&out, sum);
    return out;
}

// Returns null when no segment starts in the cell or the strip outgrows 16-bit indices.
HGrGeoset ShoreBuildStrip(const MapRect &cell, uint32_t pointCount, const MathVec2 *points, float height,
                          uint32_t loop, const uint32_t textureSize[2], float opacity) {
    ASSERTMSG(points, "points");
    ASSERTMSG(pointCount >= 2, "pointCount >= 2");
    const float k = float(textureSize[1]) * SHORE_TEXEL_UNITS / SHORE_TEXEL_TEXELS;
    const float f = height - 1;
    const float width = float(textureSize[0]);
    // Opacity goes into the top byte, rounded down: 0.5 gives 127.
    const uint32_t opaque = SHORE_CLEAR_COLOR | uint32_t(std::floor(opacity * 255)) << 24;
    const uint32_t segments = loop ? pointCount : pointCount - 1;

    TArray<ShoreVertex> vertices(SHORE_VERTEX_GROWTH);
    TArray<uint16_t> indices(SHORE_INDEX_GROWTH);
    float u = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        const MathVec2 &p = points[i];
        if (!s_InCell(cell, p))
            continue;
        const uint32_t qi = loop ? (i + 1) % pointCount : i + 1;
        ASSERTMSG(i + 1 < pointCount || loop, "(i + 1 < pointCount) || loop");
        const MathVec2 &q = points[qi];
        const MathVec2 d = ShoreStripDirection(pointCount, points, loop, i);
        const uint32_t base = vertices.Count();
        // One segment can add two pairs, so room for four vertices is checked before the first is
        // added.
        if (base + 4 > SHORE_MAX_VERTICES) {
            LogMsgA(2, "Shore: strip of %u points has too many vertices for one cell.\n", pointCount);
            return nullptr;
        }
        // The two ends of an open line get the clear colour on the shore side as well, so the
        // strip fades out there; a loop has no ends.
        s_AddPair(&vertices, p, d, k, f, u, !loop && i == 0 ? SHORE_CLEAR_COLOR : opaque);
        float length = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
        MathSqrt(&length);
        u += length / SHORE_TEXEL_UNITS * SHORE_TEXEL_TEXELS / width;
        // base + 2 and base + 3 do not exist yet. They are the closing pair below or, if q is in
        // the cell, the pair the next pass adds.
        const uint16_t quad[SHORE_INDICES_PER_QUAD] = {uint16_t(base),     uint16_t(base + 3), uint16_t(base + 1),
                                                       uint16_t(base),     uint16_t(base + 2), uint16_t(base + 3)};
        indices.AddRange(quad, SHORE_INDICES_PER_QUAD);
        if (i == segments - 1 || !s_InCell(cell, q)) {
            // On a loop's last segment i + 1 equals pointCount, which ShoreStripDirection wraps to
            // 0. That point gets a second pair because its u differs from the one at the start.
            const MathVec2 dq = qi == i ? d : ShoreStripDirection(pointCount, points, loop, i + 1);
            s_AddPair(&vertices, q, dq, k, f, u, !loop && i == segments - 1 ? SHORE_CLEAR_COLOR : opaque);
        }
    }
    if (!vertices.Count())
        return nullptr;
    s_Unfold(&vertices, indices);

    // The geoset takes both blocks over.
    const uint32_t vertexCount = vertices.Count(), indexCount = indices.Count();
    void *vertexBlock = vertices.Ptr();
    uint16_t *indexBlock = indices.Ptr();
    // With their fields cleared, the local arrays no longer hold the blocks when they go out of
    // scope.
    vertices.m_data = nullptr;
    vertices.m_alloc = vertices.m_count = 0;
    indices.m_data = nullptr;
    indices.m_alloc = indices.m_count = 0;
    return GrGeosetCreate(vertexCount, SHORE_STRIP_FVF, vertexBlock, indexCount, indexBlock,
                          GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}
