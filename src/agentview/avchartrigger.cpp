/*
 * Schedules and handles the timed triggers of a character view: hits, releases, projectile
 * flights, footsteps, fidgets and sequence ends. AddTrigger links a trigger into the view's list,
 * and CharViewProcessTrigger dispatches it by code when it comes due or FireTriggers forces it.
 * Server actions wait in a trigger's list until its handler runs their effects; a hit passes its
 * actions on to the END trigger instead, which may launch a projectile with an ARRIVAL trigger of
 * its own. Pending triggers of one code share bits in m_animState, so those bits may be cleared
 * only when the last unfired trigger of that code goes.
 */
#include "agentview/avchartrigger.h"

#include <cmath>
#include <limits>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartiming.h"
#include "agentview/avfootprint.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avproj.h"
#include "agentview/avseq.h"
#include "agentview/avsound.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlrand.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "cinematic/cli/cinecliapi.h"
#include "composite/cpsapi.h"
#include "const/constids.h"
#include "const/constview.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlskel.h"
#include "engine/sound/sndmain.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliapi.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

// Indexed by trigger code, so a row's position is its meaning: a new code needs its row at the
// matching place. s_Bits and s_FiredOnFlush are the readers here, and both check the range first.
const CharTriggerRow g_charTriggerTable[CHAR_TRIGGER_CODES] = {
    {0, false, 22},     {0, true, 19},  {0, true, 22},  {0x40, true, 22}, {0x100, true, 22}, {0x200, true, 1},
    {0, true, 21},      {0, true, 22},  {0, true, 22},  {0, false, 22},   {0x80, false, 22}, {0, false, 22},
    {0, false, 22},     {0, true, 22},  {0, true, 1},   {0, true, 1},     {0, true, 22},     {0, false, 18},
    {0, true, 22},      {0, true, 22},  {0, false, 22}, {0, true, 0},
};

