/*
 * Turns server reports about a character into effects queued on its view, and later plays them as
 * numbers, models, sounds and animations. A Queue function checks the report, where it concerns
 * cached data changes m_data at once, and appends an effect that an action may come to own.
 * Unowned effects run as soon as they reach the head of the queue; an owned one holds back those
 * behind it until its action runs it. s_Process does the visible part and changes m_dataVisible,
 * so the screen may lag behind the cache but sees changes in the order they arrived.
 * RunFreeEffects brings the two together again once the queue is empty.
 */
#include "agentview/avchareffect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avcharheld.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartiming.h"
#include "agentview/avchartrigger.h"
#include "agentview/avfootprint.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avmusic.h"
#include "agentview/avsound.h"
#include "agentview/avutil.h"
#include "agentview/avcharanim.h"
#include "agentview/avselect.h"
#include "char/cli/charcliagent.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"
#include "char/cli/charcliplayer.h"
#include "composite/cpsapi.h"
#include "const/constview.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"

using IAgentView::ActionChar;
using IAgentView::EffectChar;

namespace {

constexpr uint32_t CHAR_STATUS_EFFECT3 = 0x4;
constexpr uint32_t CHAR_STATUS_STATUS_MODEL = 0x200;
constexpr uint32_t CHAR_STATUS_KNOCKED_DOWN = 0x1000;
constexpr uint32_t CHAR_STATUS_POSE_A = 0x2000;
constexpr uint32_t CHAR_STATUS_POSE_B = 0x4000;
constexpr uint32_t CHAR_STATUS_CARRIED_WEAPON = 0x8000;
// A field of 15 bits, 16 to 30, in which any set bit counts. Bit 31 is left out, though it is
// among the reported bits.
constexpr uint32_t CHAR_STATUS_SPECIAL_OBJECT = 0x7FFF0000;
constexpr uint32_t TRIGGER_DAMAGE_FLASH_END = 13;
constexpr uint32_t TRIGGER_STAGGER = 19;
constexpr uint32_t MODEL_EFFECT_STATUS = 3;
constexpr uint32_t MODEL_EFFECT_FLASH = 8;
constexpr uint32_t EFFECT_OWNER_ARRIVAL_WAIT = 12;
constexpr uint32_t EFFECT_OWNER_SKILL_END_WAIT = 22;
// The highest priority a stagger may still interrupt; an animation at exactly 513 gives way.
constexpr uint32_t CHAR_PRIORITY_STAGGER_MAX = 513;
constexpr float CHAR_DAMAGE_FLASH_SECONDS = 0.15f;
constexpr float CHAR_AURA_SCALE_DIVISOR = 14.0f;
// Serves both as a play time without end and as the bound that a stagger time must stay below.
constexpr float CHAR_UNLIMITED = std::numeric_limits<float>::infinity();

// Models of the program's own archive (placeholder references).
constexpr uint32_t CHAR_MODEL_LEVEL_UP = 0x0001A3D0;
constexpr uint32_t CHAR_MODEL_HEALING = 0x0001A3D1;
constexpr uint32_t CHAR_MODEL_DAMAGE = 0x0001A3D2;

// Drawn with a random number masked by 7, so it needs exactly eight entries. The repeats are
// weights: slot 2 comes up three times in eight, slot 3 twice, and slots 4, 5 and 6 once each.
constexpr uint32_t s_impactSlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};
constexpr uint32_t s_outcomeStrings[6] = {471, 473, 475, 476, 478, 480};
constexpr uint32_t s_floaterColours[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};

