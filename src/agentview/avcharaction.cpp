/*
 * Runs the reports about a character as queued actions, in the order they came. An action is
 * linked into its view's own queue and into one order shared by all views; the view's queue
 * decides when it is handled, the shared order when a callback may run. Actions that must wait for
 * a moment of an animation move to the view's sideline queue, hang on a trigger and block the
 * queue behind them. Queuing a wait also binds it, so that effects reported next attach to it.
 * Normal driving, catch-up and flushing all go through the same handler, which must take each
 * action off the head of its queue.
 */
#include "agentview/avcharaction.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "agentview/avchar.h"
#include "agentview/avchareffect.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartrigger.h"
#include "agentview/avmanager.h"
#include "agentview/avproj.h"
#include "agentview/avsound.h"
#include "agentview/avutil.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "composite/cpsapi.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlskel.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

constexpr uint32_t ACTION_FLAG_WAIT_END = 0x1;  // trigger 6, or 8 with the hit bit
constexpr uint32_t ACTION_FLAG_WAIT_RELEASE = 0x2;
constexpr uint32_t ACTION_FLAG_WAIT_HIT = 0x4;
constexpr uint32_t ANIM_PICK_UP_PRIORITY = 80;
constexpr uint32_t EVENT_HIT = 1;
constexpr uint32_t UI_SKILL_STOPPED = 0x10000026;
constexpr float ACTION_STALL_AGE = 5.0f;
constexpr float ACTION_STALL_CLOCK = 30.0f;
constexpr uint32_t ACTION_FLUSH_LOOPS = 100;
// Passes in a row that may leave the same action at the head before the catch-up loop gives up.
constexpr uint32_t ACTION_CATCH_UP_STUCK = 3;

// Effect models started by sequence actions, skill stops and interrupts.
constexpr uint32_t s_sequenceEffectsA[5] = {0x0001B201, 0x0001B202, 0x0001B203, 0x0001B204, 0x0001B205};
// Slot 0 is a filler: the handler starts nothing for a value of 0 and clamps the others to 1..12.
constexpr uint32_t s_sequenceEffectsB[13] = {0,          0x0001B211, 0x0001B212, 0x0001B213, 0x0001B214,
                                             0x0001B215, 0x0001B216, 0x0001B217, 0x0001B218, 0x0001B219,
                                             0x0001B21A, 0x0001B21B, 0x0001B21C};
constexpr uint32_t s_interruptEffect = 0x0001B221;

// Linked through sequenceLink, separate from the queueLink of the view's queues, so an action can
// leave one list and stay in the other. Callback records stand only in this one.
TList<ActionChar> s_order(LIST_LINK_OFFSET(ActionChar, sequenceLink));
// Names the action that new effects attach to, by code and agent rather than by pointer, so it
// cannot dangle when the action is freed. Agent 0 means nothing is bound, whatever the code says.
uint32_t s_boundCode;
uint32_t s_boundAgent;
// One flag for all views: the next attack or skill activation to be queued takes it and clears it.
uint32_t s_nextAttack;

// A result of 0 marks an action that is no wait; CharViewProcessActions relies on this to tell
// which actions may join a block.
uint32_t s_Flags(uint32_t code) {
    switch (code) {
    case ACTION_HIT_WAIT:
    case ACTION_SKILL_HIT_WAIT:
        return ACTION_FLAG_WAIT_END | ACTION_FLAG_WAIT_HIT;
    case ACTION_RELEASE_WAIT:
    case ACTION_SKILL_RELEASE_WAIT:
        return ACTION_FLAG_WAIT_RELEASE;
    case ACTION_PROJECTILE:
    case ACTION_SKILL_END_WAIT:
        return ACTION_FLAG_WAIT_END;
    default:
        return 0;
    }
}

// A hit wait has 0x1 | 0x4 and gets CHAR_TRIGGER_HIT, a projectile has 0x1 alone and gets
// CHAR_TRIGGER_END. Everything else falls through to the release trigger, 0 included, so callers
// pass only the flags of a real wait.
uint32_t s_WaitTrigger(uint32_t flags) {
    if (flags & ACTION_FLAG_WAIT_END)
        return (flags & ACTION_FLAG_WAIT_HIT) ? CHAR_TRIGGER_HIT : CHAR_TRIGGER_END;
    return CHAR_TRIGGER_RELEASE;
}