namespace {

constexpr uint32_t CLASS_FLAG_QUIET = 0x200;
constexpr uint32_t ANIM_STATE_IDLE_SEQUENCE = 0x4;
constexpr uint32_t UI_SKILL_ENDED = 0x10000024;
constexpr uint32_t EVENT_FOOT_0 = 2;
constexpr uint32_t EVENT_FOOT_1 = 6;
constexpr uint32_t MODEL_START_UNPOSED = 0x2;
constexpr uint32_t MODEL_EFFECT_DAMAGE_FLASH = 8;
constexpr uint32_t DAMAGE_FLAGS = 4;  // payload word of a damage effect
constexpr uint32_t DAMAGE_SOURCE = 0;
// Footsteps: surface kinds of the water and of an unknown surface, the
// mission without water surfaces for them, and how far ahead the splash of
// the controlled agent's step falls (seconds of its velocity).
constexpr uint32_t SURFACE_GROUND = 4;
constexpr uint32_t SURFACE_PROP = 12;
constexpr uint32_t SURFACE_WATER = 32;
constexpr uint32_t SURFACE_DEEP_WATER = 36;
constexpr uint32_t MISSION_NO_WATER_STEPS = 677;
constexpr float FOOTSTEP_LEAD = 0.06f;
constexpr uint32_t POINT_FOOT_0 = 0x0932A411;
constexpr uint32_t POINT_FOOT_1 = 0x5F19F6F2;
// Projectiles leave from this point where the animation table has it, and
// aim this far above the ground at the target.
constexpr uint32_t POINT_LAUNCH = 0xAFF10225;
constexpr float PROJECTILE_TARGET_LIFT = 24.0f;
// A flight longer than this (server data) is not waited for.
constexpr float PROJECTILE_SECONDS_MAX = 3600.0f;
constexpr uint32_t CHAR_STREAK_CLASSES = 12;
constexpr uint32_t EFFECT_HELD_ITEM = 143;
constexpr uint32_t ITEM_TYPE_THROWN = 36;
constexpr uint32_t WEAPON_CLASS_BOW = 4;
// Bow flights of this length or shorter get no flight sound.
constexpr float FLIGHT_SOUND_SECONDS_MIN = 0.25f;
constexpr uint32_t SOUND_KEY_SWING = 5;
// A running animation with a higher priority than this is left alone by the stagger follow-up.
constexpr uint32_t STAGGER_PRIORITY_MAX = 513;
constexpr uint32_t CHAR_ANIM_STAGGERED = 58;

// Gives the m_animState bits that stay set while a trigger of this code is pending. An unknown
// code gives 0, which makes both setting and clearing do nothing.
uint32_t s_Bits(uint32_t code) {
    return code < CHAR_TRIGGER_CODES ? g_charTriggerTable[code].pendingBits : 0;
}

bool s_FiredOnFlush(uint32_t code) {
    return code < CHAR_TRIGGER_CODES && g_charTriggerTable[code].firedOnFlush;
}

// The world view has no agent: its triggers come back through a callback.
void s_WorldTrigger(CTrigger *trigger) {
    if (CCharView *world = CharViewGetWorld())
        CharViewProcessTrigger(world, trigger);
}

// Skips self because the trigger being handled or cancelled may still be listed and unfired. With
// two footsteps pending, for instance, handling the first finds the second and the shared bits
// stay set.
bool s_OtherPending(CCharView *view, const CTrigger *self, uint32_t code) {
    for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (t != self && t->m_code == code && !t->m_fired)
            return true;
    return false;
}

// Unlinks first, so the view's list never holds a cancelled trigger. The record may be reused at
// once, so a caller walking the list must fetch the next node before calling this.
void s_Cancel(CCharView *view, CTrigger *trigger) {
    view->m_triggerList.UnlinkNode(trigger);
    TriggerCancel(trigger);
}

// Clears the skill and streak once no release trigger is listed. FindTrigger also counts one that
// has fired but is still in the list, so the skill data outlives the END trigger while a release
// remains.
void s_EndSkillIfNoRelease(CCharView *view) {
    if (!FindTrigger(view, CHAR_TRIGGER_RELEASE)) {
        view->m_skillId = 0;
        view->m_streakClass = 0;
    }
}

// Reinterprets a payload word as a float without converting its value: 0x3F800000 becomes 1.0f.
// Copying the bytes avoids the undefined behaviour of a pointer cast.
float s_Float(uint32_t bits) {
    float f;
    static_assert(sizeof(f) == sizeof(bits));
    __builtin_memcpy(&f, &bits, sizeof(f));
    return f;
}

// The ground altitude under a map point: false (altitude 0) without a map
// or ground there.
bool s_Ground(const MapPoint &at, float *altitude) {
    MathVec3 normal;
    *altitude = 0;
    return MapIsLoaded() && MapQueryAltitude(at, 0, altitude, &normal);
}

// Returns 0 when the effect number is outside the table; s_Launch then shows no projectile but
// still schedules the arrival.
uint32_t s_ProjectileFile(CCharView *view, uint32_t effect) {
    // A held throwing item flies as itself.
    if (effect == EFFECT_HELD_ITEM && view->m_heldType[0] == ITEM_TYPE_THROWN && view->m_heldItem[0] &&
        ItemCliValidate(view->m_heldItem[0]))
        return ItemCliGetItemData(view->m_heldItem[0])->fileId;
    if (effect >= CONST_EFFECTS) {
        AvLogf(2, u"(AgentId=%u) projectile effect %u unknown", view->m_agentId, effect);
        return 0;
    }
    return AvEffectModelFile(effect);
}

// Reads the payload as p[0] parameter for the arrival trigger, p[1] flight seconds, p[2] effect
// number, p[3] and p[4] target x and y, p[5] target plane. The seconds and coordinates are float
// bit patterns.
void s_Launch(CCharView *view, ActionChar *action) {
    const uint32_t *p = action->payload;
    float seconds = s_Float(p[1]);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected along
    // with negative and overlong times.
    if (!(seconds >= 0 && seconds < PROJECTILE_SECONDS_MAX)) {
        AvLogf(2, u"(AgentId=%u) projectile flight of %g s: arrives at once", view->m_agentId, double(seconds));
        seconds = 0;
    }
    MathVec3 from;
    view->GetPointOnModel(AnimHasActionPoint(CharViewAnimTable(view), POINT_LAUNCH) ? POINT_LAUNCH : CHAR_POINT_HAND_A,
                          &from);
    // Altitude grows downwards, so a larger z lies below the ground. With ground at -100 and a
    // launch point at -90, the start is moved to -101, one unit above the ground.
    if (float ground; s_Ground(MapPoint{from.x, from.y, view->m_plane}, &ground) && from.z > ground)
        from.z = ground - 1.0f;
    DetachModels(view, CHAR_LINK_TYPE_HAND, 0);
    const MapPoint at{s_Float(p[3]), s_Float(p[4]), p[5]};
    const float start[3] = {from.x, from.y, from.z};
    float ground;
    s_Ground(at, &ground);
    // Subtracting raises the aim point, since up is negative z. Without ground s_Ground leaves 0,
    // so the projectile then aims at -24.
    const float end[3] = {at.x, at.y, ground - PROJECTILE_TARGET_LIFT};
    // File 0 means there is no model, and the upper bound is checked before the id is turned into
    // a path in the small fixed buffer.
    if (const uint32_t file = s_ProjectileFile(view, p[2]); file && file < FILE_ID_MAX) {
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        AvProjectile *projectile = ProjectileCreate(path, start, end, seconds, 0);
        if (projectile && view->m_streakClass) {
            if (view->m_streakClass < CHAR_STREAK_CLASSES)
                ProjectileSetStreak(projectile, view->m_streakClass);
            else
                AvLogf(2, u"(AgentId=%u) streak class %u unknown", view->m_agentId, view->m_streakClass);
        }
    }
    if (view->m_weaponClass == WEAPON_CLASS_BOW && seconds > FLIGHT_SOUND_SECONDS_MIN)
        AvPlayFlightSound(seconds, start, end, view->IsControlled());
    // Added whether or not a projectile was created, so the arrival does not depend on the model.
    // A rejected flight time gives a delay of 0.
    AddTrigger(view, seconds, CHAR_TRIGGER_ARRIVAL, p[0], 0);
}

// Prefers the first profession in the visible data, then falls back to the class record, which is
// looked up only for monster and player classes. Returns 0 when neither yields one.
uint32_t s_Profession(CCharView *view) {
    if (view->m_dataVisible.profession[0])
        return view->m_dataVisible.profession[0];
    const uint32_t base = view->m_charClass & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE)
        return 0;
    const uint32_t *record = CharCliClassGetData(view->m_charClass);
    return record ? record[CHAR_DATA_PROF_PRIMARY] : 0;
}