// Effect payloads are plain 32-bit words, so floats travel through them by bit pattern. A numeric
// conversion would turn a fraction such as 0.5 into 0.
float s_F(uint32_t word) {
    return std::bit_cast<float>(word);
}
uint32_t s_W(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Id 0 is refused before the lookup, which could otherwise return the world view for it.
bool s_IsControlledAgent(uint32_t agentId) {
    const CCharView *view = agentId ? CharViewFindOrWorld(agentId) : nullptr;
    return view && view->IsControlled();
}

void s_LogDropped(const CCharView *view, const char16_t *what) {
    AvLogf(2, u"(AgentId=%u) %s: effect dropped", view->m_agentId, what);
}

// Stops a bad index before it is used on the cached record or queued. s_Process indexes the
// visible stats with the payload word and does not check it again.
bool s_StatIndexOk(const CCharView *view, uint32_t stat) {
    if (stat < AV_CHAR_STATS)
        return true;
    s_LogDropped(view, u"bad stat index");
    return false;
}

// A NaN stored in a stat would carry on into each later sum, so it is kept out of both the cache
// and the queue.
bool s_FiniteOk(const CCharView *view, float value) {
    if (std::isfinite(value))
        return true;
    s_LogDropped(view, u"bad value");
    return false;
}

void s_StartDamageFlash(CCharView *view) {
    // The flag keeps the flash single: a hit during the 0.15 seconds neither adds the model effect
    // twice nor schedules a second end.
    if (view->m_charFlags & CHAR_FLAG_DAMAGE_FLASH)
        return;
    view->m_charFlags |= CHAR_FLAG_DAMAGE_FLASH;
    if (view->m_model)
        ModelEffectAdd(view->m_model, MODEL_EFFECT_FLASH);
    AddTrigger(view, CHAR_DAMAGE_FLASH_SECONDS, TRIGGER_DAMAGE_FLASH_END, 0, 0);
}

void s_FloatText(CCharView *view, const char16_t *text, uint32_t colour) {
    if (text)
        view->ShowFloatText(8, text, &colour, 0, 0);
}

// The numbers of a hit or a heal, and the visible health it moves.
void s_DamageNumbers(CCharView *view, uint32_t source, float amount, float applied, uint32_t skill, uint32_t mode) {
    const bool perspective = ManagerIsObserverView();
    const bool own = (view->m_charFlags & CHAR_FLAG_OWN) != 0;
    const uint32_t ownAgent = CharCliPlayerGetAgent(MissionCliGetPlayerId());
    // Numbers are for the player concerned: the character is the player's own, is the one
    // controlled in observer view, or was hit or healed by the player's agent.
    const bool shown = own || (perspective && view->IsControlled()) || (source && source == ownAgent);
    if (shown) {
        // The amount is a fraction of the maximum: -0.25 of 480 is -120 points. The product is
        // formed in double and clamped to two billion either way, so that an extreme amount still
        // fits the 32-bit integer.
        const double exact = double(amount) * view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].maximum;
        const int32_t points = int32_t(std::lround(std::clamp(exact, -2.0e9, 2.0e9)));
        const bool friendly = !(mode & 0x2) && (perspective || view->m_allegiance != CHAR_ALLEGIANCE_HOSTILE);
        // Losses are sent as positive points, so -120 goes out as 120. Mode bit 0x2, which
        // s_StatChange sets for healing, also keeps back an amount that rounds to 0.
        if ((perspective || friendly) && (points < 0 || (points == 0 && !(mode & 0x2)))) {
            const uint32_t msg[2] = {uint32_t(-int64_t(points)), skill};
            FrameBroadcastMsg(AV_MSG_CHAR_POINTS, msg, nullptr);
        }
        // A character that is fully transparent gets no number above it; outside observer view a
        // friendly one raises the tint message instead.
        if (view->m_opacity) {
            if (skill)
                view->ShowSkillFloat(skill, source, 0, uint32_t(points));
            else
                view->ShowFloatValue(source, 0, uint32_t(points));
        } else if (!perspective && friendly) {
            const uint32_t msg[2] = {0xFFFF8080, 1};
            FrameBroadcastMsg(AV_MSG_CHAR_DAMAGE_TINT, msg, nullptr);
        }
    }
    // Moves the bar by the applied change and not by the amount. With 0.1 left, a hit of -0.25
    // shows its full number but takes only 0.1. A dead character's bar stays where death put it.
    if (!view->m_dataVisible.TestStatus(CHAR_STATUS_DEAD))
        StatApplyDelta(&view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH], applied);
}

// Payload words: source, amount, applied change, skill, flags. The number, flash and pain sound
// need only the victim; the music and the reaction also need the attacker, found through the
// action that owns the effect.
void s_Damage(CCharView *view, EffectChar *effect) {
    const uint32_t *q = effect->payload;
    const float amount = s_F(q[1]);
    const uint32_t flags = q[4];
    s_DamageNumbers(view, q[0], amount, s_F(q[2]), q[3], flags & CHAR_DAMAGE_OWN_NUMBER);
    if (ManagerIsInterfaceShown())
        s_StartDamageFlash(view);
    EnterCombatStance(view);
    if (amount != 0) {
        const uint32_t key = CharPainSoundKey(amount, RandomFloat());
        if (key)
            SndClose(AvPlayModelSound(view->m_model, key, view->m_position, view->IsControlled()));
    }
    const ActionChar *owner = effect->owner;
    CCharView *attacker = owner ? CharViewFindOrWorld(owner->agentId) : nullptr;
    // An effect without an owner, or whose attacker has no view any more, ends here.
    if (!attacker || !owner->agentId)
        return;
    EnterCombatStance(attacker);
    const bool party = (view->m_charFlags & CHAR_FLAG_PARTY) != 0;
    // Counts as combat for the music only when exactly one of the two belongs to the party.
    if (party != ((attacker->m_charFlags & CHAR_FLAG_PARTY) != 0))
        AvMusicCombatAction();
    if (flags & CHAR_DAMAGE_REACTED)
        return;
    uint32_t reaction = flags, weapon = 0;
    if (owner->code == EFFECT_OWNER_SKILL_END_WAIT)
        reaction += 0x40000;
    // Only an owner with this code supplies a weapon, from its payload; for others HitReaction
    // receives 0.
    if (owner->code == EFFECT_OWNER_ARRIVAL_WAIT) {
        reaction += 0x80000;
        weapon = owner->payload[1];
    }
    HitReaction(attacker, view, reaction, weapon);
}

