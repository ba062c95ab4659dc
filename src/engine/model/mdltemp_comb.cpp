// Link stand-ins for the geometry side of the merge until it is merged in:
// transform usage from the geosets' groups, the clouds and the cloths, and a
// geoset header per set with vertices (no vertices, indices or handles).
#include "engine/model/mdlcombine.h"

namespace MdlCombine {

// The links live in the vertex itself, so a vertex can be in one list at a time. A null tail means
// the list is empty, and then the head is set instead of a next link.
void ListAppend(CopyVertexList *list, CopyVertex *cv) {
    cv->next = nullptr;
    cv->prev = list->tail;
    (list->tail ? list->tail->next : list->head) = cv;
    list->tail = cv;
}

// cv must be in this very list: a null prev or next is taken to mean that it is the head or the
// tail, and that end of the list is rewritten.
void ListRemove(CopyVertexList *list, CopyVertex *cv) {
    (cv->prev ? cv->prev->next : list->head) = cv->next;
    (cv->next ? cv->next->prev : list->tail) = cv->prev;
    cv->prev = cv->next = nullptr;
}

// Each step xors in a transform and rotates the key left by 3 bits, so order counts: {1, 2} gives
// 8, then 80, while {2, 1} gives 16, then 136. An empty list gives 0.
uint32_t GroupKey(const uint32_t *transforms, uint32_t count) {
    uint32_t key = 0;
    for (uint32_t i = 0; i < count; ++i)
        key = ((key ^ transforms[i]) << 3) | ((key ^ transforms[i]) >> 29);
    return key;
}

GroupData *GroupFindOrCreate(ComboSet *, const uint32_t *, uint32_t) {
    return nullptr;
}

void ComboBuildGroups(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        for (const MdlGeoset *g : set->geosets)
            for (uint32_t i = 0; i < g->boneRefCount; ++i)
                t->remap[g->boneRefs[i]].usage = 1;
        // A cloud whose index is zero or negative marks no transform.
        for (const uint8_t *c : set->clouds)
            if (MdlReadI32(c + 4) > 0)
                t->remap[uint32_t(MdlReadI32(c + 4))].usage = 1;
        for (const uint8_t *h : set->cloths) {
            const uint32_t groups = MdlRead32(h), transforms = MdlRead32(h + 4);
            // The transform indexes come after one 4-byte word per group, so with 2 groups the
            // first lies 8 bytes past the head.
            for (uint32_t i = 0; i < transforms; ++i)
                t->remap[MdlRead32(h + MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * (groups + i))].usage = 1;
        }
    }
}

void ComboBuildRuns(ComboTable *) {}
void ComboBuildSeamGroups(ComboTable *) {}
void ComboWriteVertices(ComboTable *) {}
void ComboWriteIndices(ComboTable *) {}

void ComboCreateGeosets(ComboTable *t) {
    for (const ComboSet *set : t->sets) {
        if (!ComboSetHasGeoset(set))
            continue;
        MdlGeoset g;
        g.mtlIndex = uint32_t(set->mtlIndex);
        t->dest->m_geoHdrs.push_back(g);
    }
    // Counts the headers dest held before as well as the new ones.
    t->dest->m_geoCount = uint32_t(t->dest->m_geoHdrs.size());
}

void ComboWriteClouds(ComboTable *) {}
void ComboWriteCloths(ComboTable *) {}
void ComboReleaseGeometry(ComboTable *) {}

}  // namespace MdlCombine
