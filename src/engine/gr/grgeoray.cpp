/*
 * Finds the nearest point where triangles that do not face away meet a ray, or a cone or cylinder
 * around it. Prepare moves the vertices into a frame whose z runs along the direction and gives
 * each an outcode; WalkTriangles then drops triangles by outcode and winding and passes the rest
 * to Exact, which lowers the distance. Both share s_positions and s_outcodes, so Prepare must
 * succeed right before each walk, and the next query overwrites them. The entry points differ in
 * which matrices place the vertices and in whether they want one distance or each triangle met.
 */
#include "engine/gr/grgeoray.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

enum Volume { VOLUME_RAY, VOLUME_CONE, VOLUME_CYLINDER };

struct Query {
    Volume volume;
    float size;  // slope of the cone or radius of the cylinder
};

struct Vec {
    float x, y, z;
};

// Process-wide scratch, reused by every query (main thread only).
std::vector<Vec> s_positions;
std::vector<uint8_t> s_outcodes;

void Normalize(float v[3]) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0)
        for (int k = 0; k < 3; ++k)
            v[k] /= len;
}

// Rows x, y, z of ray space, translated so that start is the origin.
GrMatrix RayFrame(const float start[3], const float d[3]) {
    // The helper axis must not be parallel to d, or the cross product would vanish. Direction (0,
    // 1, 0) switches to the x axis, while (0, 0, 1) keeps the y axis and gives x = (1, 0, 0), y =
    // (0, 1, 0).
    float k[3] = {0, 1, 0};
    if (std::fabs(d[1]) > std::fabs(d[0])) {
        k[0] = 1;
        k[1] = 0;
    }
    float x[3], y[3];
    MathCross(x, k, d);
    Normalize(x);
    MathCross(y, d, x);
    Normalize(y);
    // d goes in as given, so z is a true distance only for a unit direction; at length 2 the z
    // values double.
    const float *rows[3] = {x, y, d};
    GrMatrix m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = rows[r][c];
        m.m[r][3] = -(rows[r][0] * start[0] + rows[r][1] * start[1] + rows[r][2] * start[2]);
    }
    m.flags = GR_MATRIX_ROTATED;
    return m;
}

// Each bit stands for one boundary the vertex lies beyond: 0x01 and 0x02 low and high x, 0x04 and
// 0x08 low and high y, 0x10 behind the start, 0x20 past maxDistance. Vertices sharing a bit cannot
// span the volume. An infinite maxDistance leaves 0x20 unset.
uint8_t Outcode(const Vec &v, const Query &q, float maxDistance) {
    uint8_t code = 0;
    switch (q.volume) {
    // The ray has no width, so a vertex gets a side bit in x and in y, with 0 on the high side.
    // Vertices with x of 0, 1 and 2 therefore share 0x02.
    case VOLUME_RAY:
        code |= v.x < 0 ? 0x01 : 0x02;
        code |= v.y < 0 ? 0x04 : 0x08;
        if (v.z < 0)
            code |= 0x10;
        if (v.z > maxDistance)
            code |= 0x20;
        break;
    case VOLUME_CONE:
        // Bounds the round cone by a square of half width w; at slope 0.5 and z = 4, w is 2.
        // Triangles that only touch the corners pass here and are settled by Exact.
        if (v.z > 0) {
            float w = q.size * v.z;
            if (v.x < -w)
                code |= 0x01;
            if (v.x > w)
                code |= 0x02;
            if (v.y < -w)
                code |= 0x04;
            if (v.y > w)
                code |= 0x08;
            if (v.z > maxDistance)
                code |= 0x20;
        } else {
            // For z <= 0 and a positive size, a vertex with x >= 0 is on or beyond the high plane
            // x = size * z, so its bit combines correctly with those of vertices in front.
            code |= v.x < 0 ? 0x01 : 0x02;
            code |= v.y < 0 ? 0x04 : 0x08;
            code |= 0x10;
        }
        break;
    case VOLUME_CYLINDER:
        if (v.x < -q.size)
            code |= 0x01;
        if (v.x > q.size)
            code |= 0x02;
        if (v.y < -q.size)
            code |= 0x04;
        if (v.y > q.size)
            code |= 0x08;
        if (v.z < 0)
            code |= 0x10;
        if (v.z > maxDistance)
            code |= 0x20;
        break;
    }
    return code;
}