// Plays one step of foot 0 or 1: picks a surface kind, then adds the splash, the step and gear
// sounds and the footprint. The water flags of the character take precedence over the map's
// surface, except in the one excluded mission.
void s_Footstep(CCharView *view, uint32_t foot) {
    foot &= 1;
    const float *pos = view->m_position;
    const bool controlled = view->IsControlled();
    const MapPoint at{pos[0], pos[1], view->m_plane};
    uint32_t kind;
    if ((view->m_charFlags & CHAR_FLAG_IN_WATER) && MissionCliGetMissionId() != MISSION_NO_WATER_STEPS)
        kind = (view->m_charFlags & CHAR_FLAG_DEEP_WATER) ? SURFACE_DEEP_WATER : SURFACE_WATER;
    else
        kind = MapIsLoaded() ? MapGetSurfaceType(at) : 0;
    // Tested before the fallback below, so a step on an unknown surface that becomes
    // SURFACE_GROUND makes no splash. At a velocity of 300 units per second along x, the splash is
    // placed 18 units ahead.
    if (controlled && (kind == 4 || kind == 44 || kind == 24 || kind == 48)) {
        const float point[3] = {pos[0] + FOOTSTEP_LEAD * view->m_velocity[0],
                                pos[1] + FOOTSTEP_LEAD * view->m_velocity[1],
                                pos[2] + FOOTSTEP_LEAD * view->m_velocity[2]};
        CharViewAddEffectModelAt(view, CHAR_MODEL_STEP_SPLASH, point, GHOST_MODE_POINT, GHOST_FLAG_CONTROLLED);
    }
    // Kind 0 means the map gave no surface: a nonzero plane counts as a prop, plane 0 as ground.
    if (!kind)
        kind = view->m_plane ? SURFACE_PROP : SURFACE_GROUND;
    // Surface kinds step by 4 and the sound takes the quotient: ground 4 gives 1, prop 12 gives 3,
    // water 32 gives 8, deep water 36 gives 9.
    AvPlayFootstep(view->m_model, foot, s_Profession(view), kind / 4, pos, controlled);
    AvPlayGearSound(foot, GetSlotAttachFlags(view, 3) | GetSlotAttachFlags(view, 2), pos, controlled);
    // The agent's position stands in for the foot unless the model is being rendered and animated
    // and has the action point.
    float at3[3] = {pos[0], pos[1], pos[2]};
    MathVec3 point;
    if (view->m_model && view->m_renderCount && view->IsAnimated() &&
        AvModelGetActionPoint(view->m_model, foot ? POINT_FOOT_1 : POINT_FOOT_0, &point)) {
        at3[0] = point.x;
        at3[1] = point.y;
        at3[2] = point.z;
    }
    // The last footprint argument joins body and foot: 0 and 1 for the variant body, 2 and 3 for
    // the other.
    const bool variant = (view->m_charFlags & CHAR_FLAG_BODY_VARIANT) != 0;
    AvFootprintAdd(at, at3, view->m_facing, view->m_model ? ModelGetScale(view->m_model) : view->m_scale,
                   (variant ? 0 : 2) + foot);
}

