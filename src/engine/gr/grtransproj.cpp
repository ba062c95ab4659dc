// Projections on the transform stacks, screen-to-world queries, the driver's
// 4x4 forms and the frustum snapshot used for culling.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtransint.h"

#include <cmath>
#include <cstring>
#include <vector>

// A view of the world frozen for culling: FillSnapshot copies the current view and projection into
// it and derives the other shapes in world space, so later stack changes do not reach it.
// FillSnapshot leaves m_occluderPlanes alone, so GrFrustumRelease must empty that vector before
// the object is used again.
class GrFrustum : public GrIdObject {
public:
    // World distance from the centre of the near face to the centre of the far face.
    float m_reach = 0;
    GrMatrix m_view{};
    GrMatrix m_projection{};
    // Four sides, then the far plane; there is no near plane. With positive extents and an
    // unmirrored view the normals point outwards, so a point inside gives a negative distance on
    // all five.
    float m_planes[5][4] = {};
    // Point 0 is the origin of projection space: the eye under perspective, the centre of the face
    // at depth 0 under ortho. Points 1 to 4 go round the far corners, starting at (-1, -1).
    float m_points[5][3] = {};
    std::vector<float> m_occluderPlanes;  // four floats each
};

namespace {

// Near depth as a share of the far depth. Projection space has w = view depth / far depth, so a
// far depth of 100 puts near at about 0.098.
constexpr float NEAR_FRACTION = 1.0f / 1024.0f;
constexpr float DIAGONAL_ASPECT_MAX = 1.777778f;

// Stays the same between GrFrustumGetCurrent and GrFrustumRelease; null makes the next
// GrFrustumGetCurrent take a new snapshot.
GrFrustum *s_current;
// Idle snapshots without an id, each still holding the one reference it was given on creation.
std::vector<GrFrustum *> s_spare;

// Slot k of the array, or the identity when the array is shorter.
GrMatrix SlotOrIdentity(uint32_t count, const GrMatrix *transforms, uint32_t k) {
    if (k < count)
        return transforms[k];
    GrMatrix identity;
    IGrMatrixIdentity(&identity);
    return identity;
}

// A projection multiplied into the view stack would break ViewInverse, which inverts that stack as
// a rigid matrix.
void CheckNotView(uint32_t t) {
    ASSERT(t != GR_TRANSFORM_VIEW);
}

void ViewInverse(GrMatrix *out) {
    IGrMatrixRigidInverse(out, *GrTransformGetCurrent(GR_TRANSFORM_VIEW));
}

// World image of a projection-space point.
void Unproject(float out[3], const GrMatrix &pinv, const GrMatrix &vinv, float x, float y, float w) {
    // No divide has taken place in this space, so under perspective the caller must scale x and y
    // by w first: screen x 0.5 at half the far depth goes in as 0.25.
    const float q[3] = {x, y, w};
    float v[3];
    IGrMatrixApplyPoint(v, pinv, q);
    IGrMatrixApplyPoint(out, vinv, v);
}

void FillSnapshot(GrFrustum *f) {
    f->m_view = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    f->m_projection = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    const GrMatrix &pinv = *GrTransformGetInverseProjection();
    GrMatrix vinv;
    ViewInverse(&vinv);
    static const float s_projPoints[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int k = 0; k < 5; ++k)
        Unproject(f->m_points[k], pinv, vinv, s_projPoints[k][0], s_projPoints[k][1], s_projPoints[k][2]);
    float(*p)[3] = f->m_points;
    // Under perspective all four sides meet at the eye, so p[0] serves as their third point. The
    // point order sets the outward direction: with identity view and projection, plane 0 is about
    // (-0.707, 0, -0.707, 0), and (0, 0, 0.5) gives about -0.354.
    if (!(f->m_projection.flags & GR_MATRIX_ORTHO)) {
        GrPlaneFromPoints(f->m_planes[0], p[1], p[4], p[0]);
        GrPlaneFromPoints(f->m_planes[1], p[2], p[1], p[0]);
        GrPlaneFromPoints(f->m_planes[2], p[3], p[2], p[0]);
        GrPlaneFromPoints(f->m_planes[3], p[4], p[3], p[0]);
        GrPlaneFromPoints(f->m_planes[4], p[1], p[2], p[3]);
    } else {
        // Parallel sides do not pass through p[0], which lies in the middle of the volume here, so
        // each side takes a corner at depth 0 as its third point.
        static const float s_near[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        float n[4][3];
        for (int k = 0; k < 4; ++k)
            Unproject(n[k], pinv, vinv, s_near[k][0], s_near[k][1], 0);
        GrPlaneFromPoints(f->m_planes[0], p[1], p[4], n[3]);
        GrPlaneFromPoints(f->m_planes[1], p[2], p[1], n[0]);
        GrPlaneFromPoints(f->m_planes[2], p[3], p[2], n[1]);
        GrPlaneFromPoints(f->m_planes[3], p[4], p[3], n[2]);
        GrPlaneFromPoints(f->m_planes[4], p[3], p[4], p[1]);
    }
    float c[3];
    Unproject(c, pinv, vinv, 0, 0, NEAR_FRACTION);
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        float fc = (p[1][i] + p[2][i] + p[3][i] + p[4][i]) * 0.25f - c[i];
        d2 += fc * fc;
    }
    f->m_reach = std::sqrt(d2);
}

}  // namespace

