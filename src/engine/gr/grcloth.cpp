/*
 * Moves cloth particles in fixed 1/30 s steps and writes them out as front and optional back
 * vertices for a draw. GrClothCreate stores the rest shape and leaves a reset pending; constraints
 * and a coarse LOD belong between that and the first step, which carries the particles out of
 * attachment space. GrClothSimulate counts time down and runs Step, which integrates, relaxes,
 * collides and pins the active LOD's particles and then rebuilds the normals. OutputVertices
 * blends the last two steps, so a draw shows the cloth up to one step late. Both LODs share their
 * leading vertices, so pins and texture coordinates serve either one. The on/off switch and the
 * output scratch are common to all cloths.
 */
#include "engine/gr/grcloth.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float STEP = 0.033333335f;      // 1/30 s
constexpr float STEP_SQ = 0.0011111113f;  // (1/30 s)^2
constexpr float TELEPORT_SQ = 1600.0f;    // 40 units
constexpr uint32_t INDEX_LIMIT = 65536;   // vertices a 16-bit index reaches

// While this is off a cloth keeps its particles and its accumulator, so switching it back on
// resumes from the old state. If the attachment has moved over 40 units meanwhile, the next Step
// treats that as a teleport.
bool s_enabled = true;
// Output scratch shared by every cloth: grown to the largest cloth drawn.
TArray<GrClothPoint> s_outPositions(64);
TArray<GrClothPoint> s_outNormals(64);
TArray<GrClothPoint> s_outLerp(64);

using GrClothWriteProc = void (*)(uint8_t *dest, const GrClothPoint *positions, const GrClothPoint *normals,
                                  const float *texCoords, uint32_t count);

// Writes vertices of the layout POSITION | NORMAL | TEXCOORDS(setCount);
// the flipped writers negate the normal (the back side).
struct CGrClothWriter {
    uint32_t setCount;
    uint32_t flipped;
    GrClothWriteProc write;
};

// Set count and side are template arguments, so each vertex is a fixed-size block: one texture set
// gives 8 floats, 32 bytes. The block is built locally and copied whole, so dest needs no
// particular alignment.
template <uint32_t SETS, bool FLIPPED>
void WriteVertices(uint8_t *dest, const GrClothPoint *positions, const GrClothPoint *normals,
                   const float *texCoords, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        float v[6 + 2 * SETS];
        v[0] = positions[i].x;
        v[1] = positions[i].y;
        v[2] = positions[i].z;
        if (FLIPPED) {
            v[3] = 0 - normals[i].x;
            v[4] = 0 - normals[i].y;
            v[5] = 0 - normals[i].z;
        } else {
            v[3] = normals[i].x;
            v[4] = normals[i].y;
            v[5] = normals[i].z;
        }
        std::memcpy(v + 6, texCoords + size_t(i) * 2 * SETS, sizeof(float) * 2 * SETS);
        std::memcpy(dest, v, sizeof(v));
        dest += sizeof(v);
    }
}

constexpr CGrClothWriter s_writers[] = {
    {1, 0, WriteVertices<1, false>}, {2, 0, WriteVertices<2, false>}, {3, 0, WriteVertices<3, false>},
    {4, 0, WriteVertices<4, false>}, {1, 1, WriteVertices<1, true>},  {2, 1, WriteVertices<2, true>},
    {3, 1, WriteVertices<3, true>},  {4, 1, WriteVertices<4, true>},
};

// Gives null for 0 or more than 4 texture sets, since the table has no such row; OutputVertices
// asserts on that.
const CGrClothWriter *FindWriter(uint32_t setCount, uint32_t flipped) {
    for (const CGrClothWriter &w : s_writers) {
        if (w.setCount == setCount && w.flipped == flipped)
            return &w;
    }
    return nullptr;
}

GrClothPoint Transform(const GrMatrix &m, const GrClothPoint &p) {
    GrClothPoint out;
    GrMatrixTransformPoint(&out.x, &m, &p.x);
    return out;
}

GrClothPoint Rotate(const GrMatrix &m, const GrClothPoint &v) {
    GrClothPoint out;
    GrMatrixRotateVector(&out.x, &m, &v.x);
    return out;
}