// Takes the sound from the body model when the first hand is empty, otherwise from slot 0 of the
// composite, preferring that of the current form. Without a composite the model passed on is null.
void s_SwingSound(CCharView *view) {
    HModel weapon = view->m_model;
    HComposite composite = view->m_formComposite ? view->m_formComposite : view->m_composite;
    if (view->m_heldItem[0])
        weapon = composite ? CompositeGetSlotModel(composite, 0) : nullptr;
    // Nothing here steers the sound after it starts, so its handle is closed immediately.
    SndClose(AvPlayModelSound(weapon, SOUND_KEY_SWING, view->m_position, view->IsControlled()));
}

// Continues a stagger with its follow-up animation, unless the stagger state has ended meanwhile
// or a more important animation is running. Falls back to idle when the animation table has no
// such sequence.
void s_StaggerFollowUp(CCharView *view, float seconds) {
    if (!(view->m_animState & CHAR_ANIM_STATE_STAGGER) ||
        CharViewAnimationPriority(view->m_animation) > STAGGER_PRIORITY_MAX)
        return;
    // The negated test also catches NaN. Zero, negative and infinite times all become infinity,
    // which PlayAnimation receives as the request for the sequence's own length.
    if (!(seconds > 0) || std::isinf(seconds)) {
        AvLogf(2, u"(AgentId=%u) stagger of %g s: played at its own length", view->m_agentId, double(seconds));
        seconds = std::numeric_limits<float>::infinity();
    }
    uint32_t sequenceId = 0;
    int32_t index = SEQ_INDEX_UNDEFINED;
    if (AnimLookup(CharViewAnimTable(view), view->m_weaponClass, CHAR_ANIM_STAGGERED, &sequenceId, &index))
        PlayAnimation(view, CHAR_ANIM_STAGGERED, sequenceId, index, seconds);
    else
        CharViewPlayIdle(view);
}

// Finishes an attack or skill: lifts the blocked state, does the work specific to each waiting
// action, then runs its effects and frees it.
void s_End(CCharView *view, CTrigger *trigger) {
    view->m_animState &= ~CHAR_ANIM_STATE_BLOCKED;
    bool waited = false;
    // Takes the head afresh each round instead of a stored next pointer, since effects may change
    // the list. The loop ends only because FreeAction removes the action from it.
    while (ActionChar *action = trigger->m_waitingActions.Head()) {
        waited = true;
        switch (action->code) {
        case ACTION_HIT_WAIT:
            DetachModels(view, CHAR_LINK_TYPE_HAND, 0);
            break;
        case ACTION_PROJECTILE:
            s_Launch(view, action);
            break;
        case ACTION_SKILL_HIT_WAIT:
        case ACTION_SKILL_END_WAIT: {
            // Sends the current skill id, so the message must go out before the skill is cleared
            // below.
            const uint32_t msg[2] = {view->m_agentId, view->m_skillId};
            FrameBroadcastMsg(UI_SKILL_ENDED, msg, nullptr);
            break;
        }
        case ACTION_RELEASE_WAIT:
        case ACTION_SKILL_RELEASE_WAIT:
            // Release actions belong on a RELEASE trigger, where s_Release runs them; meeting one
            // here breaks that rule.
            ASSERTMSG(false, "0");
            break;
        default:
            break;
        }
        RunActionEffects(action);
        FreeAction(action);
    }
    // Must follow the loop: s_Launch reads m_streakClass and the skill message reads m_skillId. An
    // END trigger with no waiting actions leaves both untouched.
    if (waited)
        s_EndSkillIfNoRelease(view);
}

