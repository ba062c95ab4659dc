// Temporary: the per-frame calls the 3-D model control, its tests, the
// animation pixel tests and the update benchmark link against, in their
// simplest form, until the modules that own them are merged. Deleted then.
#include "engine/model/mdlanim.h"

#include "engine/gr/grtrans.h"

#include <algorithm>

void ModelUpdate(HModel model, float elapsedSeconds, TArray<HGrModel> *renderList, uint32_t) {
    CModel *m = MODEL_FROM_HANDLE(model);
    if (const MdlSequence *q = m->m_play.sequence; q && q->end > q->start) {
        const uint32_t t = m->m_play.time + uint32_t(int32_t(elapsedSeconds * 100000.0f)) - q->start;
        m->m_play.time = q->start + t % (q->end - q->start);
    }
    if (!renderList)
        return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, m->m_position);
    if (m->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, m->m_scale);
    if (m->m_grModel) {
        GrModelSetTransform(m->m_grModel, 0);
        if (m->m_appliedOpacity)
            renderList->Add(m->m_grModel);
    }
    if (m->m_grEffectModel)
        renderList->Add(m->m_grEffectModel);
}

void ModelSetSequence(HModel model, uint32_t id, uint32_t flags) {
    CModel *m = MODEL_FROM_HANDLE(model);
    const CModelSkeleton *s = m->m_skel;
    const auto end = s->m_sequences.begin() + s->m_seqCount;
    const auto it = std::find_if(s->m_sequences.begin(), end, [&](const MdlSequence &q) { return q.id == id; });
    if (it == end)
        return;
    m->m_prevPlay = m->m_play;
    m->m_play.sequence = &*it;
    m->m_play.time = it->start;
    m->m_play.flags = flags;
    m->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelSetView(float, float, float, float, float, float) {}

void ImpostorsInitialize() {}
void ImpostorsRelease() {}
