/*
 * Implements a frame control that shows one animated model with a camera and light of its own. The
 * frame procedure creates the object, finds it again through the frame's param slot and routes
 * messages to it; the functions at the end only pack their arguments into such messages. A light
 * and a model must both be set before the first render message, because rendering asserts on them.
 * Each render advances the animation, collects the graphics models and draws them if there is a
 * device.
 */
#include "engine/controls/ctl3dmodel.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr float FIELD_OF_VIEW = 0.5235988f;  // 30 degrees
constexpr float FAR_PLANE = 1000.0f;
// No impostor, always full detail, no fade-in: the control shows its model
// close up from the first frame.
constexpr uint32_t MODEL_CREATE_FLAGS = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0 | MODEL_CREATE_NO_FADE_IN;
// The combined flags must stay 50; a change to a flag that alters the sum stops the build.
static_assert(MODEL_CREATE_FLAGS == 50);

// State of one control. It owns the light, the light zone and the model, but the destructor closes
// none of them: the destroy message does that before it frees the object.
class C3dModel {
public:
    explicit C3dModel(FrameId frameId) : m_frameId(frameId) {}
    virtual ~C3dModel() = default;
    // Called once after creation: subclasses add to the layout here.
    virtual void OnLayoutReady(Ui::CLayout *) {}

    FrameId m_frameId;
    Ui::CLayout m_layout;
    // Eye and target both start at the origin, so at least one must be moved to give the camera a
    // direction.
    float m_eye[3] = {0, 0, 0};
    float m_target[3] = {0, 0, 0};
    HGrLight m_light = nullptr;
    HGrLightZone m_lightZone = nullptr;
    HModel m_model = nullptr;
    // Working list, emptied and refilled by each model update.
    TArray<HGrModel> m_grModels{64};
};

// Not named Ptr: where the libraries are compiled several files to a unit,
// ctlinstance.cpp's calls of the engine controls' Ptr would come here.
C3dModel *ModelOf(const FrameMsgHdr *hdr) {
    // A frame without a param slot yields null, but a slot that holds zero asserts: the object
    // does not exist before create or after destroy.
    ASSERTMSG(hdr->param == nullptr || *hdr->param != 0, "hdr.param == NULL || *hdr.param != NULL");
    return hdr->param ? reinterpret_cast<C3dModel *>(*hdr->param) : nullptr;
}

// Clearing both handles makes a second call harmless, which matters because SetLight and the
// destroy message both come through here.
void ReleaseLight(C3dModel *obj) {
    if (obj->m_light)
        HandleClose(HandleToRec(obj->m_light));
    if (obj->m_lightZone)
        HandleClose(HandleToRec(obj->m_lightZone));
    obj->m_light = nullptr;
    obj->m_lightZone = nullptr;
}

void SetLight(C3dModel *obj, const Ctl3dModelLight *rec) {
    ASSERTMSG(rec, "light");
    ReleaseLight(obj);
    // Both intensities at zero mean no light at all. Render requires one, so another must be set
    // before the next draw.
    if (rec->ambientIntensity == 0 && rec->lightIntensity == 0)
        return;
    obj->m_lightZone = GrLightZoneCreate(1);
    obj->m_light = GrLightCreateInZone(obj->m_lightZone, 0, rec->lightColor, rec->lightIntensity);
    GrLightSetDirection(obj->m_light, rec->direction, false);
    GrLightSetAmbient(obj->m_light, rec->ambientColor, rec->ambientIntensity);
    // The light stays off outside Render, which enables it just around its own draw call.
    GrLightDisable(obj->m_light);
}

