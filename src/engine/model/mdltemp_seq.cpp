// Stand-ins for operations of neighbouring modules that are being written at
// the same time; removed when they arrive.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

// Scales by 100000 ticks a second and drops the fraction toward zero, so 0.5 gives 50000. An
// int32_t has room for about 21474 seconds either way.
int32_t ModelSecondsToTicks(float seconds) {
    return int32_t(seconds * 100000.0f);
}

void ModelPlaySoundEvents(CModel *, const MdlSequence *, int32_t, int32_t) {}

// Linking as far as sequences and event models need it.
void ModelLinkInternal(CModel *parent, uint32_t key, CModel *link, uint32_t flags) {
    if (link->m_flags & MODEL_FLAG_LINKED) {
        LogMsgA(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    const CModelSkeleton *s = parent->m_skel;
    uint32_t point = 0;
    while (point < s->m_actionPointCount && MdlRead32(s->m_actionPoints + MDL_ACTION_POINT_BYTES * size_t(point)) != key)
        ++point;
    // A key the skeleton does not hold ends the search at the count, and the function returns
    // before flags, counts or lists have changed.
    if (point == s->m_actionPointCount || point >= parent->m_actionPoints.size())
        return;
    ModelActionPoint &ap = parent->m_actionPoints[point];
    // The list is created with the first link, so a point without links can keep a null pointer.
    if (!ap.links)
        ap.links = new std::vector<CModel *>;
    ap.links->push_back(link);
    link->m_flags |= MODEL_FLAG_LINKED;
    uint32_t seqFlags = 2;
    if (flags & 0x1) {
        ASSERTMSG(link->m_flags & MODEL_FLAG_HAS_GEOMETRY, "0");
        link->m_flags |= MODEL_FLAG_LINK_REMOVE_FINISHED;
        // Caller flag 0x1 turns 2 into 6; the value reaches the sequence call below unless flag
        // 0x10 is set.
        seqFlags = 6;
    }
    ++parent->m_linkCount;
    // The parent's list now refers to the link, so the link's reference count rises with it.
    link->m_refCount.fetch_add(1);
    if (flags & 0x4)
        link->m_flags |= MODEL_FLAG_LINK_ALWAYS_UPDATE;
    if (!(flags & 0x2))
        link->m_flags |= MODEL_FLAG_FOLLOW_OPACITY;
    if (!(flags & 0x10)) {
        link->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
        if (parent->m_play.sequence)
            ModelSetSequenceInternal(link, parent->m_play.sequence->id, seqFlags);
    }
    if (flags & 0x8)
        link->m_flags |= MODEL_FLAG_LINK_PLACED;
    ModelAttachLinkClouds(parent, link, 1);
    parent->m_flags |= MODEL_FLAG_DIRTY;
}
