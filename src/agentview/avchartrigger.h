// Character triggers: the moments of a character's animations (a blow
// lands, a wind-up ends, a foot falls, a sequence ends) as timed triggers
// in the view's list, with the pending bits they keep in m_animState.
#pragma once
#include <cstdint>

#include "agentview/avchareffect.h"
#include "agentview/avtrigger.h"

class CCharView;

inline constexpr uint32_t CHAR_TRIGGER_COMBAT_END = 1;
inline constexpr uint32_t CHAR_TRIGGER_HAND_PROJECTILE = 2;
inline constexpr uint32_t CHAR_TRIGGER_SEQUENCE_END = 3;
inline constexpr uint32_t CHAR_TRIGGER_DELAYED_ATTACK = 4;
inline constexpr uint32_t CHAR_TRIGGER_DELAYED_CAST = 5;
inline constexpr uint32_t CHAR_TRIGGER_END = 6;
inline constexpr uint32_t CHAR_TRIGGER_RELEASE = 7;
inline constexpr uint32_t CHAR_TRIGGER_HIT = 8;
inline constexpr uint32_t CHAR_TRIGGER_FIDGET = 9;
inline constexpr uint32_t CHAR_TRIGGER_FOOTSTEP = 10;
inline constexpr uint32_t CHAR_TRIGGER_FLASH_END = 13;
inline constexpr uint32_t CHAR_TRIGGER_ARRIVAL = 14;
inline constexpr uint32_t CHAR_TRIGGER_PICK_UP = 16;
inline constexpr uint32_t CHAR_TRIGGER_SWING = 18;
inline constexpr uint32_t CHAR_TRIGGER_STAGGER = 19;
inline constexpr uint32_t CHAR_TRIGGER_LINK_REMOVE = 21;
inline constexpr uint32_t CHAR_TRIGGER_CODES = 22;

// One row per code.
struct CharTriggerRow {
    uint32_t pendingBits;  // OR-ed into m_animState while one is pending
    bool firedOnFlush;     // a flush fires it rather than cancelling it
    uint32_t event;        // the sequence event that places it
};
extern const CharTriggerRow g_charTriggerTable[CHAR_TRIGGER_CODES];


IAgentView::CTrigger *AddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA, uint32_t paramB);
IAgentView::CTrigger *FindTrigger(CCharView *view, uint32_t code);
IAgentView::CTrigger *FindPendingTrigger(CCharView *view, uint32_t code);
// Every pending one of the code without waiting actions.
void CancelTriggers(CCharView *view, uint32_t code);
// Only the first pending one of the code, when nothing waits on it.
void CancelTrigger(CCharView *view, uint32_t code);
// Fires every trigger up to the one last now; a flush cancels the codes the
// table does not fire on flush.
void FireTriggers(CCharView *view, bool flush);
// Cancels every trigger of the view still listed.
void CharTriggerCancelList(CCharView *view);

void ScheduleFidget(CCharView *view);
inline void CharViewScheduleIdleFidget(CCharView *view) { ScheduleFidget(view); }
void CharViewStartSequence(CCharView *view);
void CharViewProcessTrigger(CCharView *view, IAgentView::CTrigger *trigger);

// Services of the view's other parts that the triggers call.
void CharViewPlayDelayedSequence(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                                 bool formMatches);
void CharViewAttachHandProjectile(CCharView *view);

// The splash of the controlled agent's step on some surfaces (our own file).
inline constexpr uint32_t CHAR_MODEL_STEP_SPLASH = 0x0001A3F2;
