/*
 * Creates, places, updates and ends ghosts, whose records move between three lists: active, dead
 * and free. Each creation call ends in s_Create, which takes a record, starts the sequence and,
 * for a finite duration, schedules a trigger on the ghost. s_Trigger later receives that trigger
 * and either destroys the ghost or lets it fade first. The setters mostly store agents and flags,
 * and GhostUpdateAll turns these into a position and a facing once per frame. A destroyed record
 * waits in the dead list until the next GhostUpdateAll, so nothing created in the same frame can
 * take its address.
 */
#include "agentview/avghost.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/avrecords.h"
#include "agentview/avtrigger.h"
#include "agentview/avutil.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "const/programmer/constcolor.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t MODEL_LAYER_EFFECTS = 2;
constexpr uint32_t CREATE_FLAGS = 2;
constexpr uint32_t CREATE_FLAGS_CONTROLLED = 10;
// Chosen in s_Create: TIMED when the caller gave a duration, WHOLE when the sequence's own length
// decides the end.
constexpr uint32_t SEQ_FLAGS_TIMED = 2;
constexpr uint32_t SEQ_FLAGS_WHOLE = 6;
constexpr float WATER_DEPTH = 0.5f;
// A fading model stops drawing its geometry; its particles die out.
constexpr uint32_t UPDATE_FLAGS_FADING = MODEL_UPDATE_HIDE_GEOSETS;

// All three lists use the one link inside AvGhost, so a ghost can be in only one of them at a
// time.
TList<AvGhost> s_active(LIST_LINK_OFFSET(AvGhost, link));
TList<AvGhost> s_dead(LIST_LINK_OFFSET(AvGhost, link));
TList<AvGhost> s_free(LIST_LINK_OFFSET(AvGhost, link));
uint32_t s_activeCount = 0;
// Agent id and ghost, entered by GhostAttachToAgent. The pointers are not owned, so an entry must
// go before its ghost's record is reused or deleted.
std::vector<std::pair<uint32_t, AvGhost *>> s_water;

// Compares addresses without reading through the pointer, so it can also be asked about a record
// that was deleted.
bool s_IsActive(const AvGhost *ghost) {
    for (const AvGhost *g = s_active.Head(); g; g = s_active.Next(g))
        if (g == ghost)
            return true;
    return false;
}

// Agent id 0 stands for no agent and is answered without a lookup. Callers must expect null for
// other ids too.
CAgentView *s_View(uint32_t agentId) {
    return agentId ? ManagerFindAgent(agentId) : nullptr;
}

void s_ForgetWater(const AvGhost *ghost) {
    // Removal copies the last entry into the gap, so i stays put to look at the entry that moved
    // in. The loop runs to the end because attaching a ghost twice enters it twice.
    for (size_t i = 0; i < s_water.size();) {
        if (s_water[i].second == ghost) {
            s_water[i] = s_water.back();
            s_water.pop_back();
        } else {
            ++i;
        }
    }
}

void s_Trigger(CTrigger *trigger);

// The trigger carries the ghost as a bare pointer. Linking it into ghost->triggers is what lets
// s_Release cancel it before the record is reused.
void s_Schedule(AvGhost *ghost, uint32_t code, float delay) {
    AvTriggerParamB b;
    b.p = ghost;
    CTrigger *trigger = TriggerCreateCallback(code, delay, AvTriggerParamA{}, b, s_Trigger);
    ghost->triggers.LinkTail(trigger);
}

// The waiting actions are pool records of their own, so they are freed before their trigger is
// cancelled.
void s_FreeWaiting(CTrigger *trigger) {
    while (ActionChar *action = trigger->m_waitingActions.Head()) {
        trigger->m_waitingActions.UnlinkNode(action);
        ActionCharFree(action);
    }
}

// Closes the model and cancels what is pending; the record stays.
void s_Release(AvGhost *ghost) {
    HandleCloseSafe(HandleToRec(ghost->model));
    // A null model marks a released ghost; s_Trigger tests for it after the callback and before
    // changing a sequence.
    ghost->model = nullptr;
    while (CTrigger *trigger = ghost->triggers.Head()) {
        ghost->triggers.UnlinkNode(trigger);
        s_FreeWaiting(trigger);
        TriggerCancel(trigger);
    }
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        s_ForgetWater(ghost);
}

