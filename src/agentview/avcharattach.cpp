/*
 * Keeps the models, effects and sounds that hang on a character in step with its view. Attached
 * models are pooled records on the view's own list, and a detach either frees a record at once or
 * marks it as removing until its particles have run out. An effect travels as a PendingGhost that
 * is filled in, submitted, and then either built at once or queued in a list shared by the views,
 * which ProcessPendingGhosts has to be called on repeatedly to drain. Dance partners and carried
 * items live in global tables keyed by agent id, while UpdateSounds moves the view's sounds to its
 * current position.
 */
#include "agentview/avcharattach.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharanim.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartrigger.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlpool.h"
#include "engine/agent/agapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"

using IAgentView::LinkObject;
using IAgentView::PendingGhost;

namespace {

constexpr uint32_t ATTACH_CREATE_FLAGS = 2;
constexpr uint32_t ATTACH_LINK_FLAGS = 2;
constexpr uint32_t GHOST_LINK_FLAGS = 3;
constexpr uint32_t MODEL_LAYER_EFFECTS = 2;
constexpr uint32_t MODEL_CLASS_FACE_TARGET = 0x20;
constexpr uint32_t MODEL_CLASS_FOLLOW = 0x10;
constexpr uint32_t MODEL_CLASS_BEAM = 0x200;
constexpr uint32_t CREATE_FLAGS_CONTROLLED = 8;
constexpr uint32_t CREATE_FLAGS_WATER = 10;
constexpr float GHOST_SCALE_RADIUS = 14.0f;
constexpr uint32_t CLASS_FLAG_MARKER_THIRD = 0x40;
constexpr uint32_t CLASS_FLAG_MARKER_SECOND = 0x80;
constexpr uint32_t SOUND_FLAG_PLAYER_DROPS = 0x40;
constexpr uint32_t SOUND_FLAG_PLAYER_GAINS = 0x2000;
constexpr uint32_t SOUND_RELEASE_FADE_MS = 250;
constexpr float MODEL_SCALE_LIMIT = 10000.0f;

// Our own model files for what the archive leaves to us: the markers over
// non-player characters (three files each, chosen by the class flags), the
// status model, the map-type player model and the projectile in hand.
struct NpcMarker {
    uint32_t files[3];
};
constexpr NpcMarker s_npcMarkers[] = {
    {{0x0001A3E0, 0x0001A3E1, 0x0001A3E2}},
    {{0x0001A3E3, 0x0001A3E4, 0x0001A3E5}},
    {{0x0001A3E6, 0x0001A3E7, 0x0001A3E8}},
    {{0x0001A3E9, 0x0001A3EA, 0x0001A3EB}},
};
constexpr uint32_t CHAR_MODEL_STATUS = 0x0001A3F0;
constexpr uint32_t CHAR_MODEL_HAND_PROJECTILE = 0x0001A3F1;
constexpr uint32_t CHAR_MODEL_PLAYER = 0x0001A3D3;

// Storage for the attachment records of all views. s_linksInUse counts the records handed out, and
// s_linkPoolClosing puts off the release of the pool until that count is back at zero.
SparePool s_linkPool;
uint32_t s_linksInUse = 0;
bool s_linkPoolClosing = false;

SparePool s_pendingPool;
// Holds requests whose archive model was not ready when submitted. Each has a nonzero fileId and
// an empty fileName, since the path is rebuilt from the id on every retry.
TList<PendingGhost> s_pending(LIST_LINK_OFFSET(PendingGhost, link));

// Sorted by agent id.
std::vector<std::pair<uint32_t, AvGhost *>> s_dancePartners;
// {item agent, carrier agent}.
std::vector<std::pair<uint32_t, uint32_t>> s_carriedItems;

// The returned string is read up to the terminator, so BuildArchiveFilePath has to leave one
// within these three characters.
std::u16string s_Path(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

bool s_FileIdOk(uint32_t fileId) {
    return fileId && fileId < FILE_ID_MAX;
}

// The form's table takes precedence over the character's own while one is set, so the answer can
// change during an attachment's life.
CCharAnimData *s_AnimTable(const CCharView *view) {
    return view->m_formAnimData ? view->m_formAnimData : view->m_animData;
}

// A point that the current animation table lacks is replaced by CHAR_POINT_FALLBACK. The same
// happens for 0: link type 1 has no fixed point, so a model with attach key 0 ends up on the
// fallback.
uint32_t s_Point(const CCharView *view, uint32_t linkType, uint32_t index, HModel linked) {
    const uint32_t point = CharLinkPoint(linkType, index, ModelGetAttachKey(linked));
    if (!point || !AnimHasActionPoint(s_AnimTable(view), point))
        return CHAR_POINT_FALLBACK;
    return point;
}

// Types 4, 5 and 7 put one copy of the model in each hand, in step with the index cases of
// CharLinkPoint. The result must not exceed 2, the number of slots s_FreeLink walks.
uint32_t s_ModelCount(uint32_t linkType) {
    return linkType == 4 || linkType == 5 || linkType == 7 ? 2 : 1;
}

LinkObject *s_AllocLink() {
    void *memory = SparePoolAlloc(&s_linkPool, sizeof(LinkObject), "IAgentView::LinkObject");
    ++s_linksInUse;
    return new (memory) LinkObject;
}

// The record must be on this view's list and is gone on return, so loops over the list fetch the
// next node before calling this.
void s_FreeLink(CCharView *view, LinkObject *link) {
    for (uint32_t i = 0; i < 2; ++i) {
        if (!link->model[i])
            continue;
        // With no parent model left there is nothing to unlink from, but the handle still has to
        // be closed.
        if (view->m_model)
            ModelUnlink(view->m_model, link->point[i], link->model[i]);
        HandleClose(HandleToRec(link->model[i]));
    }
    view->m_linkObjects.UnlinkNode(link);
    link->~LinkObject();
    SparePoolFree(&s_linkPool, link);
    --s_linksInUse;
    // The module stopped while views still held attachments: the pool goes
    // with the last of them.
    if (!s_linksInUse && s_linkPoolClosing) {
        SparePoolFreeAll(&s_linkPool);
        s_linkPoolClosing = false;
    }
}

// Takes the longer lifetime of the two slots so that neither model is cut short. A record whose
// models all failed to load gives 0 and is freed without a fade.
float s_FadeOutTime(const LinkObject *link) {
    float longest = 0;
    for (HModel model : link->model)
        if (model)
            longest = std::max(longest, ModelGetParticleLifetime(model, true));
    return longest;
}

void s_Detach(CCharView *view, LinkObject *link, bool immediately) {
    const float fade = immediately ? 0.0f : s_FadeOutTime(link);
    // Written as a negation so that a NaN lifetime also frees the record now instead of scheduling
    // a trigger with it.
    if (!(fade > 0)) {
        s_FreeLink(view, link);
        return;
    }
    // From here on s_FindLive and DetachModels pass the record over, so the same type and key can
    // be attached again while the old model fades.
    link->removing = 1;
    // The trigger carries the type and key, not the pointer, because the record may be freed by
    // another path before the fade is over.
    AddTrigger(view, fade, CHAR_TRIGGER_LINK_REMOVE, link->linkType, link->key);
}

LinkObject *s_FindLive(const CCharView *view, uint32_t linkType, uint32_t key) {
    for (LinkObject *o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
        if (o->linkType == linkType && o->key == key && !o->removing)
            return o;
    return nullptr;
}

PendingGhost *s_AllocPending() {
    void *memory = SparePoolAlloc(&s_pendingPool, sizeof(PendingGhost), "IAgentView::PendingGhost");
    return new (memory) PendingGhost;
}

// Also takes requests that never entered the queue, as when SubmitPendingGhost builds the effect
// straight away, hence the link test.
void s_FreePending(PendingGhost *pending) {
    if (pending->link.IsLinked())
        s_pending.UnlinkNode(pending);
    pending->~PendingGhost();
    SparePoolFree(&s_pendingPool, pending);
}

void s_MakeFreeGhost(const PendingGhost &p, HModel model, uint32_t classFlags) {
    const uint32_t flags = p.ghostFlags | GHOST_FLAG_NO_PRELOAD;
    AvGhost *ghost = nullptr;
    // Without an owner there is no agent to stand on: the point it is.
    const bool atPoint = (p.mode & GHOST_MODE_POINT) || !p.owner;
    if (atPoint) {
        ghost = GhostCreateFromModel(model, p.sequenceId, p.duration, p.point, flags);
        ASSERTMSG(ghost, "ghost");
    } else {
        ghost = GhostCreateOnAgent(model, p.sequenceId, p.duration, p.owner->m_agentId, flags);
        ASSERTMSG(ghost, "ghost");
        // Any one of these conditions is enough. A water ghost is submitted with mode 0, for
        // example, and is attached to its owner through its ghost flag alone.
        if ((p.mode & GHOST_MODE_FOLLOW) || (classFlags & (MODEL_CLASS_FOLLOW | MODEL_CLASS_BEAM)) ||
            (p.ghostFlags & GHOST_FLAG_WATER_EFFECT))
            GhostAttachToAgent(ghost, p.owner->m_agentId);
    }
    // The target may have vanished while the model was loading, so it is checked now and not at
    // submission. The beam bit wins if both are set: class flags 0x220 give a beam target and no
    // face target.
    if (p.followAgent && AgentIsValid(p.followAgent)) {
        if (classFlags & MODEL_CLASS_BEAM)
            GhostSetBeamTarget(ghost, p.followAgent);
        else if (classFlags & MODEL_CLASS_FACE_TARGET)
            GhostSetFaceTarget(ghost, p.followAgent);
    }
    if (p.extra)
        GhostSetTeamColor(ghost, p.extra);
    // A cylinder value of 14 leaves the ghost at scale 1, and 21 gives 1.5. The size comes from
    // the owner, so a ghost without one is not scaled.
    if ((p.mode & GHOST_MODE_SCALE) && p.owner)
        GhostSetScale(ghost, p.owner->m_cylinder[1][0] / GHOST_SCALE_RADIUS);
}

// Turns a request into either a model linked to the owner's model or a free ghost. It reads
// p.owner directly, so that view must still exist; the request itself stays with the caller. If
// the model cannot be created, the effect is silently skipped.
void s_Realise(const PendingGhost &p) {
    ASSERTMSG(!p.fileName.empty(), "pending.filename");
    // Bit 2 is always added. A caller's createFlags of 8 therefore ends up as 0xA, the same value
    // that GHOST_FLAG_CONTROLLED produces.
    const uint32_t createFlags = p.createFlags | ((p.ghostFlags & GHOST_FLAG_CONTROLLED) ? 0xA : 0x2);
    HModel model = ModelCreateEx(p.fileName.c_str(), p.point, createFlags, nullptr);
    if (!model)
        return;
    ModelSetLayer(model, MODEL_LAYER_EFFECTS);
    const uint32_t key = ModelGetAttachKey(model);
    const uint32_t classFlags = ModelGetClassFlags(model);
    HModel parent = p.owner ? p.owner->m_model : nullptr;
    // Linking needs the mode bit, an attach key in the model and a parent model to hang it on.
    // Beams go the free way even then, because their target is set on a ghost.
    if (!(p.mode & GHOST_MODE_LINK) || !key || (classFlags & MODEL_CLASS_BEAM) || !parent) {
        s_MakeFreeGhost(p, model, classFlags);
    } else if (key == CHAR_POINT_BOTH_HANDS) {
        // One model can hang on one point only, so the second hand gets its own instance. If that
        // one fails to load, the other hand still shows the effect.
        HModel second = ModelCreateEx(p.fileName.c_str(), p.point, createFlags, nullptr);
        if (second) {
            ModelSetLayer(second, MODEL_LAYER_EFFECTS);
            ModelLink(parent, CHAR_POINT_HAND_A, second, GHOST_LINK_FLAGS);
            HandleClose(HandleToRec(second));
        }
        ModelLink(parent, CHAR_POINT_HAND_B, model, GHOST_LINK_FLAGS);
    } else {
        ModelLink(parent, key, model, GHOST_LINK_FLAGS);
    }
    // The local handle is closed whichever branch was taken, so code added above must not return
    // early once the model exists.
    HandleClose(HandleToRec(model));
}

// Sounds at the character follow it, and the sound manager moves only
// movable sounds.
uint32_t s_SoundFlags(const CCharView *view, uint32_t flags) {
    // Bits that are not allowed are logged and stripped, so the sound is still requested with the
    // remaining flags.
    if (flags & SND_PLAY3D_NOT_ALLOWED) {
        AvLogf(2, u"(AgentId=%u) sound flags 0x%x not allowed here, dropped", view->m_agentId,
               flags & SND_PLAY3D_NOT_ALLOWED);
        flags &= ~SND_PLAY3D_NOT_ALLOWED;
    }
    return flags | SND_FLAG_MOVABLE;
}

SndVec3 s_Position(const CCharView *view) {
    return SndVec3{view->m_position[0], view->m_position[1], view->m_position[2]};
}

}  // namespace

// Index matters just for types 4, 5 and 7, where 0 gives hand B and 1 gives hand A. Types without
// a fixed point use the key from the model file, which may be 0; s_Point handles that case.
uint32_t CharLinkPoint(uint32_t linkType, uint32_t index, uint32_t fileKey) {
    switch (linkType) {
    case 0:
    case 9: return CHAR_POINT_HAND_A;
    case 2: return 0x9A20;
    case 3: return 0x8EBF;
    case 4:
    case 5:
    case 7: return index ? CHAR_POINT_HAND_A : CHAR_POINT_HAND_B;
    case 8: return CHAR_POINT_HAND_B;
    case 10: return 0x2AE38F;
    default: return fileKey;
    }
}

// Returns nothing, so a caller cannot tell whether a model was attached: a dead view, a missing
// parent model, a bad file id, a file still loading or an existing unique attachment each end the
// call early.
void AttachModel(CCharView *view, uint32_t linkType, uint32_t key, uint32_t fileId, float scale,
                         uint32_t flags) {
    if (view->IsDead() || !view->m_model)
        return;
    if (!s_FileIdOk(fileId)) {
        AvLogf(2, u"(AgentId=%u) attached model file %#08x is not an archive file", view->m_agentId, fileId);
        return;
    }
    const std::u16string path = s_Path(fileId);
    // A file still loading is not waited for: the request is dropped.
    if (!(flags & CHAR_ATTACH_WHILE_LOADING) && !ModelPreload(path.c_str()))
        return;
    if ((flags & CHAR_ATTACH_UNIQUE) && s_FindLive(view, linkType, key))
        return;
    // A skeleton scale other than 1 replaces the requested scale and is not multiplied with it: a
    // request of 1.5 on a skeleton of 2 gives 2.
    const float fileScale = ModelGetSkeletonScale(view->m_model);
    if (fileScale != 1.0f)
        scale = fileScale;
    // Zero and 1 both mean unscaled and skip the range test. The test is phrased so that NaN fails
    // it too: -2, 20000 and NaN are all logged and become 1.
    const bool scaled = scale != 0 && scale != 1.0f;
    if (scaled && !(scale > 0 && scale < MODEL_SCALE_LIMIT)) {
        AvLogf(2, u"(AgentId=%u) attachment scale %g out of range, not scaled", view->m_agentId, double(scale));
        scale = 1.0f;
    }
    LinkObject *link = s_AllocLink();
    link->linkType = linkType;
    link->key = key;
    link->fileId = fileId;
    for (uint32_t i = 0; i < s_ModelCount(linkType); ++i) {
        HModel model = ModelCreateEx(path.c_str(), view->m_position, ATTACH_CREATE_FLAGS, nullptr);
        // A failed copy leaves its slot null but the record is still linked below, so it counts as
        // live for CHAR_ATTACH_UNIQUE until it is detached.
        if (!model)
            continue;
        if (scale != 0 && scale != 1.0f)
            ModelSetScale(model, scale);
        ModelSetLayer(model, MODEL_LAYER_EFFECTS);
        link->model[i] = model;
        // The point is stored because s_FreeLink has to unlink from the same one, and by then
        // s_Point could answer differently for another animation table.
        link->point[i] = s_Point(view, linkType, i, model);
        ModelLink(view->m_model, link->point[i], model, ATTACH_LINK_FLAGS);
    }
    view->m_linkObjects.LinkTail(link);
}

// Takes every live record with this type and key. Those already fading are left alone, so they do
// not get a second trigger.
void DetachModels(CCharView *view, uint32_t linkType, uint32_t key) {
    LinkObject *next = nullptr;
    for (LinkObject *o = view->m_linkObjects.Head(); o; o = next) {
        next = view->m_linkObjects.Next(o);
        if (o->linkType == linkType && o->key == key && !o->removing)
            s_Detach(view, o, false);
    }
}

void DetachAllBut(CCharView *view, uint32_t keepLinkType, bool immediately) {
    LinkObject *next = nullptr;
    for (LinkObject *o = view->m_linkObjects.Head(); o; o = next) {
        next = view->m_linkObjects.Next(o);
        if (o->linkType == keepLinkType)
            continue;
        // The immediate path also frees records in mid-fade, while the gentle path leaves those to
        // the trigger they already have.
        if (immediately)
            s_FreeLink(view, o);
        else if (!o->removing)
            s_Detach(view, o, false);
    }
}

// Ends a fade begun by s_Detach. The removing test protects a new attachment with the same type
// and key that was made during the fade.
void CharViewRemoveDetachedModels(CCharView *view, uint32_t linkType, uint32_t key) {
    LinkObject *next = nullptr;
    for (LinkObject *o = view->m_linkObjects.Head(); o; o = next) {
        next = view->m_linkObjects.Next(o);
        if (o->linkType == linkType && o->key == key && o->removing)
            s_FreeLink(view, o);
    }
}

// Frees fading and live records alike, with no wait for particles. Each s_FreeLink takes the head
// off the list, which is what ends the loop.
void CharViewFreeAttachments(CCharView *view) {
    while (LinkObject *o = view->m_linkObjects.Head())
        s_FreeLink(view, o);
}

// Fading records are counted too, so the result can exceed 1 for a unique attachment that was
// replaced during its fade.
uint32_t CharViewCountAttachments(const CCharView *view, uint32_t linkType, uint32_t key) {
    uint32_t count = 0;
    for (LinkObject *o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
        count += o->linkType == linkType && o->key == key;
    return count;
}

// Repeated calls leave the live status model in place, and the loading flag skips the preload
// test, so the request is not dropped for a file that is still on its way.
void CharViewAttachStatusModel(CCharView *view) {
    AttachModel(view, CHAR_LINK_TYPE_STATUS, 0, CHAR_MODEL_STATUS, 1.0f,
                        CHAR_ATTACH_UNIQUE | CHAR_ATTACH_WHILE_LOADING);
}

void CharViewAttachPlayerModel(CCharView *view) {
    AttachModel(view, CHAR_LINK_TYPE_PLAYER, 0, CHAR_MODEL_PLAYER, 1.0f,
                        CHAR_ATTACH_UNIQUE | CHAR_ATTACH_WHILE_LOADING);
}

void CharViewAttachHandProjectile(CCharView *view) {
    AttachModel(view, CHAR_LINK_TYPE_HAND, 0, CHAR_MODEL_HAND_PROJECTILE, 1.0f,
                        CHAR_ATTACH_UNIQUE | CHAR_ATTACH_WHILE_LOADING);
}

// Shows one marker at a time: live markers with another id are detached first. With four table
// rows, ids 0 to 3 are accepted and 4 is logged and ignored.
void AddNpcMarker(CCharView *view, uint32_t markerId) {
    // The marker id comes from the server.
    if (markerId >= std::size(s_npcMarkers)) {
        AvLogf(2, u"(AgentId=%u) unknown marker %u", view->m_agentId, markerId);
        return;
    }
    const uint32_t classFlags = view->GetClassFlags();
    // The third file has priority over the second: class flags 0xC0 pick index 2, 0x80 picks 1,
    // and neither bit picks 0.
    const uint32_t choice = (classFlags & CLASS_FLAG_MARKER_THIRD) ? 2 : (classFlags & CLASS_FLAG_MARKER_SECOND) ? 1 : 0;
    // Starting again from the head cannot loop forever, because a detached record is either freed
    // or marked as removing and then no longer matches.
    for (LinkObject *o = view->m_linkObjects.Head(); o;) {
        LinkObject *next = view->m_linkObjects.Next(o);
        if (o->linkType == CHAR_LINK_TYPE_MARKER && o->key != markerId && !o->removing) {
            DetachModels(view, CHAR_LINK_TYPE_MARKER, o->key);
            next = view->m_linkObjects.Head();  // the detach may have freed any record
        }
        o = next;
    }
    // If this marker id is already live, the unique flag keeps the model it has, even if the class
    // flags would now choose another file.
    AttachModel(view, CHAR_LINK_TYPE_MARKER, markerId, s_npcMarkers[markerId].files[choice], 1.0f,
                        CHAR_ATTACH_UNIQUE | CHAR_ATTACH_WHILE_LOADING);
    // The flag is changed before ManagerApplyFilters so that the filters run on the new state;
    // RemoveNpcMarkers keeps the same order.
    view->m_charFlags |= CHAR_FLAG_MARKER;
    ManagerApplyFilters(view);
}

void RemoveNpcMarkers(CCharView *view) {
    for (LinkObject *o = view->m_linkObjects.Head(); o;) {
        LinkObject *next = view->m_linkObjects.Next(o);
        if (o->linkType == CHAR_LINK_TYPE_MARKER && !o->removing) {
            DetachModels(view, CHAR_LINK_TYPE_MARKER, o->key);
            next = view->m_linkObjects.Head();
        }
        o = next;
    }
    view->m_charFlags &= ~CHAR_FLAG_MARKER;
    ManagerApplyFilters(view);
}

// Records still held by views live in the pool's memory, so freeing it now would leave their lists
// dangling. In that case s_FreeLink releases the pool with the last record.
void LinkObjectPoolShutdown() {
    if (s_linksInUse) {
        AvLogf(2, u"%u attached models still in use at shutdown", s_linksInUse);
        s_linkPoolClosing = true;
        return;
    }
    SparePoolFreeAll(&s_linkPool);
}

// The request belongs to the caller until it is passed to SubmitPendingGhost. Fields not set here
// can be filled in between the two calls.
PendingGhost *NewPendingGhost(CCharView *owner, const char16_t *file, uint32_t sequenceId, float duration,
                              uint32_t mode) {
    PendingGhost *p = s_AllocPending();
    p->owner = owner;
    p->fileName = file ? file : u"";
    p->sequenceId = sequenceId;
    p->duration = duration;
    p->mode = mode;
    return p;
}

// Takes ownership: the request is queued or freed before this returns, and the caller must not
// touch it again.
void SubmitPendingGhost(PendingGhost *pending) {
    // A name that yields no archive id gives 0 and is built at once without a preload. It could
    // not be queued, as the retry has nothing but the id to rebuild the path from.
    pending->fileId = ExtractArchiveFileId(pending->fileName.c_str(), nullptr);
    if (pending->fileId && !ModelPreload(pending->fileName.c_str())) {
        pending->fileName.clear();
        s_pending.LinkTail(pending);
        return;
    }
    s_Realise(*pending);
    s_FreePending(pending);
}

// Requests that are still loading stay queued, so a later one whose model is ready can overtake an
// earlier one.
void ProcessPendingGhosts() {
    PendingGhost *next = nullptr;
    for (PendingGhost *p = s_pending.Head(); p; p = next) {
        next = s_pending.Next(p);
        ASSERTMSG(p->fileId, "curr->fileId");
        std::u16string path = s_Path(p->fileId);
        if (!ModelPreload(path.c_str()))
            continue;
        s_pending.UnlinkNode(p);
        // s_Realise creates the model by name and asserts that the name is not empty, so the path
        // cleared at submission has to be put back first.
        p->fileName = std::move(path);
        s_Realise(*p);
        s_FreePending(p);
    }
}

uint32_t PendingGhostCount() {
    uint32_t count = 0;
    for (PendingGhost *p = s_pending.Head(); p; p = s_pending.Next(p))
        ++count;
    return count;
}

// Empty names stop here because s_Realise asserts against them. The effect is linked to the
// character if the model has an attach key, and otherwise becomes a free ghost.
void AddEffectModel(CCharView *view, const char16_t *file, uint32_t followAgent) {
    if (!file || !*file)
        return;
    PendingGhost *p = NewPendingGhost(view, file, 0, 0, GHOST_MODE_LINK);
    p->createFlags = view->IsControlled() ? CREATE_FLAGS_CONTROLLED : 0;
    p->followAgent = followAgent;
    SubmitPendingGhost(p);
}

void AddEffectModelById(CCharView *view, uint32_t fileId, uint32_t followAgent) {
    if (!s_FileIdOk(fileId))
        return;
    // The temporary path lasts until the call returns, which is enough because NewPendingGhost
    // copies it into the request.
    AddEffectModel(view, s_Path(fileId).c_str(), followAgent);
}

void AddEffectModel(CCharView *view, uint32_t fileId, uint32_t mode, uint32_t ghostFlags,
                            uint32_t followAgent) {
    if (!s_FileIdOk(fileId))
        return;
    PendingGhost *p = NewPendingGhost(view, s_Path(fileId).c_str(), 0, 0, mode);
    p->ghostFlags = ghostFlags;
    p->followAgent = followAgent;
    SubmitPendingGhost(p);
}

void CharViewAddEffectModelAt(CCharView *owner, uint32_t fileId, const float point[3], uint32_t mode,
                              uint32_t ghostFlags) {
    if (!s_FileIdOk(fileId))
        return;
    // The model is created at the point, but its ghost stands there only if the mode has
    // GHOST_MODE_POINT or the owner is null. Otherwise it stands on the owner's agent.
    PendingGhost *p = NewPendingGhost(owner, s_Path(fileId).c_str(), 0, 0, mode);
    std::copy(point, point + 3, p->point);
    p->ghostFlags = ghostFlags;
    SubmitPendingGhost(p);
}

void AddPointEffectModel(uint32_t fileId, const float point[3], uint32_t, float seconds, uint32_t extra,
                         uint32_t mode) {
    if (!s_FileIdOk(fileId))
        return;
    // With a null owner there is no parent model, so the effect ends up at the point even if the
    // mode asks for a link.
    PendingGhost *p = NewPendingGhost(nullptr, s_Path(fileId).c_str(), 0, seconds, mode);
    std::copy(point, point + 3, p->point);
    p->extra = extra;
    SubmitPendingGhost(p);
}

void CharViewAddWaterGhost(CCharView *view, uint32_t fileId, uint32_t sequenceId) {
    if (!s_FileIdOk(fileId))
        return;
    // Mode 0 keeps the effect from being linked to the model, and the infinite duration means that
    // it does not end by running out of time.
    PendingGhost *p =
        NewPendingGhost(view, s_Path(fileId).c_str(), sequenceId, std::numeric_limits<float>::infinity(), 0);
    p->createFlags = CREATE_FLAGS_WATER;
    p->ghostFlags = GHOST_FLAG_WATER_EFFECT;
    p->followAgent = view->m_agentId;
    SubmitPendingGhost(p);
}

// Has to run before the view is destroyed, as queued requests hold a bare pointer to their owner
// and s_Realise would follow it.
void CharViewDropPendingEffects(CCharView *view) {
    PendingGhost *next = nullptr;
    for (PendingGhost *p = s_pending.Head(); p; p = next) {
        next = s_pending.Next(p);
        // Requests from other owners that aim at this agent go as well. The test for a nonzero id
        // matters because 0 stands for no target and would match every request without one.
        if (p->owner == view || (view->m_agentId && p->followAgent == view->m_agentId))
            s_FreePending(p);
    }
}

void PendingGhostPoolShutdown() {
    // The queued requests are destroyed one by one first, since their file names need destructors
    // that freeing the pool's memory as a block would not run.
    while (PendingGhost *p = s_pending.Head())
        s_FreePending(p);
    SparePoolFreeAll(&s_pendingPool);
}

// The table takes over the ghost and destroys it on replacement or removal. One agent has at most
// one partner, so a second call swaps the ghost in place.
void CharViewAddDancePartner(CCharView *view, AvGhost *ghost) {
    const uint32_t agent = view->m_agentId;
    // Finds the first entry not below this id, which is either the agent's own or the spot where a
    // new one keeps the order: with ids 3 and 8, id 5 goes before 8.
    auto at = std::lower_bound(s_dancePartners.begin(), s_dancePartners.end(), agent,
                               [](const auto &pair, uint32_t id) { return pair.first < id; });
    if (at != s_dancePartners.end() && at->first == agent) {
        GhostDestroy(at->second);
        at->second = ghost;
    } else {
        s_dancePartners.insert(at, {agent, ghost});
    }
    view->m_charFlags |= CHAR_FLAG_DANCE_PARTNER;
}

void RemoveDancePartner(CCharView *view) {
    const uint32_t agent = view->m_agentId;
    auto at = std::lower_bound(s_dancePartners.begin(), s_dancePartners.end(), agent,
                               [](const auto &pair, uint32_t id) { return pair.first < id; });
    if (at == s_dancePartners.end() || at->first != agent)
        return;
    GhostDestroy(at->second);
    s_dancePartners.erase(at);
}

void CharViewDestroyDancePartners() {
    for (const auto &[agent, ghost] : s_dancePartners)
        GhostDestroy(ghost);
    s_dancePartners.clear();
    s_dancePartners.shrink_to_fit();
}

uint32_t CharViewDancePartnerCount() {
    return uint32_t(s_dancePartners.size());
}

// Pairs are not checked for duplicates, so one added twice makes ReleaseCarriedItems start the
// drop twice.
void AddCarriedItem(uint32_t itemAgentId, uint32_t carrierAgentId) {
    s_carriedItems.emplace_back(itemAgentId, carrierAgentId);
}

void ReleaseCarriedItems(CCharView *view) {
    std::vector<uint32_t> dropped;
    std::erase_if(s_carriedItems, [&](const auto &pair) {
        if (pair.second != view->m_agentId)
            return false;
        dropped.push_back(pair.first);
        return true;
    });
    // The drops start only after the erase has finished, so a call from there back into the
    // carried list cannot disturb the vector while it is being compacted.
    for (uint32_t item : dropped)
        ItemStartDrop(item, true);
}

void CharViewFreeCarriedItemList() {
    s_carriedItems.clear();
    s_carriedItems.shrink_to_fit();
}

uint32_t CharViewCarriedItemCount() {
    return uint32_t(s_carriedItems.size());
}

// Replaces any lip sync still running. A null sound therefore just ends the current one.
void StartLipSync(CCharView *view, HSound sound) {
    EndLipSync(view);
    ASSERTMSG(!view->m_lipSyncSound, "!m_lipSyncSound");
    if (!sound)
        return;
    // Lip sync needs a handle of its own because EndLipSync closes it, while the caller goes on to
    // use and close the original.
    view->m_lipSyncSound = HandleFromRec<HSound>(HandleDuplicate(HandleToRec(sound)));
    SequenceLayerStart(view, CHAR_LIPSYNC_KEY, false);
}

void EndLipSync(CCharView *view) {
    if (view->m_lipSyncSound) {
        if (SndIsPlaying(view->m_lipSyncSound))
            SndStop(view->m_lipSyncSound, 0);
        SndClose(view->m_lipSyncSound);
        view->m_lipSyncSound = nullptr;
    }
    // Runs even when no sound is held, so the layer is stopped whatever state the handle is in.
    SequenceLayerStop(view, CHAR_LIPSYNC_KEY);
}

// Meant for regular calls while a voice speaks: the mouth layer follows the sound's level and is
// stopped once the sound ends.
void CharViewUpdateLipSync(CCharView *view) {
    if (!view->m_lipSyncSound)
        return;
    if (!SndIsPlaying(view->m_lipSyncSound)) {
        EndLipSync(view);
        return;
    }
    // Levels above 1 are capped to keep the weight in range: 1.7 gives 1, and 0.4 stays 0.4.
    SequenceLayerSetWeight(view, CHAR_LIPSYNC_KEY, std::min(SndGetLevel(view->m_lipSyncSound), 1.0f));
}

void PlayVoice(CCharView *view, const char16_t *file, uint32_t flags) {
    if (view->m_voiceSound) {
        // A voice asked for while the last one speaks is dropped, not queued.
        if (SndIsPlaying(view->m_voiceSound))
            return;
        // A finished voice is closed here before its handle is overwritten, and this happens even
        // when no new file is given.
        SndClose(view->m_voiceSound);
        view->m_voiceSound = nullptr;
    }
    if (!file)
        return;
    flags = s_SoundFlags(view, flags);
    // For players bit 0x40 is cleared and 0x2000 is set whatever the caller passed, so 0x40 alone
    // comes out as 0x2000, besides the movable flag.
    if (view->IsPlayer())
        flags = (flags & ~SOUND_FLAG_PLAYER_DROPS) | SOUND_FLAG_PLAYER_GAINS;
    const SndVec3 position = s_Position(view);
    view->m_voiceSound = SndPlay3d(file, flags, &position, 0);
    if ((flags & CHAR_VOICE_LIP_SYNC) && view->m_voiceSound)
        StartLipSync(view, view->m_voiceSound);
}

void CharViewPlaySound(CCharView *view, const char16_t *file, uint32_t flags) {
    if (!file)
        return;
    const SndVec3 position = s_Position(view);
    // The handle is needed later by UpdateSounds to move and close the sound, so a caller's
    // request for no handle is overridden.
    HSound sound = SndPlay3d(file, s_SoundFlags(view, flags) & ~SND_FLAG_NO_HANDLE, &position, 0);
    if (!sound)
        return;
    CharLoopSound *node = new CharLoopSound;
    node->sound = sound;
    view->m_loopSounds.LinkTail(node);
}

void UpdateSounds(CCharView *view) {
    const SndVec3 position = s_Position(view);
    CharLoopSound *next = nullptr;
    for (CharLoopSound *node = view->m_loopSounds.Head(); node; node = next) {
        // Fetched first because the node may be deleted below.
        next = view->m_loopSounds.Next(node);
        if (SndIsPlaying(node->sound)) {
            SndSetPosition(node->sound, &position);
            continue;
        }
        view->m_loopSounds.UnlinkNode(node);
        SndClose(node->sound);
        delete node;
    }
    // Attached sounds are only moved here. Finished ones stay in the array until DetachSounds
    // empties it.
    for (uint32_t i = 0; i < view->m_attachedSounds.Count(); ++i) {
        if (SndIsPlaying(view->m_attachedSounds[i]))
            SndSetPosition(view->m_attachedSounds[i], &position);
    }
    if (view->m_voiceSound) {
        if (SndIsPlaying(view->m_voiceSound)) {
            SndSetPosition(view->m_voiceSound, &position);
        } else {
            SndClose(view->m_voiceSound);
            view->m_voiceSound = nullptr;
        }
    }
}

void AttachSound(CCharView *view, HSound sound) {
    if (sound)
        view->m_attachedSounds.Add(sound);
}

void DetachSounds(CCharView *view) {
    view->m_attachedSounds.Free();
}

// Clears all sound state of the view. Loop sounds are given a 250 ms fade-out, but their nodes and
// handles go at once without waiting for it.
void CharViewReleaseSounds(CCharView *view) {
    DetachSounds(view);
    while (CharLoopSound *node = view->m_loopSounds.Head()) {
        view->m_loopSounds.UnlinkNode(node);
        SndStop(node->sound, SOUND_RELEASE_FADE_MS);
        SndClose(node->sound);
        delete node;
    }
    SndClose(view->m_lipSyncSound);
    // Both handles are nulled after closing so that a later EndLipSync or PlayVoice does not close
    // them a second time.
    view->m_lipSyncSound = nullptr;
    SndClose(view->m_voiceSound);
    view->m_voiceSound = nullptr;
}
