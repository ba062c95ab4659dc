// Impostor capture: the eight camera positions and the shared projection of
// a target set, the render of one angle of a temporary instance into its
// sheet cell, and the material that shows the cell afterwards.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlimp.h"

#include <algorithm>
#include <limits>

namespace {

constexpr float CAMERA_HEIGHT = 205.4f;  // above the model's origin
constexpr float TARGET_HEIGHT = 76.0f;
constexpr uint32_t CAPTURE_SEQUENCE = 0x8985FC36;
constexpr uint32_t CAPTURE_START_FLAGS = 0x2;
constexpr uint32_t CAPTURE_CREATE_FLAGS =
    MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_FORCE_LOD0 | MODEL_CREATE_NO_FADE_IN;
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t IMPOSTOR_EFFECT = 2;
constexpr uint32_t DEBUG_MODE_KEEP = 1;

// The instance a capture draws: built from the set's records like a created
// one, without impostor, sounds or fade-in.
HModel CreateTemporary(const ImpostorTargetSet *set) {
    CModel *m = ModelInstanceNew(set->geom, set->skel, set->position,
                                 CAPTURE_CREATE_FLAGS | (set->flag ? MODEL_CREATE_IMPOSTOR_FLAG : 0));
    ModelBuildInstance(m);
    // Placed at the set's position facing its direction, upright.
    for (int i = 0; i < 3; ++i) {
        m->m_forward[i] = set->direction[i];
        m->m_up[i] = i == 2 ? -1.0f : 0.0f;
    }
    m->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
    return HModel(HandleCreate(m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));
}

void Draw(TArray<HGrModel> &models) {
    GrDeviceRenderModels(nullptr, models.Count(), &models[0], 0);
    GrDeviceFlush(nullptr);
}

}  // namespace

const float IMP_ANGLE_TABLE[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.89239901f, -0.36964399f}, {0.36964399f, -0.89239901f},  {-0.36964399f, -0.89239901f},
    {-0.89239901f, -0.36964399f}, {-0.89239901f, 0.36964399f}, {-0.36964399f, 0.89239901f},
    {0.36964399f, 0.89239901f},  {0.89239901f, 0.36964399f},
};

void ImpostorCaptureGeometry(ImpostorTargetSet *set) {
    const float d = set->skel->m_impostorDistance;
    const float *p = set->position;
    for (uint32_t i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        float *c = set->targets[i].camera;
        c[0] = p[0] + d * IMP_ANGLE_TABLE[i][0];
        c[1] = p[1] + d * IMP_ANGLE_TABLE[i][1];
        c[2] = p[2] - CAMERA_HEIGHT;
    }
    // Every angle sees the box from the same distance and height, so one
    // rectangle at one depth serves all eight.
    const MdlCylinder &cyl = set->skel->m_cylinders[0];
    const float eye[3] = {d * IMP_RING, 0, -CAMERA_HEIGHT}, at[3] = {0, 0, -TARGET_HEIGHT}, up[3] = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformLookAt(GR_TRANSFORM_WORLD, eye, at, up);
    float corners[8][3];
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i][0] = (i & 1) ? cyl.radius : -cyl.radius;
        corners[i][1] = (i & 2) ? cyl.radius : -cyl.radius;
        corners[i][2] = (i & 4) ? -cyl.top : -cyl.bottom;
    }
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    float d0 = corners[0][2];
    for (const float *v : corners)
        d0 = std::max(d0, v[2]);
    float rect[4] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (const float *v : corners) {
        const float x = v[0] * d0 / v[2], y = v[1] * d0 / v[2];
        rect[0] = std::min(rect[0], x);
        rect[1] = std::min(rect[1], y);
        rect[2] = std::max(rect[2], x);
        rect[3] = std::max(rect[3], y);
    }
    std::copy(rect, rect + 4, set->viewRect);
    set->nearDepth = d0;
}

HGrMaterial ImpostorCreateMaterial(HGrTexture cell) {
    // Drawn like a scene material (the device applies the scene's haze), its
    // alpha scaled by the quad's colour for the cross-fade. The model colour
    // reaches a layer as the constant argument; the diffuse one is the
    // vertex colour after lighting, black where the scene has no light.
    const uint32_t op = 7;
    const uint32_t flags = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT |
                           GR_TEXFLAG_ARG_ALPHA_CONSTANT | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
    const int32_t coords = 0, transform = 0;
    return GrMaterialCreate(1, &cell, &op, &flags, &coords, &transform, 0, GR_SORT_DEFAULT);
}

void ImpostorCapture(uint32_t targetId, uint32_t angle) {
    ASSERTMSG(targetId != 0, "targetId != 0");
    ImpostorTargetSet *set = ImpostorSetGet(targetId);
    ImpostorTarget &t = set->targets[angle];
    ASSERTMSG(t.status != IMP_STATUS_NOT_AVAILABLE,
              "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    HModel model = CreateTemporary(set);
    CModel *m = MODEL_FROM_HANDLE(model);
    ModelSetSequenceInternal(m, CAPTURE_SEQUENCE, CAPTURE_START_FLAGS);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, set->viewRect, set->nearDepth);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float at[3] = {set->position[0], set->position[1], set->position[2] - TARGET_HEIGHT}, up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, t.camera, at, up);

    static TArray<HGrModel> *s_modelArray = new TArray<HGrModel>(16);
    s_modelArray->SetCount(0);
    ModelUpdate(model, 0, s_modelArray, 0);
    ASSERTMSG(s_modelArray->Count() > 0, "s_modelArray.Count() > 0");
    GrModelArraySetFrustum(s_modelArray->Count(), &(*s_modelArray)[0]);

    ASSERTMSG(t.renderTarget, "renderTarget");
    GrDeviceSetRenderTarget(nullptr, t.renderTarget, true);
    GrDevicePushFog(nullptr);
    const uint32_t black = 0;
    GrDeviceSetFog(nullptr, &black, 0, 0);
    GrDeviceSetHaze(nullptr, 0, 0);
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    if (debugMode != DEBUG_MODE_KEEP)
        GrDeviceSetDebugMode(nullptr, 0);
    GrDeviceSetViewport(nullptr, t.cell);
    GrDeviceClear(nullptr, 3, &black);
    if (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_PIXEL_PROGRAMS) {
        if (set->onePass) {
            ModelInstEffectAdd(m, IMPOSTOR_EFFECT);
            Draw(*s_modelArray);
        } else {
            Draw(*s_modelArray);
            ModelInstEffectAdd(m, IMPOSTOR_EFFECT);
            Draw(*s_modelArray);
        }
    } else {
        Draw(*s_modelArray);
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    const float full[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, full);
    GrDevicePopFog(nullptr);
    if (debugMode != DEBUG_MODE_KEEP)
        GrDeviceSetDebugMode(nullptr, debugMode);
    ImpostorCountCapture();

    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    s_modelArray->SetCount(0);
    HandleClose(HandleToRec(model));

    ASSERTMSG(!t.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    t.mtl = ImpostorCreateMaterial(t.renderTarget);
}