void s_Trigger(CTrigger *trigger) {
    auto *ghost = static_cast<AvGhost *>(trigger->m_paramB.p);
    switch (trigger->m_code) {
    case TRIGGER_TYPE_GHOST_DESTROY_START: {
        if (ghost->callback)
            ghost->callback(ghost);
        trigger->m_viewLink.Unlink();
        // The callback may have destroyed it already.
        if (!ghost->model)
            return;
        // The model's particles decide the fade. With a duration of 3 and a particle that has 2
        // seconds left, fading starts at 3 and the ghost goes at 5; without particles it goes at
        // 3.
        const float fade = ModelGetParticleLifetime(ghost->model, true);
        if (fade != 0) {
            s_Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, fade);
            // The ghost stays active while it fades: s_Update goes on moving it and passes the
            // flag on to ModelUpdate.
            ghost->flags |= GHOST_FLAG_FADING;
        } else {
            GhostDestroy(ghost);
        }
        return;
    }
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
        // Unlinked first, so that s_Release, reached through GhostDestroy, does not find the
        // running trigger in the list and cancel it.
        trigger->m_viewLink.Unlink();
        GhostDestroy(ghost);
        return;
    case TRIGGER_TYPE_SEQUENCE_CHANGE:
        while (ActionChar *action = trigger->m_waitingActions.Head()) {
            ASSERTMSG(action->code == ACTION_GHOST_CHANGE_SEQUENCE, "ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
            trigger->m_waitingActions.UnlinkNode(action);
            if (ghost->model)
                ModelSetSequence(ghost->model, action->payload[0], 0);
            ActionCharFree(action);
        }
        trigger->m_viewLink.Unlink();
        return;
    default:
        ASSERTMSG(false, "trigger->code");
    }
}

AvGhost *s_Alloc() {
    // Takes a record from the free list only. Those in s_dead are left until GhostUpdateAll has
    // moved them over.
    AvGhost *ghost = s_free.Head();
    if (ghost) {
        s_free.UnlinkNode(ghost);
        // Rebuilding the record in place resets every field, the trigger list and the link to
        // their defaults. It must be unlinked by then, since the link is part of what is rebuilt.
        ghost->~AvGhost();
        new (ghost) AvGhost();
    } else {
        ghost = new AvGhost();
    }
    s_active.LinkTail(ghost);
    ++s_activeCount;
    return ghost;
}

// Both flags set the height, one from the agent's body and the other from the water level, so they
// exclude each other. Callers check this before they create or duplicate a model, which leaves
// nothing to close on refusal.
bool s_FlagsOk(uint32_t flags) {
    if ((flags & GHOST_FLAG_CENTER_ON_BODY) && (flags & GHOST_FLAG_WATER_EFFECT)) {
        AvLogf(2, u"ghost flags %#x: centred on the body and on the water at once", flags);
        return false;
    }
    return true;
}

// Takes over the model handle.
AvGhost *s_Create(HModel model, uint32_t sequenceId, float duration, const float position[3], uint32_t flags) {
    // Durations come with effect data: no time or none that makes sense
    // plays the sequence through.
    if (!(duration >= 0)) {
        AvLogf(2, u"ghost duration %g is not usable: the sequence's length is used", double(duration));
        duration = 0;
    }
    AvGhost *ghost = s_Alloc();
    ghost->flags = flags;
    ghost->model = model;
    // Only recorded here: the model itself is not moved until an update finds GHOST_FLAG_MOVED
    // set.
    ghost->position[0] = position[0];
    ghost->position[1] = position[1];
    ghost->position[2] = position[2];

    uint32_t count = 0;
    uint32_t first = 0;
    ModelFindSequences(model, sequenceId, &count, &first);
    // A model without the requested sequence plays the one at index 0 instead.
    if (!count)
        first = 0;
    if (duration == 0) {
        ModelSequenceInfo info{};
        ModelGetSequenceInfo(model, first, &info);
        duration = info.seconds;
        ModelSetSequenceByIndex(model, first, SEQ_FLAGS_WHOLE);
    } else {
        ModelSetSequenceByIndex(model, first, SEQ_FLAGS_TIMED);
    }
    // An infinite duration gets no trigger; such a ghost lasts until GhostDestroy,
    // GhostDestroyAfter or GhostShutdown ends it.
    if (duration != GHOST_FOREVER)
        s_Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, duration);
    return ghost;
}