// Both composites are emptied, so the item does not come back when the view changes between its
// normal model and its form.
void s_EmptyCompositeSlot(CCharView *view, uint32_t slot) {
    if (view->m_composite)
        CompositeSetSlotItem(view->m_composite, slot, 0, 0);
    if (view->m_formComposite)
        CompositeSetSlotItem(view->m_formComposite, slot, 0, 0);
}

void s_AttackOutcome(CCharView *view, EffectChar *effect) {
    const uint32_t attackerId = effect->payload[0], outcome = effect->payload[1];
    EnterCombatStance(view);
    // The attacker's view comes from the owning action, while the id in the payload decides who
    // sees the text. Either can be absent without the other.
    CCharView *attacker = effect->owner && effect->owner->agentId ? CharViewFindOrWorld(effect->owner->agentId) : nullptr;
    if (attacker) {
        EnterCombatStance(attacker);
        AvPlayScriptedSound(attacker->m_hitSoundClass, GetSlotAttachFlags(view, s_impactSlots[RandomUnsigned() & 7]),
                            outcome, view->m_position, attacker->IsControlled() || view->IsControlled());
        if (outcome == 0)
            CharViewPlayImpactModel(attacker, view, 1, attackerId);
    }
    // Only the focus agent's own attacks get a text. Outcomes from 5 up share the last string, so
    // 9 reads the same entry as 5.
    if (attackerId && attackerId == ManagerGetFocusAgent())
        s_FloatText(view, TextEncodeId(s_outcomeStrings[outcome < 5 ? outcome : 5]), 0xFFFFFF00);
}

void s_StatChange(CCharView *view, EffectChar *effect) {
    const uint32_t *q = effect->payload;
    const uint32_t source = q[0], stat = q[1], flags = q[5];
    const float amount = s_F(q[2]), applied = s_F(q[3]);
    const bool controlled = view->IsControlled() || s_IsControlledAgent(source);
    uint32_t model = 0, mode = 0;
    // Energy has no numbers and no combat stance: the visible value moves by the applied change, a
    // model is added, and the function returns.
    if (stat == AV_CHAR_STAT_ENERGY) {
        if (!(flags & 0x1))
            StatApplyDelta(&view->m_dataVisible.stat[AV_CHAR_STAT_ENERGY], applied);
        AddEffectModel(view, CHAR_MODEL_HEALING, 0x6, view->IsControlled() ? 4 : 0, view->m_agentId);
        return;
    }
    // The sign of the amount picks the model and the mode. An amount of 0 adds no model but still
    // goes through the numbers.
    if (amount > 0) {
        model = CHAR_MODEL_HEALING;
        mode = 2;
    } else if (amount < 0) {
        EnterCombatStance(view);
        if (ManagerIsInterfaceShown())
            s_StartDamageFlash(view);
        model = CHAR_MODEL_DAMAGE;
    }
    if (!(flags & 0x1))
        s_DamageNumbers(view, source, amount, applied, q[4], mode);
    if (model)
        AddEffectModel(view, model, 0x6, controlled ? 4 : 0, view->m_agentId);
}

// The new status is passed in because m_dataVisible still holds the old one until s_StatusChange
// stores it at its end.
void s_Death(CCharView *view, uint32_t status) {
    for (IAgentView::CCharStat &stat : view->m_dataVisible.stat) {
        // Clearing B is enough to empty the bar, since the lower of A and B is shown; A keeps the
        // server's value.
        stat.valueB = 0;
        stat.rateB = 0;
    }
    if (view->m_allegiance != 1)
        SelectOnViewDestroyed(view->m_agentId, true);
    DetachAllBut(view, CHAR_LINK_TYPE_AURA, false);
    // Takes the flash off at once. Clearing the flag also lets a later hit start a new one.
    if (view->m_charFlags & CHAR_FLAG_DAMAGE_FLASH) {
        view->m_charFlags &= ~CHAR_FLAG_DAMAGE_FLASH;
        if (view->m_model)
            ModelEffectRemove(view->m_model, MODEL_EFFECT_FLASH);
    }
    if (!view->IsPlayer()) {
        for (uint32_t hand = 0; hand < 2; ++hand) {
            if (view->m_heldType[hand] == CHAR_HELD_NONE)
                continue;
            // Empties one hand and passes the other hand's current item along unchanged. On the
            // second pass item 0 is read again, so it carries what the first pass left there.
            SetHeldItems(view, hand == 0 ? 0 : view->m_heldItem[0], hand == 1 ? 0 : view->m_heldItem[1]);
            bool applied = false;
            if (status & CHAR_STATUS_SPECIAL_OBJECT) {
                ApplyHeldItems(view);
                applied = true;
            } else if (hand == 0 && (status & CHAR_STATUS_CARRIED_WEAPON)) {
                ApplyCarriedWeapon(view);
                applied = true;
            }
            // The composite slot is emptied only if nothing was put back into this hand. A special
            // object may refill either hand, a carried weapon only hand 0.
            if (!applied || !view->m_heldItem[hand])
                s_EmptyCompositeSlot(view, hand);
        }
    }
    ReleaseCarriedItems(view);
    view->m_animState &= ~CHAR_ANIM_STATE_BLOCKED;
    view->m_charFlags |= CHAR_FLAG_DEATH_PENDING;
    if (AvGhost *ripple = GhostFindWaterEffect(view->m_agentId))
        GhostDestroyAfter(ripple, 0);
    ApplyHeldItems(view);
}