float s_Clock() {
    return float(TriggerGetClock());
}

// The function pointer lies as raw bytes at the start of the payload, where
// ActionOrderQueueCallback copied it. The payload is an array of 32-bit words, so it is copied out
// rather than read through a cast.
ActionCallbackProc s_CallbackOf(const ActionChar *action) {
    ActionCallbackProc fn;
    static_assert(sizeof(fn) <= sizeof(action->payload));
    std::memcpy(&fn, action->payload, sizeof(fn));
    return fn;
}

// Callbacks at the front of the order run once everything before them is
// gone. Each leaves the order before it runs, so a callback that frees or
// queues actions does not see itself again.
void s_DrainOrder() {
    while (ActionChar *front = s_order.Head()) {
        if (front->code != ACTION_CALLBACK)
            break;
        // Read before the record is freed, since its payload is gone afterwards.
        const ActionCallbackProc fn = s_CallbackOf(front);
        ActionCharFree(front);
        if (fn)
            fn();
    }
}

void s_Bind(uint32_t code, uint32_t agentId) {
    s_boundCode = code;
    s_boundAgent = agentId;
}

void s_Unbind() {
    s_boundAgent = 0;
}

// For actions that take no effects: clearing the binding keeps effects reported after this one
// from attaching to an earlier wait.
ActionChar *s_QueueUnbound(CCharView *view, uint32_t code) {
    ActionChar *action = QueueAction(view, code);
    s_Unbind();
    return action;
}

// The world view has agent id 0, so binding one of its actions here amounts to no binding.
void s_QueueBound(CCharView *view, uint32_t code) {
    QueueAction(view, code);
    s_Bind(code, view->m_agentId);
}

uint32_t s_TakeNextAttack() {
    const uint32_t flag = s_nextAttack;
    s_nextAttack = 0;
    return flag;
}

void s_EndSkill(CCharView *view) {
    view->m_skillId = 0;
    view->m_streakClass = 0;
}

// Sends the skill id still held by the view, so it must run before s_EndSkill sets that to 0.
void s_SkillNotice(CCharView *view) {
    const uint32_t msg[2] = {view->m_agentId, view->m_skillId};
    FrameBroadcastMsg(UI_SKILL_STOPPED, msg, nullptr);
}

void s_StartEffect(CCharView *view, uint32_t fileRef) {
    if (fileRef)
        AddEffectModelById(view, fileRef, 0);
}

// Hangs the action on the view's pending trigger of the code (a new one due
// now when there is none), keeping it in the global order.
void s_Wait(CCharView *view, ActionChar *action, uint32_t triggerCode) {
    CTrigger *trigger = FindPendingTrigger(view, triggerCode);
    if (!trigger)
        trigger = AddTrigger(view, 0, triggerCode, 0, 0);
    trigger->m_waitingActions.LinkTail(action);
    EnterCombatStance(view);
    // The action stays in the shared order, so callbacks queued after it are held back until it is
    // freed.
    SidelineAction(view, action, false);
    // Stops CharViewProcessActions after this action; only further waits may still pass.
    view->m_animState |= CHAR_ANIM_STATE_BLOCKED;
}

// Without a model, or when the model lacks the sequence, the view's animation state stays as it
// was. Otherwise the first match is started and recorded, so that s_EventTime reads the time table
// of the sequence now playing.
void s_PlaySequence(CCharView *view, uint32_t sequenceId) {
    if (!view->m_model)
        return;
    uint32_t count = 0, start = 0;
    ModelFindSequences(view->m_model, sequenceId, &count, &start);
    if (!count)
        return;
    view->m_animation = CHAR_ANIM_SEQUENCE;
    view->m_seqId = sequenceId;
    view->m_seqIndex = int32_t(start);
    ModelSetSequenceByIndex(view->m_model, start, 0);
}