GrClothPoint Lerp(const GrClothPoint &a, const GrClothPoint &b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float Dot(const GrClothPoint &a, const GrClothPoint &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The cast yields null for a dynaset that is not a cloth, which the assert reports here rather
// than at some later member access.
CIGrCloth *FromHandle(HGrCloth cloth) {
    auto *obj = dynamic_cast<CIGrCloth *>(IGrDynasetFromHandle(reinterpret_cast<HGrDynaset>(cloth)));
    ASSERTMSG(obj, "cloth");
    return obj;
}

// Fills one LOD from points that lie stride bytes apart. m_doubleSided and m_numLockedVerts must
// be set beforehand, since they decide the index list and the pins. Positions and previous both
// receive the source points, so the particles start with no velocity.
void SetupLod(CIGrCloth *c, uint32_t lod, uint32_t n, const float *positions, uint32_t stride, uint32_t indexCount,
              const uint16_t *indices) {
    GrClothParticles &ps = c->m_cps[lod];
    c->m_vertexCount[lod] = n;
    ps.positions.SetCountExact(n);
    ps.previous.SetCountExact(n);
    ps.m_count = n;
    TArray<uint16_t> &ib = c->m_ib[lod];
    ib.Clear();
    ib.AddRange(indices, indexCount);
    if (c->m_doubleSided) {
        // The back side follows as the same triangles with reversed winding, naming a second copy
        // of the vertices n further on: with n = 100, triangle (0, 1, 2) adds (102, 101, 100).
        // OutputVertices must therefore write the back vertices right after the front ones.
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
            ib.Add(uint16_t(indices[i + 2] + n));
            ib.Add(uint16_t(indices[i + 1] + n));
            ib.Add(uint16_t(indices[i] + n));
        }
    }
    const uint8_t *src = reinterpret_cast<const uint8_t *>(positions);
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(&ps.positions[i], src + size_t(i) * stride, sizeof(GrClothPoint));
    // The locked vertices are the first ones of the list. Their source points are kept apart
    // because the particles themselves move away from them.
    ps.pinnedRest.Clear();
    ps.pinnedRest.AddRange(ps.positions.Ptr(), std::min(c->m_numLockedVerts, n));
    ps.pinnedTargets.SetCount(ps.pinnedRest.Count());
    if (n)
        std::memcpy(ps.previous.Ptr(), ps.positions.Ptr(), size_t(n) * sizeof(GrClothPoint));
}

// Covers both LODs, not just the active one, so that a later LOD switch finds lengths that match
// the current scale.
void ScaleRestLengths(CIGrCloth *c, float factor) {
    for (GrClothParticles &ps : c->m_cps) {
        for (uint32_t i = 0; i < ps.constraints.Count(); ++i)
            ps.constraints[i].restLength *= factor;
    }
}

// Moves both ends of a link equally towards its rest length. As e is (|d|^2 - r^2) / 2r, it is
// negative for a link that is too short, which pushes the ends apart. With r = 1 and |d| = 1.2,
// total is 2.44, k about 0.82, e 0.22 and f about 0.09; each end moves about 0.108, leaving a
// length near 0.98.
void Relax(GrClothPoint *p, const GrClothConstraint &con) {
    GrClothPoint &a = p[con.index[0]];
    GrClothPoint &b = p[con.index[1]];
    GrClothPoint d{b.x - a.x, b.y - a.y, b.z - a.z};
    float r = con.restLength;
    // (T / 2r) stands for |d| and 2r / T for 1 / |d|: no square root.
    float total = r * r + Dot(d, d);
    float recipTotal = total;
    MathFastReciprocal(&recipTotal);
    // The cap takes effect for short links: r = 0.5 and |d| = 0.6 would give 1.64. Such links are
    // corrected more gently in each pass.
    float k = std::min(1.0f, 2 * r * recipTotal);
    float recip2r = 2 * r;
    MathFastReciprocal(&recip2r);
    float e = total * recip2r - r;
    float f = 0.5f * k * e;
    a = {a.x + f * d.x, a.y + f * d.y, a.z + f * d.z};
    b = {b.x - f * d.x, b.y - f * d.y, b.z - f * d.z};
}

// Pushes free particles out of every collider in turn, so where colliders overlap the later one
// has the last word. The loops start at m_numLockedVerts because locked particles follow their
// transforms even inside a collider.
void Collide(CIGrCloth *c, GrClothPoint *p, uint32_t count, const GrMatrix *transforms, uint32_t transformCount) {
    for (uint32_t k = 0; k < c->m_colliders.Count(); ++k) {
        const GrClothCollider &curr = c->m_colliders[k];
        ASSERTMSG(curr.transformIndex < transformCount, "curr->transformIndex < transformCount");
        const GrMatrix &m = transforms[curr.transformIndex];
        GrClothPoint centre = Transform(m, {curr.center[0], curr.center[1], curr.center[2]});
        GrClothPoint axis = Rotate(m, {curr.axis[0], curr.axis[1], curr.axis[2]});
        float inv = Dot(axis, axis);
        MathFastInvSqrt(&inv);
        axis = {axis.x * inv, axis.y * inv, axis.z * inv};
        // A sphere stays a sphere under uneven scaling: the largest scale of the matrix is used
        // for the whole radius.
        float radius = curr.radius * GrMatrixMaxScale(&m);
        float rSq = radius * radius;
        // Uses the same root-free length estimate as Relax. It is never below the true length, so
        // a point lands on the surface or a little inside: radius 2 and distance 1 give 2 / 1.25 =
        // 1.6, and the point ends 1.6 from the centre. Further iterations bring it closer. The
        // small addend keeps the divisor above zero.
        auto pushOut = [&](float q) { return radius / ((q + rSq) / (2 * radius) + 1e-8f); };
        switch (curr.type) {
        case GR_CLOTH_COLLIDER_SPHERE:
            for (uint32_t i = c->m_numLockedVerts; i < count; ++i) {
                GrClothPoint w{p[i].x - centre.x, p[i].y - centre.y, p[i].z - centre.z};
                float q = Dot(w, w);
                if (q < rSq) {
                    float s = pushOut(q);
                    p[i] = {centre.x + w.x * s, centre.y + w.y * s, centre.z + w.z * s};
                }
            }
            break;
        case GR_CLOTH_COLLIDER_CYLINDER:
            for (uint32_t i = c->m_numLockedVerts; i < count; ++i) {
                GrClothPoint rel{p[i].x - centre.x, p[i].y - centre.y, p[i].z - centre.z};
                // The cylinder starts at its centre and runs without end along the axis. Points
                // behind the start are left alone; for the others just the part of the offset
                // across the axis is scaled, so they keep their place along it.
                float t = Dot(axis, rel);
                if (t < 0)
                    continue;
                GrClothPoint w{rel.x - axis.x * t, rel.y - axis.y * t, rel.z - axis.z * t};
                float q = Dot(w, w);
                if (q < rSq) {
                    float s = pushOut(q);
                    p[i] = {centre.x + axis.x * t + w.x * s, centre.y + axis.y * t + w.y * s,
                            centre.z + axis.z * t + w.z * s};
                }
            }
            break;
        case GR_CLOTH_COLLIDER_PLANE: {
            // The plane passes through the centre, and the axis points to the side where cloth may
            // be. A point below it moves straight along the axis by its depth, which needs the
            // unit axis made above.
            float planeD = Dot(axis, centre);
            for (uint32_t i = c->m_numLockedVerts; i < count; ++i) {
                float side = Dot(axis, p[i]);
                if (side < planeD) {
                    float s = planeD - side;
                    p[i] = {p[i].x + axis.x * s, p[i].y + axis.y * s, p[i].z + axis.z * s};
                }
            }
            break;
        }
        default:
            ASSERTMSG(false, "No valid case for switch variable 'curr->type'");
        }
    }
}

// A bit-trick inverse square root with one tuned refinement step.
float NormalizeScale(float lengthSq) {
    // Subtracting the bits and halving negates and halves the exponent. A lengthSq of 4 gives 0.5
    // and a lengthSq of 1 gives 1, and the refinement leaves both as they are. Zero gives a large
    // but finite number, so a zero normal stays zero instead of turning into NaN.
    float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(lengthSq)) >> 1);
    return y0 * (1.47f - 0.47f * lengthSq * y0 * y0);
}

