/*
 * Chooses which animation a character plays and records it on the view. The pickers turn velocity,
 * status bits and flags into an animation id; the play functions look up a sequence for it by
 * weapon class, update the state bits and music cue, and end in SetSequence, which stores the
 * sequence and its speed and raises flags for whoever drives the model. When a sequence ends,
 * CharViewSequenceEnded picks what follows through the same path. Combat stance is a flag held up
 * by a timed trigger and steers the idle and movement choice. Sequence layers go straight to the
 * model and leave this state alone.
 */
#include "agentview/avcharmove.h"

#include <cmath>
#include <limits>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchartrigger.h"
#include "agentview/avmanager.h"
#include "agentview/avmusic.h"
#include "agentview/avseq.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"

namespace {

// As a duration this means no time limit: CharAnimSpeed answers it with the sequence's natural
// speed of 1.0.
constexpr float CHAR_FOREVER = std::numeric_limits<float>::infinity();
constexpr uint32_t CHAR_STATUS_MOVE_ROW0 = 0x8;
constexpr uint32_t CHAR_STATUS_HOLD_B = 0x2000;
constexpr uint32_t CHAR_STATUS_HOLD_A = 0x4000;
constexpr uint32_t CHAR_CLASS_FLAG_RANDOM_COMBAT_IDLE = 0x8000;
constexpr uint32_t AV_MSG_CONTROLLED_DYING = 0x1000008B;
constexpr uint32_t CHAR_STAGGER_PRIORITY_MAX = 512;
// Sequence flags of a layer: played once, or looping.
constexpr uint32_t CHAR_LAYER_ONCE = 4;
constexpr uint32_t CHAR_LAYER_LOOP = 12;
// The model library's flag that keeps a layer playing where it is.
constexpr uint32_t CHAR_LAYER_KEEP_PLAYING = 0x10;

constexpr float CHAR_DIR_AHEAD = 0.92388f;  // cos 22.5 degrees
constexpr float CHAR_DIR_SIDE = 0.382683f;  // cos 67.5 degrees

// Rows come from CharViewGetMovementAnimation: 0 for the status bit, 1 a running player, 2 walking
// speed, 3 the same in combat, 4 anything slower. Columns are the directions of CharMoveDirection,
// 0 ahead and 4 backwards. Columns 3 to 5 are alike in every row, so moving backwards looks the
// same at each speed.
constexpr uint8_t s_moveTable[5][8] = {
    {29, 29, 29, 20, 18, 19, 29, 29},
    {30, 30, 26, 20, 18, 19, 25, 30},
    {24, 28, 26, 20, 18, 19, 25, 27},
    {21, 23, 26, 20, 18, 19, 25, 22},
    {17, 17, 17, 20, 18, 19, 17, 17},
};

// Seated and knocked-down poses by the stance index 1..5.
constexpr uint32_t s_stanceSequences[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

// Combat idle, now and then its fidget.
uint32_t s_CombatIdle() {
    // The low three bits give 0 to 7: 0 to 4 pick the fidget id and 5 to 7 the idle.
    return (RandomUnsigned() & 7) < 5 ? CHAR_ANIM_COMBAT_FIDGET : CHAR_ANIM_COMBAT_IDLE;
}

}  // namespace

uint32_t CharViewAnimationPriority(uint32_t animation) {
    // An id past the table ranks 0, so a view without a valid animation never outranks a scripted
    // sequence.
    return animation < CHAR_ANIMATIONS ? g_charAnimTable[animation].priority : 0;
}

CCharAnimData *CharViewAnimTable(const CCharView *view) {
    // While a monster form is worn its table replaces the character's own, because the sequence
    // indices must fit the form's model.
    return view->m_formAnimData ? view->m_formAnimData : view->m_animData;
}

bool CharAnimSpeed(float sequenceSeconds, float requested, float *speed) {
    *speed = 1.0f;
    // Infinity is handled before the division, which would give 0 and be refused below.
    if (std::isinf(requested) && requested > 0)
        return true;
    // A 2 second sequence asked for in 1 second plays at 2.0. On refusal the speed stays 1.0, so
    // the caller can use it either way.
    const float s = sequenceSeconds / requested;
    // A zero, negative or NaN rate would stall the sequence as surely as a
    // huge one would blur it.
    if (!(s > 0) || s > CHAR_ANIM_SPEED_MAX)
        return false;
    *speed = s;
    return true;
}

// Splits the circle into eight sectors of 45 degrees, centred on the facing. With facing (1, 0),
// moving (1, 1) gives 7, (0, 1) gives 6 and (0, -1) gives 2. The facing must have unit length and
// the velocity must not be zero, which CharViewGetMovementAnimation rules out before it calls.
uint32_t CharMoveDirection(const float facing[2], float vx, float vy) {
    const float length = std::sqrt(vx * vx + vy * vy);
    const float nx = vx / length, ny = vy / length;
    const float d = facing[0] * nx + facing[1] * ny;
    if (d > CHAR_DIR_AHEAD)
        return 0;
    if (d < -CHAR_DIR_AHEAD)
        return 4;
    // The sign of the cross product of facing and motion tells the sides apart: not negative means
    // counterclockwise from the facing, directions 5 to 7.
    const bool first = ny * facing[0] - nx * facing[1] >= 0;
    if (d > CHAR_DIR_SIDE)
        return first ? 7 : 1;
    if (d > -CHAR_DIR_SIDE)
        return first ? 6 : 2;
    return first ? 5 : 3;
}

uint32_t CharMoveAnimation(uint32_t row, uint32_t direction) {
    // Nothing is checked here: the row must be 0 to 4 and the direction 0 to 7.
    return s_moveTable[row][direction];
}

// Must run while m_animation still names the animation being left, whose setBits are cleared here.
// Its keptBits are not, so they outlast it. The attack bit goes unless the new row's keepMask
// holds it. New bits are set last, so one that is both cleared and set stays on.
void UpdateAnimBits(CCharView *view, uint32_t animation) {
    const CharAnimRow &row = g_charAnimTable[animation];
    const uint32_t set = row.setBits | row.keptBits;
    uint32_t clear = (row.keepMask & CHAR_ANIM_STATE_ATTACK) ? 0 : CHAR_ANIM_STATE_ATTACK;
    if (view->m_animation < CHAR_ANIMATIONS)
        clear |= g_charAnimTable[view->m_animation].setBits;
    view->m_animState = (view->m_animState & ~clear) | set;
}

void PlayAnimation(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex,
                              float duration) {
    ASSERTMSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    // Remembered before the bits change, so that only a switch touches the cue: it is added when
    // the music bit comes on and removed when it goes, and moving from one music animation to
    // another leaves it alone.
    const uint32_t music = view->m_animState & CHAR_ANIM_STATE_MUSIC;
    UpdateAnimBits(view, animation);
    if (view->IsPlayer() && (view->m_animState & CHAR_ANIM_STATE_MUSIC) != music) {
        if (music)
            AvMusicRemoveCue(view->m_agentId);
        else
            AvMusicAddCue(view->m_agentId, view->m_position, sequenceId);
    }
    // Stored only after UpdateAnimBits has read the old value.
    view->m_animation = animation;
    SetSequence(view, sequenceId, sequenceIndex, duration);
}

void PlayAnimationTimed(CCharView *view, uint32_t animation, float duration) {
    uint32_t id = SEQ_NONE;
    int32_t index = SEQ_INDEX_UNDEFINED;
    // A failed lookup still makes the animation current, with its bits and priority, but without a
    // sequence; SetSequence then gives it a duration of 1 second.
    if (!AnimLookup(CharViewAnimTable(view), view->m_weaponClass, animation, &id, &index))
        index = SEQ_INDEX_UNDEFINED;
    PlayAnimation(view, animation, id, index, duration);
}

void PlayAnimationById(CCharView *view, uint32_t animation) {
    PlayAnimationTimed(view, animation, CHAR_FOREVER);
}

void SetSequence(CCharView *view, uint32_t sequenceId, int32_t sequenceIndex, float duration) {
    view->m_charFlags |= CHAR_FLAG_NEW_ANIM;
    // The restart is spared only when the same sequence is set again and the looping bit is on, so
    // a walk chosen anew does not jump to its start. PlayAnimation has already updated that bit
    // for the new animation.
    if (sequenceIndex != view->m_seqIndex || !(view->m_animState & CHAR_ANIM_STATE_LOOPING))
        view->m_charFlags |= CHAR_FLAG_RESTART_SEQ;
    float speed = 1.0f;
    if (sequenceIndex == SEQ_INDEX_UNDEFINED || !view->m_model) {
        view->m_seqDuration = 1.0f;
    } else {
        ModelSequenceInfo info{};
        ModelGetSequenceInfo(view->m_model, uint32_t(sequenceIndex), &info);
        view->m_seqDuration = info.seconds;
        if (!CharAnimSpeed(info.seconds, duration, &speed))
            AvLogf(2, u"Animation scale limit exceeded (agent %u, sequence 0x%x: %g s in %g s)", view->m_agentId,
                   sequenceId, double(info.seconds), double(duration));
    }
    view->m_animSpeed = speed;
    view->m_seqIndex = sequenceIndex;
    view->m_seqId = sequenceId;
}

uint32_t CharViewGetMovementAnimation(CCharView *view) {
    const float vx = view->m_velocity[0], vy = view->m_velocity[1];
    const float speed2 = vx * vx + vy * vy;
    // Standing still, turning on the spot is all that counts as movement; if both turn flags are
    // set, left wins.
    if (speed2 == 0) {
        if (view->m_viewFlags & AV_VIEW_FLAG_TURN_LEFT)
            return CHAR_ANIM_TURN_LEFT;
        if (view->m_viewFlags & AV_VIEW_FLAG_TURN_RIGHT)
            return CHAR_ANIM_TURN_RIGHT;
        return CHAR_ANIM_NONE;
    }
    // The first test that holds wins: the status bit overrides any speed, and a player at running
    // speed gets row 1 even in combat. Characters that are not players have no running row and
    // stay in 2 or 3 however fast they go.
    uint32_t row = 4;
    if (view->m_dataVisible.status & CHAR_STATUS_MOVE_ROW0)
        row = 0;
    else if (view->IsPlayer() && speed2 >= CHAR_MOVE_RUN_SPEED2)
        row = 1;
    else if (speed2 >= CHAR_MOVE_WALK_SPEED2)
        row = (view->m_charFlags & CHAR_FLAG_COMBAT) ? 3 : 2;
    return CharMoveAnimation(row, CharMoveDirection(view->m_facing, vx, vy));
}

uint32_t CharViewIdleAnimation(CCharView *view) {
    if (view->IsDead())
        return CHAR_ANIM_DEAD;
    if (view->m_dataVisible.status & CHAR_STATUS_HOLD_A)
        return CHAR_ANIM_HOLD_A;
    if (view->m_dataVisible.status & CHAR_STATUS_HOLD_B)
        return CHAR_ANIM_HOLD_B;
    // Out of combat, a class with this flag takes a combat idle for one of the four values drawn.
    if ((view->m_charFlags & CHAR_FLAG_COMBAT) ||
        ((view->GetClassFlags() & CHAR_CLASS_FLAG_RANDOM_COMBAT_IDLE) && (RandomUnsigned() & 3) == 3))
        return s_CombatIdle();
    return CHAR_ANIM_IDLE;
}

void CharViewPlayIdle(CCharView *view) {
    PlayAnimationById(view, CharViewIdleAnimation(view));
}

uint32_t CharViewMovementOrIdle(CCharView *view) {
    // Death is tested before movement, so a velocity still set on a dead character does not make
    // it walk.
    if (view->IsDead())
        return CHAR_ANIM_DEAD;
    const uint32_t movement = CharViewGetMovementAnimation(view);
    return movement != CHAR_ANIM_NONE ? movement : CharViewIdleAnimation(view);
}

void CharViewPlayMovementOrIdle(CCharView *view) {
    PlayAnimationById(view, CharViewMovementOrIdle(view));
}

// Each call starts the time anew: the pending end is cancelled and a fresh one added, so the
// stance ends CHAR_COMBAT_STANCE_SECONDS after the last call. The alert is raised only on entry,
// to pair with the single drop in LeaveCombatStance.
void EnterCombatStance(CCharView *view) {
    if (view->m_charFlags & CHAR_FLAG_COMBAT) {
        CancelTrigger(view, CHAR_TRIGGER_COMBAT_END);
    } else {
        if (view->m_charFlags & CHAR_FLAG_PARTY)
            ManagerAlertRaise();
        // Only a plain idle is swapped at once; an attack or a movement plays on, and the combat
        // flag takes effect at the next choice.
        if (view->m_animation == CHAR_ANIM_IDLE || view->m_animation == CHAR_ANIM_IDLE_FIDGET)
            PlayAnimationById(view, CHAR_ANIM_COMBAT_IDLE);
        view->m_charFlags |= CHAR_FLAG_COMBAT;
    }
    AddTrigger(view, CHAR_COMBAT_STANCE_SECONDS, CHAR_TRIGGER_COMBAT_END, 0, 0);
}

void LeaveCombatStance(CCharView *view, bool fromTrigger) {
    if (!(view->m_charFlags & CHAR_FLAG_COMBAT))
        return;
    view->m_charFlags &= ~CHAR_FLAG_COMBAT;
    // When the trigger itself made the call there is no pending end to cancel.
    if (!fromTrigger)
        CancelTrigger(view, CHAR_TRIGGER_COMBAT_END);
    if (view->m_charFlags & CHAR_FLAG_PARTY)
        ManagerAlertDrop();
    if (view->m_animation == CHAR_ANIM_COMBAT_IDLE || view->m_animation == CHAR_ANIM_COMBAT_FIDGET)
        PlayAnimationById(view, CHAR_ANIM_IDLE);
}

void EnterSeatedPose(CCharView *view) {
    view->m_charFlags |= CHAR_FLAG_SEATED;
    const uint32_t stance = view->m_dataVisible.stance;
    // Stances 1 to 5 map to entries 0 to 4, so stance 3 takes the third pose. Any other stance, or
    // a model without that sequence, falls through to the ordinary seated animation.
    if (stance >= 1 && stance <= 5 && view->m_model) {
        const uint32_t id = s_stanceSequences[stance - 1];
        uint32_t count = 0, first = 0;
        ModelFindSequences(view->m_model, id, &count, &first);
        if (count) {
            PlayAnimation(view, CHAR_ANIM_SEATED, id, int32_t(first), CHAR_FOREVER);
            return;
        }
    }
    PlayAnimationById(view, CHAR_ANIM_SEATED);
}

// Returns false and leaves the view untouched when the current animation ranks too high, there is
// no model, or the variant does not exist. Variants are consecutive sequences: with 3 found from
// index 10, variant 2 plays index 12 and variant 3 is refused.
bool PlayScriptedSequence(CCharView *view, uint32_t sequenceId, bool once, uint32_t variant) {
    if (CharViewAnimationPriority(view->m_animation) > CHAR_ANIM_SCRIPTED_PRIORITY_MAX || !view->m_model)
        return false;
    uint32_t count = 0, first = 0;
    ModelFindSequences(view->m_model, sequenceId, &count, &first);
    if (variant >= count)
        return false;
    PlayAnimation(view, once ? CHAR_ANIM_SCRIPTED_ONCE : CHAR_ANIM_SCRIPTED_LOOP, sequenceId,
                             int32_t(first + variant), CHAR_FOREVER);
    return true;
}

void EndScriptedSequence(CCharView *view) {
    // The looping kind and any animation that has since taken over are left as they are.
    if (view->m_animation == CHAR_ANIM_SCRIPTED_ONCE)
        CharViewPlayMovementOrIdle(view);
}

void SequenceLayerStart(CCharView *view, uint32_t key, bool once) {
    if (view->m_model)
        ModelPlayDeformers(view->m_model, key, 1.0f, once ? CHAR_LAYER_ONCE : CHAR_LAYER_LOOP);
}

void SequenceLayerStop(CCharView *view, uint32_t key) {
    if (view->m_model)
        ModelStopDeformers(view->m_model, key);
}

void SequenceLayerSetWeight(CCharView *view, uint32_t key, float weight) {
    // The keep flag lets the weight change without starting the layer over.
    if (view->m_model)
        ModelPlayDeformers(view->m_model, key, weight, CHAR_LAYER_LOOP | CHAR_LAYER_KEEP_PLAYING);
}

void SequenceLayerSetPhase(CCharView *view, uint32_t key, float fraction) {
    if (view->m_model)
        ModelSetDeformerPhase(view->m_model, key, fraction);
}

// The argument is the animation that ended; some cases act instead on the one the view holds now.
void CharViewSequenceEnded(CCharView *view, uint32_t animation) {
    switch (animation) {
    case 3:
        if (view->m_charFlags & CHAR_FLAG_COMBAT)
            PlayAnimationById(view, s_CombatIdle());
        else
            CharViewPlayIdle(view);
        break;
    case 4: case 5: case 6: case 7:
        // Animations 4 to 7 each hand over to the one four below, so 6 leads to 2.
        PlayAnimationById(view, animation - 4);
        break;
    case 12: case 58: case 59:
        CharViewPlayIdle(view);
        break;
    case 13: case 60:
        PlayAnimation(view, animation, view->m_seqId, view->m_seqIndex, CHAR_FOREVER);
        break;
    case 17: case 18: case 19: case 20:
    case 24: case 25: case 26: case 27: case 28: case 29: case 30:
        // Sets the same sequence again without touching the state bits, and at natural speed even
        // if it was first played to a set time.
        SetSequence(view, view->m_seqId, view->m_seqIndex, CHAR_FOREVER);
        break;
    case 35: case 36: case 37: case 38: case 39: case 40:
        PlayAnimationById(view, view->m_animation);
        break;
    case 41: case 42: case 43: case 44: case 45: case 46:
    case 47: case 48: case 49: case 50: case 51: case 52:
        // The stance is entered before the choice, so that the idle or movement picked next is
        // already the combat one.
        EnterCombatStance(view);
        CharViewPlayMovementOrIdle(view);
        break;
    case 8: case 9: case 10: case 11: case 14: case 15: case 16: case 33: case 34: case 55:
        CharViewPlayMovementOrIdle(view);
        break;
    case 56: {
        uint32_t id = SEQ_NONE;
        int32_t index = SEQ_INDEX_UNDEFINED;
        // The stagger loop follows only if nothing of higher priority has taken over and the table
        // has a sequence for it.
        if (CharViewAnimationPriority(view->m_animation) <= CHAR_STAGGER_PRIORITY_MAX &&
            AnimLookup(CharViewAnimTable(view), view->m_weaponClass, CHAR_ANIM_STAGGER_LOOP, &id, &index))
            PlayAnimation(view, CHAR_ANIM_STAGGER_LOOP, id, index, CHAR_FOREVER);
        break;
    }
    case 57:
        PlayAnimationById(view, CHAR_ANIM_STAGGER_LOOP);
        break;
    case 62:
        // No animation is started here, so the view keeps the one it has.
        CharViewFreeActions(view);
        if (view->IsControlled())
            FrameBroadcastMsg(AV_MSG_CONTROLLED_DYING, nullptr, nullptr);
        if (view->m_shadow)
            ShadowSetFade(view->m_shadow, CHAR_DYING_SHADOW_FADE_SECONDS);
        break;
    default:  // 0..2 loop; the rest have nothing to follow
        break;
    }
}