void s_Resurrection(CCharView *view) {
    // By agent id: the name would reach the log only once decoded.
    if (view->GetHealthFraction() != 0)
        AvLogf(2, u"(AgentId=%u) Health non-zero on resurrect", view->m_agentId);
    if (!view->IsPlayer()) {
        // Death emptied the hands of a character that is not a player, so the items are fetched
        // again from the character client.
        for (uint32_t hand = 0; hand < 2; ++hand)
            SetEquippedItem(view, hand, CharCliAgentGetHeldItem(view->m_agentId, hand));
    } else {
        const uint32_t value = AvMapGetMissionValue();
        if (value == 3 || value == 19)
            CharViewAttachPlayerModel(view);
    }
    // Undoes both marks of death: the pending flag set by s_Death and the dead flag that
    // SetStatusNow sets as soon as the report arrives.
    view->m_charFlags &= ~(CHAR_FLAG_DEATH_PENDING | CHAR_FLAG_DEAD);
    view->SetGroundAlign(false);
    ManagerApplyFilters(view);
    HealthBarSetColour(&view->m_healthBar, view->GetNameColour(false));
    // A view out of shadow range holds none.
    if (view->m_shadow)
        ShadowSetFade(view->m_shadow, 0);
    PlayAnimationTimed(view, 34, CHAR_UNLIMITED);
    if (view->IsControlled())
        FrameBroadcastMsg(AV_MSG_CHAR_RISEN, nullptr, nullptr);
    view->RefreshNameTag(view->m_viewFlags, view->m_viewFlags, true);
    SelectRefreshAgent(view->m_agentId);
    ApplyHeldItems(view);
}

// Compares the new status with the one shown and starts only what differs, so bits that stay the
// same replay nothing. Death and resurrection come before the poses and held items, and the new
// status is stored last.
void s_StatusChange(CCharView *view, uint32_t status) {
    const uint32_t old = view->m_dataVisible.status;
    const uint32_t changed = status ^ old;
    // A repeated death report changes nothing; the server said something we
    // already show.
    if ((status & old & CHAR_STATUS_DEAD) && !changed) {
        s_LogDropped(view, u"death reported for a character already dead");
        return;
    }
    const uint32_t reported = changed & AV_CHAR_STATUS_REPORTED;
    if ((changed & CHAR_STATUS_EFFECT3) && view->m_model) {
        if (status & CHAR_STATUS_EFFECT3)
            ModelEffectAdd(view->m_model, MODEL_EFFECT_STATUS);
        else
            ModelEffectRemove(view->m_model, MODEL_EFFECT_STATUS);
    }
    if (changed & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD)
            s_Death(view, status);
        else
            s_Resurrection(view);
    }
    if (changed & CHAR_STATUS_KNOCKED_DOWN) {
        if (status & CHAR_STATUS_KNOCKED_DOWN)
            PlayAnimationById(view, 14);
        else if (!(view->m_charFlags & CHAR_FLAG_SEATED))
            PlayAnimationById(view, 16);
    }
    if (changed & CHAR_STATUS_POSE_A)
        PlayAnimationById(view, (status & CHAR_STATUS_POSE_A) ? 10 : 11);
    if (changed & CHAR_STATUS_POSE_B)
        PlayAnimationById(view, (status & CHAR_STATUS_POSE_B) ? 8 : 9);
    // The first branch also applies the carried weapon, so a change of both fields is fully
    // handled there and the second is needed only for bit 0x8000 alone.
    if (changed & CHAR_STATUS_SPECIAL_OBJECT) {
        ApplyHeldItems(view);
        ApplyCarriedWeapon(view);
    } else if (changed & CHAR_STATUS_CARRIED_WEAPON) {
        ApplyCarriedWeapon(view);
    }
    if (changed & CHAR_STATUS_STATUS_MODEL) {
        if (status & CHAR_STATUS_STATUS_MODEL)
            CharViewAttachStatusModel(view);
        else
            DetachModels(view, CHAR_LINK_TYPE_STATUS, 0);
    }
    // Stored before the notice goes out, so a receiver that reads the view back finds the new
    // status.
    view->m_dataVisible.status = status;
    if (reported)
        CharDataNotifyStatus(view->m_agentId, status & AV_CHAR_STATUS_REPORTED, reported);
}

// The duration of the animation's sequence in the current table.
bool s_AnimationDuration(CCharView *view, uint32_t animation, float *duration) {
    // While the view has a form, the form's table takes the place of its own. On failure the
    // duration is left untouched, and false tells the caller not to use it.
    CCharAnimData *table = view->m_formAnimData ? view->m_formAnimData : view->m_animData;
    uint32_t sequenceId = 0;
    int32_t index = 0;
    if (!view->m_model || !AnimLookup(table, view->m_weaponClass, animation, &sequenceId, &index) || index < 0)
        return false;
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(view->m_model, uint32_t(index), &info);
    *duration = info.seconds;
    return true;
}