// ---- projections

void GrTransformFrustum(uint32_t t, const float rect[4], float depth) {
    CheckNotView(t);
    float l = rect[0], b = rect[1], r = rect[2], tp = rect[3], D = depth;
    // The rectangle is the window at distance D, where the third row gives w = 1. For -2..2 and D
    // = 10, A is 0.5 and the point x = 2, z = 10 maps to x = 1, w = 1. Empty rectangles and zero
    // depth would divide by zero.
    float A = 2 / (r - l), B = 2 / (tp - b);
    // An off-centre window shifts x and y in proportion to depth, so the eye stays the apex. For l
    // = 0, r = 4, D = 10, cx is -0.1, and the window centre x = 2 at z = 10 maps to 0.5 * 2 - 1 =
    // 0.
    float cx = -(r + l) / ((r - l) * D), cy = -(tp + b) / ((tp - b) * D);
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | ((cx != 0 || cy != 0) ? GR_MATRIX_SHEAR : 0);
    GrMatrix m = {{{A, 0, cx, 0}, {0, B, cy, 0}, {0, 0, 1 / D, 0}}, flags};
    // Solves X = A * x + cx * z for x with z = D * w, which is why D appears in the shear terms.
    GrMatrix inv = {{{1 / A, 0, -cx * D / A, 0}, {0, 1 / B, -cy * D / B, 0}, {0, 0, D, 0}}, flags};
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformPerspective(uint32_t t, float fov, float depth, float aspect, uint32_t type) {
    float w, h, tn = std::tan(fov / 2);
    switch (type) {
    case GR_PERSPECTIVE_DIAGONAL: {
        // The cap stops the height from shrinking on windows wider than about 16:9, while the
        // width still follows the real aspect. At aspect 2 the divisor is sqrt(1.777778^2 + 1),
        // about 2.04, and w = 2 * h.
        float a = std::min(aspect, DIAGONAL_ASPECT_MAX);
        h = depth * tn / std::sqrt(a * a + 1);
        w = h * aspect;
        break;
    }
    case GR_PERSPECTIVE_HORIZONTAL:
        w = depth * tn;
        h = w / aspect;
        break;
    case GR_PERSPECTIVE_VERTICAL:
        h = depth * tn;
        w = aspect * h;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'EGrPerspectiveType'");
        return;
    }
    const float rect[4] = {-w, -h, w, h};
    GrTransformFrustum(t, rect, depth);
}

void GrTransformPerspectiveDevice(uint32_t t, float fov, float depth, uint32_t type) {
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A zero width or height falls back to a square aspect, which avoids dividing by zero.
    float aspect = width && height ? float(width) / float(height) : 1.0f;
    GrTransformPerspective(t, fov, depth, aspect, type);
}

float GrPerspectiveConvertFov(float fov, float aspect, uint32_t fromType, uint32_t toType) {
    ASSERTMSG(fromType <= GR_PERSPECTIVE_VERTICAL && toType <= GR_PERSPECTIVE_VERTICAL,
              "No valid case for switch variable 'EGrPerspectiveType'");
    if (fromType == toType)
        return fov;
    float diag = std::sqrt(aspect * aspect + 1);
    // Tangent factor of each measure relative to the vertical one.
    auto rel = [&](uint32_t type) {
        switch (type) {
        case GR_PERSPECTIVE_DIAGONAL:
            return diag;
        case GR_PERSPECTIVE_HORIZONTAL:
            return aspect;
        default:
            return 1.0f;
        }
    };
    // Window extents are proportional to the tangent of the half angle, so the conversion scales
    // tangents, not angles. At aspect 4/3, a horizontal 90 degrees becomes vertical with k = 0.75:
    // 2 * atan(0.75), about 73.7 degrees.
    float k = rel(toType) / rel(fromType);
    return 2 * std::atan(std::tan(fov / 2) * k);
}

void GrTransformOrtho(uint32_t t, const float rect[4], float depth) {
    CheckNotView(t);
    float l = rect[0], b = rect[1], r = rect[2], tp = rect[3];
    float A = 2 / (r - l), B = 2 / (tp - b);
    uint32_t flags = GR_MATRIX_ORTHO | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // The offsets sit in the translation column, so x and y do not change with depth; the third
    // row takes z = 0..depth to 0..1. GR_MATRIX_ORTHO must be set, since FillSnapshot and
    // GrProjectionToDriver choose their branch by it.
    GrMatrix m = {{{A, 0, 0, -(r + l) / (r - l)}, {0, B, 0, -(tp + b) / (tp - b)}, {0, 0, 1 / depth, 0}}, flags};
    GrMatrix inv = {{{1 / A, 0, 0, (r + l) / 2}, {0, 1 / B, 0, (tp + b) / 2}, {0, 0, depth, 0}}, flags};
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformRemapWindow(uint32_t t, const float from[4], const float to[4], const float offset[2],
                            const float scale[2], bool perspective) {
    CheckNotView(t);
    // For x with from = -1..1, to = 0..1, scale 1 and offset 0: sx = 0.5 and ox = 0.5, so -1 lands
    // on 0 and 1 stays at 1.
    float sx = (to[2] - to[0]) / (from[2] - from[0]) * scale[0];
    float sy = (to[3] - to[1]) / (from[3] - from[1]) * scale[1];
    float ox = ((to[2] + to[0]) - (from[2] + from[0])) / 2 + offset[0];
    float oy = ((to[3] + to[1]) - (from[3] + from[1])) / 2 + offset[1];
    uint32_t flags = (sx == 1 && sy == 1) ? 0 : sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (perspective && (ox != 0 || oy != 0))
        flags |= GR_MATRIX_SHEAR;
    // Under perspective the offset goes into the depth column, so it grows with the third
    // coordinate and comes out constant after the divide. Otherwise it is a plain translation.
    int col = perspective ? 2 : 3;
    GrMatrix m = {{{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}}, flags};
    m.m[0][col] = ox;
    m.m[1][col] = oy;
    GrMatrix inv = {{{1 / sx, 0, 0, 0}, {0, 1 / sy, 0, 0}, {0, 0, 1, 0}}, flags};
    inv.m[0][col] = -ox / sx;
    inv.m[1][col] = -oy / sy;
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformGetViewSlopes(float out[2]) {
    const GrMatrix &p = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    // Equals (r - l) / (2 * depth) for a matrix built by GrTransformFrustum: half the window width
    // per unit of depth, the tangent of the half angle when the window is centred.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformScreenToWorld(float out[3], float x, float y, bool far) {
    float v = far ? 1.0f : NEAR_FRACTION;
    GrMatrix vinv;
    ViewInverse(&vinv);
    Unproject(out, *GrTransformGetInverseProjection(), vinv, x * v, y * v, v);
}

void GrTransformScreenToWorldDir(float out[3], float x, float y) {
    const GrMatrix &pinv = *GrTransformGetInverseProjection();
    float d[3];
    // Takes the projection-space point (x, y, 1) through the linear parts alone; the translation
    // columns are left out because a direction has no position.
    for (int i = 0; i < 3; ++i)
        d[i] = pinv.m[i][0] * x + pinv.m[i][1] * y + pinv.m[i][2];
    GrMatrix vinv;
    ViewInverse(&vinv);
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = vinv.m[i][0] * d[0] + vinv.m[i][1] * d[1] + vinv.m[i][2] * d[2];
    float lenSq = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    // Works in place: from here on lenSq holds the reciprocal of the length.
    MathFastInvSqrt(&lenSq);
    for (int i = 0; i < 3; ++i)
        out[i] = r[i] * lenSq;
}

void GrTransformProjectToClip(uint32_t count, float (*v)[4]) {
    float d[16];
    GrProjectionToDriver(d, GrTransformGetCurrent(GR_TRANSFORM_PROJECTION));
    for (uint32_t n = 0; n < count; ++n) {
        // Each output component reads all four inputs, so the result is built aside before it
        // replaces the vector. The vectors are rows, as the driver form expects, and are not
        // divided by w.
        float r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = v[n][0] * d[0 * 4 + j] + v[n][1] * d[1 * 4 + j] + v[n][2] * d[2 * 4 + j] + v[n][3] * d[3 * 4 + j];
        std::memcpy(v[n], r, sizeof(r));
    }
}

void GrPlaneFromPoints(float out[4], const float a[3], const float b[3], const float c[3]) {
    // The normal is (c - b) x (a - b), so swapping a and c flips the plane. For a = (1, 0, 0), b =
    // the origin and c = (0, 1, 0) it is (0, 0, -1).
    float u[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    float w[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Collinear or repeated points have no normal; they yield a plane of zeros instead of a
    // division by zero.
    if (len > 0)
        for (float &x : n)
            x /= len;
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
    out[3] = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
}

// ---- driver forms

void GrMatrixToDriver(float out[16], const GrMatrix *m) {
    // Transposes for row vectors: the translation moves from the fourth column to elements 12 to
    // 14.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = m->m[j][i];
        out[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
    }
}

void GrProjectionToDriver(float out[16], const GrMatrix *m) {
    if (m->flags & GR_MATRIX_ORTHO) {
        GrMatrixToDriver(out, m);
        return;
    }
    const float scale = 1024.0f / 1023.0f;
    for (int i = 0; i < 4; ++i) {
        out[i * 4 + 0] = m->m[0][i];
        out[i * 4 + 1] = m->m[1][i];
        // Moves near to 0 and keeps far at 1: w = 1/1024 gives 0, and w = 1 gives (1023/1024) *
        // (1024/1023) = 1. The undivided depth row goes out as w.
        out[i * 4 + 2] = (m->m[2][i] - (i == 3 ? NEAR_FRACTION : 0.0f)) * scale;
        out[i * 4 + 3] = m->m[2][i];
    }
    float m22 = m->m[2][2];
    ASSERTMSG(m22 != 0, "m[2][3]");
    // Scaling the whole matrix leaves the divided result unchanged but makes w equal the view
    // depth. With far = 100, m22 is 0.01 and every element grows a hundredfold.
    if (m22 != 1 && m22 != 0)
        for (int k = 0; k < 16; ++k)
            out[k] /= m22;
    ASSERTMSG(out[0 * 4 + 3] == 0, "m[0][3] == 0");
    ASSERTMSG(out[1 * 4 + 3] == 0, "m[1][3] == 0");
    ASSERTMSG(std::fabs(out[2 * 4 + 3] - 1) < 1e-6f, "m[2][3] == 1");
    ASSERTMSG(out[3 * 4 + 3] == 0, "m[3][3] == 0");
}

const GrMatrix *GrFrustumGetView(const GrFrustum *frustum) {
    return &frustum->m_view;
}

void GrFrustumGetMatrices(uint32_t frustumId, float view[16], float proj[16], float eye[3]) {
    auto *f = static_cast<GrFrustum *>(GrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    GrMatrixToDriver(view, &f->m_view);
    GrProjectionToDriver(proj, &f->m_projection);
    GrMatrix vinv;
    // Uses the matrices stored in the snapshot, not the live stacks. The translation of the
    // inverted view is the eye position.
    IGrMatrixRigidInverse(&vinv, f->m_view);
    eye[0] = vinv.m[0][3];
    eye[1] = vinv.m[1][3];
    eye[2] = vinv.m[2][3];
}

namespace {

// Scratch answers of the driver callbacks, valid until the next call.
std::vector<float> s_depthPlanes;
std::vector<float> s_submodelMatrices;

CIGrModel *ModelOf(uint32_t modelId) {
    return static_cast<CIGrModel *>(GrIdObjectFromId(DDI_ID_MODEL, modelId));
}

}  // namespace

void GrModelGetViewPlanes(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                                 const float (**planes)[4]) {
    auto *f = static_cast<GrFrustum *>(GrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    GrMatrix viewProj;
    // Each model transform is applied first, then view, then projection. With far = 100, an
    // identity view and a transform adding 10 to z, the depth row is (0, 0, 0.01, 0.1), so model z
    // = 40 gives depth 0.5.
    IGrMatrixMultiply(&viewProj, f->m_projection, f->m_view);
    uint32_t count;
    const GrMatrix *transforms;
    IGrModelGetSubmodelTransforms(ModelOf(modelId), submodel, &count, &transforms);
    s_depthPlanes.resize(size_t(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
        // The depth row of (projection x view) carried into model space.
        GrMatrix m;
        IGrMatrixMultiply(&m, viewProj, transforms[i]);
        std::memcpy(&s_depthPlanes[size_t(i) * 4], m.m[2], sizeof(m.m[2]));
    }
    *planes = reinterpret_cast<const float(*)[4]>(s_depthPlanes.data());
}

void GrModelGetMatrices(uint32_t modelId, uint32_t submodel, uint32_t *count, const GrMatrix **matrices) {
    IGrModelGetSubmodelTransforms(ModelOf(modelId), submodel, count, matrices);
}

void GrModelGetTransforms(uint32_t modelId, uint32_t submodel, uint32_t *count, const float (**matrices)[12]) {
    const GrMatrix *transforms;
    IGrModelGetSubmodelTransforms(ModelOf(modelId), submodel, count, &transforms);
    // GrMatrix carries flags besides its twelve floats, so its array cannot be handed out as
    // tightly packed rows. The buffer is reused, so the next call overwrites this answer.
    s_submodelMatrices.resize(size_t(*count) * 12);
    for (uint32_t i = 0; i < *count; ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                s_submodelMatrices[size_t(i) * 12 + size_t(r) * 4 + size_t(c)] = transforms[i].m[r][c];
    *matrices = reinterpret_cast<const float(*)[12]>(s_submodelMatrices.data());
}

void GrModelGetTexturePerturb(uint32_t modelId, uint32_t count, const uint32_t *index, float (*out)[4]) {
    // Bump stages (texture op 23) take their perturbation from the stage
    // transforms; a slot the model never got reads as identity.
    uint32_t transformCount;
    const GrMatrix *transforms;
    IGrModelGetStageTransforms(ModelOf(modelId), &transformCount, &transforms);
    for (uint32_t i = 0; i < count; ++i) {
        // An unused entry leaves its output untouched, so the caller must not rely on it being
        // filled.
        if (index[i] == DDI_INVALID_ID)
            continue;
        const uint32_t k = index[i] & 0xFF;
        const GrMatrix m = SlotOrIdentity(transformCount, transforms, k);
        // Written column by column, the same transposed order as in GrMatrixToDriver.
        out[i][0] = m.m[0][0];
        out[i][1] = m.m[1][0];
        out[i][2] = m.m[0][1];
        out[i][3] = m.m[1][1];
    }
}

void GrModelGetTexTransforms(uint32_t modelId, uint32_t count, const uint32_t *index, const uint32_t *full,
                             float (*out)[16]) {
    uint32_t transformCount;
    const GrMatrix *transforms;
    // Layer coordinates go through the texture-transform slots (stack 3),
    // which every material's layers refer to. The slot index comes from
    // material data, so one the model does not hold reads as identity.
    IGrModelGetTextureTransforms(ModelOf(modelId), &transformCount, &transforms);
    for (uint32_t i = 0; i < count; ++i) {
        if (index[i] == DDI_INVALID_ID)
            continue;
        const uint32_t k = index[i] & 0xFF;
        const GrMatrix m = SlotOrIdentity(transformCount, transforms, k);
        if (full[i]) {
            GrMatrixToDriver(out[i], &m);
            continue;
        }
        // For two-component coordinates taken as (u, v, 1): the translation has to move into the
        // third row to have an effect. With u scale 2 and offset 0.5, u = 0.25 becomes 1.
        const float plane[16] = {m.m[0][0], m.m[1][0], 0, 0, m.m[0][1], m.m[1][1], 0, 0,
                                 m.m[0][3], m.m[1][3], 1, 0, 0,         0,         0, 1};
        std::memcpy(out[i], plane, sizeof(plane));
    }
}

// ---- frustum snapshot

GrFrustum *GrFrustumFromId(uint32_t frustumId) {
    return static_cast<GrFrustum *>(GrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
}

GrFrustum *GrFrustumGetCurrent() {
    if (s_current)
        return s_current;
    // Later calls return the cached snapshot, so the view and projection must be final before the
    // first call of a round.
    ASSERT(IGrDeviceGetCount());
    GrFrustum *f;
    if (!s_spare.empty()) {
        f = s_spare.back();
        s_spare.pop_back();
    } else {
        f = new GrFrustum;
        // This reference belongs to the module and stays with the object while it waits in
        // s_spare.
        GrIdObjectAddRef(f);
    }
    ASSERT(f->m_refCount.load() == 1);
    GrIdObjectAssignId(f, DDI_ID_FRUSTUM);
    FillSnapshot(f);
    s_current = f;
    return f;
}

void GrFrustumRelease() {
    GrFrustum *f = s_current;
    if (!f)
        return;
    s_current = nullptr;
    // Someone else still holds the snapshot, so it keeps its contents and only the module's
    // reference is given up. It does not return to s_spare.
    if (f->m_refCount.load() > 1) {
        GrIdObjectRelease(f);
        return;
    }
    GrIdObjectReleaseId(f);
    f->m_occluderPlanes.clear();
    s_spare.push_back(f);
}

// Holding a reference keeps the snapshot from being recycled and refilled after GrFrustumRelease.
// Pair it with GrFrustumDropRef.
void GrFrustumAddRef(GrFrustum *frustum) {
    GrIdObjectAddRef(frustum);
}

void GrFrustumDropRef(GrFrustum *frustum) {
    GrIdObjectRelease(frustum);
}

uint32_t GrFrustumGetId(const GrFrustum *frustum) {
    return frustum->m_id;
}

// The returned pointers lead into the snapshot; a later GrFrustumSetOccluders can invalidate the
// occluder pointer. Two quads are stored as 40 floats and reported as 10 planes.
void GrFrustumGetCullData(const GrFrustum *frustum, uint32_t *id, const float (**planes)[4], float *reach,
                          uint32_t *occluderPlaneCount, const float (**occluderPlanes)[4]) {
    *id = frustum->m_id;
    *planes = frustum->m_planes;
    *reach = frustum->m_reach;
    *occluderPlaneCount = uint32_t(frustum->m_occluderPlanes.size() / 4);
    *occluderPlanes = reinterpret_cast<const float(*)[4]>(frustum->m_occluderPlanes.data());
}

void GrFrustumGetPlanesAndPoints(const GrFrustum *frustum, const float (**planes)[4], const float (**points)[3]) {
    *planes = frustum->m_planes;
    *points = frustum->m_points;
}

void GrFrustumSetOccluders(uint32_t count, const float (*quads)[4][3]) {
    GrFrustum *f = GrFrustumGetCurrent();
    // Five planes per quad: its own, then one through the eye and each edge. This replaces earlier
    // occluders, and a count of 0 removes them.
    f->m_occluderPlanes.assign(size_t(count) * 5 * 4, 0.0f);
    GrMatrix vinv;
    IGrMatrixRigidInverse(&vinv, f->m_view);
    const float eye[3] = {vinv.m[0][3], vinv.m[1][3], vinv.m[2][3]};
    for (uint32_t q = 0; q < count; ++q) {
        float *out = &f->m_occluderPlanes[size_t(q) * 20];
        GrPlaneFromPoints(out, quads[q][0], quads[q][1], quads[q][2]);
        // Tells on which side of the quad the eye lies. Flipping all five planes together makes
        // the result independent of the winding: for a convex, flat quad the eye ends up in front,
        // and the region hidden behind the quad is negative on every plane.
        bool negate = out[0] * eye[0] + out[1] * eye[1] + out[2] * eye[2] + out[3] < 0;
        for (int k = 0; k < 4; ++k)
            GrPlaneFromPoints(out + 4 + 4 * k, eye, quads[q][k], quads[q][(k + 1) % 4]);
        if (negate)
            for (int i = 0; i < 20; ++i)
                out[i] = -out[i];
    }
}

void GrFrustumShutdown() {
    // Must come first, so that a current snapshot nobody else holds joins s_spare and is released
    // by the loop below.
    GrFrustumRelease();
    while (!s_spare.empty()) {
        GrFrustum *curr = s_spare.back();
        s_spare.pop_back();
        ASSERT(curr->m_id == DDI_INVALID_ID);
        ASSERT(curr->m_type == DDI_IDS);
        ASSERT(curr->m_refCount.load() == 1);
        GrIdObjectRelease(curr);
    }
}
