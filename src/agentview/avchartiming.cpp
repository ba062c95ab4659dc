/*
 * Turns queued attack, skill, cast, emote and cheer actions into animations, triggers and effect
 * models on a character view. Attacks and casts are timed so that the hit event stored in the
 * sequence falls where the attack interval or the activation time wants it: a long wait is filled
 * with a wind-up or hold animation and a delayed trigger, a short one is met by changing the
 * sequence's speed. The action handlers free their action on each path, after the last use of its
 * payload. Hit reactions, impact models and sounds for a struck character are made here too.
 */
#include "agentview/avchartiming.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchardata.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartrigger.h"
#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/avseq.h"
#include "agentview/avsound.h"
#include "agentview/avutil.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclictx.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/constview.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"
#include "mission/cli/mscliapi.h"

using IAgentView::ActionChar;

namespace {

constexpr float FOREVER = std::numeric_limits<float>::infinity();
// A sequence without a hit event reaches it at once.
constexpr float HIT_EVENT_NONE = 0.001f;
// The swing, hit and end of an attack keep fixed distances: the hit comes 0.05 seconds after the
// swing and the end 0.1 seconds after it, whatever the interval.
constexpr float HIT_AFTER_SWING = 0.05f;
constexpr float END_AFTER_SWING = 0.1f;
constexpr float RELEASE_SHARE = 0.3f;

// Held item types the timing and the streaks look at.
constexpr uint8_t HELD_BOW = 5;
constexpr uint8_t HELD_SPEAR = 28;
constexpr uint8_t HELD_STAFF = 36;
constexpr uint8_t HELD_SWORD = 27;
constexpr uint8_t HELD_SCYTHE = 35;
constexpr uint8_t HELD_AXE = 15;
constexpr uint32_t EXTRA_HELD_SPECIAL = 2;

constexpr uint32_t FORM_BIT_ATTACK = 0x800000;
constexpr uint32_t FORM_BIT_CAST = 0x1000000;

constexpr uint32_t SKILL_TYPE_HOLD = 22;
constexpr uint32_t SKILL_TYPE_SIGNET = 27;
constexpr uint32_t SKILL_FLAG_OTHER_CAST = 0x100;
constexpr uint32_t EFFECT_ATTACK_SKILL = 620;
constexpr uint32_t EFFECT_SIGNET_SHORT = 1587;
constexpr uint32_t EFFECT_SIGNET_LONG = 1588;
constexpr float SIGNET_SHORT = 1.5f;
constexpr uint32_t CLASS_FLAG_HERO = 0x10;
constexpr uint32_t CLASS_FLAG_HENCHMAN = 0x20;

constexpr uint32_t STATUS_HELD_POSE = 0x4000;
constexpr uint32_t ANIM_STATE_STAGGER = 0x10;
constexpr uint32_t EMOTE_PRIORITY_MAX = 32;

// Emote flags (p1).
constexpr uint32_t EMOTE_PROP = 0x1;
constexpr uint32_t EMOTE_PARTNER = 0x2;
constexpr uint32_t EMOTE_DANCE_PROP = 0x4;
constexpr uint32_t EMOTE_KEEP = 0x8;
constexpr uint32_t EMOTE_LOOP = 0x10;

constexpr uint32_t SEQ_DANCE = 0x43394F1D;
constexpr uint32_t SEQ_DANCE_ALONE = 0x31939CBB;
constexpr uint32_t LINK_TYPE_DANCE_PROP = 1;

constexpr float DISTANCE_SCALE_RANGED = 2000.0f;

// Our own model files (archive file ids) of the things the game data leaves
// to us: impacts by kind, dance partners (profession 7 and 8, by body
// variant), props by profession and the two cheer effects.
constexpr uint32_t s_impactModels[3] = {0x0001B301, 0x0001B302, 0x0001B303};
constexpr uint32_t s_dancePartners[2][2] = {{0x0001B311, 0x0001B312}, {0x0001B313, 0x0001B314}};
constexpr uint32_t s_danceProps[2] = {0x0001B319, 0x0001B31A};
// Professions 1..10; index 0 (and profession 3) take the common prop.
constexpr uint32_t s_emoteProps[11] = {0x0001B320, 0x0001B321, 0x0001B322, 0x0001B320, 0x0001B324, 0x0001B325,
                                       0x0001B326, 0x0001B327, 0x0001B328, 0x0001B329, 0x0001B32A};
constexpr uint32_t s_cheerEffects[2] = {0x0001B331, 0x0001B332};

// Equipment slots a struck character sounds of, drawn with 3 random bits.
constexpr uint32_t s_impactSlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};