// Plays 56 first and has a trigger start the closing part, whose length d58 travels as the
// trigger's payload. For 3 seconds with both lengths at 0.5, the trigger fires after 2.5. If
// either length is unknown, 58 alone fills the whole time.
void s_Stagger(CCharView *view, float seconds) {
    if (CharViewAnimationPriority(view->m_animation) > CHAR_PRIORITY_STAGGER_MAX)
        return;
    float d56 = 0, d58 = 0;
    if (!s_AnimationDuration(view, 56, &d56) || !s_AnimationDuration(view, 58, &d58)) {
        PlayAnimationTimed(view, 58, seconds);
        return;
    }
    CharStaggerDurations(seconds, &d56, &d58);
    // A stagger already under way is extended and not restarted: the old trigger goes, 56 is not
    // played again, and the new trigger below sets a later end.
    if ((view->m_animState & CHAR_ANIM_STATE_STAGGER) && (view->m_animation == 56 || view->m_animation == 57))
        CancelTrigger(view, TRIGGER_STAGGER);
    else
        PlayAnimationTimed(view, 56, d56);
    AddTrigger(view, seconds - d58, TRIGGER_STAGGER, s_W(d58), 0);
}

// Each case reads the payload words in the order its Queue function wrote them, so the two must be
// changed together. Stats, level and status go to m_dataVisible only; the cached record was
// already changed when the report came in.
void s_Process(CCharView *view, EffectChar *effect) {
    const uint32_t *q = effect->payload;
    IAgentView::CCharData &shown = view->m_dataVisible;
    switch (effect->code) {
    case CHAR_EFFECT_AURA:
        if (q[1]) {
            // The aura number is checked against the table before it is used. An unknown aura or
            // one without a file attaches nothing.
            const uint32_t file = q[0] < CONST_AURAS ? ConstAuraGet(q[0]).words[1] : 0;
            if (file)
                AttachModel(view, CHAR_LINK_TYPE_AURA, q[0], file,
                                    view->m_cylinder[1][0] / CHAR_AURA_SCALE_DIVISOR, 0);
        } else {
            DetachModels(view, CHAR_LINK_TYPE_AURA, q[0]);
        }
        break;
    case CHAR_EFFECT_SHAKE: {
        const AvShakeNotice msg{16.0f, 0.25f, view->m_agentId};
        FrameBroadcastMsg(AV_MSG_CHAR_SHAKE, &msg, nullptr);
        break;
    }
    case CHAR_EFFECT_DAMAGE:
        s_Damage(view, effect);
        break;
    case CHAR_EFFECT_MARKER: {
        // The view keeps only the low byte of the marker, while the message below carries the full
        // word.
        view->m_marker = uint8_t(q[0]);
        const uint32_t msg[2] = {view->m_agentId, q[0]};
        FrameBroadcastMsg(AV_MSG_CHAR_MARKER, msg, nullptr);
        break;
    }
    case CHAR_EFFECT_FLOATER_A:
        s_FloatText(view, TextEncode(1149, TEXT_PARAM_NUM1, q[0], TEXT_PARAM_NONE), 0xFF00FF00);
        break;
    case CHAR_EFFECT_FLOATER_B:
        s_FloatText(view, TextEncode(1150, TEXT_PARAM_NUM1, q[1], TEXT_PARAM_NONE),
                    q[0] < 4 ? s_floaterColours[q[0]] : 0xFFFFFFFF);
        break;
    case CHAR_EFFECT_LEVEL:
        shown.level = uint8_t(q[0]);
        AddEffectModel(view, CHAR_MODEL_LEVEL_UP, 0, view->IsControlled() ? 5 : 1, view->m_agentId);
        CharDataNotifyLevel(view->m_agentId, q[0]);
        break;
    case CHAR_EFFECT_ATTACK_OUTCOME:
        s_AttackOutcome(view, effect);
        break;
    case CHAR_EFFECT_ALLEGIANCE:
        view->m_allegiance = uint8_t(q[0]);
        SelectRefreshAgent(view->m_agentId);
        HealthBarSetColour(&view->m_healthBar, view->GetNameColour(false));
        break;
    case CHAR_EFFECT_MODEL:
        if (const uint32_t file = AvEffectModelFile(q[1]))
            AddEffectModelById(view, file, q[0]);
        break;
    case CHAR_EFFECT_POINT:
        if (const uint32_t file = AvEffectModelFile(q[1])) {
            // Undoes the packing of QueuePointEffect: plane in the low 16 bits, whole seconds in
            // the next 8, team colour in the top 8.
            const uint32_t plane = q[4] & 0xFFFF;
            const MathVec3 ground = AvGroundPoint(s_F(q[2]), s_F(q[3]), plane);
            const float point[3] = {ground.x, ground.y, ground.z};
            AddPointEffectModel(file, point, plane, float(q[4] >> 16 & 0xFF), q[4] >> 24, 8);
        }
        break;
    case CHAR_EFFECT_STAT_CHANGE:
        s_StatChange(view, effect);
        break;
    case CHAR_EFFECT_STAT_SET:
        // A server report sets A and its rate; B, which follows damage and healing, is left alone.
        shown.stat[q[0]].rateA = s_F(q[2]);
        shown.stat[q[0]].valueA = s_F(q[1]);
        break;
    case CHAR_EFFECT_NUMBER:
        view->ShowFloatValue(1, 0, q[1]);
        break;
    case CHAR_EFFECT_STAT_MAX:
        // Follows the same rules as CharDataApplyQueuedStatMax on the cached record: plain storage
        // when dead, rescaling otherwise, and B full on outposts. If the two differed, the bar
        // would jump when the queue runs empty.
        if (shown.TestStatus(CHAR_STATUS_DEAD))
            shown.stat[q[0]].maximum = q[1];
        else
            StatSetMax(&shown.stat[q[0]], q[1]);
        if (AvMapGetKind() == MISSION_MAP_OUTPOST)
            shown.stat[q[0]].valueB = 1.0f;
        break;
    case CHAR_EFFECT_STAT_RATE:
        shown.stat[q[0]].rateB = s_F(q[1]);
        break;
    case CHAR_EFFECT_ENERGY_CHANGE:
        // Applies the reported amount itself, so it is clamped against the visible value and not
        // the cached one.
        StatApplyDelta(&shown.stat[q[0]], s_F(q[1]));
        break;
    // The two codes look alike here; their difference was settled when they were queued, where
    // SetStatusNow also set the dead flag and the ground alignment.
    case CHAR_EFFECT_STATUS_NOW:
    case CHAR_EFFECT_STATUS:
        s_StatusChange(view, q[0]);
        break;
    case CHAR_EFFECT_STAGGER:
        s_Stagger(view, s_F(q[0]));
        break;
    default:
        break;
    }
}