void ComputeNormals(CIGrCloth *c) {
    ASSERTMSG(c->m_normals.Count() == c->m_normalsPrev.Count(), "a.Count() == b.Count()");
    // The last step's normals become the previous ones, which OutputVertices needs for its blend;
    // the other array is cleared and summed afresh.
    std::swap(static_cast<ArrayRaw &>(c->m_normals), static_cast<ArrayRaw &>(c->m_normalsPrev));
    uint32_t n = c->m_normals.Count();
    if (n)
        std::memset(c->m_normals.Ptr(), 0, size_t(n) * sizeof(GrClothPoint));
    const TArray<uint16_t> &ib = c->m_ib[c->m_lodLevel];
    const GrClothPoint *p = c->m_cps[c->m_lodLevel].positions.Ptr();
    // The second half of a double-sided index list names back vertices that have no particles.
    // Adding its reversed triangles would also cancel the front normals.
    uint32_t indexCount = c->m_doubleSided ? ib.Count() / 2 : ib.Count();
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        uint16_t a = ib[i], b = ib[i + 1], cc = ib[i + 2];
        float e1[3] = {p[b].x - p[a].x, p[b].y - p[a].y, p[b].z - p[a].z};
        float e2[3] = {p[cc].x - p[a].x, p[cc].y - p[a].y, p[cc].z - p[a].z};
        // The cross product is summed without normalizing, so its length grows with the triangle's
        // area and large triangles weigh more in a shared vertex's normal.
        float nrm[3];
        MathCross(nrm, e1, e2);
        for (uint16_t v : {a, b, cc}) {
            c->m_normals[v].x += nrm[0];
            c->m_normals[v].y += nrm[1];
            c->m_normals[v].z += nrm[2];
        }
    }
    if (c->m_flags & GR_CLOTH_NORMALIZE) {
        for (uint32_t i = 0; i < n; ++i) {
            GrClothPoint &v = c->m_normals[i];
            float s = NormalizeScale(Dot(v, v));
            v = {v.x * s, v.y * s, v.z * s};
        }
    }
}