// Cheer sequences by profession 1..10 (0: any other), plain and body variant.
constexpr uint32_t s_cheers[11][2] = {
    {0x3730E023, 0x3730E023}, {0x3730E023, 0x3730E013}, {0x3730E013, 0x3730E013}, {0x51A96BA6, 0x4EF90442},
    {0x3730E013, 0x352AB742}, {0x352AB742, 0x4FA342D5}, {0x3730E013, 0x51A96BB6}, {0x352AB742, 0x3730E015},
    {0x3730E015, 0x3730E015}, {0xD18C4B3A, 0xD18C4B39}, {0xD559E6F2, 0xD559E6F2},
};

// Refuses zero, negative and infinite times. A value that is not a number fails the first
// comparison, so it is refused as well.
bool s_Usable(float seconds) {
    return seconds > 0 && std::isfinite(seconds);
}

bool s_FormOn(const CCharView *view) {
    return view->m_formComposite != nullptr;
}

// Classes whose base is neither monster nor player have no record and answer null, which
// s_ClassProfession turns into profession 0.
const uint32_t *s_ClassRecord(const CCharView *view) {
    const uint32_t base = view->m_charClass & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE)
        return nullptr;
    return CharCliClassGetData(view->m_charClass);
}

uint32_t s_ClassProfession(const CCharView *view) {
    const uint32_t *record = s_ClassRecord(view);
    return record ? record[CHAR_DATA_PROF_PRIMARY] : 0;
}

// The profession shown on the character wins; the class record is asked only when that is 0.
uint32_t s_Profession(const CCharView *view) {
    const uint32_t shown = view->m_dataVisible.profession[0];
    return shown ? shown : s_ClassProfession(view);
}

bool s_BodyVariant(const CCharView *view) {
    return (view->m_charFlags & CHAR_FLAG_BODY_VARIANT) != 0;
}

// Infinity means the event never comes. The timing code relies on this, since adding to infinity
// or scaling it by a positive number leaves it infinite and no trigger is then made.
float s_EventTime(const CCharView *view, int32_t seqIndex, uint32_t event) {
    if (!view->m_model || seqIndex == SEQ_INDEX_UNDEFINED)
        return FOREVER;
    return SeqTriggerTime(view->m_model, seqIndex, event);
}

// A missing sequence counts as one second long, so the timing can go on without a model.
float s_SeqSeconds(const CCharView *view, int32_t seqIndex) {
    if (!view->m_model || seqIndex == SEQ_INDEX_UNDEFINED)
        return 1.0f;
    return SeqGetDuration(view->m_model, seqIndex);
}

uint32_t s_SeqId(const CCharView *view, int32_t seqIndex) {
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(view->m_model, uint32_t(seqIndex), &info);
    return info.id;
}

// The animation's sequence for the held weapon class; id 0 and no index
// when the model lacks it.
void s_Lookup(const CCharView *view, uint32_t animation, uint32_t *id, int32_t *index) {
    if (!AnimLookup(CharViewAnimTable(view), view->m_weaponClass, animation, id, index)) {
        *id = 0;
        *index = SEQ_INDEX_UNDEFINED;
    }
}

// A skill's own sequence: its first key for the weapon class, else its
// second.
bool s_SkillSequence(const CCharView *view, const ConstSkill &skill, uint32_t *id, int32_t *index) {
    const CCharAnimData *data = CharViewAnimTable(view);
    if (!data || !view->m_model)
        return false;
    // A key of 0 is skipped. The search answers an index only, so the sequence id is read back
    // from the model.
    for (uint32_t key : {skill.animation, skill.animationAlt}) {
        if (key && AnimFindSkillSequence(data, view->m_weaponClass, key, index)) {
            *id = s_SeqId(view, *index);
            return true;
        }
    }
    return false;
}

void s_AddEffect(CCharView *view, uint32_t effect) {
    if (const uint32_t file = AvEffectModelFile(effect))
        AddEffectModel(view, file, GHOST_MODE_LINK, view->IsControlled() ? GHOST_FLAG_CONTROLLED : 0, 0);
}