// The effect is gone after this call, so callers must take what they need from it beforehand.
void s_ProcessAndFree(CCharView *view, EffectChar *effect) {
    s_Process(view, effect);
    FreeEffect(effect);
}

// The payload is filled after QueueEffect has already offered the effect to an action, so the
// binding cannot depend on these words.
EffectChar *s_Queue(CCharView *view, uint32_t code, std::initializer_list<uint32_t> payload) {
    EffectChar *effect = QueueEffect(view, code);
    uint32_t i = 0;
    for (uint32_t word : payload)
        effect->payload[i++] = word;
    return effect;
}

}  // namespace

void CharStaggerDurations(float seconds, float *d56, float *d58) {
    const float sum = *d56 + *d58;
    // Shortens the two parts in proportion when they do not fit: 1.2 and 0.8 within 1 second
    // become 0.6 and 0.4. Written as a negation so that a NaN sum also returns, and two zero
    // lengths never reach the division.
    if (!(sum > seconds))
        return;
    *d56 *= seconds / sum;
    *d58 *= seconds / sum;
}

uint32_t CharPainSoundKey(float amount, float r) {
    // With r evenly spread over 0..1, the chance of a sound is twice the health lost: -0.25 is
    // heard half the time, -0.5 or worse every time. A gain gives no sound.
    if (!(r < -2.0f * amount))
        return 0;
    // The limits belong to the heavier sound: exactly -0.25 gives 3 and exactly -0.5 gives 4.
    if (amount > -0.25f)
        return 2;
    if (amount > -0.5f)
        return 3;
    return 4;
}

EffectChar *QueueEffect(CCharView *view, uint32_t code) {
    EffectChar *effect = EffectCharAlloc();
    effect->code = code;
    effect->agentId = view->m_agentId;
    // Cleared before ActionBindEffect, so an effect that no action takes is known by its null
    // owner. The agent id is kept so that the action can find the view again, or notice that it is
    // gone.
    effect->owner = nullptr;
    view->m_effectQueue.LinkTail(effect);
    ActionBindEffect(effect);
    return effect;
}

// Leaves the owner's list first, then gives the effect back. Loops that take the queue's head
// until none is left end only because this call also removes it from the queue.
void FreeEffect(EffectChar *effect) {
    if (effect->owner) {
        ASSERTMSG(effect->actionLink.IsLinked(), "effect->effectLink.IsLinked()");
        effect->actionLink.Unlink();
        effect->owner = nullptr;
    }
    ASSERTMSG(effect->queueLink.IsLinked(), "effect->queueLink.IsLinked()");
    EffectCharFree(effect);
}

void RunFreeEffects(CCharView *view) {
    while (EffectChar *head = view->m_effectQueue.Head()) {
        // An owned effect stops the run even if free ones wait behind it; otherwise later changes
        // would show before earlier ones.
        if (head->owner)
            break;
        s_ProcessAndFree(view, head);
    }
    // While an effect still waits, the cached values hold changes the view
    // must not show yet (and would show twice once the effect runs).
    if (!view->m_data || !view->m_effectQueue.Empty())
        return;
    for (uint32_t i = 0; i < AV_CHAR_STATS; ++i)
        view->m_dataVisible.stat[i].valueB = StatGetShown(view->m_data->stat[i]);
}

