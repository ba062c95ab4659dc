// Temporary stand-ins for what the impostor modules call in modules not
// built on this branch: the model view, the quaternion blend and matrix, the
// opacity setter, the sequence start and the update. Deleted when those
// modules land.
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlimp.h"

#include <cmath>

namespace {

float s_eye[3] = {};
// Until ModelSetView is called the view looks along +y from the origin.
float s_direction[3] = {0, 1, 0};

}  // namespace

void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ) {
    s_eye[0] = eyeX;
    s_eye[1] = eyeY;
    s_eye[2] = eyeZ;
    s_direction[0] = dirX;
    s_direction[1] = dirY;
    s_direction[2] = dirZ;
}

void ModelGetView(float eye[3], float direction[3]) {
    for (int i = 0; i < 3; ++i) {
        eye[i] = s_eye[i];
        direction[i] = s_direction[i];
    }
}

// A linear blend brought back to unit length, which avoids the trigonometry of a spherical one at
// the cost of a slightly uneven turning speed.
void ModelQuatBlend(const float q0[4], const float q1[4], float f, float out[4]) {
    float d = 0;
    for (int i = 0; i < 4; ++i)
        d += q0[i] * q1[i];
    // q and -q are the same rotation, so q1 is negated when the two point apart, which takes the
    // shorter way. Without it, blending (0,0,0,1) with (0,0,0,-1) at 0.5 would give length zero
    // and a division by it below.
    const float sign = d < 0 ? -1.0f : 1.0f;
    float n = 0;
    for (int i = 0; i < 4; ++i) {
        out[i] = q0[i] + (sign * q1[i] - q0[i]) * f;
        n += out[i] * out[i];
    }
    n = std::sqrt(n);
    for (int i = 0; i < 4; ++i)
        out[i] /= n;
}

// q is ordered x, y, z, w and must have unit length, or the rows also scale. A quarter turn about
// z, (0, 0, 0.707, 0.707), gives first row (0, -1, 0) and second row (1, 0, 0).
void ModelQuatMatrix(const float q[4], const float translation[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rows[r][c] = m[r][c];
        rows[r][3] = translation[r];
    }
}

void ModelApplyOpacity(CModel *m, uint32_t opacity, uint32_t targetMode) {
    opacity &= 0xFF;
    // In target mode the goal is just recorded; the applied opacity and the materials stay as they
    // are.
    if (targetMode) {
        m->m_targetOpacity = opacity;
        return;
    }
    if (opacity == m->m_appliedOpacity)
        return;
    // Materials are chosen again when the opacity enters or leaves 255: 255 to 254 does so, 200 to
    // 100 does not. The new value is stored before the call, so the selection can read it from the
    // instance.
    const bool cross = opacity == 255 || m->m_appliedOpacity == 255;
    m->m_appliedOpacity = opacity;
    if (cross)
        ModelSelectMaterials(m);
}

void ModelSetSequenceInternal(CModel *, uint32_t, uint32_t) {}

// The placement into bone 0 and the root slot, and the impostor switch.
void ModelUpdate(HModel model, float, TArray<HGrModel> *renderList, uint32_t flags) {
    CModel *m = MODEL_FROM_HANDLE(model);
    // When the impostor is displayed, neither the transforms nor the render list are touched here.
    if (m->m_impostor && ImpostorsAvailable() && ImpostorDisplay(m, renderList, flags))
        return;
    const float *p = m->m_position, *f = m->m_forward, *u = m->m_up;
    // With forward (0,1,0) and up (0,0,1) the rows start (-1,0,0), (0,1,0) and (0,0,-1); the
    // fourth column holds the position.
    const float r0[4] = {u[1] * f[2] - u[2] * f[1], u[0] * f[2] - u[2] * f[0], u[0] * f[1] - u[1] * f[0], p[0]};
    const float r1[4] = {-f[0], f[1], -f[2], p[1]};
    const float r2[4] = {-u[0], u[1], -u[2], p[2]};
    // The push and the pop at the end keep the caller's world transform intact.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
    if (m->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, m->m_scale);
    GrModelSetTransform(m->m_grModel, 0);
    // The geometry flag is tested first, so m_geom is not read on an instance without geometry.
    if ((m->m_flags & MODEL_FLAG_HAS_GEOMETRY) && (m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_BONE))
        GrModelSetTransform(m->m_grModel, m->m_geom->m_neededTransforms);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (renderList)
        renderList->Add(m->m_grModel);
}

void ModelSetPosition(HModel model, const float position[3], const float forward[3]) {
    CModel *m = MODEL_FROM_HANDLE(model);
    for (int i = 0; i < 3; ++i) {
        m->m_position[i] = position[i];
        m->m_forward[i] = forward[i];
    }
    m->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
    // Called after the copy because it is handed the stored vectors. The up vector is the one set
    // earlier.
    ImpostorSetPlacement(m->m_impostor, m->m_position, m->m_forward, m->m_up);
}
