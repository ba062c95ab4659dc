// Models linked to the action points of other models, the action point
// queries and the opacity of an instance with its spread along links.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>

namespace {

// Bits of the flags argument of ModelLinkInternal. The two OWN bits are opt-outs, so a link made
// with flags 0 follows both the parent's opacity and its sequence.
constexpr uint32_t LINK_REMOVE_FINISHED = 0x1;
constexpr uint32_t LINK_OWN_OPACITY = 0x2;
constexpr uint32_t LINK_ALWAYS_UPDATE = 0x4;
constexpr uint32_t LINK_PLACED = 0x8;
constexpr uint32_t LINK_OWN_SEQUENCE = 0x10;
constexpr uint32_t FRAMING_KEY = 0x64B0B3FA;

// The first action point definition with the key, or -1.
int32_t FindPoint(const CModel *m, uint32_t key) {
    const CModelSkeleton *s = m->m_skel;
    for (uint32_t i = 0; i < s->m_actionPointCount && i < m->m_actionPoints.size(); ++i)
        if (MdlRead32(s->m_actionPoints + MDL_ACTION_POINT_BYTES * i) == key)
            return int32_t(i);
    return -1;
}

CModel *LinkFromHandle(HModel link) {
    auto *m = static_cast<CModel *>(HandleGetObject(HandleToRec(link), MODEL_ACCESS_KEY));
    if (!m)
        ErrAssert("iLink", __FILE__, __LINE__);
    return m;
}

// Appends to the arrays without clearing them, one entry per matching point in file order. Until
// the model is posed the per-point values are not used: a match then reports the model's own
// position and forward vector, so two points with the key give the same place twice.
void Collect(const CModel *m, uint32_t key, TArray<MathVec3> *positions, TArray<MathVec3> *directions) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY))
        return;
    const CModelSkeleton *s = m->m_skel;
    const bool posed = m->m_flags & MODEL_FLAG_POSED;
    for (uint32_t i = 0; i < s->m_actionPointCount && i < m->m_actionPoints.size(); ++i) {
        if (MdlRead32(s->m_actionPoints + MDL_ACTION_POINT_BYTES * i) != key)
            continue;
        const ModelActionPoint &ap = m->m_actionPoints[i];
        const float *p = posed ? ap.position : m->m_position;
        const float *d = posed ? ap.direction : m->m_forward;
        positions->Add(MathVec3{p[0], p[1], p[2]});
        if (directions)
            directions->Add(MathVec3{d[0], d[1], d[2]});
    }
}

}  // namespace

uint32_t ModelLinkFlagByte(const CModel *m) {
    return m->m_skel ? m->m_skel->m_classFlags & 0xFF : 0;
}

void ModelGetActionPoints(HModel model, uint32_t key, TArray<MathVec3> *positions, TArray<MathVec3> *directions) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(positions, "positions");
    Collect(m, key, positions, directions);
}

void ModelGetActionPointKeys(HModel model, TArray<uint32_t> *keys) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(keys, "keys");
    const CModelSkeleton *s = m->m_skel;
    for (uint32_t i = 0; i < s->m_actionPointCount; ++i)
        keys->Add(MdlRead32(s->m_actionPoints + MDL_ACTION_POINT_BYTES * i));
}

// Returns 1 only when asked for 2 and exactly one point has the framing key; the centre is that
// point and the radius comes from cylinder 2. When it returns 0, centre and radius stay as the
// caller left them.
uint32_t ModelGetFramingSphere(HModel model, uint32_t which, float centre[3], float *radius) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(centre, "centre");
    ASSERTMSG(radius, "radius");
    if (which != 2)
        return 0;
    TArray<MathVec3> found(4);
    Collect(m, FRAMING_KEY, &found, nullptr);
    if (found.Count() != 1) {
        found.Free();
        return 0;
    }
    centre[0] = found[0].x;
    centre[1] = found[0].y;
    centre[2] = found[0].z;
    *radius = m->m_skel->m_cylinders[2].radius;
    found.Free();
    return 1;
}

void ModelLink(HModel parent, uint32_t key, HModel link, uint32_t flags) {
    CModel *p = MODEL_FROM_HANDLE(parent);
    ModelLinkInternal(p, key, LinkFromHandle(link), flags);
}

void ModelUnlink(HModel parent, uint32_t key, HModel link) {
    CModel *p = MODEL_FROM_HANDLE(parent);
    ModelUnlinkInternal(p, key, LinkFromHandle(link));
}