void RunActionEffects(ActionChar *action) {
    // Starts again from the head each time, because running one view's queue may free several of
    // this action's effects.
    while (EffectChar *effect = action->effects.Head()) {
        CCharView *view = CharViewFindOrWorld(effect->agentId);
        // The view may be gone by the time the action gets here; its effect is then dropped
        // without running.
        if (!view) {
            FreeEffect(effect);
            continue;
        }
        // A hit that kills or staggers shows no reaction of its own.
        EffectChar *damage = nullptr;
        bool fells = false;
        EffectChar *e = view->m_effectQueue.Head();
        for (; e && e != effect; e = view->m_effectQueue.Next(e)) {
            if (e->code == CHAR_EFFECT_DAMAGE)
                damage = e;
            else if ((e->code == CHAR_EFFECT_STATUS && (e->payload[0] & CHAR_STATUS_DEAD)) ||
                     e->code == CHAR_EFFECT_STAGGER)
                fells = true;
        }
        if (!e) {
            // Not in its view's queue: free it rather than run that queue.
            FreeEffect(effect);
            continue;
        }
        if (damage && fells)
            damage->payload[4] |= CHAR_DAMAGE_NO_ANIMATION;
        // Runs all that was queued before this effect too, even if other actions own it, to keep
        // the order of arrival. The test for the last one comes first because the effect is freed
        // by running it.
        for (;;) {
            EffectChar *head = view->m_effectQueue.Head();
            const bool last = head == effect;
            s_ProcessAndFree(view, head);
            if (last)
                break;
        }
        RunFreeEffects(view);
    }
}

// Runs the whole queue without waiting for owners, where CharViewFreeEffects discards it and shows
// nothing.
void CharViewRunAllEffects(CCharView *view) {
    while (EffectChar *head = view->m_effectQueue.Head())
        s_ProcessAndFree(view, head);
}

void CharViewFreeEffects(CCharView *view) {
    while (EffectChar *head = view->m_effectQueue.Head())
        FreeEffect(head);
}

void QueueAura(CCharView *view, uint32_t aura, bool on) {
    s_Queue(view, CHAR_EFFECT_AURA, {aura, on ? 1u : 0u});
}

void QueueShake(CCharView *view) {
    s_Queue(view, CHAR_EFFECT_SHAKE, {});
}

void QueueDamage(CCharView *view, uint32_t source, float amount, uint32_t skill, uint32_t flags) {
    if (!s_FiniteOk(view, amount))
        return;
    // Only a report that leaves the cached health alone may heal here.
    if (amount > 0 && !(flags & CHAR_DAMAGE_NOT_CACHED)) {
        s_LogDropped(view, u"damage amount above 0");
        return;
    }
    float applied = 0;
    // The cache may take less than was reported, and that applied part is stored with the effect.
    // It stays 0 when there is no record or the report is not cached, so the number appears but
    // the bar does not move.
    if (!(flags & CHAR_DAMAGE_NOT_CACHED) && view->m_data)
        applied = StatApplyDelta(&view->m_data->stat[AV_CHAR_STAT_HEALTH], amount);
    s_Queue(view, CHAR_EFFECT_DAMAGE, {source, s_W(amount), s_W(applied), skill, flags});
}

void SetMarker(CCharView *view, uint32_t value) {
    // Removes markers still waiting, so that an older one cannot run later and replace this value.
    // The next link is read before the effect is freed.
    for (EffectChar *e = view->m_effectQueue.Head(); e;) {
        EffectChar *next = view->m_effectQueue.Next(e);
        if (e->code == CHAR_EFFECT_MARKER)
            FreeEffect(e);
        e = next;
    }
    // Setting a marker waits its turn in the queue, while clearing one takes effect and is
    // announced at once.
    if (value) {
        s_Queue(view, CHAR_EFFECT_MARKER, {value});
        return;
    }
    view->m_marker = 0;
    const uint32_t msg[2] = {view->m_agentId, 0};
    FrameBroadcastMsg(AV_MSG_CHAR_MARKER, msg, nullptr);
}

void QueueFloaterA(CCharView *view, uint32_t value) {
    s_Queue(view, CHAR_EFFECT_FLOATER_A, {value});
}

void QueueFloaterB(CCharView *view, uint32_t kind, uint32_t value) {
    s_Queue(view, CHAR_EFFECT_FLOATER_B, {kind, value});
}

void QueueLevel(CCharView *view, uint32_t level) {
    if (view->m_data)
        view->m_data->level = uint8_t(level);
    s_Queue(view, CHAR_EFFECT_LEVEL, {level});
}

void QueueAttackOutcome(CCharView *view, uint32_t attacker, uint32_t outcome) {
    s_Queue(view, CHAR_EFFECT_ATTACK_OUTCOME, {attacker, outcome});
}

void QueueAllegiance(CCharView *view, uint32_t allegiance) {
    s_Queue(view, CHAR_EFFECT_ALLEGIANCE, {allegiance});
}

void QueueEffectModel(CCharView *view, uint32_t follow, uint32_t effect) {
    s_Queue(view, CHAR_EFFECT_MODEL, {follow, effect});
}