// Seconds into the current sequence of the first entry with this event, at normal speed. No model,
// no sequence and no such entry all give 0, which makes a trigger set from it due at once.
float s_EventTime(CCharView *view, uint32_t event) {
    if (!view->m_model || view->m_seqIndex == SEQ_INDEX_UNDEFINED)
        return 0;
    uint32_t count = 0;
    const MdlTimeEntry *table = ModelGetSequenceTimeTable(view->m_model, uint32_t(view->m_seqIndex), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].code == event)
            return table[i].seconds;
    return 0;
}

// Ends an attack, or with skillStop a skill. The pending triggers go first, so no swing, hit or
// release of the ended action comes later, and the cast override returns to infinity so that it
// cannot reach the next cast.
void s_Interrupt(CCharView *view, ActionChar *action, bool skillStop) {
    DetachModels(view, CHAR_LINK_TYPE_HAND, 0);
    CharViewSetCastDurationOverride(std::numeric_limits<float>::infinity());
    if (view->m_animState & CHAR_ANIM_STATE_DELAYED_ATTACK)
        CancelTriggers(view, CHAR_TRIGGER_DELAYED_ATTACK);
    for (uint32_t code : {CHAR_TRIGGER_HAND_PROJECTILE, CHAR_TRIGGER_SWING, CHAR_TRIGGER_HIT, CHAR_TRIGGER_END,
                          CHAR_TRIGGER_RELEASE})
        CancelTriggers(view, code);
    const uint32_t a = view->m_animation;
    // Only the animation that belongs to this kind of stop is replaced: the cast for a skill stop,
    // 35 or 41 to 44 otherwise. With 40 or 45 playing, a plain interrupt leaves the animation
    // alone.
    if (skillStop ? a == CHAR_ANIM_SKILL_CAST : (a == 35 || (a >= 41 && a <= 44)))
        CharViewPlayMovementOrIdle(view);
    if (skillStop) {
        s_StartEffect(view, s_interruptEffect);
        s_SkillNotice(view);
    }
    // Freeing can bring callbacks to the front of the order and run them here, while the view
    // still holds its skill id.
    FreeAction(action);
    s_EndSkill(view);
}

// Narrower than s_Interrupt: it cancels only a delayed cast and the end trigger, leaves models in
// the hands, and decides by the cast state bit instead of the animation number whether to return
// to movement or idle.
void s_SkillInterrupted(CCharView *view, ActionChar *action) {
    CharViewSetCastDurationOverride(std::numeric_limits<float>::infinity());
    if (view->m_animState & CHAR_ANIM_STATE_DELAYED_CAST)
        CancelTriggers(view, CHAR_TRIGGER_DELAYED_CAST);
    CancelTriggers(view, CHAR_TRIGGER_END);
    if (view->m_animState & CHAR_ANIM_STATE_CAST)
        CharViewPlayMovementOrIdle(view);
    s_StartEffect(view, s_interruptEffect);
    AvPlayEffectSound(0, view->m_position, view->IsControlled());
    s_SkillNotice(view);
    FreeAction(action);
    s_EndSkill(view);
}

// The character client's composite data may name other geometry now. An
// agent the character client no longer knows has nothing to read.
void s_RefreshParts(CCharView *view) {
    uint32_t def = 0;
    void *data = nullptr;
    // The world view stops at the agent id test. Client data of another agent definition is not a
    // character's, hence the check of def as well.
    if (!view->m_composite || !view->m_agentId || !AgentGetClientData(view->m_agentId, &def, &data) || !data ||
        def != KS_AGENTDEF_CHAR)
        return;
    CompositeSetAgentParts(view->m_composite, view->m_agentId);
}

// Does not block the queue. Waits with the same key share one unfired trigger; when there is none,
// a new one is added with no delay.
void s_ArrivalWait(CCharView *view, ActionChar *action) {
    // Leaving the order may run callbacks, so the triggers are searched only after this.
    SidelineAction(view, action, true);
    CTrigger *trigger = nullptr;
    for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (t->m_code == CHAR_TRIGGER_ARRIVAL && !t->m_fired && t->m_paramA.u == action->payload[0]) {
            trigger = t;
            break;
        }
    if (!trigger)
        trigger = AddTrigger(view, 0, CHAR_TRIGGER_ARRIVAL, action->payload[0], 0);
    trigger->m_waitingActions.LinkTail(action);
}

