// When an attack or a skill lands: the character client reports an attack
// once, with its interval, and a skill with its activation time, and the
// view makes the impact moment of whatever sequence the model has fall where
// the game's timing puts it, by scaling the sequence or by playing a wind-up
// first and starting the sequence later. Also the hit reaction a character
// plays on its target, the impact models, emotes and cheers.
#pragma once
#include <cstdint>

#include "agentview/avrecords.h"

class CCharView;

// Animations of attacks, casts and hits.
inline constexpr uint32_t CHAR_ANIM_WIND_UP = 35;
inline constexpr uint32_t CHAR_ANIM_ATTACK = 41;
inline constexpr uint32_t CHAR_ANIM_ATTACK_NEXT = 42;
inline constexpr uint32_t CHAR_ANIM_ATTACK_VALUE = 43;
inline constexpr uint32_t CHAR_ANIM_ATTACK_AGAIN = 44;
inline constexpr uint32_t CHAR_ANIM_SKILL_ATTACK = 45;
inline constexpr uint32_t CHAR_ANIM_EMOTE = 12;
inline constexpr uint32_t CHAR_ANIM_EMOTE_LOOP = 13;
inline constexpr uint32_t CHAR_ANIM_HIT = 53;
inline constexpr uint32_t CHAR_ANIM_HIT_HELD = 54;

// Sequence events that place the moments of an attack.
inline constexpr uint32_t CHAR_EVENT_HIT = 1;
inline constexpr uint32_t CHAR_EVENT_SECOND = 19;
inline constexpr uint32_t CHAR_EVENT_RELEASE = 21;

// Casts shorter than this play no animation.
inline constexpr float CHAR_CAST_MIN = 0.1f;
// The next attack of a combo takes this much longer.
inline constexpr float CHAR_ATTACK_NEXT_FACTOR = 1.25f;

// {agent id, skill id, end, duration}
inline constexpr uint32_t AV_MSG_CHAR_SKILL_TIMING = 0x10000027;
struct AvSkillTimingNotice {
    uint32_t agentId;
    uint32_t skillId;
    float end;
    float duration;
};

// Hit reaction flags (a damage effect's flags, plus the owner's kind).
inline constexpr uint32_t CHAR_HIT_HEAVY = 0x1;
inline constexpr uint32_t CHAR_HIT_NO_ANIMATION = 0x10000;
inline constexpr uint32_t CHAR_HIT_SILENT = 0x40000;
inline constexpr uint32_t CHAR_HIT_WEAPON_SOUND = 0x80000;

// The moments of one attack, in seconds from now. A wind-up plays for
// `lead` seconds first when the sequence would reach its hit too early;
// otherwise the sequence plays `scale` times its own length.
struct CharAttackTimes {
    float swing;    // trigger 18
    float hit;      // trigger 8
    float end;      // trigger 6
    float second;   // trigger 2; +infinity: none
    float release;  // trigger 7; +infinity: none
    float lead;     // > 0: a wind-up first
    float scale;    // the sequence's duration factor without a wind-up
};

// The moments for a sequence whose hit event comes `hitEvent` seconds in
// (+infinity: none), with its second and release events (+infinity: none).
// An interval that is not a positive number stands for the interval the
// sequence's own timing implies: it plays at its own speed.
CharAttackTimes CharAttackTiming(float hitEvent, float secondEvent, float releaseEvent, float interval, bool special);

// Plays an attack sequence timed to the interval and adds its triggers;
// `trail` (may be null) takes the trail class for a bow or a spear.
// `duration` is the length asked of the sequence, `end` the moment the
// attack ends.
void AttackTiming(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex,
                          bool special, float interval, uint32_t streakClass, uint32_t trailClass, float *duration,
                          float *end, uint8_t *trail);

// The server's attack speed; a zero (or otherwise unusable) value is logged
// and leaves the one before.
void SetAttackSpeed(CCharView *view, float interval, float modifier);
void PreloadSkillModels(uint32_t skill);

// An impact model of kind 0..2 on this character's side, facing `other`.
void ImpactModel(CCharView *view, const CCharView *other, uint32_t kind);
// The target shows the impact of kind facing the attacker (the effect
// queue's outcome of an attack).
void CharViewPlayImpactModel(CCharView *attacker, CCharView *target, uint32_t kind, uint32_t facingAgent);
// The attacker's blow lands on the target: impact sound and model, then the
// target's flinch unless the hit fells or staggers it.
void HitReaction(CCharView *attacker, CCharView *target, uint32_t flags, uint32_t weapon);

// The delayed attack or cast sequence of triggers 4 and 5; a sequence chosen
// for another form is looked up again.
void CharViewPlayDelayedSequence(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                                 bool formMatches);

// The cheer sequence of a profession (1..10, others) and body variant.
uint32_t CharCheerSequence(uint32_t profession, bool bodyVariant);

// Action handlers (codes 3, 5, 6, 21 and 25); each frees its action.
void CharViewAttack(CCharView *view, IAgentView::ActionChar *action);
void CharViewEmote(CCharView *view, IAgentView::ActionChar *action);
void CharViewCheer(CCharView *view, IAgentView::ActionChar *action);
void CharViewSkillActivate(CCharView *view, IAgentView::ActionChar *action);
void CharViewSkillCast(CCharView *view, IAgentView::ActionChar *action);
