// Placement of instances, their world matrix, the stack of model views that
// says where the camera is, and the level-of-detail choice by distance.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstring>

namespace {

// The view stack must stay below this count: the base view plus eight pushes makes nine entries,
// and a ninth push trips the assert in ModelPushView.
constexpr uint32_t MODEL_VIEW_ABUSE = 10;
constexpr float LOD_REFERENCE_SIZE = 72.0f;
// Both limits apply to a squared distance, so no root is needed: at the reference size 250000
// means 500 units and 1562500 means 1250.
constexpr float LOD_LEVEL1_LIMIT = 250000.0f;
constexpr float LOD_LEVEL2_LIMIT = 1562500.0f;

struct ModelView {
    float eye[3] = {};
    // Until a view is set, billboards keep their own orientation.
    float facing[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    float upright[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    float direction[3] = {};  // as last given, for the queries
};

// With forward +y and up -z, ModelPlacementRows yields the identity rotation, so a model placed by
// position alone needs only a translation.
const float DEFAULT_FORWARD[3] = {0, 1, 0};
const float DEFAULT_UP[3] = {0, 0, -1};

// Makes the base entry on first use, so the array is never handed out empty; TopView and
// ModelPushView index Count() - 1 and rely on that.
TArray<ModelView> &Views() {
    static TArray<ModelView> s_modelView(2);
    if (!s_modelView.Count()) {
        s_modelView.ResizeExact(1, 1);
        s_modelView[0] = ModelView{};
    }
    return s_modelView;
}

ModelView &TopView() {
    TArray<ModelView> &views = Views();
    return views[views.Count() - 1];
}

float LengthSquared(const float v[3]) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

bool IsUnit(float lengthSquared) {
    return std::fabs(lengthSquared - 1.0f) < 0.01f;
}

// Leaves MODEL_FLAG_ORIENTED alone; each caller must set or clear it afterwards to match the axes
// it passed.
void Store(CModel *m, const float position[3], const float forward[3], const float up[3]) {
    for (int i = 0; i < 3; ++i) {
        m->m_position[i] = position[i];
        m->m_forward[i] = forward[i];
        m->m_up[i] = up[i];
    }
    m->m_flags |= MODEL_FLAG_DIRTY;
    if (m->m_flags & MODEL_FLAG_IMPOSTOR)
        ImpostorSetPlacement(m->m_impostor, m->m_position, m->m_forward, m->m_up);
}

}  // namespace

void ModelPlacementRows(const float position[3], const float forward[3], const float up[3], float rows[3][4]) {
    const float *F = forward, *U = up, *P = position;
    // Row 0 is F × U with x and z negated, like F and U in the rows below. For F = (0,1,0), U =
    // (0,0,-1) the first element is 0 - (-1)(1) = 1. Nothing is normalised, so the length of the
    // axes carries into the matrix.
    rows[0][0] = U[1] * F[2] - U[2] * F[1];
    rows[0][1] = U[0] * F[2] - U[2] * F[0];
    rows[0][2] = U[0] * F[1] - U[1] * F[0];
    rows[0][3] = P[0];
    rows[1][0] = -F[0];
    rows[1][1] = F[1];
    rows[1][2] = -F[2];
    rows[1][3] = P[1];
    rows[2][0] = -U[0];
    rows[2][1] = U[1];
    rows[2][2] = -U[2];
    rows[2][3] = P[2];
}

void ModelBuildPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                               float rows[3][4]) {
    ModelPlacementRows(position, forward, up, rows);
    // Column 3 is left out because it holds the position, which must not grow with the scale.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] *= scale;
}

void ModelPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                          float r0[4], float r1[4], float r2[4]) {
    float rows[3][4];
    ModelBuildPlacementMatrix(position, forward, up, scale, rows);
    for (int c = 0; c < 4; ++c) {
        r0[c] = rows[0][c];
        r1[c] = rows[1][c];
        r2[c] = rows[2][c];
    }
}

void ModelSetPosition(HModel model, const float position[3], const float forward[3]) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const float f2 = LengthSquared(forward);
    if (!IsUnit(f2))
        LogMsgA(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward[0]), double(forward[1]),
                double(forward[2]));
    // An off-length forward is logged above but still stored as given, whereas ModelSetPositionEx
    // replaces it.
    Store(m, position, forward, DEFAULT_UP);
    m->m_flags |= MODEL_FLAG_ORIENTED;
}