// The effect models a skill shows at its user as it starts.
void s_SkillEffects(CCharView *view, const ConstSkill &skill, float activation) {
    if (skill.type == SKILL_TYPE_SIGNET &&
        (view->IsPlayer() || (view->GetClassFlags() & (CLASS_FLAG_HERO | CLASS_FLAG_HENCHMAN))))
        s_AddEffect(view, activation < SIGNET_SHORT ? EFFECT_SIGNET_SHORT : EFFECT_SIGNET_LONG);
    const uint32_t effect = skill.effect[0];
    if (effect >= 1 && effect < CONST_EFFECTS)
        s_AddEffect(view, effect);
    if (skill.type == SKILL_TYPE_ATTACK)
        s_AddEffect(view, EFFECT_ATTACK_SKILL);
}

// A skill id from the server: one past the table is logged and refused.
const ConstSkill *s_Skill(const CCharView *view, uint32_t skill) {
    if (skill < SKILLS)
        return &ConstSkillGet(skill);
    AvLogf(2, u"(AgentId=%u) unknown skill %u: action dropped", view->m_agentId, skill);
    return nullptr;
}

// Reads the skill id from the view, so a handler has to store m_skillId before it calls this.
void s_Notice(const CCharView *view, float end, float duration) {
    const AvSkillTimingNotice notice{view->m_agentId, view->m_skillId, end, duration};
    FrameBroadcastMsg(AV_MSG_CHAR_SKILL_TIMING, &notice, nullptr);
}

void s_EnterStance(uint32_t agentId) {
    if (CCharView *target = CharViewFind(agentId))
        EnterCombatStance(target);
}

// The flag tells CharViewEmote that a model is already attached, so a later emote does not attach
// another.
void s_Attach(CCharView *view, uint32_t linkType, uint32_t file) {
    AttachModel(view, linkType, 0, file, 1.0f, (CHAR_ATTACH_UNIQUE | CHAR_ATTACH_WHILE_LOADING));
    view->m_charFlags |= CHAR_FLAG_EMOTE_MODEL;
}

// The profession must be 7 or 8, because it indexes the two rows after 7 is taken off.
// CHAR_FLAG_DANCE_PARTNER is set only once the partner exists, and CharViewEmote reads it to learn
// whether this worked.
void s_AddDancePartner(CCharView *view, uint32_t profession) {
    const uint32_t file = s_dancePartners[profession - 7][s_BodyVariant(view) ? 1 : 0];
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    AvGhost *dancer = GhostCreateFromFile(path, SEQ_DANCE, FOREVER, view->m_position, GHOST_FLAG_NO_PRELOAD);
    if (!dancer) {
        // Our own model file: a missing one shows no partner.
        AvLogf(2, u"(AgentId=%u) dance partner model %#08x not made", view->m_agentId, file);
        return;
    }
    GhostSetFacing(dancer, view->m_facing[0], view->m_facing[1]);
    CharViewAddDancePartner(view, dancer);
    view->m_charFlags |= CHAR_FLAG_DANCE_PARTNER;
}

}  // namespace

// Places the end of the attack at a share of the interval: half, or 0.4 when special. With an
// interval of 1.5 and a hit event at 0.3, the end is at 0.75, the hit at 0.7 and the swing at
// 0.65. The sequence then starts 0.45 late at its own speed. With an interval of 1.0 and a hit
// event at 0.8, the end is at 0.5, so there is no lead and the length is scaled by 0.625.
CharAttackTimes CharAttackTiming(float hitEvent, float secondEvent, float releaseEvent, float interval, bool special) {
    const float h = std::isinf(hitEvent) ? HIT_EVENT_NONE : hitEvent;
    const float share = special ? 0.4f : 0.5f;
    // Without an interval the sequence keeps its own timing: its hit falls
    // at the end of the attack.
    if (!s_Usable(interval))
        interval = h / share;
    CharAttackTimes t{};
    const float g = interval * share - END_AFTER_SWING;
    t.swing = g;
    t.hit = g + HIT_AFTER_SWING;
    t.end = g + END_AFTER_SWING;
    t.second = secondEvent;
    t.release = releaseEvent;
    if (std::isinf(t.release) && special)
        t.release = t.end + RELEASE_SHARE * interval;
    // The 0.05 margin keeps a wind-up from being started for a wait too short to see. Events
    // inside the sequence move with it: they shift by the lead here and shrink or stretch with the
    // scale in the other branch.
    if (h + HIT_AFTER_SWING < t.end) {
        t.lead = t.end - h;
        t.scale = 1.0f;
        t.second += t.lead;
        t.release += t.lead;
    } else {
        t.lead = 0;
        t.scale = t.end / h;
        t.second *= t.scale;
        t.release *= t.scale;
    }
    return t;
}