// Runs and frees the waiting actions in order. It only ever sets the flag, so the caller must
// start it at false.
void s_RunWaiting(CTrigger *trigger, bool *waited) {
    while (ActionChar *action = trigger->m_waitingActions.Head()) {
        *waited = true;
        RunActionEffects(action);
        FreeAction(action);
    }
}

void s_Release(CCharView *view, CTrigger *trigger) {
    // Parameter A is an agent id that s_Hit may have replaced with the agent it struck. The target
    // can be gone by now, in which case there is no reaction.
    if (CCharView *target = CharViewFind(trigger->m_paramA.u))
        HitReaction(view, target, 0x10000, 0);
    view->m_animState &= ~CHAR_ANIM_STATE_BLOCKED;
    bool waited = false;
    s_RunWaiting(trigger, &waited);
    // Unlike s_End, this clears the skill without looking for another release trigger.
    if (waited) {
        view->m_skillId = 0;
        view->m_streakClass = 0;
    }
}

// Plays the reaction at the moment of impact, before the effects themselves run, then hands the
// waiting actions to the END trigger. A view that is not animated skips the reaction but still
// hands them over.
void s_Hit(CCharView *view, CTrigger *trigger) {
    if (view->IsAnimated()) {
        EffectChar *damage = nullptr;
        bool fatal = false;
        // Looks through the effects of every waiting action before acting, since a death or
        // stagger may come after the damage it belongs to. With several damage effects the last
        // one counts.
        for (ActionChar *a = trigger->m_waitingActions.Head(); a; a = trigger->m_waitingActions.Next(a))
            for (EffectChar *e = a->effects.Head(); e; e = a->effects.Next(e)) {
                if (e->code == CHAR_EFFECT_DAMAGE)
                    damage = e;
                else if ((e->code == CHAR_EFFECT_STATUS && (e->payload[0] & CHAR_STATUS_DEAD)) ||
                         e->code == CHAR_EFFECT_STAGGER)
                    fatal = true;
            }
        if (damage) {
            // Death and stagger bring their own animation, so the damage reaction is told not to
            // start one. The local flag therefore covers stagger too, not only death.
            if (fatal)
                damage->payload[DAMAGE_FLAGS] |= CHAR_DAMAGE_NO_ANIMATION;
            CCharView *source = CharViewFind(damage->payload[DAMAGE_SOURCE]);
            CCharView *target = CharViewFind(damage->agentId);
            if (source && target)
                HitReaction(source, target, damage->payload[DAMAGE_FLAGS], 0);
            // Points a release still to come at the agent struck, so that s_Release reacts on the
            // same target.
            if (CTrigger *release = FindPendingTrigger(view, CHAR_TRIGGER_RELEASE)) {
                release->m_paramA.u = damage->agentId;
                release->m_paramB.u = 0;
            }
            // Set after HitReaction has received the flags, and stored in the payload so that it
            // travels with the effect to the END trigger.
            damage->payload[DAMAGE_FLAGS] |= CHAR_DAMAGE_REACTED;
        }
    }
    if (trigger->m_waitingActions.Empty())
        return;
    // Actions need a trigger to carry them, so one with no delay is made if none is pending.
    CTrigger *end = FindPendingTrigger(view, CHAR_TRIGGER_END);
    if (!end)
        end = AddTrigger(view, 0, CHAR_TRIGGER_END, 0, 0);
    // Linking an action to the END trigger takes it out of this list, which is what ends the loop.
    // Order is kept, behind actions already waiting there.
    while (ActionChar *action = trigger->m_waitingActions.Head())
        end->m_waitingActions.LinkTail(action);
}

// Plays a small idle variation and schedules the next. During a cinematic it returns without
// rescheduling, so fidgets stop until ScheduleFidget is called again.
void s_Fidget(CCharView *view) {
    if (CinematicCliIsActive())
        return;
    if (view->GetClassFlags() & CLASS_FLAG_QUIET) {
        const uint32_t variant = view->m_animData ? AnimRandomIdleVariant(view->m_animData) : SEQ_NONE;
        if (variant != SEQ_NONE && view->m_model) {
            uint32_t count = 0, start = 0;
            ModelFindSequences(view->m_model, variant, &count, &start);
            if (count) {
                // This path sets the sequence on the model directly, so the view's animation
                // fields must be brought into step by hand.
                view->m_animation = CHAR_ANIM_SEQUENCE;
                view->m_seqId = variant;
                view->m_seqIndex = int32_t(start);
                ModelSetSequenceByIndex(view->m_model, start, 0);
            } else {
                // The variant list and the sequences come from model files.
                AvLogf(2, u"Idle variant 0x%08X has no sequence", variant);
            }
        }
    } else {
        // Animations 0, 1 and 2 have their variation four ids higher, so 1 plays 5. Other
        // animations are not interrupted, but the next fidget is still scheduled.
        switch (view->m_animation) {
        case 1:
            PlayAnimationById(view, 5);
            break;
        case 0:
            PlayAnimationById(view, 4);
            break;
        case 2:
            PlayAnimationById(view, 6);
            break;
        default:
            break;
        }
    }
    ScheduleFidget(view);
}