void s_AgentPoint(const CAgentView *view, uint32_t flags, float out[3]) {
    out[0] = view->m_position[0];
    out[1] = view->m_position[1];
    out[2] = view->m_position[2];
    // Up is towards smaller z, so half the height is subtracted: an agent at z -10 with a height
    // of 60 gives -40.
    if (flags & GHOST_FLAG_CENTER_ON_BODY)
        out[2] -= view->m_cylinder[1][1] / 2;
}

// One end of a beam: the view's action point, or mid-body.
MathVec3 s_BeamEnd(const CAgentView *view, uint32_t key) {
    MathVec3 point;
    if (view->m_model && AvModelGetActionPoint(view->m_model, key, &point))
        return point;
    // The fallback is mid-body whether or not the ghost has GHOST_FLAG_CENTER_ON_BODY.
    return {view->m_position[0], view->m_position[1], view->m_position[2] - view->m_cylinder[1][1] / 2};
}

// ModelSetEffectVector takes raw words, so the floats are copied bit for bit and not converted to
// integers. The fourth component is always 0.
void s_ShaderVector(HModel model, uint32_t index, const MathVec3 &v) {
    const float values[4] = {v.x, v.y, v.z, 0};
    uint32_t words[4];
    static_assert(sizeof(words) == sizeof(values));
    __builtin_memcpy(words, values, sizeof(words));
    ModelSetEffectVector(model, index, words);
}

void s_Follow(AvGhost *ghost) {
    ASSERTMSG(ghost->flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    CAgentView *source = s_View(ghost->sourceAgent);
    // With the source's view gone the ghost stays where it was last placed.
    if (!source)
        return;
    ghost->flags |= GHOST_FLAG_MOVED;
    bool placed = false;
    // Tried in order: a beam between two animated views, the action point of the source's model,
    // and last the agent's position. A beam whose target is missing or not animated therefore
    // behaves like a plain follower.
    if (ghost->actionPointKey && source->IsAnimated()) {
        CAgentView *target = (ghost->flags & GHOST_FLAG_BEAM) ? s_View(ghost->targetAgent) : nullptr;
        if (target && target->IsAnimated()) {
            ASSERTMSG(source && source->IsAnimated(), "source->IsAnimated()");
            // The beam's shape comes from effect vectors 1 (source end) and 2 (target end); the
            // model itself is placed at the source's position.
            s_ShaderVector(ghost->model, 1, s_BeamEnd(source, ghost->actionPointKey));
            s_ShaderVector(ghost->model, 2, s_BeamEnd(target, ghost->actionPointKey));
            ghost->position[0] = source->m_position[0];
            ghost->position[1] = source->m_position[1];
            ghost->position[2] = source->m_position[2];
            placed = true;
        } else {
            MathVec3 point;
            if (source->m_model && AvModelGetActionPoint(source->m_model, ghost->actionPointKey, &point)) {
                ghost->position[0] = point.x;
                ghost->position[1] = point.y;
                ghost->position[2] = point.z;
                placed = true;
            }
        }
    }
    if (!placed)
        s_AgentPoint(source, ghost->flags, ghost->position);
    // Applied last, so the water level replaces whatever height the agent or its action point
    // gave, while x and y still follow.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        ghost->position[2] = MapGetWaterLevel() - WATER_DEPTH;
}

void s_Update(AvGhost *ghost, float seconds, TArray<HGrModel> *models) {
    // Following comes first because the facing below is measured from the new position.
    if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
        s_Follow(ghost);
    const CAgentView *target = (ghost->flags & GHOST_FLAG_FACE_TARGET) ? s_View(ghost->targetAgent) : nullptr;
    const CAgentView *source =
        (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) ? s_View(ghost->sourceAgent) : nullptr;
    // A target to face wins over the source's facing. From (10, 20) to a target at (13, 24) the
    // offset is (3, 4) with length 5, so the facing is (0.6, 0.8).
    if (target) {
        const float dx = target->m_position[0] - ghost->position[0];
        const float dy = target->m_position[1] - ghost->position[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        // A target straight above or below has length 0; the zero facing avoids the division and
        // is replaced by the default below.
        ghost->facing[0] = length > 0 ? dx / length : 0;
        ghost->facing[1] = length > 0 ? dy / length : 0;
        ghost->flags |= GHOST_FLAG_MOVED;
    } else if (source) {
        ghost->facing[0] = source->m_facing[0];
        ghost->facing[1] = source->m_facing[1];
        ghost->flags |= GHOST_FLAG_MOVED;
    }
    // The model needs a real direction, so a zero facing from any source becomes (1, 0).
    if (ghost->facing[0] == 0 && ghost->facing[1] == 0) {
        ghost->facing[0] = 1;
        ghost->facing[1] = 0;
    }
    if (ghost->flags & GHOST_FLAG_MOVED) {
        const float forward[3] = {ghost->facing[0], ghost->facing[1], 0};
        ModelSetPosition(ghost->model, ghost->position, forward);
    }
    ModelUpdate(ghost->model, seconds, models, (ghost->flags & GHOST_FLAG_FADING) ? UPDATE_FLAGS_FADING : 0);
    // Cleared once the model is placed, so a ghost that neither follows nor faces an agent is
    // placed again only after a setter asks for it.
    ghost->flags &= ~GHOST_FLAG_MOVED;
}

}  // namespace

AvGhost *GhostCreateFromFile(const char16_t *path, uint32_t sequenceId, float duration, const float position[3],
                             uint32_t flags) {
    if (!path || !s_FlagsOk(flags))
        return nullptr;
    // A null result here can be temporary: the caller may try again once the file has loaded.
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(path))
        return nullptr;
    HModel model = ModelCreateEx(path, position,
                                 (flags & GHOST_FLAG_CONTROLLED) ? CREATE_FLAGS_CONTROLLED : CREATE_FLAGS, nullptr);
    if (!model)
        return nullptr;
    ModelSetLayer(model, MODEL_LAYER_EFFECTS);
    // This model was created here, so its handle is handed over without the duplicate that the
    // other two creation functions make.
    return s_Create(model, sequenceId, duration, position, flags);
}

