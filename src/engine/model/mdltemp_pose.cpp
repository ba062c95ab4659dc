// Stand-ins for operations other modules of the per-frame side define;
// removed when those modules arrive.
#include "engine/model/mdlanim.h"

#include <cstring>

const CModelSkeleton *ModelSequenceSkeleton(const CModel *m, const MdlSequence *sequence) {
    if (!sequence || !sequence->lineage)
        return m->m_skel;
    if (sequence->lineage > m->m_skel->m_lineage.size())
        return nullptr;
    return m->m_skel->m_lineage[sequence->lineage - 1];
}

namespace {
float s_billboard[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
}  // namespace

void ModelGetBillboardRotation(bool upright, float rows[3][4]) {
    std::memcpy(rows, s_billboard[upright ? 1 : 0], sizeof(s_billboard[0]));
}

void ImpostorSetPlacement(uint32_t, const float *, const float *, const float *) {}
