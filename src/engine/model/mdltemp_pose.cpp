// Stand-ins for operations other modules of the per-frame side define;
// removed when those modules arrive.
#include "engine/model/mdlanim.h"

#include <cmath>
#include <cstring>
#include <vector>

// Lineage counts from one: 0 means the instance's own skeleton and 1 picks m_lineage[0]. A number
// past the list returns null, which callers must handle.
const CModelSkeleton *ModelSequenceSkeleton(const CModel *m, const MdlSequence *sequence) {
    if (!sequence || !sequence->lineage)
        return m->m_skel;
    if (sequence->lineage > m->m_skel->m_lineage.size())
        return nullptr;
    return m->m_skel->m_lineage[sequence->lineage - 1];
}

namespace {
struct View {
    float rotation[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
};
// The stack starts with one identity view and ModelPopView keeps the last one, so back() is valid
// throughout.
std::vector<View> s_views(1);
}  // namespace

// Copies the current view, so ModelSetView changes just the copy until the pop.
void ModelPushView() {
    s_views.push_back(s_views.back());
}

void ModelPopView() {
    if (s_views.size() > 1)
        s_views.pop_back();
}

void ModelSetView(float, float, float, float dirX, float dirY, float dirZ) {
    float n[3] = {-dirX, -dirY, -dirZ};
    // A view straight up or down has no horizontal part to build the right axis from and would
    // divide by zero, so the former rotation is kept.
    if (n[0] == 0 && n[1] == 0)
        return;
    const float len2 = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    const float r[2] = {n[1] / len2, -n[0] / len2};
    const float len3 = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float &c : n)
        c /= len3;
    // The columns are the right axis, the reversed view direction and their cross product. Looking
    // along (0,1,0) gives (-1,0,0), (0,-1,0) and (0,0,1).
    const float facing[3][4] = {{r[0], n[0], n[2] * r[1], 0},
                                {r[1], n[1], -r[0] * n[2], 0},
                                {0, n[2], r[0] * n[1] - r[1] * n[0], 0}};
    const float upright[3][4] = {{r[0], -r[1], 0, 0}, {r[1], r[0], 0, 0}, {0, 0, 1, 0}};
    std::memcpy(s_views.back().rotation[0], facing, sizeof(facing));
    std::memcpy(s_views.back().rotation[1], upright, sizeof(upright));
}

void ModelGetBillboardRotation(bool upright, float rows[3][4]) {
    std::memcpy(rows, s_views.back().rotation[upright ? 1 : 0], sizeof(s_views.back().rotation[0]));
}

void ImpostorSetPlacement(uint32_t, const float *, const float *, const float *) {}