// Unpacks parameter B, whose layout depends on the code. For an attack, 0x05830012 gives 5 from
// the top byte, form bit 23 set, streak 3 from bits 16 to 22 and sequence index 18 from the low
// half. For a cast the form bit is 24 and the byte at 16 to 23 takes the place of the top byte, so
// 0x01050012 gives form set, 5 and 18.
void s_Delayed(CCharView *view, CTrigger *trigger) {
    const uint32_t a = trigger->m_paramA.u, b = trigger->m_paramB.u;
    const bool form = view->m_formComposite != nullptr;
    if (trigger->m_code == CHAR_TRIGGER_DELAYED_ATTACK) {
        // The index counts only together with a sequence id; with id 0 it is passed as undefined.
        const int32_t index = a ? int32_t(b & 0xFFFF) : SEQ_INDEX_UNDEFINED;
        CharViewPlayDelayedSequence(view, b >> 24, a, index, ((b >> 23) & 1) == uint32_t(form));
        const uint32_t streak = (b >> 16) & 0x7F;
        const CTrigger *end = FindPendingTrigger(view, CHAR_TRIGGER_END);
        // The streak lasts until the pending END trigger is due. Without one the time left is 0
        // and no streak starts.
        const float left = end ? end->m_dueTime - float(TriggerGetClock()) : 0;
        if (streak && left > 0 && view->m_opacity)
            StartWeaponStreak(view, streak, left);
        return;
    }
    const int32_t index = a ? int32_t(b & 0xFFFF) : SEQ_INDEX_UNDEFINED;
    CharViewPlayDelayedSequence(view, (b >> 16) & 0xFF, a, index, ((b >> 24) & 1) == uint32_t(form));
}

// Returns the time of the first matching event. An event may lie at 0 seconds, so callers must
// check found and not the returned time.
float s_EventTime(HModel model, int32_t seqIndex, uint32_t event, bool *found) {
    *found = false;
    if (!model || seqIndex == SEQ_INDEX_UNDEFINED)
        return 0;
    uint32_t count = 0;
    const MdlTimeEntry *table = ModelGetSequenceTimeTable(model, uint32_t(seqIndex), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].code == event) {
            *found = true;
            return table[i].seconds;
        }
    return 0;
}

// Limits footsteps to party members on game maps and to the player's own character elsewhere.
bool s_FootstepsWanted(CCharView *view) {
    if (AvMapGetKind() == MISSION_MAP_GAME)
        return (view->m_charFlags & CHAR_FLAG_PARTY) != 0;
    return (view->m_charFlags & CHAR_FLAG_OWN) != 0;
}

}  // namespace

// Sets the pending bits together with linking, so the two stay in step. A view with agent id 0 is
// the world view, whose trigger returns through s_WorldTrigger. Appending keeps the list in order
// of creation, which FireTriggers relies on when it takes the tail's serial as its bound.
CTrigger *AddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA, uint32_t paramB) {
    view->m_animState |= s_Bits(code);
    AvTriggerParamA a;
    a.u = paramA;
    AvTriggerParamB b{};
    b.u = paramB;
    CTrigger *trigger = view->m_agentId ? TriggerCreate(code, delay, a, b, view->m_agentId)
                                        : TriggerCreateCallback(code, delay, a, b, s_WorldTrigger);
    view->m_triggerList.LinkTail(trigger);
    return trigger;
}

// Also returns triggers that have fired but are still listed; use FindPendingTrigger where only a
// future one counts.
CTrigger *FindTrigger(CCharView *view, uint32_t code) {
    for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (t->m_code == code)
            return t;
    return nullptr;
}

CTrigger *FindPendingTrigger(CCharView *view, uint32_t code) {
    for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (t->m_code == code && !t->m_fired)
            return t;
    return nullptr;
}

