// The per-frame side of every instance: the model clock and its services,
// and the instance update that advances, poses, steps and queues a model and
// the models linked to it.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grtrans.h"

#include <cmath>

namespace {

// The clock wraps after about 11.9 hours; every reader compares times by
// signed difference, so only spans of more than about 5.96 hours alias.
uint32_t s_clock = 0;
int64_t s_sweepTicks = 0;
uint32_t s_sweepCount = 0;
int32_t s_impostorDisable = 0;
int32_t s_lodDisable = 0;

constexpr int64_t SWEEP_PERIOD_TICKS = 1000000;
constexpr int32_t FADE_IN_TICKS = 40000;

void Append(ModelRenderList *list, HGrModel model) {
    list->Add(model);
}

// The main model (unless fully transparent) and the overlay.
void AppendOwn(CModel *m, ModelRenderList *list) {
    if (m->m_appliedOpacity)
        Append(list, m->m_grModel);
    if (m->m_grEffectModel)
        Append(list, m->m_grEffectModel);
}

// A model with nothing to evaluate: its graphics models and those of the
// models linked to its active points, as they are.
void AppendQuick(CModel *m, ModelRenderList *list) {
    AppendOwn(m, list);
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_linkCount)
        return;
    for (const ModelActionPoint &ap : m->m_actionPoints)
        if (ap.active && ap.links)
            for (CModel *linked : *ap.links)
                AppendQuick(linked, list);
}

uint32_t ActionPointKey(const CModel *m, size_t index) {
    return MdlRead32(m->m_skel->m_actionPoints + MDL_ACTION_POINT_BYTES * index);
}

// Readiness of the materials, then the applied opacity: the fade-in once
// they are ready, else the target unless the impostor owns the opacity.
void UpdateOpacity(CModel *m) {
    if (!(m->m_stateFlags & MODEL_STATE_MTLS_READY)) {
        m->m_flags |= MODEL_CREATE_NO_FADE_IN;  // readiness asked at least once
        if (ModelMaterialsReady(m)) {
            m->m_fadeInClock = s_clock;
            m->m_stateFlags |= MODEL_STATE_MTLS_READY;
        } else {
            // Stays dirty so that a static model asks again next frame and
            // is not drawn by the quick path before its materials are ready.
            m->m_stateFlags |= MODEL_STATE_FADING_IN;
            m->m_flags |= MODEL_FLAG_DIRTY;
        }
    }
    const float fadeWeight = (m->m_flags & MODEL_FLAG_IMPOSTOR) ? ImpostorGetFadeWeight(m->m_impostor) : -1.0f;
    if ((m->m_stateFlags & (MODEL_STATE_FADING_IN | MODEL_STATE_MTLS_READY)) ==
        (MODEL_STATE_FADING_IN | MODEL_STATE_MTLS_READY)) {
        const int32_t elapsed = ModelClockDiff(s_clock, m->m_fadeInClock);
        float factor = 1.0f;
        if (elapsed < FADE_IN_TICKS)
            factor = elapsed > 0 ? float(elapsed) / float(FADE_IN_TICKS) : 0.0f;
        else
            m->m_stateFlags &= ~MODEL_STATE_FADING_IN;
        const float target = float(m->m_targetOpacity) / 255.0f;
        ModelApplyOpacity(m, uint32_t(255.0f * target * factor), 0);
    } else if (m->m_targetOpacity != m->m_appliedOpacity && fadeWeight < 0) {
        ModelApplyOpacity(m, m->m_targetOpacity, 0);
    }
}

// Loads the matrix a linked model is drawn with onto world stack 2.
void PlaceLinked(CModel *parent, CModel *linked, uint32_t byte) {
    GrModelLoadTransform(linked->m_grModel, 0);
    if (linked->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, linked->m_scale);
    for (int i = 0; i < 3; ++i)
        linked->m_position[i] = parent->m_position[i];
    if (byte & 0x40) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, parent->m_position);
    } else if (byte & 0x80) {
        float rows[3][4];
        ModelPlacementRows(parent->m_position, parent->m_forward, parent->m_up, rows);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        return;
    }
    GrModelSetTransform(linked->m_grModel, 0);
}

// Updates the models linked to the parent's points; the flag words of those
// that stay.
uint32_t UpdateLinked(CModel *m, uint32_t ticks, ModelRenderList *list, uint32_t flags) {
    uint32_t gathered = 0;
    for (size_t i = 0; i < m->m_actionPoints.size(); ++i) {
        const ModelActionPoint &ap = m->m_actionPoints[i];
        for (size_t j = 0; ap.links && j < ap.links->size(); ++j) {
            CModel *linked = (*ap.links)[j];
            const uint32_t byte = ModelLinkFlagByte(linked);
            if (!ap.active && !(linked->m_flags & MODEL_FLAG_LINK_ALWAYS_UPDATE) && !(byte & 0x04))
                continue;
            if (linked->m_flags & MODEL_FLAG_LINK_PLACED)
                continue;
            uint32_t linkedFlags = flags;
            if ((flags & MODEL_UPDATE_HIDE_CLOUDS) && (byte & 0xF2))
                linkedFlags |= MODEL_UPDATE_NO_RENDER;
            PlaceLinked(m, linked, byte);
            const uint32_t oldQueueCount = list->Count();
            ModelApplyLevelOfDetail(linked, linkedFlags);
            const uint32_t result = ModelUpdateFull(linked, ticks, list, linkedFlags);
            if ((linked->m_flags & MODEL_FLAG_LINK_REMOVE_FINISHED) && !(result & MODEL_FLAG_DIRTY)) {
                ASSERTMSG(oldQueueCount == list->Count(), "oldQueueCount==grModels->Count()");
                ModelUnlinkInternal(m, ActionPointKey(m, i), linked);
                // Gone from the list unless a point before it has the key.
                if (j < ap.links->size() && (*ap.links)[j] != linked)
                    --j;
            } else {
                gathered |= result;
            }
        }
    }
    return gathered;
}

}  // namespace