AvGhost *GhostCreateFromModel(HModel model, uint32_t sequenceId, float duration, const float position[3],
                              uint32_t flags) {
    if (!model || !s_FlagsOk(flags))
        return nullptr;
    // The caller keeps its own handle and still has to close it.
    return s_Create(HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model))), sequenceId, duration, position,
                    flags);
}

AvGhost *GhostCreateOnAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agentId, uint32_t flags) {
    if (!model || !s_FlagsOk(flags))
        return nullptr;
    // An unknown agent still gets a ghost, recorded at the origin, and its model stays where the
    // caller put it. The agent is not followed until GhostAttachToAgent is called.
    float position[3] = {};
    const CAgentView *view = s_View(agentId);
    if (view)
        s_AgentPoint(view, flags, position);
    AvGhost *ghost = s_Create(HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model))), sequenceId, duration,
                              position, flags);
    if (view)
        ModelSetPositionOnly(ghost->model, position);
    return ghost;
}

void GhostDestroy(AvGhost *ghost) {
    // Owners may hold a ghost that ended by itself or went with the module.
    if (!ghost || !s_IsActive(ghost))
        return;
    // Ends the ghost without its callback or a fade; GhostDestroyAfter with a delay of 0 goes
    // through both.
    s_Release(ghost);
    s_active.UnlinkNode(ghost);
    --s_activeCount;
    s_dead.LinkTail(ghost);
}

void GhostDestroyAfter(AvGhost *ghost, float delay) {
    // GhostFindWaterEffect stops returning the ghost right away, although it plays on until the
    // trigger fires.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        s_ForgetWater(ghost);
    s_Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay > 0 ? delay : 0);
}

void GhostAttachToAgent(AvGhost *ghost, uint32_t agentId) {
    ghost->sourceAgent = agentId;
    // The key comes from the ghost's own model and names the point to look up on the agent's
    // model.
    ghost->actionPointKey = ModelGetAttachKey(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_MOVED;
    // The only place that enters a water effect, so GHOST_FLAG_WATER_EFFECT must have been set at
    // creation.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        s_water.emplace_back(agentId, ghost);
}

// Takes effect only in s_Follow, so the ghost must also be attached to a source and have an action
// point key. The target field is shared with GhostSetFaceTarget: the later call decides the agent
// for both.
void GhostSetBeamTarget(AvGhost *ghost, uint32_t agentId) {
    ghost->targetAgent = agentId;
    ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_MOVED;
}

void GhostSetFaceTarget(AvGhost *ghost, uint32_t agentId) {
    ghost->targetAgent = agentId;
    ghost->flags |= GHOST_FLAG_FACE_TARGET | GHOST_FLAG_MOVED;
}

void GhostSetFacing(AvGhost *ghost, float x, float y) {
    ghost->facing[0] = x;
    ghost->facing[1] = y;
    // Dropping the face target keeps the next update from overwriting the given facing. A ghost
    // that follows an agent still takes that agent's facing.
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_TARGET) | GHOST_FLAG_MOVED;
}

