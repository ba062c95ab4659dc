// The character effect queue: the consequences the character client reports
// (damage and healing, stats, status, death and resurrection, level,
// allegiance, outcomes, auras, effect models). Each entry point changes the
// cached character data at once and queues an effect on the view; the view
// shows it when the action it is bound to has run.
#pragma once
#include <cstdint>

#include "agentview/avrecords.h"

class CCharView;

inline constexpr uint32_t CHAR_EFFECT_AURA = 0;
inline constexpr uint32_t CHAR_EFFECT_SHAKE = 1;
inline constexpr uint32_t CHAR_EFFECT_DAMAGE = 2;
inline constexpr uint32_t CHAR_EFFECT_MARKER = 3;
inline constexpr uint32_t CHAR_EFFECT_FLOATER_A = 4;
inline constexpr uint32_t CHAR_EFFECT_FLOATER_B = 5;
inline constexpr uint32_t CHAR_EFFECT_LEVEL = 6;
inline constexpr uint32_t CHAR_EFFECT_ATTACK_OUTCOME = 7;
inline constexpr uint32_t CHAR_EFFECT_ALLEGIANCE = 8;
inline constexpr uint32_t CHAR_EFFECT_MODEL = 9;
inline constexpr uint32_t CHAR_EFFECT_POINT = 10;
inline constexpr uint32_t CHAR_EFFECT_STAT_CHANGE = 11;
inline constexpr uint32_t CHAR_EFFECT_STAT_SET = 12;
inline constexpr uint32_t CHAR_EFFECT_NUMBER = 13;
inline constexpr uint32_t CHAR_EFFECT_STAT_MAX = 14;
inline constexpr uint32_t CHAR_EFFECT_STAT_RATE = 15;
inline constexpr uint32_t CHAR_EFFECT_ENERGY_CHANGE = 16;
inline constexpr uint32_t CHAR_EFFECT_STATUS_NOW = 17;
inline constexpr uint32_t CHAR_EFFECT_STATUS = 18;
inline constexpr uint32_t CHAR_EFFECT_STAGGER = 19;

// Damage flags (q4 of a damage effect).
inline constexpr uint32_t CHAR_DAMAGE_OWN_NUMBER = 0x1;
inline constexpr uint32_t CHAR_DAMAGE_NOT_CACHED = 0x2;
inline constexpr uint32_t CHAR_DAMAGE_NO_ANIMATION = 0x10000;  // a death or stagger follows
inline constexpr uint32_t CHAR_DAMAGE_REACTED = 0x20000;

// UI notices of the effects.
inline constexpr uint32_t AV_MSG_CHAR_MARKER = 0x1000000A;   // {agent id, marker}
inline constexpr uint32_t AV_MSG_CHAR_POINTS = 0x1000000B;   // {points lost, skill id}
inline constexpr uint32_t AV_MSG_CHAR_DAMAGE_TINT = 0x1000001F;  // {colour, 1}
inline constexpr uint32_t AV_MSG_CHAR_SHAKE = 0x10000072;    // {16.0, 0.25, agent id}
inline constexpr uint32_t AV_MSG_CHAR_DIED = 0x1000008B;
inline constexpr uint32_t AV_MSG_CHAR_RISEN = 0x1000008C;

struct AvShakeNotice {
    float strength;
    float seconds;
    uint32_t agentId;
};

// The queue.
IAgentView::EffectChar *QueueEffect(CCharView *view, uint32_t code);
void FreeEffect(IAgentView::EffectChar *effect);
// Runs the unbound effects at the head of the queue, then lowers the visible
// energy and health B to the cached fractions.
void RunFreeEffects(CCharView *view);
// Runs every effect bound to the action, each with the effects queued ahead
// of it on its view.
void RunActionEffects(IAgentView::ActionChar *action);
// Runs every queued effect, bound or not (flushing).
void CharViewRunAllEffects(CCharView *view);
// Frees every queued effect unprocessed (destruction).
void CharViewFreeEffects(CCharView *view);

// Entry points. Amounts and values are fractions of the stat's maximum.
void QueueAura(CCharView *view, uint32_t aura, bool on);
void QueueShake(CCharView *view);
void QueueDamage(CCharView *view, uint32_t source, float amount, uint32_t skill, uint32_t flags);
void SetMarker(CCharView *view, uint32_t value);
void QueueFloaterA(CCharView *view, uint32_t value);
void QueueFloaterB(CCharView *view, uint32_t kind, uint32_t value);
void QueueLevel(CCharView *view, uint32_t level);
void QueueAttackOutcome(CCharView *view, uint32_t attacker, uint32_t outcome);
void QueueAllegiance(CCharView *view, uint32_t allegiance);
void QueueEffectModel(CCharView *view, uint32_t follow, uint32_t effect);
void QueuePointEffect(CCharView *view, const float point[2], uint32_t plane, uint32_t value, uint32_t effect,
                              float seconds, uint32_t teamColour);
void QueueStatChange(CCharView *view, uint32_t source, uint32_t stat, float amount, uint32_t skill,
                             uint32_t flags);
void QueueStatSet(CCharView *view, uint32_t stat, float value, float rate);
void QueueNumber(CCharView *view, uint32_t value0, uint32_t value);
void QueueStatMax(CCharView *view, uint32_t stat, uint32_t maximum);
void QueueStatRate(CCharView *view, uint32_t stat, float rate);
void QueueEnergyChange(CCharView *view, uint32_t stat, float amount);
void SetStatusNow(CCharView *view, uint32_t status);
void QueueStatus(CCharView *view, uint32_t status);
void QueueStagger(CCharView *view, float seconds);

// The stagger's two sequences, both scaled down so they fit into `seconds`.
void CharStaggerDurations(float seconds, float *d56, float *d58);
// The pain sound key a hit of `amount` (0 or negative) plays for a uniform
// r in [0, 1), or 0 for none.
uint32_t CharPainSoundKey(float amount, float r);