void QueuePointEffect(CCharView *view, const float point[2], uint32_t plane, uint32_t value, uint32_t effect,
                              float seconds, uint32_t teamColour) {
    if (!s_FiniteOk(view, point[0]) || !s_FiniteOk(view, point[1]))
        return;
    // Cuts to whole seconds that fit 8 bits: 3.9 becomes 3, 300 becomes 255, and a negative or NaN
    // time becomes 0.
    const uint32_t whole = seconds >= 255.0f ? 255u : (seconds > 0 ? uint32_t(seconds) : 0u);
    // Plane 2, 3 seconds and team colour 1 pack to 0x01030002.
    const uint32_t packed = (plane & 0xFFFF) | whole << 16 | (teamColour & 0xFF) << 24;
    EffectChar *queued =
        s_Queue(view, CHAR_EFFECT_POINT, {value, effect, s_W(point[0]), s_W(point[1]), packed});
    // Without an owner it runs now, ahead of anything still queued. That upsets no order, since
    // this effect changes nothing on the view.
    if (!queued->owner)
        s_ProcessAndFree(view, queued);
}

void QueueStatChange(CCharView *view, uint32_t source, uint32_t stat, float amount, uint32_t skill,
                             uint32_t flags) {
    if (!s_StatIndexOk(view, stat) || !s_FiniteOk(view, amount))
        return;
    const float applied = view->m_data ? CharDataApplyStatChange(view->m_data, stat, amount) : 0;
    s_Queue(view, CHAR_EFFECT_STAT_CHANGE, {source, stat, s_W(amount), s_W(applied), skill, flags});
}

void QueueStatSet(CCharView *view, uint32_t stat, float value, float rate) {
    // All three checks come before the first change, so value and rate are taken together or not
    // at all.
    if (!s_StatIndexOk(view, stat) || !s_FiniteOk(view, value) || !s_FiniteOk(view, rate))
        return;
    if (view->m_data)
        CharDataApplyStatSet(view->m_data, stat, value, rate);
    s_Queue(view, CHAR_EFFECT_STAT_SET, {stat, s_W(value), s_W(rate)});
}

void QueueNumber(CCharView *view, uint32_t value0, uint32_t value) {
    s_Queue(view, CHAR_EFFECT_NUMBER, {value0, value});
}

void QueueStatMax(CCharView *view, uint32_t stat, uint32_t maximum) {
    if (!s_StatIndexOk(view, stat))
        return;
    if (view->m_data)
        CharDataApplyQueuedStatMax(view->m_data, stat, maximum, AvMapGetKind() == MISSION_MAP_OUTPOST);
    // Damage already waiting in the queue multiplies by the visible maximum and would show 0
    // points if there were none yet. When the effect runs with the same maximum, no points are
    // gained and the values stay.
    if (!view->m_dataVisible.stat[stat].maximum)
        view->m_dataVisible.stat[stat].maximum = maximum;
    s_Queue(view, CHAR_EFFECT_STAT_MAX, {stat, maximum});
}

void QueueStatRate(CCharView *view, uint32_t stat, float rate) {
    if (!s_StatIndexOk(view, stat) || !s_FiniteOk(view, rate))
        return;
    if (view->m_data)
        CharDataApplyStatRate(view->m_data, stat, rate);
    s_Queue(view, CHAR_EFFECT_STAT_RATE, {stat, s_W(rate)});
}

void QueueEnergyChange(CCharView *view, uint32_t stat, float amount) {
    if (stat != AV_CHAR_STAT_ENERGY) {
        s_LogDropped(view, u"energy change of another stat");
        return;
    }
    if (!s_FiniteOk(view, amount))
        return;
    if (view->m_data)
        CharDataApplyStatChange(view->m_data, stat, amount);
    s_Queue(view, CHAR_EFFECT_ENERGY_CHANGE, {stat, s_W(amount)});
}

// The dead flag and the ground alignment change at once; animations, items and the notice wait for
// the queued effect.
void SetStatusNow(CCharView *view, uint32_t status) {
    if (view->m_data)
        CharDataApplyStatusNow(view->m_data, status);
    const bool dead = (status & CHAR_STATUS_DEAD) != 0;
    if (dead)
        view->m_charFlags |= CHAR_FLAG_DEAD;
    else
        view->m_charFlags &= ~CHAR_FLAG_DEAD;
    view->SetGroundAlign(dead);
    s_Queue(view, CHAR_EFFECT_STATUS_NOW, {status});
}

// Changes the cached status only; the view looks as before until the effect runs.
void QueueStatus(CCharView *view, uint32_t status) {
    if (view->m_data)
        CharDataApplyStatus(view->m_data, status);
    s_Queue(view, CHAR_EFFECT_STATUS, {status});
}

void QueueStagger(CCharView *view, float seconds) {
    // The negated range turns away NaN along with negative and infinite times. Zero is accepted.
    if (!(seconds >= 0 && seconds < CHAR_UNLIMITED)) {
        s_LogDropped(view, u"bad stagger time");
        return;
    }
    s_Queue(view, CHAR_EFFECT_STAGGER, {s_W(seconds)});
}