void ModelLinkInternal(CModel *parent, uint32_t key, CModel *link, uint32_t flags) {
    // The flag allows one parent at a time. This check and the two below come before any change,
    // so a refused link leaves both models and the reference count as they were.
    if (link->m_flags & MODEL_FLAG_LINKED) {
        LogMsgA(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    const int32_t point = FindPoint(parent, key);
    if (point < 0)
        return;
    // A one-shot model from a file that gave no geometry would never finish;
    // the file is at fault, so it stays unlinked with its owner's reference.
    if ((flags & LINK_REMOVE_FINISHED) && !(link->m_flags & MODEL_FLAG_HAS_GEOMETRY)) {
        LogMsgA(2, "Model %S: invalid model file cannot be linked",
               MdlPrintableName(link->m_skel->m_fileName.c_str()).c_str());
        return;
    }
    ModelActionPoint &ap = parent->m_actionPoints[size_t(point)];
    if (!ap.links) {
        ap.links = new std::vector<CModel *>;
        ap.links->reserve(64);
    }
    ap.links->push_back(link);
    link->m_flags |= MODEL_FLAG_LINKED;
    // The base value 2 becomes 6 for a remove-when-finished link, so the sequence started below
    // carries one more bit.
    uint32_t sequenceFlags = 2;
    if (flags & LINK_REMOVE_FINISHED) {
        link->m_flags |= MODEL_FLAG_LINK_REMOVE_FINISHED;
        sequenceFlags = 6;
    }
    ++parent->m_linkCount;
    // The parent's own reference: the linked model survives its owner closing the handle, and
    // ModelUnlinkInternal gives this reference back.
    link->m_refCount.fetch_add(1);
    if (flags & LINK_ALWAYS_UPDATE)
        link->m_flags |= MODEL_FLAG_LINK_ALWAYS_UPDATE;
    if (!(flags & LINK_OWN_OPACITY)) {
        link->m_flags |= MODEL_FLAG_FOLLOW_OPACITY;
        ModelApplyOpacity(link, parent->m_targetOpacity, 1);
    }
    if (!(flags & LINK_OWN_SEQUENCE)) {
        link->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
        if (parent->m_play.sequence)
            ModelSetSequenceInternal(link, parent->m_play.sequence->id, sequenceFlags);
    }
    if (flags & LINK_PLACED)
        link->m_flags |= MODEL_FLAG_LINK_PLACED;
    ModelAttachLinkClouds(parent, link, 1);
    parent->m_flags |= MODEL_FLAG_DIRTY;
    if (parent->m_flags & MODEL_CREATE_FORCE_LOD0)
        link->m_flags |= MODEL_CREATE_FORCE_LOD0;
}

void ModelUnlinkInternal(CModel *parent, uint32_t key, CModel *link) {
    if (!(link->m_flags & MODEL_FLAG_LINKED))
        return;
    // The lookup takes the first point with the key, as linking does, so the key must be the one
    // the model was linked with; otherwise the link is not found and nothing changes.
    const int32_t point = FindPoint(parent, key);
    if (point < 0)
        return;
    std::vector<CModel *> *links = parent->m_actionPoints[size_t(point)].links;
    if (!links)
        return;
    auto at = std::find(links->begin(), links->end(), link);
    if (at == links->end())
        return;
    // Detached while the link is certain to be alive, since the release below can delete it.
    ModelAttachLinkClouds(parent, link, 0);
    links->erase(at);
    // The always-update and forced LOD 0 bits are not in this mask, so they outlive the link.
    link->m_flags &= ~(MODEL_FLAG_LINKED | MODEL_FLAG_LINK_REMOVE_FINISHED | MODEL_FLAG_LINK_PLACED |
                       MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_OPACITY);
    link->m_flags |= MODEL_FLAG_DIRTY;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference. A
    // caller without its own reference must not touch the link afterwards.
    const int32_t prev = link->m_refCount.fetch_sub(1);
    ASSERTMSG(prev, "prevCount");
    if (prev == 1)
        delete link;
    --parent->m_linkCount;
}

// Target mode stops the walk when the value is already the target. Applied mode goes on to the
// links even if this model's value is unchanged, so a follower that differs still gets it. A model
// without geometry ends the walk for itself and for what is linked to it.
void ModelApplyOpacity(CModel *m, uint32_t opacity, uint32_t targetMode) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY))
        return;
    opacity &= 0xFF;
    if (targetMode) {
        if (opacity == m->m_targetOpacity)
            return;
        m->m_targetOpacity = opacity;
    } else if (opacity != m->m_appliedOpacity) {
        const uint32_t old = m->m_appliedOpacity;
        m->m_appliedOpacity = opacity;
        // Only a step from or to 255 selects the materials again: 255 to 254 does, 200 to 100 does
        // not.
        if (old == 255 || opacity == 255)
            ModelSelectMaterials(m);
    }
    m->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_PUSH_COLORS;
    for (const ModelActionPoint &ap : m->m_actionPoints)
        if (ap.links)
            for (CModel *linked : *ap.links)
                if (linked->m_flags & MODEL_FLAG_FOLLOW_OPACITY)
                    ModelApplyOpacity(linked, opacity, targetMode);
}

void ModelSetOpacity(HModel model, uint32_t opacity) {
    CModel *m = MODEL_FROM_HANDLE(model);
    // Masked before the comparison, so 0x1FF counts as 255 and is no change for a model whose
    // target is 255.
    opacity &= 0xFF;
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || opacity == m->m_targetOpacity)
        return;
    m->m_targetOpacity = opacity;
    m->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_PUSH_COLORS;
    // Only followers take the value; a model linked with its own opacity is skipped together with
    // the models linked below it.
    for (const ModelActionPoint &ap : m->m_actionPoints)
        if (ap.links)
            for (CModel *linked : *ap.links)
                if (linked->m_flags & MODEL_FLAG_FOLLOW_OPACITY)
                    ModelApplyOpacity(linked, opacity, 1);
}