// Each case either frees the action, sidelines it or hands it to a function that takes it over. An
// action must not be used after that, and one left at the head is dropped by
// CharViewProcessActions.
void s_Handle(CCharView *view, ActionChar *action) {
    const uint32_t *p = action->payload;
    switch (action->code) {
    case ACTION_HIT_WAIT:
    case ACTION_SKILL_HIT_WAIT:
    case ACTION_PROJECTILE:
    case ACTION_SKILL_END_WAIT:
    case ACTION_RELEASE_WAIT:
    case ACTION_SKILL_RELEASE_WAIT:
        s_Wait(view, action, s_WaitTrigger(s_Flags(action->code)));
        break;
    case ACTION_INTERRUPT:
        s_Interrupt(view, action, false);
        break;
    case ACTION_ATTACK:
        CharViewAttack(view, action);
        break;
    case ACTION_EMOTE:
        CharViewEmote(view, action);
        break;
    case ACTION_CHEER:
        CharViewCheer(view, action);
        break;
    case ACTION_SEQUENCE_EFFECT_A: {
        s_PlaySequence(view, p[0]);
        // Steps of three, read as signed: values up to 5 give index 0, 6 to 8 give 1, and 15 or
        // more give 4. The subtraction is done in 64 bits because the lowest 32-bit values would
        // overflow.
        const auto index = size_t(std::clamp<int64_t>((int64_t(int32_t(p[1])) - 3) / 3, 0, 4));
        s_StartEffect(view, s_sequenceEffectsA[index]);
        FreeAction(action);
        break;
    }
    case ACTION_SEQUENCE_EFFECT_B:
        s_PlaySequence(view, p[0]);
        // 0 means no effect; a value of 20 starts the twelfth.
        if (p[1])
            s_StartEffect(view, s_sequenceEffectsB[std::clamp(p[1], 1u, 12u)]);
        FreeAction(action);
        break;
    case ACTION_EQUIP_ITEM:
        SetEquippedItem(view, p[0], p[1]);
        FreeAction(action);
        break;
    case ACTION_ARRIVAL_WAIT:
        s_ArrivalWait(view, action);
        break;
    case ACTION_PICK_UP: {
        // A current animation of priority 80 or higher keeps playing. The trigger is added all the
        // same, timed by whatever sequence is then current.
        if (CharViewAnimationPriority(view->m_animation) < ANIM_PICK_UP_PRIORITY)
            PlayAnimationById(view, CHAR_ANIM_PICK_UP);
        // Guards the division below against a speed of 0 or less. A hit event at 0.6 seconds and a
        // speed of 2 make the trigger due after 0.3.
        const float speed = view->m_animSpeed > 0 ? view->m_animSpeed : 1.0f;
        AddTrigger(view, s_EventTime(view, EVENT_HIT) / speed, CHAR_TRIGGER_PICK_UP, 0, 0);
        FreeAction(action);
        break;
    }
    case ACTION_REFRESH_PARTS:
        s_RefreshParts(view);
        FreeAction(action);
        break;
    case ACTION_SKILL_STOP:
        s_Interrupt(view, action, true);
        break;
    case ACTION_SKILL_ACTIVATE:
        CharViewSkillActivate(view, action);
        break;
    case ACTION_SKILL_INTERRUPT:
        s_SkillInterrupted(view, action);
        break;
    // The payload holds the bits of the float, as QueueCastTime stored them. The override is one
    // value for all views, not a property of this one.
    case ACTION_CAST_TIME: {
        float seconds;
        std::memcpy(&seconds, &p[0], sizeof(seconds));
        CharViewSetCastDurationOverride(seconds);
        FreeAction(action);
        break;
    }
    case ACTION_SKILL_CAST:
        CharViewSkillCast(view, action);
        break;
    case ACTION_CLEAR_EQUIP_SLOT:
        ClearEquippedItem(view, p[0]);
        FreeAction(action);
        break;
    // ACTION_CALLBACK does not come here, as its record is never linked into a view's queue.
    default:
        ASSERTMSG(false, "No valid case for switch variable 'action->code'");
        FreeAction(action);
        break;
    }
}