// Runs one fixed step on the active LOD. The order matters: reset and teleport settle the
// particles' history first, then come scale, drag, integration, constraints and finally the
// normals, which read the finished positions.
void Step(CIGrCloth *c, uint32_t iterations, CIGrModel *model, uint32_t submodel, const float accelIn[3],
          float responseTime) {
    if (responseTime == 0)
        responseTime = 1e-8f;
    c->m_tag = IGrModelGetTag(model);
    uint32_t transformCount;
    const GrMatrix *transforms;
    IGrModelGetSubmodelTransforms(model, submodel, &transformCount, &transforms);
    ASSERTMSG(c->m_vertGroups.Count(), "m_vertGroups.Count()");
    ASSERTMSG(c->m_vertGroups[0] < transformCount, "m_vertGroups[0] < transformCount");
    // The first vertex's transform stands for the attachment of the whole cloth, so at least one
    // group entry is needed: a locked vertex, or creation with GR_CLOTH_SOFT_LOCK. It is copied
    // because it is kept as m_attach for the next step.
    const GrMatrix m = transforms[c->m_vertGroups[0]];
    GrClothParticles &ps = c->m_cps[c->m_lodLevel];
    const uint32_t n = ps.GetPositionCount();
    // Marks a step whose attachment motion must not count as velocity: it leaves out the drag and
    // drops the particles' history at the end.
    bool resetMark = false;

    // Until now the particles lie in attachment space. This carries them into the space of the
    // transforms, where all later steps run. The other LOD needs no such pass, since GrClothSetLod
    // fills it from the active one.
    if (c->m_resetPending) {
        c->m_attach = m;
        c->m_attachPrev = m;
        c->m_scale = GrMatrixMaxScale(&m);
        if (c->m_scale != 1)
            ScaleRestLengths(c, c->m_scale);
        for (uint32_t i = 0; i < n; ++i) {
            ps.positions[i] = Transform(m, ps.previous[i]);
            ps.previous[i] = ps.positions[i];
        }
        c->m_resetPending = 0;
        resetMark = true;
    }

    GrClothPoint jump{m.m[0][3] - c->m_attach.m[0][3], m.m[1][3] - c->m_attach.m[1][3],
                      m.m[2][3] - c->m_attach.m[2][3]};
    // A jump of more than 40 units in one step carries the whole cloth along by the same offset.
    // Otherwise the pins would move at once and drag the rest after them through the constraints.
    if (Dot(jump, jump) > TELEPORT_SQ) {
        for (uint32_t i = 0; i < n; ++i) {
            GrClothPoint &prev = ps.previous[i];
            prev = {prev.x + jump.x, prev.y + jump.y, prev.z + jump.z};
            ps.positions[i] = prev;
        }
        resetMark = true;
    }
    // After a reset or teleport both ends of the attachment blend are the new matrix, so a draw
    // does not sweep the cloth across the gap.
    c->m_attachPrev = resetMark ? m : c->m_attach;
    c->m_attach = m;

    // The rest lengths already contain the old scale, so they are multiplied by the ratio: going
    // from scale 2 to 3 applies 1.5.
    float s = GrMatrixMaxScale(&m);
    if (std::fabs(s - c->m_scale) > 1e-8f) {
        ScaleRestLengths(c, s / c->m_scale);
        c->m_scale = s;
    }

    float accel[3] = {accelIn[0], accelIn[1], accelIn[2]};
    // Moving 0.1 units in a step is 3 units a second; a response time of 0.5 turns that into an
    // acceleration of -6 along the motion. A shorter response time makes the cloth trail more
    // strongly.
    GrClothPoint v{c->m_attach.m[0][3] - c->m_attachPrev.m[0][3], c->m_attach.m[1][3] - c->m_attachPrev.m[1][3],
                   c->m_attach.m[2][3] - c->m_attachPrev.m[2][3]};
    float length = Dot(v, v);
    MathSqrt(&length);
    if (length > 1e-8f && !resetMark) {
        // Drag against the attachment's velocity over one step.
        accel[0] -= v.x * 30 / responseTime;
        accel[1] -= v.y * 30 / responseTime;
        accel[2] -= v.z * 30 / responseTime;
    }

    ASSERTMSG(c->m_vertGroups.Count() >= c->m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    // Velocity is implied by the two stored points, with no damping term. For p = 1, previous =
    // 0.9 and an acceleration of -9, the new value is 1.1 - 0.01 = 1.09. Locked particles are
    // integrated too, but the pins overwrite them below.
    for (uint32_t i = 0; i < n; ++i) {
        const GrClothPoint &p = ps.positions[i];
        GrClothPoint &prev = ps.previous[i];
        // The new point goes into the previous array; then the arrays swap.
        prev = {2 * p.x - prev.x + accel[0] * STEP_SQ, 2 * p.y - prev.y + accel[1] * STEP_SQ,
                2 * p.z - prev.z + accel[2] * STEP_SQ};
    }
    std::swap(static_cast<ArrayRaw &>(ps.positions), static_cast<ArrayRaw &>(ps.previous));

    // The transforms do not change during a step, so the targets are worked out once and copied in
    // after every iteration.
    const uint32_t pinned = ps.pinnedRest.Count();
    for (uint32_t j = 0; j < pinned; ++j) {
        ASSERTMSG(c->m_vertGroups[j] < transformCount, "m_vertGroups[j] < transformCount");
        ps.pinnedTargets[j] = Transform(transforms[c->m_vertGroups[j]], ps.pinnedRest[j]);
    }
    // Taken after the swap: a pointer from before it would address the previous points.
    GrClothPoint *p = ps.positions.Ptr();
    // Pins come last in each pass, so locked particles end exactly on their targets whatever the
    // constraints did to them. With 0 iterations neither constraints, colliders nor pins are
    // applied.
    for (uint32_t it = 0; it < iterations; ++it) {
        for (uint32_t k = 0; k < ps.constraints.Count(); ++k)
            Relax(p, ps.constraints[k]);
        Collide(c, p, n, transforms, transformCount);
        if (pinned)
            std::memcpy(p, ps.pinnedTargets.Ptr(), size_t(pinned) * sizeof(GrClothPoint));
    }
    // Making both arrays equal leaves the cloth at rest after a reset or teleport; the corrections
    // of this step would otherwise act as velocity in the next.
    if (resetMark && n)
        std::memcpy(ps.previous.Ptr(), p, size_t(n) * sizeof(GrClothPoint));

    constexpr float INF = std::numeric_limits<float>::infinity();
    float lo[3] = {INF, INF, INF}, hi[3] = {-INF, -INF, -INF};
    for (uint32_t i = 0; i < n; ++i) {
        const float *q = &p[i].x;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], q[a]);
            hi[a] = std::max(hi[a], q[a]);
        }
    }
    float loLocal[3], hiLocal[3];
    GrMatrixInverseTransformPoint(loLocal, &c->m_attach, lo);
    GrMatrixInverseTransformPoint(hiLocal, &c->m_attach, hi);
    GrDynasetSetBounds(c, loLocal, hiLocal);

    ComputeNormals(c);
}

}  // namespace