// Plays the attack or its wind-up and lays out the triggers that follow from CharAttackTiming. The
// trail output is written for a bow or a spear only, so the caller must fill it beforehand for
// other weapons. The duration output is the sequence's playing time without the lead, and the end
// output counts from now.
void AttackTiming(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex,
                          bool special, float interval, uint32_t streakClass, uint32_t trailClass, float *duration,
                          float *end, uint8_t *trail) {
    const float h = s_EventTime(view, sequenceIndex, CHAR_EVENT_HIT);
    float second = FOREVER;
    const uint8_t held = view->m_heldType[0];
    if (held == HELD_BOW || held == HELD_SPEAR) {
        if (trail)
            *trail = uint8_t(trailClass);
        if (held == HELD_BOW)
            second = s_EventTime(view, sequenceIndex, CHAR_EVENT_SECOND);
    }
    const float release = s_EventTime(view, sequenceIndex, CHAR_EVENT_RELEASE);
    const CharAttackTimes t = CharAttackTiming(h, second, release, interval, special);
    const float seconds = s_SeqSeconds(view, sequenceIndex);
    float asked = seconds;
    if (t.lead > 0) {
        PlayAnimationById(view, CHAR_ANIM_WIND_UP);
        const uint32_t index = sequenceIndex == SEQ_INDEX_UNDEFINED ? 0 : uint32_t(sequenceIndex) & 0xFFFF;
        // Packs what the delayed trigger needs into 32 bits: the animation from bit 24, the form
        // bit at 23, the streak class in bits 16 to 22 and the sequence index in the low 16.
        // Animation 41 with streak class 1 and index 5, without a form, gives 0x29010005. An
        // undefined index is stored as 0 together with sequence id 0.
        const uint32_t b = animation << 24 | (s_FormOn(view) ? FORM_BIT_ATTACK : 0) | (streakClass & 0x7F) << 16 |
                           index;
        AddTrigger(view, t.lead, CHAR_TRIGGER_DELAYED_ATTACK,
                   sequenceIndex == SEQ_INDEX_UNDEFINED ? 0 : sequenceId, b);
    } else {
        // A scale of 0.625 turns a sequence of 1.6 seconds into 1.0, which brings its hit event to
        // the end of the attack.
        asked = seconds * t.scale;
        PlayAnimation(view, animation, sequenceId, sequenceIndex, asked);
        if (streakClass && view->m_opacity)
            StartWeaponStreak(view, streakClass, t.end);
    }
    // An interval shorter than the swing itself still keeps the order.
    AddTrigger(view, std::max(t.swing, 0.0f), CHAR_TRIGGER_SWING, 0, 0);
    AddTrigger(view, std::max(t.hit, 0.0f), CHAR_TRIGGER_HIT, 0, 0);
    AddTrigger(view, std::max(t.end, 0.0f), CHAR_TRIGGER_END, 0, 0);
    // Infinite times mean that the sequence has no such event, so no trigger is added. A release
    // brings a second swing 0.05 seconds ahead of it.
    if (std::isfinite(t.second))
        AddTrigger(view, std::max(t.second, 0.0f), CHAR_TRIGGER_HAND_PROJECTILE, 0, 0);
    if (std::isfinite(t.release)) {
        AddTrigger(view, std::max(t.release - HIT_AFTER_SWING, 0.0f), CHAR_TRIGGER_SWING, 0, 0);
        AddTrigger(view, std::max(t.release, 0.0f), CHAR_TRIGGER_RELEASE, 0, 0);
    }
    if (duration)
        *duration = asked;
    if (end)
        *end = t.end;
}

// The two values are checked separately, so a bad one leaves the previous value in place while the
// other is still taken.
void SetAttackSpeed(CCharView *view, float interval, float modifier) {
    // The server's values: a zero one would stall every later attack.
    if (s_Usable(interval))
        view->m_attackInterval = interval;
    else
        AvLogf(2, u"(AgentId=%u) attack interval %g ignored", view->m_agentId, double(interval));
    if (s_Usable(modifier))
        view->m_attackModifier = modifier;
    else
        AvLogf(2, u"(AgentId=%u) attack speed modifier %g ignored", view->m_agentId, double(modifier));
}