// Transforms the used vertices into ray space; false when every vertex lies
// outside one boundary of the volume.
bool Prepare(const GrGeosetData &d, const GrMatrix *groupTransforms, bool oneTransform, const GrMatrix &frame,
             const Query &q, float maxDistance) {
    const uint32_t used = d.usedVertexCount;
    s_positions.resize(used);
    s_outcodes.resize(used);
    // Groups own consecutive runs of vertices. Each count is cut to what is left, so counts that
    // add up to more than used cannot write past the arrays.
    uint32_t first = 0;
    for (uint32_t g = 0; g < d.groupCount && first < used; ++g) {
        uint32_t n = std::min(d.groupVertexCount[g], used - first);
        GrMatrix m;
        GrMatrixMultiply(&m, &frame, oneTransform ? &groupTransforms[0] : &groupTransforms[g]);
        const uint8_t *src = d.vertices.Ptr() + size_t(first) * d.stride;
        for (uint32_t i = 0; i < n; ++i, src += d.stride) {
            float p[3];
            std::memcpy(p, src, 12);
            float r[3];
            GrMatrixTransformPoint(r, &m, p);
            s_positions[first + i] = {r[0], r[1], r[2]};
        }
        first += n;
    }
    // Vertices beyond the groups (none when the data is consistent) stay out.
    for (uint32_t i = first; i < used; ++i)
        s_positions[i] = {INF, INF, -INF};
    uint8_t all = 0x3F;
    for (uint32_t i = 0; i < used; ++i) {
        s_outcodes[i] = Outcode(s_positions[i], q, maxDistance);
        all &= s_outcodes[i];
    }
    return used && !all;
}

// (b - a) x (o - a) in the plane, about the point o.
float EdgeSide(const Vec &a, const Vec &b, float ox, float oy) {
    return (b.x - a.x) * (oy - a.y) - (b.y - a.y) * (ox - a.x);
}

// Edges and corners count as inside. The signs hold only for clockwise x, y order, which the
// winding test in WalkTriangles provides: for (-1, -1) to (0, 1) about the origin, EdgeSide gives
// 1 * 1 - 2 * 1 = -1.
bool InsideProjection(const Vec &P, const Vec &Q, const Vec &R, float x, float y) {
    return EdgeSide(P, Q, x, y) <= 0 && EdgeSide(Q, R, x, y) <= 0 && EdgeSide(R, P, x, y) <= 0;
}

// Unit normal of the triangle; false for a degenerate one (not a number).
bool TriangleNormal(const Vec &P, const Vec &Q, const Vec &R, float n[3]) {
    const float a[3] = {R.x - Q.x, R.y - Q.y, R.z - Q.z}, b[3] = {P.x - Q.x, P.y - Q.y, P.z - Q.z};
    MathCross(n, a, b);
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero length gives 0 / 0, and the return value detects the resulting NaN.
    for (int k = 0; k < 3; ++k)
        n[k] /= len;
    return !std::isnan(n[0]) && !std::isnan(n[1]) && !std::isnan(n[2]);
}

void ExactRay(const Vec &P, const Vec &Q, const Vec &R, float *dist) {
    if (!InsideProjection(P, Q, R, 0, 0))
        return;
    float n[3];
    if (!TriangleNormal(P, Q, R, n))
        return;  // a degenerate triangle has no surface to hit
    float zlo = std::min({P.z, Q.z, R.z}), zhi = std::max({P.z, Q.z, R.z});
    float z = zlo;
    if (n[2] != 0) {
        z = (n[0] * P.x + n[1] * P.y + n[2] * P.z) / n[2];
        if (std::isnan(z))
            return;
        // Dividing by a tiny n[2] can throw the plane point far off, so it is held to the
        // triangle's own z range.
        z = std::clamp(z, zlo, zhi);
    }
    *dist = std::min(*dist, z);
}

bool InVolume(const Vec &v, const Query &q) {
    float r2 = v.x * v.x + v.y * v.y;
    if (q.volume == VOLUME_CONE)
        return (q.size * v.z) * (q.size * v.z) >= r2;
    return q.size * q.size >= r2;
}

// Lowest z of the part of edge a->b inside the volume; +inf when none.
float EdgeLowest(const Vec &a, const Vec &b, const Query &q) {
    const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
    const float s2 = q.size * q.size;
    // Putting a + p * (b - a) into the surface equation gives A * p * p + B * p + C = 0. A root p
    // from 0 to 1 is a crossing on the edge itself.
    float A, B, C;
    if (q.volume == VOLUME_CYLINDER) {
        A = ex * ex + ey * ey;
        if (A == 0)
            return InVolume(a, q) ? std::min(a.z, b.z) : INF;
        B = 2 * (a.x * ex + a.y * ey);
        C = a.x * a.x + a.y * a.y - s2;
    } else {
        A = ex * ex + ey * ey - s2 * ez * ez;
        B = 2 * (a.x * ex + a.y * ey - s2 * a.z * ez);
        C = a.x * a.x + a.y * a.y - s2 * a.z * a.z;
    }
    float p1, p2;
    // The quadratic term vanishes when the edge runs at the same slope as the cone's surface,
    // which leaves a linear equation with one root.
    if (A == 0) {
        if (B == 0)
            return INF;
        p1 = p2 = -C / B;
    } else {
        float disc = B * B - 4 * A * C;
        if (disc < 0)
            return INF;
        float root = std::sqrt(disc);
        p1 = (-B - root) / (2 * A);
        p2 = (-B + root) / (2 * A);
    }
    auto zAt = [&](float p) { return a.z + p * ez; };
    bool in1 = p1 >= 0 && p1 <= 1, in2 = p2 >= 0 && p2 <= 1;
    if (in1 && in2 && p1 != p2)
        return std::min(zAt(p1), zAt(p2));
    if (in1 || in2) {
        float z = zAt(in1 ? p1 : p2);
        if (InVolume(a, q))
            z = std::min(z, a.z);
        if (InVolume(b, q))
            z = std::min(z, b.z);
        return z;
    }
    // Also reached when both ends are inside and nothing is crossed. ExactVolume has already
    // handled three inside vertices, so the third one is outside and the two edges leading to it
    // account for these ends.
    return INF;
}