uint32_t s_Count(const TList<ActionChar> &queue) {
    uint32_t count = 0;
    for (ActionChar *a = queue.Head(); a; a = queue.Next(a))
        ++count;
    return count;
}

// Ends because FreeAction unlinks the head each time. Callbacks waiting behind these actions may
// run on the way.
void s_FreeQueue(TList<ActionChar> *queue) {
    while (ActionChar *action = queue->Head())
        FreeAction(action);
}

}  // namespace

// Links the new action into both lists and stamps it with the trigger clock, from which its age is
// measured for the congestion and stall tests. Callers fill in the payload after this returns,
// before the queue is next processed.
ActionChar *QueueAction(CCharView *view, uint32_t code) {
    ActionChar *action = ActionCharAlloc();
    action->code = code;
    action->agentId = view->m_agentId;
    action->timeQueued = s_Clock();
    view->m_actionQueue.LinkTail(action);
    s_order.LinkTail(action);
    return action;
}

// Use this instead of a bare ActionCharFree wherever callbacks should go on: the freed action may
// have been all that stood before one.
void FreeAction(ActionChar *action) {
    // Unbinding, unlinking and returning to the pool.
    ActionCharFree(action);
    s_DrainOrder();
}

// Moves an action from the queue to the sideline queue, where it no longer holds up the actions
// behind it. With leaveOrder it also stops holding up callbacks.
void SidelineAction(CCharView *view, ActionChar *action, bool leaveOrder) {
    ASSERTMSG(action->queueLink.IsLinked(), "action->queueLink.IsLinked()");
    view->m_actionSidelineQueue.LinkTail(action);
    if (!leaveOrder)
        return;
    // A congestion flush has taken every action out of the order already.
    if (!action->sequenceLink.IsLinked())
        return;
    action->sequenceLink.Unlink();
    s_DrainOrder();
}

void QueueHitWait(CCharView *view) { s_QueueBound(view, ACTION_HIT_WAIT); }
void QueueReleaseWait(CCharView *view) { s_QueueBound(view, ACTION_RELEASE_WAIT); }
// Queued without touching the binding, like a skill stop, a skill interrupt and a cast time, so an
// earlier wait can still receive effects.
void QueueInterrupt(CCharView *view) { QueueAction(view, ACTION_INTERRUPT); }

void QueueAttack(CCharView *view, uint32_t target, uint32_t value) {
    ActionChar *action = s_QueueUnbound(view, ACTION_ATTACK);
    action->payload[0] = target;
    action->payload[2] = value;
    action->payload[3] = s_TakeNextAttack();
}

// Only the low byte of the flags is kept: 0x1FF is stored as 0xFF.
void QueueEmote(CCharView *view, uint32_t sequenceId, uint32_t variant, uint32_t flags) {
    ActionChar *action = s_QueueUnbound(view, ACTION_EMOTE);
    action->payload[0] = sequenceId;
    action->payload[1] = flags & 0xFF;
    action->payload[2] = variant;
}

void QueueCheer(CCharView *view, uint32_t value, uint32_t effect) {
    ActionChar *action = s_QueueUnbound(view, ACTION_CHEER);
    action->payload[0] = value;
    action->payload[1] = effect;
}

void QueueSequenceEffectA(CCharView *view, uint32_t sequenceId, uint32_t value) {
    ActionChar *action = s_QueueUnbound(view, ACTION_SEQUENCE_EFFECT_A);
    action->payload[0] = sequenceId;
    action->payload[1] = value;
}

void QueueSequenceEffectB(CCharView *view, uint32_t sequenceId, uint32_t value) {
    ActionChar *action = s_QueueUnbound(view, ACTION_SEQUENCE_EFFECT_B);
    action->payload[0] = sequenceId;
    action->payload[1] = value;
}

void QueueEquipItem(CCharView *view, uint32_t slot, uint32_t item) {
    ActionChar *action = s_QueueUnbound(view, ACTION_EQUIP_ITEM);
    action->payload[0] = slot;
    action->payload[1] = item;
}