CIGrCloth::CIGrCloth(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t transformIndexCount,
                     const uint32_t *transformIndices)
    : CIGrDynaset(groupCount, groupTransformCounts, transformIndexCount, transformIndices) {}

uint32_t CIGrCloth::GetIndexCount() const {
    return s_enabled ? m_ib[m_lodLevel].Count() : 0;
}

// m_vertexCount holds one side, while the index list already contains both, so just the vertices
// are doubled here. With the switch off both counts are 0 and nothing is drawn.
uint32_t CIGrCloth::GetVertexCount() const {
    return s_enabled ? m_vertexCount[m_lodLevel] * (m_doubleSided ? 2 : 1) : 0;
}

void CIGrCloth::OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                               uint16_t *indices, const GrMatrix *transforms, const GrFrustum *, uint32_t *transformed,
                               uint32_t) {
    (void)vertexCount;
    ASSERTMSG(vertexFvf == m_fvf, "vertexFvf == m_fvf");
    ASSERTMSG(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    const uint32_t verts = m_vertexCount[m_lodLevel];
    ASSERTMSG(verts <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
    ASSERTMSG(verts == m_normals.Count() && verts == m_normalsPrev.Count(),
              "verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    *transformed = 1;

    // The accumulator is the time left until the next step. Right after a step it is near STEP and
    // t near 0, which shows the older points; with a third of a step left t is 2/3, and at 0 the
    // newest points are shown.
    const float t = 1 - m_accumulator / STEP;
    // The attachment is blended with the same t as the particles. Undoing it and applying the
    // draw's own transform puts the cloth where the model is drawn now, not where it stood at the
    // last step.
    GrMatrix ma;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            ma.m[i][j] = m_attachPrev.m[i][j] + (m_attach.m[i][j] - m_attachPrev.m[i][j]) * t;
    }
    ma.flags = m_attachPrev.flags | m_attach.flags;
    GrMatrixInvert(&ma);
    GrMatrix w;
    GrMatrixMultiply(&w, &transforms[0], &ma);

    // The scratch grows but does not shrink, so a small cloth after a large one causes no
    // resizing.
    s_outPositions.SetCount(std::max(s_outPositions.Count(), verts));
    s_outNormals.SetCount(std::max(s_outNormals.Count(), verts));
    s_outLerp.SetCount(std::max(s_outLerp.Count(), verts));
    GrClothPoint *outP = s_outPositions.Ptr();
    GrClothPoint *outN = s_outNormals.Ptr();
    const GrClothParticles &ps = m_cps[m_lodLevel];

    // Locked vertices are placed from the rest shape with the draw's transforms, not from their
    // particles, so they do not lag behind the model between steps.
    const uint32_t pinned = std::min(m_numLockedVerts, verts);
    ASSERTMSG(m_vertGroups.Count() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    for (uint32_t j = 0; j < pinned; ++j)
        outP[j] = Transform(transforms[m_vertGroups[j]], m_restPositions[j]);
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    if (soft) {
        ASSERTMSG(m_vertGroups.Count() >= verts, "m_vertGroups.Count() >= verts");
        ASSERTMSG(m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts,
                  "m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts");
    }
    // A soft-lock weight of 0 keeps the simulated point and 1 gives the rigid one: with x at 2 and
    // 4 and a weight of 0.25 the result is 2.5. Weights are counted from the first unlocked
    // vertex.
    for (uint32_t i = pinned; i < verts; ++i) {
        GrClothPoint q = Transform(w, Lerp(ps.previous[i], ps.positions[i], t));
        if (soft) {
            GrClothPoint g = Transform(transforms[m_vertGroups[i]], m_restPositions[i]);
            q = Lerp(q, g, m_softLock[i - m_numLockedVerts]);
        }
        outP[i] = q;
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // The full LOD blends its normals as it does its positions; the coarse one makes do with
        // those of the last step.
        GrClothPoint nrm = m_lodLevel == 0 ? Lerp(m_normalsPrev[i], m_normals[i], t) : m_normals[i];
        outN[i] = Rotate(w, nrm);
    }

    const CGrClothWriter *front = FindWriter(m_texSetCount, 0);
    ASSERTMSG(front, "output");
    uint8_t *dest = static_cast<uint8_t *>(vertices);
    front->write(dest, outP, outN, m_texCoords.Ptr(), verts);
    if (m_doubleSided) {
        const CGrClothWriter *back = FindWriter(m_texSetCount, 1);
        ASSERTMSG(back, "output");
        back->write(dest + size_t(verts) * m_vertexSize, outP, outN, m_texCoords.Ptr(), verts);
    }
    if (indexCount)
        std::memcpy(indices, m_ib[m_lodLevel].Ptr(), size_t(indexCount) * sizeof(uint16_t));
}

HGrCloth GrClothCreate(uint32_t texSetCount, uint32_t vertexCount, const float *vertices, uint32_t indexCount,
                       const uint16_t *indices, uint32_t lockedCount, const uint32_t *vertexGroups,
                       uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t transformIndexCount,
                       const uint32_t *transformIndices, uint32_t flags) {
    // Indices are 16 bits: every vertex of both sides must stay reachable.
    if (vertexCount > INDEX_LIMIT) {
        LogMsgA(2, "GrCloth: %u vertices are more than 16-bit indices reach.\n", vertexCount);
        return nullptr;
    }
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogMsgA(2, "GrCloth: index %u names vertex %u of %u.\n", i, indices[i], vertexCount);
            return nullptr;
        }
    }
    // The limit above keeps the doubling from overflowing. 32768 vertices still fit with two
    // sides; 40000 would need 80000, so the back is dropped and the cloth is still made.
    if ((flags & GR_CLOTH_DOUBLE_SIDED) && vertexCount * 2 > INDEX_LIMIT) {
        LogMsgA(2, "GrCloth: %u vertices are too many for two sides; drawing the front only.\n", vertexCount);
        flags &= ~GR_CLOTH_DOUBLE_SIDED;
    }
    if (lockedCount > vertexCount)
        lockedCount = vertexCount;

    auto *c = new CIGrCloth(groupCount, groupTransformCounts, transformIndexCount, transformIndices);
    // Makes the first GrClothSimulate call run a step even with a dt of 0, so the particles get
    // placed under the model.
    c->m_resetPending = 1;
    c->m_numLodLevels = 1;
    c->m_lodLevel = 0;
    c->m_doubleSided = flags & GR_CLOTH_DOUBLE_SIDED;
    c->m_flags = flags & (GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE | GR_CLOTH_SOFT_LOCK);
    c->m_texSetCount = texSetCount;
    c->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texSetCount);
    c->m_vertexSize = GrFvfGetVertexSize(c->m_fvf);
    c->m_numLockedVerts = lockedCount;

    // Source vertices carry no normals: 12 bytes of position and 8 for each texture set, so 28
    // bytes with two sets.
    const uint32_t stride = 12 + 8 * texSetCount;
    const uint8_t *src = reinterpret_cast<const uint8_t *>(vertices);
    c->m_restPositions.SetCountExact(vertexCount);
    c->m_texCoords.SetCountExact(vertexCount * 2 * texSetCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        std::memcpy(&c->m_restPositions[i], src + size_t(i) * stride, 12);
        if (texSetCount)
            std::memcpy(c->m_texCoords.Ptr() + size_t(i) * 2 * texSetCount, src + size_t(i) * stride + 12,
                        8 * size_t(texSetCount));
    }
    // Soft locking follows a transform at every vertex, otherwise just the locked ones do. A
    // non-null vertexGroups must hold that many entries; null ties them all to transform 0.
    uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    c->m_vertGroups.SetCountExact(groupEntries);
    for (uint32_t i = 0; i < groupEntries; ++i)
        c->m_vertGroups[i] = vertexGroups ? vertexGroups[i] : 0;
    c->m_normals.SetCount(vertexCount);
    c->m_normalsPrev.SetCount(vertexCount);
    if (vertexCount) {
        std::memset(c->m_normals.Ptr(), 0, size_t(vertexCount) * sizeof(GrClothPoint));
        std::memset(c->m_normalsPrev.Ptr(), 0, size_t(vertexCount) * sizeof(GrClothPoint));
    }
    SetupLod(c, 0, vertexCount, vertices, stride, indexCount, indices);
    GrMatrixIdentity(&c->m_attach);
    GrMatrixIdentity(&c->m_attachPrev);
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrCloth>(HandleCreate(c, "HGrCloth", HANDLE_KEY_GRGEOMETRY, nullptr, nullptr));
}