void ModelSetPositionEx(HModel model, const float position[3], const float forward[3], const float up[3]) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const float f2 = LengthSquared(forward), u2 = LengthSquared(up);
    // One bad axis replaces both, so the stored pair is either wholly the caller's or wholly the
    // default. The position is kept either way.
    if (!IsUnit(f2) || !IsUnit(u2)) {
        LogMsgA(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", double(forward[0]),
                double(forward[1]), double(forward[2]), double(f2), double(up[0]), double(up[1]), double(up[2]),
                double(u2));
        forward = DEFAULT_FORWARD;
        up = DEFAULT_UP;
    }
    Store(m, position, forward, up);
    m->m_flags |= MODEL_FLAG_ORIENTED;
}

void ModelSetPositionOnly(HModel model, const float position[3]) {
    CModel *m = MODEL_FROM_HANDLE(model);
    Store(m, position, DEFAULT_FORWARD, DEFAULT_UP);
    // Makes ModelApplyWorldTransform take its translation-only branch.
    m->m_flags &= ~MODEL_FLAG_ORIENTED;
}

void ModelSetScale(HModel model, float scale) {
    CModel *m = MODEL_FROM_HANDLE(model);
    // Both bounds are exclusive: 0 and 10000 themselves fail.
    ASSERTMSG(scale > 0, "scale>0");
    ASSERTMSG(scale < 10000.0f, "scale<10000.0f");
    m->m_scale = scale;
    m->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel model) {
    return MODEL_FROM_HANDLE(model)->m_scale;
}

// Starts from the identity so nothing from a previously drawn model remains. With store false the
// result stays only in GR_TRANSFORM_WORLD; otherwise it is also set on the instance's graphics
// models.
void ModelApplyWorldTransform(CModel *m, bool store) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    if (m->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        ModelPlacementRows(m->m_position, m->m_forward, m->m_up, rows);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, m->m_position);
    }
    // Applied after the placement, so it scales the axes but not the translation, matching
    // ModelBuildPlacementMatrix.
    if (m->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, m->m_scale);
    if (!store)
        return;
    GrModelSetTransform(m->m_grModel, 0);
    if (m->m_grEffectModel)
        GrModelSetTransform(m->m_grEffectModel, 0);
}