// The floats are stored as raw bits: the seconds in word 1, the target's x and y in words 3 and 4.
// Binding comes last, and effects reported next attach to this action.
void QueueProjectile(CCharView *view, const MapPoint &target, float seconds, uint32_t effect, uint32_t key) {
    ActionChar *action = QueueAction(view, ACTION_PROJECTILE);
    action->payload[0] = key;
    std::memcpy(&action->payload[1], &seconds, sizeof(seconds));
    action->payload[2] = effect;
    std::memcpy(&action->payload[3], &target.x, sizeof(float));
    std::memcpy(&action->payload[4], &target.y, sizeof(float));
    action->payload[5] = target.plane;
    s_Bind(ACTION_PROJECTILE, view->m_agentId);
}

void QueueArrivalWait(CCharView *view, uint32_t key, uint32_t value) {
    ActionChar *action = QueueAction(view, ACTION_ARRIVAL_WAIT);
    action->payload[0] = key;
    action->payload[1] = value;
    // An arrival wait of the world view takes no effects.
    if (view == CharViewGetWorld())
        s_Unbind();
    else
        s_Bind(ACTION_ARRIVAL_WAIT, view->m_agentId);
}

void QueuePickUp(CCharView *view, uint32_t value) { s_QueueUnbound(view, ACTION_PICK_UP)->payload[0] = value; }
void QueueRefreshParts(CCharView *view) { s_QueueUnbound(view, ACTION_REFRESH_PARTS); }
void QueueSkillHitWait(CCharView *view) { s_QueueBound(view, ACTION_SKILL_HIT_WAIT); }
void QueueSkillReleaseWait(CCharView *view) { s_QueueBound(view, ACTION_SKILL_RELEASE_WAIT); }
void QueueSkillStop(CCharView *view) { QueueAction(view, ACTION_SKILL_STOP); }

void QueueSkillActivate(CCharView *view, uint32_t target, uint32_t skill) {
    ActionChar *action = s_QueueUnbound(view, ACTION_SKILL_ACTIVATE);
    action->payload[0] = target;
    action->payload[2] = skill;
    action->payload[3] = s_TakeNextAttack();
}

void QueueSkillEndWait(CCharView *view) { s_QueueBound(view, ACTION_SKILL_END_WAIT); }
void QueueSkillInterrupt(CCharView *view) { QueueAction(view, ACTION_SKILL_INTERRUPT); }

void QueueCastTime(CCharView *view, float seconds) {
    std::memcpy(&QueueAction(view, ACTION_CAST_TIME)->payload[0], &seconds, sizeof(seconds));
}

void QueueSkillCast(CCharView *view, uint32_t target, uint32_t skill) {
    ActionChar *action = s_QueueUnbound(view, ACTION_SKILL_CAST);
    action->payload[0] = target;
    action->payload[1] = skill;
}

void QueueClearEquipSlot(CCharView *view, uint32_t slot) {
    s_QueueUnbound(view, ACTION_CLEAR_EQUIP_SLOT)->payload[0] = slot;
}

// A flag, not a count: setting it twice before an attack marks one attack only.
void ActionSetNextAttackFlag() {
    s_nextAttack = 1;
}

// Gives the effect to the oldest queued action with the bound code, which then owns it. Actions
// already sidelined are not searched. When nothing is bound or nothing matches, the effect is left
// unchanged.
void ActionBindEffect(EffectChar *effect) {
    if (!s_boundAgent)
        return;
    CCharView *view = CharViewFindOrWorld(s_boundAgent);
    if (!view)
        return;
    for (ActionChar *action = view->m_actionQueue.Head(); action; action = view->m_actionQueue.Next(action)) {
        if (action->code != s_boundCode)
            continue;
        effect->owner = action;
        action->effects.LinkTail(effect);
        return;
    }
}

uint32_t ActionGetBoundAgent() {
    return s_boundAgent;
}

// With an empty order fn runs inside this call, so it must not be null and the caller must be
// ready for its results at once. Otherwise it runs when the last action before it leaves the
// order.
void ActionOrderQueueCallback(ActionCallbackProc fn) {
    if (s_order.Empty()) {
        fn();
        return;
    }
    ActionChar *record = ActionCharAlloc();
    record->code = ACTION_CALLBACK;
    record->timeQueued = s_Clock();
    std::memcpy(record->payload, &fn, sizeof(fn));
    s_order.LinkTail(record);
}