void GhostSetScale(AvGhost *ghost, float scale) {
    if (scale != 0)
        ModelSetScale(ghost->model, scale);
}

// Changes only what is played: an ending already scheduled from the earlier sequence's length
// keeps its time.
void GhostSetSequence(AvGhost *ghost, uint32_t sequenceId) {
    ModelSetSequence(ghost->model, sequenceId, 0);
}

void GhostSetTeamColor(AvGhost *ghost, uint32_t teamColor) {
    // Team colours come from the server: 0 names none.
    if (!teamColor) {
        AvLogf(2, u"ghost team colour 0 ignored");
        return;
    }
    // The instance's own texture when it has one (what it shows changes with
    // it), else a modifiable copy of the file's, given to the instance.
    HGrTexture instance = nullptr;
    HGrTexture file = nullptr;
    ModelGetBlitTexture(ghost->model, 0, &instance, &file);
    HGrTexture texture = instance ? instance : file;
    if (texture) {
        const float *v = ConstColorGetTeamColorInfo(teamColor).shift;
        GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
        // Must come before the handles are closed below, as file is still in use here.
        if (!instance)
            ModelSetBlitTexture(ghost->model, 0, file);
    }
    HandleCloseSafe(HandleToRec(instance));
    HandleCloseSafe(HandleToRec(file));
}

void GhostSetCallback(AvGhost *ghost, GhostCallback callback) {
    ghost->callback = callback;
}

void GhostQueueSequence(AvGhost *ghost, float delay, uint32_t sequenceId) {
    AvTriggerParamB b;
    b.p = ghost;
    // Built here and not through s_Schedule because the action has to be linked to the new
    // trigger. The action is freed by s_Trigger when it runs, or by s_Release if the ghost goes
    // first.
    CTrigger *trigger = TriggerCreateCallback(TRIGGER_TYPE_SEQUENCE_CHANGE, delay > 0 ? delay : 0, AvTriggerParamA{},
                                              b, s_Trigger);
    ghost->triggers.LinkTail(trigger);
    ActionChar *action = ActionCharAlloc();
    action->code = ACTION_GHOST_CHANGE_SEQUENCE;
    action->payload[0] = sequenceId;
    trigger->m_waitingActions.LinkTail(action);
}

AvGhost *GhostFindWaterEffect(uint32_t agentId) {
    // Returns the first match. Removals reorder the entries, so with several effects on one agent
    // this need not be the oldest.
    for (const auto &[agent, ghost] : s_water)
        if (agent == agentId)
            return ghost;
    return nullptr;
}

bool GhostUpdateAll(float seconds, TArray<HGrModel> *models) {
    while (AvGhost *ghost = s_dead.Head()) {
        s_dead.UnlinkNode(ghost);
        s_free.LinkTail(ghost);
    }
    // The array may already hold models from elsewhere, so the result compares counts and does not
    // just test for an empty array. Without an array the result is false.
    const uint32_t before = models ? models->Count() : 0;
    // A ghost may end during its own update (none does now, but keep the
    // walk safe): take the next one first.
    for (AvGhost *ghost = s_active.Head(); ghost;) {
        AvGhost *next = s_active.Next(ghost);
        s_Update(ghost, seconds, models);
        ghost = next;
    }
    return models && models->Count() > before;
}

void GhostShutdown() {
    while (AvGhost *ghost = s_active.Head()) {
        // Cancels the triggers before the delete, since each of them holds a pointer to the ghost.
        // Callbacks are not run.
        s_Release(ghost);
        s_active.UnlinkNode(ghost);
        delete ghost;
    }
    s_activeCount = 0;
    // These ghosts were released when they were destroyed, so only their records are left to
    // delete.
    for (TList<AvGhost> *list : {&s_dead, &s_free})
        while (AvGhost *ghost = list->Head()) {
            list->UnlinkNode(ghost);
            delete ghost;
        }
    s_water.clear();
    s_water.shrink_to_fit();
}

AvGhost *GhostGetFirst() {
    return s_active.Head();
}

// Destroying a ghost moves its link to the dead list, so a caller that destroys while walking must
// fetch the next ghost first.
AvGhost *GhostGetNext(const AvGhost *ghost) {
    return s_active.Next(ghost);
}

uint32_t GhostGetActiveCount() {
    return s_activeCount;
}