CIGrCloth *IGrClothFromHandle(HGrCloth cloth) {
    return FromHandle(cloth);
}

// Replaces the constraints of a LOD that is already set up, since indices are checked against its
// particle count. Lengths are given unscaled and belong before the first step, which multiplies
// them by the attachment's scale.
void GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t (*pairs)[2],
                           const float *restLengths) {
    CIGrCloth *c = FromHandle(cloth);
    ASSERTMSG(lod < 2, "lod < 2");
    GrClothParticles &ps = c->m_cps[lod];
    ps.constraints.SetCountExact(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrClothConstraint *curr = &ps.constraints[i];
        curr->index[0] = pairs[i][0];
        curr->index[1] = pairs[i][1];
        curr->restLength = restLengths[i];
        ASSERTMSG(curr->index[0] < ps.m_count, "curr->index[0] < m_count");
        ASSERTMSG(curr->index[1] < ps.m_count, "curr->index[1] < m_count");
    }
    // Relax works on the points in place, so the order of the links affects the result. Sorting by
    // first and then second index makes it independent of the caller's order for distinct pairs.
    // Duplicates are kept and relaxed once each.
    if (count >= 2) {
        std::sort(ps.constraints.Ptr(), ps.constraints.Ptr() + count,
                  [](const GrClothConstraint &a, const GrClothConstraint &b) {
                      return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
                  });
    }
}