// Looks only in the world view's queue and ends only the first wait with the key. Its effects run
// before it is freed, so cancelling does not lose them.
void AvCancelArrivalWait(uint32_t key) {
    CCharView *world = CharViewGetWorld();
    if (!world)
        return;
    for (ActionChar *action = world->m_actionQueue.Head(); action; action = world->m_actionQueue.Next(action)) {
        if (action->code == ACTION_ARRIVAL_WAIT && action->payload[0] == key) {
            RunActionEffects(action);
            FreeAction(action);
            return;
        }
    }
}

void AvFlushWorldView() {
    if (CCharView *world = CharViewGetWorld())
        world->FlushActions();
}

// Both limits must be passed. An action queued at 0 is stalled at clock 31; one queued at 10 is
// not at clock 20, since the clock has not passed 30, and one queued at 27 is not at 31, being 4
// seconds old.
bool IsActionOrderStalled() {
    const ActionChar *front = s_order.Head();
    const float now = s_Clock();
    return front && now - front->timeQueued > ACTION_STALL_AGE && now > ACTION_STALL_CLOCK;
}

// Gives up the shared order without dropping any action: each is only unlinked here and stays in
// its view's queue, while callbacks run at once, in turn. The head is read anew each time because
// a callback may queue more.
void ActionOrderFlush() {
    while (ActionChar *front = s_order.Head()) {
        if (front->code != ACTION_CALLBACK) {
            front->sequenceLink.Unlink();
            continue;
        }
        const ActionCallbackProc fn = s_CallbackOf(front);
        ActionCharFree(front);
        if (fn)
            fn();
    }
}

uint32_t ActionOrderCount() {
    uint32_t count = 0;
    for (ActionChar *action = s_order.Head(); action; action = s_order.Next(action))
        ++count;
    return count;
}

void CharViewProcessActions(CCharView *view) {
    // A burst of reports may well queue more than a few hundred actions; only
    // a handler that leaves its action at the head could make this endless.
    while (ActionChar *action = view->m_actionQueue.Head()) {
        s_Handle(view, action);
        // Still being at the head means the handler neither freed nor moved the action; without
        // the drop this loop would handle it for ever.
        if (view->m_actionQueue.Head() == action) {
            AvLogf(2, u"Action %u left at the head: dropped", action->code);
            FreeAction(action);
        }
        if (!(view->m_animState & CHAR_ANIM_STATE_BLOCKED))
            continue;
        // Waits behind the one that blocked join it; anything else waits.
        while (ActionChar *next = view->m_actionQueue.Head()) {
            // Example: behind a blocking hit wait stand a release wait, a projectile and an
            // attack. The first two move to their own triggers, and the attack ends the pass and
            // stays at the head.
            const uint32_t flags = s_Flags(next->code);
            if (!flags)
                return;
            s_Wait(view, next, s_WaitTrigger(flags));
        }
        return;
    }
}

