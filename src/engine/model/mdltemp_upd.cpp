// Until the sequence, pose, effect and impostor modules join: the least of
// each that the update, placement and link code calls.
#include "engine/model/mdlanim.h"

#include "engine/gr/grtrans.h"

void ModelSetSequenceInternal(CModel *m, uint32_t id, uint32_t) {
    for (const MdlSequence &s : m->m_skel->m_sequences)
        if (s.id == id) {
            m->m_play.sequence = &s;
            m->m_play.time = s.start;
            m->m_flags |= MODEL_FLAG_DIRTY;
            return;
        }
}

void ModelSetSequence(HModel model, uint32_t id, uint32_t flags) {
    ModelSetSequenceInternal(MODEL_FROM_HANDLE(model), id, flags);
}

// Plays the sequence once and holds its end; a zero advance still moves.
float ModelAdvanceInstance(CModel *m, uint32_t ticks) {
    const MdlSequence *s = m->m_play.sequence;
    if (!s)
        return 0;
    if (ModelClockDiff(m->m_play.time, s->end) < 0 || !ticks) {
        const uint32_t left = s->end - m->m_play.time;
        m->m_play.time += ticks < left ? ticks : left;
        m->m_flags |= MODEL_FLAG_DIRTY;
    }
    return 0;
}

// Places the linked models at the parent's world matrix.
void ModelPose(CModel *m, float) {
    for (ModelActionPoint &ap : m->m_actionPoints) {
        for (int i = 0; i < 3; ++i) {
            ap.position[i] = m->m_position[i];
            ap.direction[i] = m->m_forward[i];
        }
        if (ap.links)
            for (CModel *linked : *ap.links)
                GrModelSetTransform(linked->m_grModel, 0);
    }
}

void ModelPoseTextureTransforms(CModel *, float) {}
void ModelUpdateSubmodelColors(CModel *m) {
    m->m_flags &= ~MODEL_FLAG_PUSH_COLORS;
}
void ModelUpdateMaterialConstants(CModel *) {}
void ModelUpdateVisibility(CModel *) {}
bool ModelStepClouds(CModel *, uint32_t) {
    return false;
}
void ModelStepLightnings(CModel *, uint32_t) {}
void ModelStepStreaks(CModel *, uint32_t) {}
float ModelStopEmitters(CModel *) {
    return 0;
}
void ModelAnimateLights(CModel *, int32_t) {}
void ModelRefreshSounds(CModel *) {}
void ModelStepCloths(CModel *, uint32_t, bool) {}

bool ImpostorsAvailable() {
    return false;
}
void ImpostorService(uint32_t) {}
void ImpostorSetPlacement(uint32_t, const float[3], const float[3], const float[3]) {}
bool ImpostorDisplay(CModel *, ModelRenderList *, uint32_t) {
    return false;
}
float ImpostorGetFadeWeight(uint32_t) {
    return -1.0f;
}