// Cancels the unfired triggers of a code but spares those with waiting actions, whose effects
// would otherwise be lost. One spared trigger is enough to keep the pending bits set.
void CancelTriggers(CCharView *view, uint32_t code) {
    bool kept = false;
    CTrigger *t = view->m_triggerList.Head();
    while (t) {
        // Read before s_Cancel, after which t is no longer valid.
        CTrigger *next = view->m_triggerList.Next(t);
        if (t->m_code == code && !t->m_fired) {
            if (t->m_waitingActions.Empty())
                s_Cancel(view, t);
            else
                kept = true;
        }
        t = next;
    }
    if (!kept)
        view->m_animState &= ~s_Bits(code);
}

// Considers only the oldest pending trigger of the code. If that one has waiting actions nothing
// is cancelled, even when a later one has none.
void CancelTrigger(CCharView *view, uint32_t code) {
    CTrigger *t = FindPendingTrigger(view, code);
    if (!t || !t->m_waitingActions.Empty())
        return;
    s_Cancel(view, t);
    if (!FindPendingTrigger(view, code))
        view->m_animState &= ~s_Bits(code);
}

// Forces the listed triggers early. Without flush each is fired; with flush only the codes marked
// in the table are, and the others are cancelled. If a HIT fired here has to create an END
// trigger, that one stays pending after the pass.
void FireTriggers(CCharView *view, bool flush) {
    const CTrigger *tail = view->m_triggerList.Tail();
    if (!tail)
        return;
    // Handlers cancel and add triggers: a snapshot entry still counts only
    // while a listed trigger has its address and serial (a freed record comes
    // back at once as a new trigger), and triggers made during the pass wait
    // for a later one.
    const uint64_t bound = tail->m_serial;
    std::vector<std::pair<CTrigger *, uint64_t>> snapshot;
    for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        snapshot.emplace_back(t, t->m_serial);
    for (const auto &[wanted, serial] : snapshot) {
        CTrigger *found = nullptr;
        for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t == wanted && t->m_serial == serial) {
                found = t;
                break;
            }
        if (!found || found->m_fired || found->m_serial > bound)
            continue;
        if (!flush || s_FiredOnFlush(found->m_code)) {
            TriggerFireNow(found);
        } else {
            // Found itself is still listed and unfired here, hence the test for another one before
            // the shared bits are cleared.
            if (!s_OtherPending(view, found, found->m_code))
                view->m_animState &= ~s_Bits(found->m_code);
            s_Cancel(view, found);
        }
    }
}

// Empties the list regardless of fired state or waiting actions, and leaves the pending bits in
// m_animState as they are.
void CharTriggerCancelList(CCharView *view) {
    while (CTrigger *trigger = view->m_triggerList.Head())
        s_Cancel(view, trigger);
}

// Replaces a pending fidget, so at most one is scheduled through here. The cancel comes before the
// cinematic check, so a cinematic also drops the old one.
void ScheduleFidget(CCharView *view) {
    CancelTrigger(view, CHAR_TRIGGER_FIDGET);
    if (CinematicCliIsActive())
        return;
    // A random value of 0.5 gives 12.5 seconds for a player, 230 for a quiet class and 10 for the
    // rest.
    const float r = RandomFloat();
    float delay;
    if (view->IsPlayer())
        delay = 5.0f + 15.0f * r;
    else if (view->GetClassFlags() & CLASS_FLAG_QUIET)
        delay = 60.0f + 340.0f * r;
    else
        delay = 5.0f + 10.0f * r;
    AddTrigger(view, delay, CHAR_TRIGGER_FIDGET, 0, 0);
}