void ExactVolume(const Vec &P, const Vec &Q, const Vec &R, const Query &q, float *dist) {
    float zmin = std::min({P.z, Q.z, R.z});
    if (zmin >= *dist)
        return;
    if (InVolume(P, q) && InVolume(Q, q) && InVolume(R, q)) {
        *dist = zmin;
        return;
    }
    float n[3];
    if (!TriangleNormal(P, Q, R, n))
        return;
    // The plane is a * x + b * y + c * z + d = 0. WalkTriangles drops triangles with c above 0, so
    // (-a, -b) points to where the plane comes nearest.
    const float a = n[0], b = n[1], c = n[2], d = -(a * P.x + b * P.y + c * P.z);
    if (c != 0) {
        float x = 0, y = 0, t;
        float u = std::sqrt(a * a + b * b);
        if (u != 0) {
            if (q.volume == VOLUME_CYLINDER) {
                // For the plane z = 6 + x and radius 2, the lowest point is at x = -2, y = 0, and
                // t is 4.
                x = q.size * -a / u;
                y = q.size * -b / u;
                t = -(a * x + b * y + d) / c;
            } else {
                // t0 is the plane's height on the axis, A its slope going downhill, and B the cone
                // radius where the two meet, solved from r = size * (t0 + A * r). For the plane z
                // = 6 + x and slope 0.5: t0 = 6, A = -1, B = 3 / 1.5 = 2, t = 4.
                float t0 = -d / c, A = u / c, B = t0 * q.size / (1 - A * q.size);
                t = t0 + A * B;
                x = -B * a / u;
                y = -B * b / u;
            }
        } else {
            t = -c * d;
        }
        if (std::isnan(t) || t >= *dist)
            return;
        // When the plane's lowest point falls outside the triangle, the nearest part lies on the
        // triangle's border, which the edge tests below cover.
        if (InsideProjection(P, Q, R, x, y)) {
            *dist = t;
            return;
        }
    }
    float best = std::min({EdgeLowest(P, Q, q), EdgeLowest(Q, R, q), EdgeLowest(R, P, q)});
    *dist = std::min(*dist, best);
}

void Exact(const Vec &P, const Vec &Q, const Vec &R, const Query &q, float *dist) {
    if (q.volume == VOLUME_RAY)
        ExactRay(P, Q, R, dist);
    else
        ExactVolume(P, Q, R, q, dist);
}

// Calls hit(first index) for each triangle met; dist as the queries.
template <class Hit>
void WalkTriangles(const GrGeosetData &d, const Query &q, float *dist, bool freshPerTriangle, Hit hit) {
    const uint32_t used = d.usedVertexCount;
    const uint16_t *ix = d.indices.Ptr();
    const uint32_t triangles = d.indices.Count() / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t i0 = ix[t * 3], i1 = ix[t * 3 + 1], i2 = ix[t * 3 + 2];
        // Indices may reach past the used vertices of a geoset made from
        // another's data; those triangles are not drawn, so not hit either.
        if (i0 >= used || i1 >= used || i2 >= used)
            continue;
        if (s_outcodes[i0] & s_outcodes[i1] & s_outcodes[i2] & 0x3F)
            continue;
        const Vec &P = s_positions[i0], &Q = s_positions[i1], &R = s_positions[i2];
        // This has the sign of the normal's z. Above 0 is a back face; 0 is an edge-on triangle
        // and stays in.
        if ((P.y - Q.y) * (R.x - Q.x) - (R.y - Q.y) * (P.x - Q.x) > 0)
            continue;
        // A fresh limit lets a triangle count however far it is, and only this mode calls hit.
        // Otherwise *dist shrinks with each hit and cuts later triangles short.
        float local = freshPerTriangle ? INF : *dist;
        Exact(P, Q, R, q, freshPerTriangle ? &local : dist);
        if (freshPerTriangle && local < INF)
            hit(t * 3);
    }
}