// Centre and axis are in the space of the named transform. The axis may have any nonzero length,
// as Collide normalizes it; the transform index is checked there too, once the model is known.
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transformIndex, const float center[3],
                        const float axis[3], float radius) {
    CIGrCloth *c = FromHandle(cloth);
    GrClothCollider col{type, transformIndex, {center[0], center[1], center[2]}, {axis[0], axis[1], axis[2]},
                        radius};
    c->m_colliders.Add(col);
}

// Adds the one coarse LOD, made of the first vertexCount vertices of the full one. Call it before
// the first step: the full LOD's positions are still the rest shape then, and SetupLod takes the
// coarse pins from them.
void GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t *indices,
                   const float (*weights)[3], const uint16_t (*triples)[3]) {
    CIGrCloth *c = FromHandle(cloth);
    ASSERTMSG(vertexCount >= c->m_numLockedVerts, "vertexCount >= m_numLockedVerts");
    ASSERTMSG(vertexCount <= c->m_cps[0].GetPositionCount(), "vertexCount <= m_cps[0].GetPositionCount()");
    ASSERTMSG(c->m_numLodLevels == 1, "m_numLodLevels == 1");
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERTMSG(indices[i] < vertexCount, "index < vertexCount");
    SetupLod(c, 1, vertexCount, &c->m_cps[0].positions.Ptr()->x, 12, indexCount, indices);
    // Each vertex missing from the coarse LOD needs weights and a triple: 100 full and 40 coarse
    // vertices take 60 entries, entry 0 being vertex 40.
    uint32_t rest = c->m_cps[0].GetPositionCount() - vertexCount;
    c->m_rebuild.SetCountExact(rest);
    for (uint32_t i = 0; i < rest; ++i) {
        GrClothRebuild &r = c->m_rebuild[i];
        for (int k = 0; k < 3; ++k) {
            r.weight[k] = weights[i][k];
            r.index[k] = triples[i][k];
            ASSERTMSG(r.index[k] < vertexCount, "index < vertexCount");
        }
    }
    c->m_numLodLevels = 2;
}