void SetModel(C3dModel *obj, const char16_t *fileName) {
    ASSERTMSG(fileName, "fileName");
    // The handle is overwritten below, so the old model has to be closed here or it could no
    // longer be released.
    if (obj->m_model)
        HandleClose(HandleToRec(obj->m_model));
    static const float s_origin[3] = {0, 0, 0};
    obj->m_model = ModelCreateEx(fileName, s_origin, MODEL_CREATE_FLAGS, nullptr);
    obj->m_grModels.Clear();
    // The push and the pop at the end keep the caller's world matrix, while the identity gives the
    // model a neutral placement.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // An elapsed time of 0 fills the list without moving the animation on.
    ModelUpdate(obj->m_model, 0, &obj->m_grModels, 0);
    // The model comes from a data file: one that shows nothing yet (its
    // materials are still loading) is logged rather than ending the process.
    if (obj->m_grModels.Count()) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(obj->m_grModels[0], 0);
    } else {
        LogMsgA(2, "Ctl3dModel: model without graphics models");
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Updates and draws the model for one frame. The matrices it pushes are popped again before it
// returns, so the frames drawn afterwards find the stacks as they were.
void Render(C3dModel *obj, const FrameMsgRender *render) {
    ASSERTMSG(obj->m_model, "m_model");
    ASSERTMSG(obj->m_light, "m_light");
    obj->m_grModels.Clear();
    // The update composes the model's placement on the world stack: the
    // frame system's own matrix there is kept for the frames drawn after.
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelUpdate(obj->m_model, render->elapsed, &obj->m_grModels, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Without a device (headless start-up) the animation still runs.
    if (!GrDeviceExists())
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // Up is towards negative z.
    static const float s_up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, obj->m_eye, obj->m_target, s_up);
    FrameSetProjection(obj->m_frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
    const uint32_t count = obj->m_grModels.Count();
    GrModelArraySetFrustum(count, obj->m_grModels.Ptr());
    GrModelArraySetLightZone(count, obj->m_grModels.Ptr(), obj->m_lightZone);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
    // The light is on and the fog replaced only for this one draw; the disable and the fog pop
    // below undo both.
    GrLightEnable(obj->m_light);
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, &black, 0, 0);
    GrDeviceSetHaze(nullptr, 0, 0);
    GrDeviceRenderModels(nullptr, count, obj->m_grModels.Ptr(), 0);
    GrLightDisable(obj->m_light);
    GrDevicePopFog(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

}  // namespace

// Cases that break go on to FrameDefProc, so base class, create and destroy also get the default
// handling. Cases that return are finished here.
int32_t Ctl3dModelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // The draw list calls the custom render of frames with this style.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_CLIP_CHILDREN;
        break;
    case FRAME_MSG_CREATE: {
        C3dModel *obj = CtlInstanceCreate<C3dModel>(hdr, id);
        ASSERTMSG(ModelOf(hdr) == obj, "Ptr(hdr) == ptr");
        obj->m_layout.SetFrame(id);
        // The hook runs after the layout knows its frame, so an override can add to it straight
        // away.
        obj->OnLayoutReady(&obj->m_layout);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Destroy may come for a frame that holds no object. The slot is tested first because
        // ModelOf would assert on a zero in it.
        if (hdr->param && *hdr->param) {
            C3dModel *obj = ModelOf(hdr);
            ReleaseLight(obj);
            if (obj->m_model)
                HandleClose(HandleToRec(obj->m_model));
            // List and handles are released while the object still exists; CtlInstanceFree has to
            // come last.
            obj->m_grModels.Free();
            CtlInstanceFree(hdr, obj);
        }
        break;
    case FRAME_MSG_RENDER:
        Render(ModelOf(hdr), static_cast<const FrameMsgRender *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        return ModelOf(hdr)->m_layout.OnSize(msg);
    case FRAME_MSG_MEASURE:
        return ModelOf(hdr)->m_layout.OnMeasure(hdr, msg, out);
    case CTL_3DMODEL_MSG_SET_EYE:
    case CTL_3DMODEL_MSG_SET_TARGET: {
        ASSERTMSG(msg, "position");
        const auto *v = static_cast<const float *>(msg);
        // Both messages carry three floats and differ only in the vector they overwrite. The
        // values are copied, so the sender's array need not outlive the call.
        float *to = hdr->msgId == CTL_3DMODEL_MSG_SET_EYE ? ModelOf(hdr)->m_eye : ModelOf(hdr)->m_target;
        to[0] = v[0];
        to[1] = v[1];
        to[2] = v[2];
        return 0;
    }
    case CTL_3DMODEL_MSG_SET_LIGHT:
        SetLight(ModelOf(hdr), static_cast<const Ctl3dModelLight *>(msg));
        return 0;
    // Accepted without effect, and kept from FrameDefProc.
    case CTL_3DMODEL_MSG_NOTHING:
        return 0;
    case CTL_3DMODEL_MSG_GET_MODEL:
        ASSERTMSG(out, "out");
        *static_cast<HModel *>(out) = ModelOf(hdr)->m_model;
        return 0;
    case CTL_3DMODEL_MSG_SET_MODEL:
        SetModel(ModelOf(hdr), static_cast<const char16_t *>(msg));
        return 0;
    case CTL_3DMODEL_MSG_SET_SEQUENCE: {
        const auto *seq = static_cast<const Ctl3dModelSequence *>(msg);
        ASSERTMSG(seq, "sequence");
        C3dModel *obj = ModelOf(hdr);
        // A sequence applies to the current model, so the model has to be set first.
        ASSERTMSG(obj->m_model, "m_model");
        ModelSetSequence(obj->m_model, seq->sequence, seq->value);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void Ctl3dModelSetEye(FrameId frameId, const float eye[3]) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_EYE, eye, nullptr);
}

// Mind the order of the two intensities: the ambient one comes first and the light's last, and as
// both are floats a swapped call still compiles.
void Ctl3dModelSetLight(FrameId frameId, const float direction[3], const uint8_t lightColor[3],
                        float ambientIntensity, const uint8_t ambientColor[3], float lightIntensity) {
    Ctl3dModelLight rec{};
    for (int i = 0; i < 3; ++i) {
        rec.ambientColor[i] = ambientColor[i];
        rec.direction[i] = direction[i];
        rec.lightColor[i] = lightColor[i];
    }
    rec.ambientIntensity = ambientIntensity;
    rec.lightIntensity = lightIntensity;
    // rec lives on this stack, so the message has to be handled before the call returns;
    // Ctl3dModelGetModel relies on the same when it reads its answer.
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &rec, nullptr);
}

void Ctl3dModelSetModel(FrameId frameId, const char16_t *fileName) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_MODEL, fileName, nullptr);
}

// The control keeps ownership: it closes the handle when another model is set or the frame is
// destroyed, so callers should not hold on to it. The result is null while no model is set.
HModel Ctl3dModelGetModel(FrameId frameId) {
    HModel model = nullptr;
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_GET_MODEL, nullptr, &model);
    return model;
}

void Ctl3dModelSetSequence(FrameId frameId, uint32_t sequence, uint32_t value) {
    // The record holds value before sequence, the reverse of the parameters.
    const Ctl3dModelSequence rec{value, sequence};
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_SEQUENCE, &rec, nullptr);
}