// Applies what the two character flags ask for: one restarts the model's sequence, the other sets
// up triggers for a new animation. Both are cleared at the end, so a second call without new flags
// does nothing.
void CharViewStartSequence(CCharView *view) {
    const uint32_t flags = view->m_animation < CHAR_ANIMATIONS ? g_charAnimTable[view->m_animation].startFlags : 0;
    if ((view->m_charFlags & CHAR_FLAG_RESTART_SEQ) && view->m_model && view->m_seqIndex != SEQ_INDEX_UNDEFINED)
        ModelSetSequenceByIndex(view->m_model, uint32_t(view->m_seqIndex),
                                flags | (view->IsAnimated() ? 0 : MODEL_START_UNPOSED));
    if (view->m_charFlags & CHAR_FLAG_NEW_ANIM) {
        if (flags & ANIM_STATE_IDLE_SEQUENCE)
            view->m_animState &= ~ANIM_STATE_IDLE_SEQUENCE;
        else
            view->m_animState |= ANIM_STATE_IDLE_SEQUENCE;
        // Events of the previous sequence must go first, or its end and steps would fire during
        // the new one.
        CancelTriggers(view, CHAR_TRIGGER_SEQUENCE_END);
        CancelTriggers(view, CHAR_TRIGGER_FOOTSTEP);
        if (s_FootstepsWanted(view)) {
            bool found = false;
            const float t0 = s_EventTime(view->m_model, view->m_seqIndex, EVENT_FOOT_0, &found);
            if (found)
                AddTrigger(view, t0, CHAR_TRIGGER_FOOTSTEP, 0, 0);
            const float t1 = s_EventTime(view->m_model, view->m_seqIndex, EVENT_FOOT_1, &found);
            if (found)
                AddTrigger(view, t1, CHAR_TRIGGER_FOOTSTEP, 1, 0);
        }
        // A speed of 0 or less counts as normal speed, which also avoids dividing by zero. A 3
        // second sequence at speed 2 ends after 1.5 seconds.
        const float speed = view->m_animSpeed > 0 ? view->m_animSpeed : 1.0f;
        AddTrigger(view, view->m_seqDuration / speed, CHAR_TRIGGER_SEQUENCE_END, view->m_animation, 0);
    }
    view->m_charFlags &= ~(CHAR_FLAG_RESTART_SEQ | CHAR_FLAG_NEW_ANIM);
}

// Entry point for a trigger that has come due, for agents and for the world view alike.
void CharViewProcessTrigger(CCharView *view, CTrigger *trigger) {
    const uint32_t code = trigger->m_code;
    // Done before the handler runs: s_Fidget, for one, adds a trigger of the same code, and
    // clearing afterwards would wipe the bits just set for it.
    if (!s_OtherPending(view, trigger, code))
        view->m_animState &= ~s_Bits(code);
    switch (code) {
    case CHAR_TRIGGER_COMBAT_END:
        LeaveCombatStance(view, true);
        break;
    case CHAR_TRIGGER_HAND_PROJECTILE:
        CharViewAttachHandProjectile(view);
        break;
    case CHAR_TRIGGER_SEQUENCE_END:
        CharViewSequenceEnded(view, trigger->m_paramA.u);
        break;
    case CHAR_TRIGGER_DELAYED_ATTACK:
    case CHAR_TRIGGER_DELAYED_CAST:
        s_Delayed(view, trigger);
        break;
    case CHAR_TRIGGER_END:
        s_End(view, trigger);
        break;
    case CHAR_TRIGGER_RELEASE:
        s_Release(view, trigger);
        break;
    case CHAR_TRIGGER_HIT:
        s_Hit(view, trigger);
        break;
    case CHAR_TRIGGER_FIDGET:
        s_Fidget(view);
        break;
    case CHAR_TRIGGER_FOOTSTEP:
        s_Footstep(view, trigger->m_paramA.u);
        break;
    case CHAR_TRIGGER_FLASH_END:
        view->m_charFlags &= ~CHAR_FLAG_DAMAGE_FLASH;
        if (view->m_model)
            ModelEffectRemove(view->m_model, MODEL_EFFECT_DAMAGE_FLASH);
        break;
    // Only runs the effects that waited for the projectile; the skill state is left to the END and
    // RELEASE handlers.
    case CHAR_TRIGGER_ARRIVAL: {
        bool waited = false;
        s_RunWaiting(trigger, &waited);
        break;
    }
    case CHAR_TRIGGER_PICK_UP:
        // The world view has agent id 0 and picks nothing up.
        if (view->m_agentId)
            ItemPickUpDone(view->m_agentId);
        break;
    case CHAR_TRIGGER_SWING:
        if (view->IsAnimated())
            s_SwingSound(view);
        break;
    case CHAR_TRIGGER_STAGGER:
        // This code carries its duration in parameter A as a float, where most others read an
        // integer.
        s_StaggerFollowUp(view, trigger->m_paramA.f);
        break;
    case CHAR_TRIGGER_LINK_REMOVE:
        CharViewRemoveDetachedModels(view, trigger->m_paramA.u, trigger->m_paramB.u);
        break;
    default:
        break;
    }
}
