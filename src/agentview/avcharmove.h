// How a character view plays its animations: the state bits and timing of
// the sequence an animation names, the walking and running choice from the
// ground velocity, the idle choice, combat stance, the seated pose,
// scripted sequences and layers, and what follows when a sequence ends.
#pragma once
#include <cstdint>

#include "agentview/avcharanim.h"

class CCharView;

// Animation state bits (m_animState) that playing animations sets and reads.
inline constexpr uint32_t CHAR_ANIM_STATE_CAST = 0x1;
inline constexpr uint32_t CHAR_ANIM_STATE_MUSIC = 0x2;
inline constexpr uint32_t CHAR_ANIM_STATE_LOOPING = 0x4;
inline constexpr uint32_t CHAR_ANIM_STATE_MOVING = 0x8;
inline constexpr uint32_t CHAR_ANIM_STATE_STAGGER = 0x10;
inline constexpr uint32_t CHAR_ANIM_STATE_ATTACK = 0x20;
inline constexpr uint32_t CHAR_ANIM_STATE_DELAYED_ATTACK = 0x100;
inline constexpr uint32_t CHAR_ANIM_STATE_DELAYED_CAST = 0x200;
inline constexpr uint32_t CHAR_ANIM_STATE_BLOCKED = 0x400;

// Animations the choices below name.
inline constexpr uint32_t CHAR_ANIM_HOLD_A = 0;
inline constexpr uint32_t CHAR_ANIM_HOLD_B = 1;
inline constexpr uint32_t CHAR_ANIM_IDLE = 2;
inline constexpr uint32_t CHAR_ANIM_COMBAT_IDLE = 3;
inline constexpr uint32_t CHAR_ANIM_IDLE_FIDGET = 6;
inline constexpr uint32_t CHAR_ANIM_COMBAT_FIDGET = 7;
inline constexpr uint32_t CHAR_ANIM_SEQUENCE = 12;
inline constexpr uint32_t CHAR_ANIM_FORM_ENTRY = 15;
inline constexpr uint32_t CHAR_ANIM_SEATED = 16;
inline constexpr uint32_t CHAR_ANIM_TURN_LEFT = 31;
inline constexpr uint32_t CHAR_ANIM_TURN_RIGHT = 32;
inline constexpr uint32_t CHAR_ANIM_PICK_UP = 33;
inline constexpr uint32_t CHAR_ANIM_SKILL_CAST = 45;
inline constexpr uint32_t CHAR_ANIM_STAGGER_LOOP = 57;
inline constexpr uint32_t CHAR_ANIM_SCRIPTED_LOOP = 59;
inline constexpr uint32_t CHAR_ANIM_SCRIPTED_ONCE = 60;
inline constexpr uint32_t CHAR_ANIM_DEAD = 61;
inline constexpr uint32_t CHAR_ANIM_DYING = 62;

// Faster than this a sequence is not worth playing sped up: it plays at 1.
inline constexpr float CHAR_ANIM_SPEED_MAX = 50.0f;
// Combat stance ends this long after the last hostile event.
inline constexpr float CHAR_COMBAT_STANCE_SECONDS = 4.0f;
// Scripted sequences do not replace animations above this priority.
inline constexpr uint32_t CHAR_ANIM_SCRIPTED_PRIORITY_MAX = 768;
inline constexpr float CHAR_DYING_SHADOW_FADE_SECONDS = 5.0f;
// Squared ground speeds of running (players only) and walking fast.
inline constexpr float CHAR_MOVE_RUN_SPEED2 = 99225.0f;   // 315^2
inline constexpr float CHAR_MOVE_WALK_SPEED2 = 22500.0f;  // 150^2

// Priority of an animation; CHAR_ANIM_NONE has 0.
uint32_t CharViewAnimationPriority(uint32_t animation);
// The view's current animation table: the monster form's while it has one.
CCharAnimData *CharViewAnimTable(const CCharView *view);

// Speed of a sequence of `sequenceSeconds` asked to last `requested`
// seconds (+infinity: its own length). A speed above CHAR_ANIM_SPEED_MAX,
// or one that is not a positive number, answers false with 1.0.
bool CharAnimSpeed(float sequenceSeconds, float requested, float *speed);
// Direction 0..7 of a velocity against the facing: 0 ahead, 4 behind,
// 1..3 to one side and 5..7 to the other.
uint32_t CharMoveDirection(const float facing[2], float vx, float vy);
// The movement animation of a row (0..4) and direction.
uint32_t CharMoveAnimation(uint32_t row, uint32_t direction);

// State bits as the new animation leaves them.
void UpdateAnimBits(CCharView *view, uint32_t animation);
// Plays an animation with the given sequence (index -1: none, nothing new
// starts) lasting `duration` seconds (+infinity: its own length).
void PlayAnimation(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex,
                              float duration);
// The animation's sequence for the held weapon class, at natural speed.
void PlayAnimationById(CCharView *view, uint32_t animation);
void PlayAnimationTimed(CCharView *view, uint32_t animation, float duration);
// The sequence the next animate step starts; a looping sequence already
// playing is not restarted.
void SetSequence(CCharView *view, uint32_t sequenceId, int32_t sequenceIndex, float duration);

// CHAR_ANIM_NONE when standing still without turning.
uint32_t CharViewGetMovementAnimation(CCharView *view);
uint32_t CharViewIdleAnimation(CCharView *view);
void CharViewPlayIdle(CCharView *view);
// Dead, else moving, else idle.
uint32_t CharViewMovementOrIdle(CCharView *view);
void CharViewPlayMovementOrIdle(CCharView *view);

void EnterCombatStance(CCharView *view);
// `fromTrigger`: called by the stance's own ending trigger.
void LeaveCombatStance(CCharView *view, bool fromTrigger);
void EnterSeatedPose(CCharView *view);

// False when the sequence (with its variant) is not in the model or the
// current animation may not be replaced.
bool PlayScriptedSequence(CCharView *view, uint32_t sequenceId, bool once, uint32_t variant);
void EndScriptedSequence(CCharView *view);
void SequenceLayerStart(CCharView *view, uint32_t key, bool once);
void SequenceLayerStop(CCharView *view, uint32_t key);
void SequenceLayerSetWeight(CCharView *view, uint32_t key, float weight);
// Moves the running layer to a fraction (0..1) of its time range.
void SequenceLayerSetPhase(CCharView *view, uint32_t key, float fraction);

// The sequence of `animation` ended (its end trigger fell due).
void CharViewSequenceEnded(CCharView *view, uint32_t animation);