bool Intersect(const CIGrGeoset *geo, const GrMatrix *transforms, bool oneTransform, const float start[3],
               const float direction[3], const Query &q, float *dist) {
    const GrGeosetData &d = *geo->m_data;
    GrMatrix frame = RayFrame(start, direction);
    if (!Prepare(d, transforms, oneTransform, frame, q, *dist))
        return false;
    float before = *dist;
    WalkTriangles(d, q, dist, false, [](uint32_t) {});
    return *dist < before;
}

Query MakeQuery(Volume volume, float size) {
    // Only an exact 0 selects the ray test; a tiny size still runs the volume formulas.
    return size == 0 ? Query{VOLUME_RAY, 0} : Query{volume, size};
}

}  // namespace

bool GrGeosetIntersectCone(HGrGeoset geoset, const float start[3], const float direction[3], float slope,
                           float *dist) {
    const CIGrGeoset *geo = IGrGeosetFromHandle(geoset);
    return Intersect(geo, GrTransformGetCurrent(GR_TRANSFORM_WORLD), true, start, direction,
                     MakeQuery(VOLUME_CONE, slope), dist);
}

bool GrGeosetIntersectCylinder(HGrGeoset geoset, const float start[3], const float direction[3], float radius,
                               float *dist) {
    const CIGrGeoset *geo = IGrGeosetFromHandle(geoset);
    return Intersect(geo, GrTransformGetCurrent(GR_TRANSFORM_WORLD), true, start, direction,
                     MakeQuery(VOLUME_CYLINDER, radius), dist);
}

bool IGrGeosetIntersect(const CIGrGeoset *geoset, const GrMatrix *groupTransforms, const float start[3],
                        const float direction[3], float slope, float *dist) {
    return Intersect(geoset, groupTransforms, false, start, direction, MakeQuery(VOLUME_CONE, slope), dist);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const float start[3], const float direction[3], float radius,
                              std::vector<float> *points) {
    const CIGrGeoset *geo = IGrGeosetFromHandle(geoset);
    const GrGeosetData &d = *geo->m_data;
    const Query q = MakeQuery(VOLUME_CYLINDER, radius);
    GrMatrix frame = RayFrame(start, direction);
    if (!Prepare(d, GrTransformGetCurrent(GR_TRANSFORM_WORLD), true, frame, q, INF))
        return;
    float unused = INF;
    WalkTriangles(d, q, &unused, true, [&](uint32_t first) {
        for (uint32_t k = 0; k < 3; ++k) {
            float p[3];
            std::memcpy(p, d.vertices.Ptr() + size_t(d.indices[first + k]) * d.stride, 12);
            points->insert(points->end(), p, p + 3);
        }
    });
}

bool GrModelIntersectRay(HGrModel model, const float start[3], const float direction[3], float slope, float *dist,
                         uint32_t flags) {
    CIGrModel *m = IGrModelFromHandle(model);
    float sq = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    // The limit is on the squared length, so about 1 percent of error in length passes. The
    // negated <= also refuses NaN components.
    if (!(std::fabs(sq - 1.0f) <= 0.02f)) {
        LogMsgA(2, "(%g, %g, %g) magnitude %g", double(direction[0]), double(direction[1]), double(direction[2]),
                double(std::sqrt(sq)));
        LogMsgA(2, "GrModelIntersectRay: Invalid unit vector");
        return false;
    }
    IGrModelRecombine(m);
    bool hit = false;
    // The loop does not stop at a hit, because a submodel tested later may be nearer.
    for (size_t i = m->m_submodel.size(); i-- > 0;) {
        const GrSubmodel &sub = m->m_submodel[i];
        if (!sub.visible || !sub.geoset)
            continue;
        if ((flags & GR_INTERSECT_SKIP_TRANSLUCENT) && (sub.shaderFlags & GR_SHADER_FLAG_TRANSLUCENT))
            continue;
        const float sphere[4] = {sub.bound.m_center.x, sub.bound.m_center.y, sub.bound.m_center.z,
                                 sub.bound.m_sphereRadius};
        // The ray cull also skips spheres no nearer than the best hit so far, so it tightens as
        // hits are found. The cone cull looks at the shape alone.
        if (slope == 0 ? !(GrSphereRayDistance(sphere, start, direction) < *dist)
                       : !GrSphereInCone(sphere, start, direction, slope))
            continue;
        uint32_t count;
        const GrMatrix *transforms;
        GrCombinerGetSubmodelTransforms(&m->m_combiner, uint32_t(i), &count, &transforms);
        hit |= IGrGeosetIntersect(sub.geoset, transforms, start, direction, slope, dist);
    }
    return hit;
}
