// The character view's action queue: what the character client reports a
// character doing waits here, in order, until the animation can show it.
// Actions that wait for a moment of an animation move to the sideline queue
// and hang on a trigger; a module-wide order of all live actions lets other
// code run a callback once everything queued before it is consumed.
#pragma once
#include <cstdint>

#include "engine/map/mapapi.h"

#include "agentview/avcharmove.h"
#include "agentview/avrecords.h"

class CCharView;

inline constexpr uint32_t ACTION_HIT_WAIT = 0;
inline constexpr uint32_t ACTION_RELEASE_WAIT = 1;
inline constexpr uint32_t ACTION_INTERRUPT = 2;
inline constexpr uint32_t ACTION_ATTACK = 3;
inline constexpr uint32_t ACTION_EMOTE = 5;
inline constexpr uint32_t ACTION_CHEER = 6;
inline constexpr uint32_t ACTION_SEQUENCE_EFFECT_A = 7;
inline constexpr uint32_t ACTION_SEQUENCE_EFFECT_B = 8;
inline constexpr uint32_t ACTION_EQUIP_ITEM = 9;
inline constexpr uint32_t ACTION_PROJECTILE = 11;
inline constexpr uint32_t ACTION_ARRIVAL_WAIT = 12;
inline constexpr uint32_t ACTION_PICK_UP = 13;
inline constexpr uint32_t ACTION_REFRESH_PARTS = 15;
inline constexpr uint32_t ACTION_CALLBACK = 16;
inline constexpr uint32_t ACTION_SKILL_HIT_WAIT = 17;
inline constexpr uint32_t ACTION_SKILL_RELEASE_WAIT = 18;
inline constexpr uint32_t ACTION_SKILL_STOP = 19;
inline constexpr uint32_t ACTION_SKILL_ACTIVATE = 21;
inline constexpr uint32_t ACTION_SKILL_END_WAIT = 22;
inline constexpr uint32_t ACTION_SKILL_INTERRUPT = 23;
inline constexpr uint32_t ACTION_CAST_TIME = 24;
inline constexpr uint32_t ACTION_SKILL_CAST = 25;
inline constexpr uint32_t ACTION_CLEAR_EQUIP_SLOT = 27;

// Head-of-queue ages (seconds): processed at once below the first, caught
// up below the second, released as congestion beyond the third.
inline constexpr float ACTION_CATCH_UP_AGE = 2.0f;
inline constexpr float ACTION_CATCH_UP_MIN_AGE = 0.05f;
inline constexpr float ACTION_CONGESTION_AGE = 6.0f;

using ActionCallbackProc = void (*)();

// Takes a record, stamps it with the trigger clock and appends it to the
// view's queue and to the global order; the caller fills the payload.
IAgentView::ActionChar *QueueAction(CCharView *view, uint32_t code);
// Unbinds its effects (they run in the next effect pass), unlinks it from
// every list and frees it; callbacks now at the front of the order run.
void FreeAction(IAgentView::ActionChar *action);
void SidelineAction(CCharView *view, IAgentView::ActionChar *action, bool leaveOrder);

// Entry points by action code.
void QueueHitWait(CCharView *view);
void QueueReleaseWait(CCharView *view);
void QueueInterrupt(CCharView *view);
void QueueAttack(CCharView *view, uint32_t target, uint32_t value);
void QueueEmote(CCharView *view, uint32_t sequenceId, uint32_t variant, uint32_t flags);
void QueueCheer(CCharView *view, uint32_t value, uint32_t effect);
void QueueSequenceEffectA(CCharView *view, uint32_t sequenceId, uint32_t value);
void QueueSequenceEffectB(CCharView *view, uint32_t sequenceId, uint32_t value);
void QueueEquipItem(CCharView *view, uint32_t slot, uint32_t item);
// The target's x and y are kept as floats, its plane as a word.
void QueueProjectile(CCharView *view, const MapPoint &target, float seconds, uint32_t effect, uint32_t key);
void QueueArrivalWait(CCharView *view, uint32_t key, uint32_t value);
void QueuePickUp(CCharView *view, uint32_t value);
void QueueRefreshParts(CCharView *view);
void QueueSkillHitWait(CCharView *view);
void QueueSkillReleaseWait(CCharView *view);
void QueueSkillStop(CCharView *view);
void QueueSkillActivate(CCharView *view, uint32_t target, uint32_t skill);
void QueueSkillEndWait(CCharView *view);
void QueueSkillInterrupt(CCharView *view);
void QueueCastTime(CCharView *view, float seconds);
void QueueSkillCast(CCharView *view, uint32_t target, uint32_t skill);
void QueueClearEquipSlot(CCharView *view, uint32_t slot);

// The next attack or skill action of the view that is queued next carries
// the flag (and clears it).
void ActionSetNextAttackFlag();
// Binds a just-queued effect to the first action of the bound agent's view
// whose code is the bound code; nothing when no binding is set.
void ActionBindEffect(IAgentView::EffectChar *effect);
uint32_t ActionGetBoundAgent();

// Runs fn at once when no action is live, else once every action queued
// before now has been freed or has left the order. (The clients' name for
// it, AvQueueCallback, belongs to their agent view interface.)
void ActionOrderQueueCallback(ActionCallbackProc fn);
void AvCancelArrivalWait(uint32_t key);
void AvFlushWorldView();
bool IsActionOrderStalled();
// Under congestion: every record leaves the order and the callbacks among
// them run, in order; the actions stay in their views' queues.
void ActionOrderFlush();
// Live actions in the global order (callbacks included).
uint32_t ActionOrderCount();

// Part of the view's update: death, congestion and catch-up, then the queue.
void CharViewDriveActions(CCharView *view);
// Processes the queue until it stops (an action waits or the queue is empty).
void CharViewProcessActions(CCharView *view);
void CharViewFlushActionQueues(CCharView *view);
void CharViewFreeActions(CCharView *view);
void ActionOrderFreeAll();

// Handlers and services of the view's other parts that the queue calls.
void CharViewAttack(CCharView *view, IAgentView::ActionChar *action);
void CharViewEmote(CCharView *view, IAgentView::ActionChar *action);
void CharViewCheer(CCharView *view, IAgentView::ActionChar *action);
void CharViewSkillActivate(CCharView *view, IAgentView::ActionChar *action);
void CharViewSkillCast(CCharView *view, IAgentView::ActionChar *action);