int32_t ModelSecondsToTicks(float seconds) {
    const double ticks = double(seconds) * 100000.0;
    // Out of range (or not a number) is no elapsed time a frame can have.
    if (!(ticks > -2147483648.0 && ticks < 2147483648.0))
        return 0;
    return int32_t(ticks);
}

uint32_t ModelGetClock() {
    return s_clock;
}

int32_t ModelFreeRunningTime(int32_t period) {
    if (period <= 0)
        return 0;
    return int32_t(s_clock % uint32_t(period));
}

uint32_t ModelGetSweepCount() {
    return s_sweepCount;
}

int32_t ModelGetImpostorDisableCount() {
    return s_impostorDisable;
}

int32_t ModelGetLodDisableCount() {
    return s_lodDisable;
}

void ModelDisableImpostors(bool disable) {
    s_impostorDisable += disable ? 1 : -1;
}

void ModelDisableLod(bool disable) {
    s_lodDisable += disable ? 1 : -1;
}

void ModelTick(float elapsedSeconds) {
    ImpostorService(s_clock);
    ModelTickTicks(uint32_t(ModelSecondsToTicks(elapsedSeconds)));
}

void ModelTickTicks(uint32_t elapsedTicks) {
    s_clock += elapsedTicks;
    ModelPreloadService();
    s_sweepTicks += int32_t(elapsedTicks);
    // A step back in time (a negative frame) does not put the sweep off.
    if (s_sweepTicks < 0)
        s_sweepTicks = 0;
    if (s_sweepTicks >= SWEEP_PERIOD_TICKS) {
        s_sweepTicks = 0;
        ++s_sweepCount;
        ModelFileSweepUnused();
    }
    ModelMtlsPurge(elapsedTicks);
}

void ModelUpdate(HModel model, float elapsedSeconds, TArray<HGrModel> *renderList, uint32_t flags) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const uint32_t ticks = uint32_t(ModelSecondsToTicks(elapsedSeconds));
    if ((m->m_flags & MODEL_FLAG_IMPOSTOR) && ImpostorsAvailable()) {
        if (!s_impostorDisable) {
            if (ImpostorDisplay(m, renderList, flags))
                return;
        } else if (m->m_appliedOpacity != m->m_targetOpacity) {
            ModelApplyOpacity(m, m->m_targetOpacity, 0);
        }
    }
    ModelApplyLevelOfDetail(m, flags);
    if (!(m->m_flags & MODEL_FLAGS_NEED_UPDATE)) {
        if (renderList)
            AppendQuick(m, renderList);
        return;
    }
    if (renderList)
        ModelApplyWorldTransform(m, true);
    ModelUpdateFull(m, ticks, renderList, flags);
}

uint32_t ModelUpdateFull(CModel *m, uint32_t ticks, ModelRenderList *list, uint32_t flags) {
    if (m->m_flags & MODEL_FLAG_SOUNDS_3D)
        ModelRefreshSounds(m);
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !(m->m_flags & (MODEL_FLAG_CONTINUOUS | MODEL_FLAG_DIRTY))) {
        if (list) {
            GrModelSetTransform(m->m_grModel, 0);
            AppendOwn(m, list);
        }
        return m->m_flags;
    }
    if (list)
        m->m_flags &= ~MODEL_FLAG_DIRTY;
    const float ratio = ModelAdvanceInstance(m, ticks);
    if ((m->m_flags & MODEL_FLAG_LINK_REMOVE_FINISHED) && !(m->m_flags & MODEL_FLAG_DIRTY)) {
        if (ModelStopEmitters(m) == 0)
            return m->m_flags;
        m->m_flags |= MODEL_FLAG_DIRTY;
    }
    if (!list)
        return m->m_flags;

    UpdateOpacity(m);
    if (!(flags & MODEL_UPDATE_NO_RENDER) && (m->m_stateFlags & MODEL_STATE_MTLS_READY))
        AppendOwn(m, list);

    ModelPose(m, ratio);
    ModelPoseTextureTransforms(m, ratio);
    m->m_flags |= MODEL_FLAG_POSED;
    if (m->m_flags & (MODEL_FLAG_PUSH_COLORS | MODEL_FLAG_ANIM_COLORS))
        ModelUpdateSubmodelColors(m);
    if (m->m_flags & MODEL_FLAG_ANIM_CONSTS)
        ModelUpdateMaterialConstants(m);
    ModelUpdateVisibility(m);
    if (ModelStepClouds(m, ticks))
        m->m_flags |= MODEL_FLAG_PARTICLES_ALIVE;
    else
        m->m_flags &= ~MODEL_FLAG_PARTICLES_ALIVE;
    ModelStepCloths(m, ticks, !(flags & MODEL_UPDATE_KEEP_LOD));
    ModelStepLightnings(m, ticks);
    ModelStepStreaks(m, ticks);
    ModelAnimateLights(m, int32_t(m->m_play.time));

    if (m->m_linkCount && (UpdateLinked(m, ticks, list, flags) & MODEL_FLAGS_NEED_UPDATE))
        m->m_flags |= MODEL_FLAG_DIRTY;
    return m->m_flags;
}