void PreloadSkillModels(uint32_t skill) {
    if (skill >= SKILLS)
        return;
    for (uint32_t effect : ConstSkillGet(skill).effect) {
        const uint32_t file = AvEffectModelFile(effect);
        if (!file)
            continue;
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        ModelPreload(path);
    }
}

// Puts the model on the view's side that faces the other character, half of m_cylinder[1][0] out
// from its centre. Kinds outside the table of three show nothing.
void ImpactModel(CCharView *view, const CCharView *other, uint32_t kind) {
    if (kind >= 3)
        return;
    float dx = other->m_position[0] - view->m_position[0], dy = other->m_position[1] - view->m_position[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        // Two characters at the same spot give no direction, so positive x is taken instead of
        // dividing by zero.
        dx = 1;
        dy = 0;
    }
    const float half = 0.5f * view->m_cylinder[1][0];
    const float point[3] = {view->m_position[0] + dx * half, view->m_position[1] + dy * half,
                            view->m_position[2] - 0.45f * view->m_cylinder[1][1]};
    const bool controlled = view->IsControlled() || other->IsControlled();
    CharViewAddEffectModelAt(view, s_impactModels[kind], point, GHOST_MODE_POINT,
                             controlled ? GHOST_FLAG_CONTROLLED : 0);
}

void CharViewPlayImpactModel(CCharView *attacker, CCharView *target, uint32_t kind, uint32_t) {
    // The arguments swap places because ImpactModel draws on its first character and uses the
    // second for the direction only.
    if (attacker && target)
        ImpactModel(target, attacker, kind);
}