void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ) {
    ModelView &v = TopView();
    // Eye and direction are recorded before the early return below, so a vertical view still moves
    // the camera and only the two rotations keep their last values.
    v.eye[0] = eyeX;
    v.eye[1] = eyeY;
    v.eye[2] = eyeZ;
    v.direction[0] = dirX;
    v.direction[1] = dirY;
    v.direction[2] = dirZ;
    float n[3] = {-dirX, -dirY, -dirZ};
    // Straight up or down: no horizontal direction to face.
    if (n[0] == 0 && n[1] == 0)
        return;
    // Nonzero here, since the return above has excluded a view without a horizontal part.
    const float r2 = std::sqrt(n[1] * n[1] + n[0] * n[0]);
    // Horizontal unit vector at right angles to n. Looking along +x gives n = (-1,0,0) and r =
    // (0,1).
    const float r[2] = {n[1] / r2, -n[0] / r2};
    const float n3 = std::sqrt(LengthSquared(n));
    for (float &c : n)
        c /= n3;
    // The columns are r, n and r × n, so the result tilts with the view. Looking along -y gives
    // the identity.
    const float facing[3][4] = {{r[0], n[0], n[2] * r[1], 0},
                                {r[1], n[1], -r[0] * n[2], 0},
                                {0, n[2], r[0] * n[1] - r[1] * n[0], 0}};
    // Uses only the horizontal part of n, which leaves a turn about z: the z axis stays vertical
    // however steep the view.
    const float upright[3][4] = {{r[0], -r[1], 0, 0}, {r[1], r[0], 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            v.facing[i][k] = facing[i][k];
            v.upright[i][k] = upright[i][k];
        }
}

void ModelPushView() {
    TArray<ModelView> &views = Views();
    // Copied by value, because a reference into the array could dangle if Add moves its storage.
    const ModelView top = views[views.Count() - 1];
    views.Add(top);
    ASSERTMSG(views.Count() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelPopView() {
    TArray<ModelView> &views = Views();
    // The base view must survive, or TopView would have nothing to return.
    ASSERTMSG(views.Count() > 1, "s_modelView.Count()");
    views.Reduce(views.Count() - 1);
}

// Either pointer may be null when the caller wants just the other value.
void ModelGetView(float eye[3], float direction[3]) {
    const ModelView &v = TopView();
    for (int i = 0; i < 3; ++i) {
        if (eye)
            eye[i] = v.eye[i];
        if (direction)
            direction[i] = v.direction[i];
    }
}

void ModelGetViewRotations(float facing[3][4], float upright[3][4]) {
    const ModelView &v = TopView();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            if (facing)
                facing[i][k] = v.facing[i][k];
            if (upright)
                upright[i][k] = v.upright[i][k];
        }
}

void ModelGetBillboardRotation(bool upright, float rows[3][4]) {
    const ModelView &v = TopView();
    std::memcpy(rows, upright ? v.upright : v.facing, sizeof(v.facing));
}

// Picks a detail level and then applies the hide flags. That order lets hiding win over the
// visibility the level switch has just set.
void ModelApplyLevelOfDetail(CModel *m, uint32_t updateFlags) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY))
        return;
    const CModelGeometry *g = m->m_geom;
    const uint32_t G = g->m_geoCount;
    if (!(updateFlags & MODEL_UPDATE_KEEP_LOD)) {
        // The mask is 1, 2 or 4 for levels 0, 1 and 2; it stays 1 while detail levels are disabled
        // or level 0 is forced.
        uint32_t mask = 1;
        if (!ModelGetLodDisableCount() && !(m->m_flags & MODEL_CREATE_FORCE_LOD0)) {
            const float *eye = TopView().eye;
            const float d[3] = {m->m_position[0] - eye[0], m->m_position[1] - eye[1], m->m_position[2] - eye[2]};
            const MdlCylinder &c = m->m_skel->m_cylinders[0];
            // The larger of width and height. Bigger models keep detail for longer: size 144
            // halves the measure, so level 1 starts near 707 units instead of 500.
            const float size = std::fmax(2.0f * c.radius, c.top - c.bottom);
            // A file without a size is drawn in full at every distance.
            const float measure = size > 0 ? LengthSquared(d) * (LOD_REFERENCE_SIZE / size) : 0.0f;
            mask = measure < LOD_LEVEL1_LIMIT ? 1 : measure < LOD_LEVEL2_LIMIT ? 2 : 4;
        }
        // Geosets are swapped only when the level changes, which also avoids marking the model
        // dirty on every call.
        if ((m->m_stateFlags & MODEL_STATE_LOD_MASK) != mask && G) {
            // Geosets with this header bit vanish at the coarsest level and return at the finer
            // ones.
            for (uint32_t i = 0; i < G; ++i)
                if (g->m_geoHdrs[i].flags & 0x1)
                    GrModelSetSubmodelVisible(m->m_grModel, i, mask != 4);
            const uint32_t level = mask == 1 ? 0 : mask == 2 ? 1 : 2;
            std::vector<HandleRec *> geosets(G);
            // m_geosets holds all of level 0, then level 1, then level 2: with G = 3, geoset 1 of
            // level 2 is at 2 * 3 + 1 = 7.
            for (uint32_t i = 0; i < G; ++i)
                geosets[i] = HandleToRec(g->m_geosets[size_t(level) * G + i]);
            GrModelSetGeosets(m->m_grModel, G, geosets.data());
            m->m_flags |= MODEL_FLAG_DIRTY;
            m->m_stateFlags = (m->m_stateFlags & ~MODEL_STATE_LOD_MASK) | mask;
        }
    }
    if (m->m_flags & MODEL_FLAG_GEOSETS_HIDDEN)
        updateFlags |= MODEL_UPDATE_HIDE_GEOSETS;
    const uint32_t C = g->m_cloudCount;
    // Cloud submodels follow the geosets, hence G + i. The state bit remembers the hiding, so they
    // are shown again once rather than on every call.
    if (updateFlags & MODEL_UPDATE_HIDE_CLOUDS) {
        for (uint32_t i = 0; i < C; ++i)
            GrModelSetSubmodelVisible(m->m_grModel, G + i, 0);
        m->m_stateFlags |= MODEL_STATE_CLOUDS_HIDDEN;
    } else if (m->m_stateFlags & MODEL_STATE_CLOUDS_HIDDEN) {
        for (uint32_t i = 0; i < C; ++i)
            GrModelSetSubmodelVisible(m->m_grModel, G + i, 1);
        m->m_stateFlags &= ~MODEL_STATE_CLOUDS_HIDDEN;
    }
    if (updateFlags & MODEL_UPDATE_HIDE_GEOSETS) {
        for (uint32_t i = 0; i < G; ++i)
            GrModelSetSubmodelVisible(m->m_grModel, i, 0);
        m->m_stateFlags |= MODEL_STATE_GEOSETS_HIDDEN;
    } else if (m->m_stateFlags & MODEL_STATE_GEOSETS_HIDDEN) {
        for (uint32_t i = 0; i < G; ++i)
            GrModelSetSubmodelVisible(m->m_grModel, i, 1);
        m->m_stateFlags &= ~MODEL_STATE_GEOSETS_HIDDEN;
    }
}