// One weight for each unlocked full-LOD vertex. The cloth must have been created with
// GR_CLOTH_SOFT_LOCK, because that is when the group entries for the unlocked vertices are stored.
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float *weights) {
    CIGrCloth *c = FromHandle(cloth);
    ASSERTMSG(count == c->m_cps[0].GetPositionCount() - c->m_numLockedVerts,
              "count == m_cps[0].GetPositionCount() - m_numLockedVerts");
    c->m_softLock.SetCountExact(count);
    if (count)
        std::memcpy(c->m_softLock.Ptr(), weights, size_t(count) * sizeof(float));
    c->m_flags |= GR_CLOTH_SOFT_LOCK;
}

// Hands the current shape to another LOD; a level that does not exist is lowered to the last one.
// Motion is not carried over, since both arrays of the new LOD get the current points.
void GrClothSetLod(HGrCloth cloth, uint32_t lod) {
    CIGrCloth *c = FromHandle(cloth);
    uint32_t newLod = std::min(lod, c->m_numLodLevels - 1);
    if (newLod == c->m_lodLevel)
        return;
    // With no time left, the next simulate call steps at once, and a draw before it shows the
    // copied positions.
    c->m_accumulator = 0;
    const uint32_t newCount = c->m_vertexCount[newLod];
    c->m_normals.SetCount(newCount);
    c->m_normalsPrev.SetCount(newCount);
    GrClothParticles &from = c->m_cps[c->m_lodLevel];
    GrClothParticles &to = c->m_cps[newLod];
    uint32_t shared = std::min(from.GetPositionCount(), to.GetPositionCount());
    for (uint32_t i = 0; i < shared; ++i) {
        to.positions[i] = from.positions[i];
        to.previous[i] = from.positions[i];
    }
    if (newLod == 0) {
        ASSERTMSG(newLod == 0 && c->m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        // The vertices absent from the coarse LOD are weighted sums of three coarse particles:
        // weights 0.5, 0.25 and 0.25 on x values 0, 4 and 8 give 3.
        const GrClothPoint *p1 = from.positions.Ptr();
        for (uint32_t i = shared; i < to.GetPositionCount(); ++i) {
            const GrClothRebuild &r = c->m_rebuild[i - shared];
            GrClothPoint q{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const GrClothPoint &s = p1[r.index[k]];
                q = {q.x + r.weight[k] * s.x, q.y + r.weight[k] * s.y, q.z + r.weight[k] * s.z};
            }
            to.positions[i] = q;
            to.previous[i] = q;
        }
    }
    c->m_lodLevel = newLod;
}

void GrClothSimulate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                     const float acceleration[3], float responseTime) {
    CIGrCloth *c = FromHandle(cloth);
    CIGrModel *mdl = IGrModelFromHandle(model);
    // A dt near 0 does nothing, so a paused cloth holds still, except that a pending reset still
    // goes through to place the particles.
    if (!s_enabled || (dt < 1e-8f && !c->m_resetPending))
        return;
    // Time is counted down. With 0.010 s left, a dt of 0.016 gives -0.006, so a step runs and
    // 0.0273 remains.
    c->m_accumulator -= dt;
    if (c->m_accumulator > 0)
        return;
    // At most one step a call: a slow frame rate slows the cloth down.
    c->m_accumulator += STEP;
    // A dt of 0.1 would leave the counter below 0 even after adding a step. Dropping the excess
    // keeps the accumulator between 0 and STEP, and so the blend factor in OutputVertices between
    // 0 and 1.
    if (c->m_accumulator < 0)
        c->m_accumulator = 0;
    Step(c, iterations, mdl, submodel, acceleration, responseTime);
}

void GrClothEnable(bool on) {
    s_enabled = on;
}