// The sound and the impact model come before the animation checks, so a staggered or dead target
// still shows and sounds the hit while its pose is left alone. The reaction is blended into the
// target's model and does not go through PlayAnimation, so m_animation and the state bits stay as
// they are.
void HitReaction(CCharView *attacker, CCharView *target, uint32_t flags, uint32_t weapon) {
    if (!attacker || !target)
        return;
    const uint32_t weaponClass = attacker->m_weaponClass;
    // The larger distance scale applies only when the controlled character attacks with weapon
    // class 4, 7 or 8.
    const float distanceScale =
        attacker->IsControlled() && (weaponClass == 4 || weaponClass == 7 || weaponClass == 8) ? DISTANCE_SCALE_RANGED
                                                                                               : 0.0f;
    AvCharStat health{};
    CharDataGetStat(target->m_agentId, AV_CHAR_STAT_HEALTH, &health);
    const bool killing = health.fraction <= 0;
    const uint32_t soundClass = (flags & CHAR_HIT_WEAPON_SOUND) ? AvWeaponImpactClass(weapon)
                                                                : attacker->m_hitSoundClass;
    if (!(flags & CHAR_HIT_SILENT)) {
        const uint32_t slot = s_impactSlots[RandomUnsigned() & 7];
        AvPlayImpactSound(attacker->m_model, soundClass, GetSlotAttachFlags(target, slot), target->m_position,
                          distanceScale, (flags & CHAR_HIT_HEAVY) != 0, killing,
                          attacker->IsControlled() || target->IsControlled());
    }
    ImpactModel(target, attacker, 2 * (flags & CHAR_HIT_HEAVY));
    if ((flags & CHAR_HIT_NO_ANIMATION) || (target->m_animState & ANIM_STATE_STAGGER) || target->IsDead())
        return;
    const uint32_t animation =
        (target->m_dataVisible.status & STATUS_HELD_POSE) ? CHAR_ANIM_HIT_HELD : CHAR_ANIM_HIT;
    uint32_t id = 0;
    int32_t index = SEQ_INDEX_UNDEFINED;
    s_Lookup(target, animation, &id, &index);
    if (index == SEQ_INDEX_UNDEFINED || !target->m_model)
        return;
    if (flags & CHAR_HIT_HEAVY)
        ModelBlendSequence(target->m_model, uint32_t(index), 0.0f, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelBlendSequence(target->m_model, uint32_t(index), 0.0f, 0.25f, 0.05f, 0.2f, 0.5f);
}

void CharViewPlayDelayedSequence(CCharView *view, uint32_t animation, uint32_t sequenceId, int32_t seqIndex,
                                 bool formMatches) {
    // The animation number may come out of a packed trigger parameter, so it is checked against
    // the table's size first.
    if (animation >= CHAR_ANIMATIONS)
        return;
    // A stored index belongs to the animation table in use when the trigger was made. If the form
    // has changed since, the animation is looked up again in the present table.
    if (formMatches)
        PlayAnimation(view, animation, sequenceId, seqIndex, FOREVER);
    else
        PlayAnimationById(view, animation);
}

uint32_t CharCheerSequence(uint32_t profession, bool bodyVariant) {
    // Professions above 10 share row 0 with those that have none.
    return s_cheers[profession <= 10 ? profession : 0][bodyVariant ? 1 : 0];
}

// The follow-up attack in payload 3 takes precedence over the value in payload 2, and both over
// the repeat animation for an attack already under way. The follow-up also shortens or lengthens
// the interval by its factor and uses the special timing share.
void CharViewAttack(CCharView *view, ActionChar *action) {
    const uint32_t *p = action->payload;
    const bool next = p[3] != 0;
    uint32_t animation = CHAR_ANIM_ATTACK;
    if (next)
        animation = CHAR_ANIM_ATTACK_NEXT;
    else if (p[2])
        animation = CHAR_ANIM_ATTACK_VALUE;
    else if (view->m_animState & CHAR_ANIM_STATE_ATTACK)
        animation = CHAR_ANIM_ATTACK_AGAIN;
    uint32_t id = 0;
    int32_t index = SEQ_INDEX_UNDEFINED;
    s_Lookup(view, animation, &id, &index);

    float interval = view->m_attackModifier * view->m_attackInterval;
    if (!s_Usable(interval)) {
        AvLogf(1, u"(AgentId=%u) attack before an attack speed: played at the sequence's own speed",
               view->m_agentId);
        // A zero interval makes CharAttackTiming fall back to the sequence's own timing.
        interval = 0;
    } else if (next) {
        interval *= CHAR_ATTACK_NEXT_FACTOR;
    }

    uint32_t streak = 1, trail = 2;
    // Bits 24 to 30 of the status hold this value; the top bit is masked away.
    const uint32_t extraHeld = view->m_dataVisible.status >> 24 & 0x7F;
    if (extraHeld == EXTRA_HELD_SPECIAL) {
        switch (view->m_heldType[0]) {
        case HELD_STAFF:
            streak = trail = 10;
            // AttackTiming writes the trail for bows and spears only, so the staff's value goes
            // into the low payload byte, from which trailOut is filled below.
            action->payload[1] = (action->payload[1] & ~0xFFu) | 10;
            break;
        case HELD_SWORD:
            streak = 10;
            break;
        case HELD_SCYTHE:
            streak = 9;
            break;
        case HELD_AXE:
            streak = 11;
            break;
        default:
            streak = 1;
            break;
        }
    }
    uint8_t trailOut = uint8_t(action->payload[1]);
    AttackTiming(view, animation, id, index, next, interval, streak, trail, nullptr, nullptr, &trailOut);
    // Only the low byte carries the trail; the upper 24 bits of the payload word are kept.
    action->payload[1] = (action->payload[1] & ~0xFFu) | trailOut;
    view->m_streakClass = trailOut;
    s_EnterStance(p[0]);
    FreeAction(action);
}

void CharViewSkillActivate(CCharView *view, ActionChar *action) {
    const uint32_t *p = action->payload;
    const ConstSkill *skill = s_Skill(view, p[2]);
    if (!skill) {
        FreeAction(action);
        return;
    }
    view->m_skillId = uint16_t(p[2]);
    const float a = skill->activation;
    PreloadSkillModels(p[2]);
    s_SkillEffects(view, *skill, a);
    // A skill that is not an attack reports its activation time as both end and duration. An
    // attack skill replaces both with what AttackTiming works out.
    float end = a, duration = a;
    if (skill->type == SKILL_TYPE_ATTACK) {
        const bool next = p[3] != 0;
        uint32_t id = 0;
        int32_t index = SEQ_INDEX_UNDEFINED;
        if (!s_SkillSequence(view, *skill, &id, &index))
            s_Lookup(view, next ? CHAR_ANIM_ATTACK_NEXT : CHAR_ANIM_ATTACK, &id, &index);
        // A skill with an activation time of its own uses it in place of the weapon's interval,
        // and the attack modifier applies to either. With an activation of 0 and an interval of
        // 1.5, a modifier of 0.8 gives 1.2 seconds.
        float interval = (a != 0 ? a : view->m_attackInterval) * view->m_attackModifier;
        if (!s_Usable(interval)) {
            AvLogf(1, u"(AgentId=%u) attack skill before an attack speed: played at the sequence's own speed",
                   view->m_agentId);
            interval = 0;
        } else if (next) {
            interval *= CHAR_ATTACK_NEXT_FACTOR;
        }
        const uint32_t streak = skill->attackAnimation;
        uint8_t trailOut = uint8_t(action->payload[1]);
        // A streak class of 0 starts no weapon streak, while the trail falls back to 2.
        AttackTiming(view, CHAR_ANIM_SKILL_ATTACK, id, index, next, interval, streak, streak ? streak : 2,
                             &duration, &end, &trailOut);
        action->payload[1] = (action->payload[1] & ~0xFFu) | trailOut;
        view->m_streakClass = trailOut;
        s_EnterStance(p[0]);
    }
    s_Notice(view, end, duration);
    FreeAction(action);
}

// Lines up the cast sequence's hit event with the end of the cast. With a cast of 2 seconds and a
// hit event at 0.5, a hold plays for 1.5 seconds before the cast sequence starts. If the event
// comes too late for a hold, the sequence is played at another speed instead.
void CharViewSkillCast(CCharView *view, ActionChar *action) {
    const uint32_t target = action->payload[0], skillId = action->payload[1];
    const ConstSkill *skill = s_Skill(view, skillId);
    if (!skill) {
        FreeAction(action);
        return;
    }
    view->m_skillId = uint16_t(skillId);
    PreloadSkillModels(skillId);
    float t = skill->activation;
    const float override = CharViewGetCastDurationOverride();
    if (!std::isinf(override)) {
        t = override;
        // The override serves a single cast, so it is set back to infinity as soon as it is taken.
        // The effects below still go by the skill's own activation time.
        CharViewSetCastDurationOverride(FOREVER);
    }
    s_SkillEffects(view, *skill, skill->activation);
    // Written as a negated comparison so that a time that is not a number also lands here.
    if (!(t >= CHAR_CAST_MIN)) {
        // Casts too short to show (or a time that is no number) end at once.
        const float delay = t > 0 && std::isfinite(t) ? t : 0.0f;
        AddTrigger(view, delay, CHAR_TRIGGER_END, 0, 0);
        s_Notice(view, t, t);
        FreeAction(action);
        return;
    }
    // A target of 0 or the caster itself counts as casting on oneself. For ordinary skills this
    // picks 50 over 51, 48 over 49 and the hold 36 over 37.
    const bool atOther = target && target != view->m_agentId;
    uint32_t cast, hold;
    if (skill->flags & SKILL_FLAG_OTHER_CAST) {
        cast = skill->type == SKILL_TYPE_HOLD ? 46 : 47;
        hold = skill->type == SKILL_TYPE_HOLD ? 38 : 39;
    } else {
        if (t <= 0.667f)
            cast = 52;
        else if (t <= 1.5f)
            cast = atOther ? 51 : 50;
        else
            cast = atOther ? 49 : 48;
        hold = atOther ? 37 : 36;
    }
    uint32_t id = 0;
    int32_t index = SEQ_INDEX_UNDEFINED;
    if (!s_SkillSequence(view, *skill, &id, &index))
        s_Lookup(view, cast, &id, &index);
    float hc = s_EventTime(view, index, CHAR_EVENT_HIT);
    if (std::isinf(hc))
        hc = 0;
    const float rest = t - hc;
    if (rest > CHAR_CAST_MIN) {
        PlayAnimationById(view, hold);
        // Here the cast animation sits in bits 16 to 23 and the form bit at 24, unlike the
        // attack's packing. Animation 50 with index 5, without a form, gives 0x320005.
        const uint32_t b = (s_FormOn(view) ? FORM_BIT_CAST : 0) | cast << 16 |
                           (index == SEQ_INDEX_UNDEFINED ? 0 : uint32_t(index) & 0xFFFF);
        AddTrigger(view, rest, CHAR_TRIGGER_DELAYED_CAST, index == SEQ_INDEX_UNDEFINED ? 0 : id, b);
    } else {
        // A sequence of 1.2 seconds with its hit event at 0.8, cast in 0.6, is asked to last 0.9,
        // which moves the event to 0.6. Without a hit event it keeps its own length, which also
        // avoids dividing by zero.
        PlayAnimation(view, cast, id, index, hc > 0 ? s_SeqSeconds(view, index) * t / hc : FOREVER);
    }
    AddTrigger(view, t, CHAR_TRIGGER_END, 0, 0);
    s_Notice(view, rest + hc, t);
    FreeAction(action);
}

void CharViewEmote(CCharView *view, ActionChar *action) {
    const uint32_t flags = action->payload[1], variant = action->payload[2];
    uint32_t sequence = action->payload[0];
    // Animations of a priority above 32 are not interrupted; the emote is dropped rather than kept
    // for later.
    if (CharViewAnimationPriority(view->m_animation) > EMOTE_PRIORITY_MAX) {
        FreeAction(action);
        return;
    }
    const bool loop = (flags & EMOTE_LOOP) != 0, keep = (flags & EMOTE_KEEP) != 0;
    const uint32_t animation = loop ? CHAR_ANIM_EMOTE_LOOP : CHAR_ANIM_EMOTE;
    // The same loop asked for again with the keep flag simply runs on, so neither its models nor
    // its sequence are touched.
    if (loop && keep && view->m_seqId == sequence && view->m_animation == animation) {
        FreeAction(action);
        return;
    }
    if (!keep && (view->m_charFlags & CHAR_FLAG_DANCE_PARTNER)) {
        RemoveDancePartner(view);
        view->m_charFlags &= ~CHAR_FLAG_DANCE_PARTNER;
    }
    const bool form = s_FormOn(view);
    const uint32_t profession = s_Profession(view);
    if (sequence == SEQ_DANCE) {
        // Stays false when no partner could be made and no prop was attached, and the dance then
        // changes to the sequence for dancing alone. A monster form gets neither.
        bool company = false;
        if ((flags & EMOTE_PARTNER) && (profession == 7 || profession == 8) && !form) {
            s_AddDancePartner(view, profession);
            company = (view->m_charFlags & CHAR_FLAG_DANCE_PARTNER) != 0;
        }
        if ((flags & EMOTE_DANCE_PROP) && (profession == 9 || profession == 10) && !form &&
            !(view->m_charFlags & CHAR_FLAG_EMOTE_MODEL)) {
            s_Attach(view, LINK_TYPE_DANCE_PROP, s_danceProps[profession - 9]);
            company = true;
        }
        if (!company)
            sequence = SEQ_DANCE_ALONE;
    } else if ((flags & EMOTE_PROP) && !form && !(view->m_charFlags & CHAR_FLAG_EMOTE_MODEL)) {
        s_Attach(view, CHAR_LINK_TYPE_EMOTE, s_emoteProps[profession <= 10 ? profession : 0]);
    }
    const int32_t index = view->m_model ? SeqPickVariant(view->m_model, sequence, variant) : SEQ_INDEX_UNDEFINED;
    // When the model lacks the sequence, the character returns to moving or idling instead of
    // holding its old pose.
    if (index == SEQ_INDEX_UNDEFINED) {
        CharViewPlayMovementOrIdle(view);
    } else {
        PlayAnimation(view, animation, sequence, index, FOREVER);
        // SetSequence leaves a loop that is already playing alone, so the restart flag is forced
        // here to begin the emote anew. It must come after PlayAnimation, which decides on that
        // flag itself.
        if (loop && !keep)
            view->m_charFlags |= CHAR_FLAG_RESTART_SEQ;
    }
    FreeAction(action);
}

void CharViewCheer(CCharView *view, ActionChar *action) {
    const uint32_t effect = action->payload[1];
    // The cheer goes by the profession in the class record, not by the one shown on the character
    // as emotes do.
    const uint32_t sequence = CharCheerSequence(s_ClassProfession(view), s_BodyVariant(view));
    const int32_t index = view->m_model ? SeqPickVariant(view->m_model, sequence, 1) : SEQ_INDEX_UNDEFINED;
    if (index != SEQ_INDEX_UNDEFINED)
        PlayAnimation(view, CHAR_ANIM_EMOTE, sequence, index, FOREVER);
    // The effect is independent of the sequence and appears even when the model has no cheer.
    // Values above 2 are held to 2, so 5 picks the second effect, and 0 shows none.
    if (effect)
        AddEffectModel(view, s_cheerEffects[std::clamp(effect, 1u, 2u) - 1], GHOST_MODE_LINK,
                               view->IsControlled() ? GHOST_FLAG_CONTROLLED : 0, 0);
    FreeAction(action);
}