// Takes one of four ways: a pending death flushes everything, a blocked queue waits, a queue with
// a young head gets one normal pass, and one with an old head is caught up.
void CharViewDriveActions(CCharView *view) {
    if (view->m_charFlags & CHAR_FLAG_DEATH_PENDING) {
        // A block would keep the flush from handling the queue straight away, so it is lifted
        // first. The dead flag is set before the filters and the name tag are refreshed, as both
        // depend on it, and the dying animation starts after the flush so that no leftover action
        // replaces it.
        view->m_animState &= ~CHAR_ANIM_STATE_BLOCKED;
        view->m_charFlags &= ~CHAR_FLAG_DEATH_PENDING;
        LeaveCombatStance(view, false);
        view->m_charFlags |= CHAR_FLAG_DEAD;
        ManagerApplyFilters(view);
        view->FlushActions();
        view->SetGroundAlign(true);
        PlayAnimationById(view, CHAR_ANIM_DYING);
        view->RefreshNameTag(view->m_viewFlags, view->m_viewFlags, true);
        SelectRefreshAgent(view->m_agentId);
        return;
    }
    const ActionChar *head = view->m_actionQueue.Head();
    if (!head)
        return;
    const float now = s_Clock();
    if (view->m_animState & CHAR_ANIM_STATE_BLOCKED) {
        // A block is respected until the head is older than ACTION_CONGESTION_AGE. Then it is
        // lifted, and the age test below decides how the queue runs.
        if (!(now - head->timeQueued > ACTION_CONGESTION_AGE))
            return;
        AvLogf(2, u"ActionChar queue congestion");
        view->m_animState &= ~CHAR_ANIM_STATE_BLOCKED;
    }
    if (now - head->timeQueued < ACTION_CATCH_UP_AGE) {
        CharViewProcessActions(view);
        return;
    }
    // Catch-up: run the moments the queue waits for now rather than when
    // their animations reach them.
    // A head that a few passes of its triggers do not move has nothing left
    // that could release it (a self-renewing trigger would spin for ever).
    uint32_t stuck = 0;
    // The clock was read once above, so ages stay fixed during the loop, which ends at the first
    // action younger than ACTION_CATCH_UP_MIN_AGE.
    while ((head = view->m_actionQueue.Head()) && now - head->timeQueued >= ACTION_CATCH_UP_MIN_AGE) {
        FireTriggers(view, false);
        CharViewProcessActions(view);
        // Any change of the head starts the count again; the third pass in a row with the same
        // head ends the loop.
        stuck = view->m_actionQueue.Head() == head ? stuck + 1 : 0;
        if (stuck >= ACTION_CATCH_UP_STUCK)
            break;
    }
}

// Runs the queued actions and their triggers to the end instead of waiting for their times, and
// leaves the queue, the sideline queue and the trigger list empty.
void CharViewFlushActionQueues(CCharView *view) {
    if (!(view->m_animState & CHAR_ANIM_STATE_BLOCKED))
        CharViewProcessActions(view);
    // Each pass releases at least one wait of a long queue, so only passes
    // that shorten nothing count towards giving up.
    uint32_t idle = 0;
    while (!view->m_triggerList.Empty() || !view->m_actionQueue.Empty()) {
        // Both queues are counted, so moving an action to the sideline is no progress and only
        // freeing one is. From 5 to 4 resets idle; 5 and still 5 adds one, up to 100.
        const uint32_t before = s_Count(view->m_actionQueue) + s_Count(view->m_actionSidelineQueue);
        FireTriggers(view, true);
        CharViewProcessActions(view);
        const uint32_t after = s_Count(view->m_actionQueue) + s_Count(view->m_actionSidelineQueue);
        idle = after < before ? 0 : idle + 1;
        if (idle >= ACTION_FLUSH_LOOPS) {
            AvLogf(2, u"Action flush did not settle: %u actions dropped", after);
            s_FreeQueue(&view->m_actionQueue);
            break;
        }
    }
    // Triggers can remain here only after the loop gave up. They get a last firing, then the
    // sidelined actions are freed and the list is cancelled.
    FireTriggers(view, true);
    s_FreeQueue(&view->m_actionSidelineQueue);
    CharTriggerCancelList(view);
    ASSERTMSG(!view->m_actionQueue.Head(), "!m_actionQueue.Head()");
    ASSERTMSG(!view->m_actionSidelineQueue.Head(), "!m_actionSidelineQueue.Head()");
    ASSERTMSG(!view->m_triggerList.Head(), "!m_triggerList.Head()");
}

// Discards the actions without handling them or firing triggers, unlike the flush.
void CharViewFreeActions(CCharView *view) {
    s_FreeQueue(&view->m_actionQueue);
    s_FreeQueue(&view->m_actionSidelineQueue);
}

// Uses ActionCharFree directly, so waiting callbacks are discarded and not run. Actions that have
// already left the order are not reached from here.
void ActionOrderFreeAll() {
    while (ActionChar *action = s_order.Head())
        ActionCharFree(action);
    s_boundAgent = 0;
    s_boundCode = 0;
    s_nextAttack = 0;
}
