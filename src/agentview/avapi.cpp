/*
 * Entry points for the rest of the program to the agent views: start and stop, the update and
 * render passes, and calls that name an agent by id. Each id is looked up when the call is made,
 * so callers need not hold view pointers. Character changes go to the view if there is one;
 * several, such as level, guild, status and stats, otherwise go to a data record kept by id, and
 * the matching reads look in the same order. Calls without such a record do nothing, log or assert
 * when the view is missing.
 */
#include "agentview/avapi.h"

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avcharattach.h"
#include "agentview/avchardata.h"
#include "agentview/avchareffect.h"
#include "agentview/avcharlook.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartiming.h"
#include "agentview/avcharanim.h"
#include "agentview/avdecal.h"
#include "agentview/avflag.h"
#include "agentview/avfootprint.h"
#include "agentview/avgadget.h"
#include "agentview/avghost.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avmannequin.h"
#include "agentview/avmap.h"
#include "agentview/avmusic.h"
#include "agentview/avproj.h"
#include "agentview/avrecords.h"
#include "agentview/avselect.h"
#include "agentview/avseq.h"
#include "agentview/avshadow.h"
#include "agentview/avsound.h"
#include "agentview/avstreak.h"
#include "agentview/avtrigger.h"
#include "agentview/avutil.h"
#include "agentview/avprefs.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliagent.h"
#include "const/constmusic.h"
#include "char/cli/charclictx.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"
#include "base/rtl/rtlarray.h"
#include "composite/cpsapi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/agent/agapi.h"

#include <algorithm>

// The model fallbacks and the manager come first, ahead of the parts that deal in views and
// models. A part added here needs its counterpart in AvShutdown.
void AvInitialize() {
    // Models ask the table whenever they lack a sequence; it is made once.
    AvSeqInstallModelFallbacks();
    ManagerStartup();
    AvMapLoad();
    AvDecalLoadTextures();
    AvFootprintInit();
    ShadowInit();
    CharViewStartup();
    SelectInitialize();
    AvSoundInitialize();
    AvMusicInitialize();
    TriggerClockReset();
}

// Agents are cleared while every part is still up, and the manager, started ahead of the other
// parts, stops last. Several parts stopped here, such as ghosts, streaks and projectiles, have no
// start call in AvInitialize.
void AvShutdown() {
    AgentClear(1);
    AvUtilShutdown();
    GhostShutdown();
    StreakShutdown();
    ProjectileShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
    TriggerShutdown();
    SelectShutdown();
    AvFlagShutdown();
    ItemViewFreeDropList();
    CharViewShutdown();
    MannequinShutdown();
    AnimDataShutdown();
    GadgetViewFreeLaunchList();
    ShadowShutdown();
    AvFootprintShutdown();
    AvDecalClear();
    AvMapUnload();
    ViewRecordsShutdown();
    ManagerShutdown();
}

void AvUpdate(float seconds) {
    if (seconds == 0)
        return;
    // The agents' clock only runs forwards.
    const int32_t ms = seconds > 0 ? MathRound(seconds * 1000.0f) : 0;
    // The agents advance before the view passes, so those work from this step's agent state.
    AgentUpdate(uint32_t(ms));
    ProcessPendingGhosts();
    AvDecalUpdate(seconds);
    AvMusicUpdate(seconds);
    TriggerAdvance(seconds);
    ManagerUpdatePass(seconds);
    SelectUpdate(seconds);
    ShadowCompleteTransitions();
}

// Appends to the shared list and reports which stretch came from the views. If footprints and
// ghosts leave 5 models and the view pass reports 10, the views' models are entries 5 to 14, with
// projectiles and streaks behind them. Nothing may be appended between taking the count and the
// view pass, or the stretch would be off.
void AvRender(float seconds, TArray<HGrModel> *models, uint32_t *firstViewModel, uint32_t *viewModelCount) {
    CompositeUpdateAll();
    ShadowRankAll(ManagerGetFocusAgent());
    AvFootprintCollect(models);
    GhostUpdateAll(seconds, models);
    *firstViewModel = models->Count();
    *viewModelCount = ManagerRenderPass(seconds, models);
    ProjectileUpdateAll(seconds, models);
    StreakUpdateAll(seconds, models);
}

void AvLogSaved() {
    LogMsg(2, u"AgentView log saved to disk");
}

// ---- Views by agent id.

namespace {

// The character view of an id, asserted.
CCharView *s_Char(uint32_t agentId) {
    CCharView *view = CharViewFind(agentId);
    ASSERTMSG(view, "ptr");
    return view;
}

// For calls that make no sense without a view: callers use the result unchecked, so the id must
// have one. Code that can do without calls ManagerFindAgent itself.
CAgentView *s_Any(uint32_t agentId) {
    CAgentView *view = ManagerFindAgent(agentId);
    ASSERTMSG(view, "ptr");
    return view;
}

// The server names the agent: agent 0 is logged and ignored, not fatal.
bool s_AgentGiven(uint32_t agentId, const char16_t *entry) {
    if (agentId)
        return true;
    AvLogf(2, u"%s: agent 0 ignored", entry);
    return false;
}

// The character view a change from the server needs; none is logged.
CCharView *s_CharGiven(uint32_t agentId, const char16_t *entry) {
    CCharView *view = CharViewFind(agentId);
    if (!view)
        AvLogf(2, u"(AgentId=%u) %s: no character view", agentId, entry);
    return view;
}

// The message carries the address of this function's own copy of the id, which is gone once the
// broadcast returns; a receiver must copy the number and not keep the pointer.
void s_Broadcast(uint32_t msg, uint32_t agentId) {
    FrameBroadcastMsg(msg, &agentId, nullptr);
}

// What the interface reads of a stat: a dead character shows nothing and
// reads as full health and empty energy.
void s_ReadStat(const IAgentView::CCharData &data, uint32_t stat, AvCharStat *out) {
    const IAgentView::CCharStat &s = data.stat[stat];
    out->maximum = s.maximum;
    out->status = data.status;
    // The maximum and status above are still the real ones for a dead character; only the
    // fraction, rate and value are replaced. The value reads 1 for health and 0 for any other
    // stat.
    if (data.TestStatus(CHAR_STATUS_DEAD)) {
        out->fraction = 0;
        out->rateB = 0;
        out->valueA = stat == AV_CHAR_STAT_HEALTH ? 1.0f : 0.0f;
        return;
    }
    // The fraction is held to 0..1, so 1.2 reads as 1. The value below has only a lower limit of
    // 0.
    out->fraction = std::clamp(StatGetShown(s), 0.0f, 1.0f);
    out->rateB = s.rateB;
    out->valueA = std::max(s.valueA, 0.0f);
}

// Tries the view's visible data first, then the record kept for an agent without a view, and
// leaves the answer to CharDataGetStat when there is neither.
void s_GetStat(uint32_t agentId, uint32_t stat, AvCharStat *out) {
    ASSERTMSG(out, "stat");
    if (const CCharView *view = CharViewFind(agentId)) {
        s_ReadStat(view->m_dataVisible, stat, out);
        return;
    }
    if (const IAgentView::CCharData *data = CharDataFind(agentId)) {
        s_ReadStat(*data, stat, out);
        return;
    }
    CharDataGetStat(agentId, stat, out);
}

// The manager gets the view before the selection and the broadcast, so a receiver of the created
// message can already look the agent up. The relation is narrowed to a byte and becomes the view's
// allegiance.
void s_CreateChar(uint32_t agentId, uint32_t charClass, uint32_t playerId) {
    const uint8_t allegiance = uint8_t(CharCliAgentGetRelation(agentId));
    ManagerAddView(new CCharView(agentId, AV_VIEW_CHAR, charClass, allegiance, playerId));
    SelectOnViewCreated(agentId);
    s_Broadcast(AV_MSG_CHAR_CREATED, agentId);
}

// Forwards to the character view: 1 when there was one, else 0.
template <class F>
int32_t s_Forward(uint32_t agentId, F f) {
    // The callable runs before this returns, so the callers' lambdas may capture their arguments
    // by reference. The result says only that a view was found, not that the change had any
    // effect; callers with a data record use 0 as the sign to write there instead.
    CCharView *view = CharViewFind(agentId);
    if (!view)
        return 0;
    f(view);
    return 1;
}

// Clearing empties both hands. Otherwise each hand gets the item the character client says it
// holds; an item of 0 queues nothing, so this does not empty a hand.
void s_QueueHands(CCharView *view, bool clear) {
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (clear) {
            QueueClearEquipSlot(view, hand);
        } else if (const uint32_t item = CharCliAgentGetHeldItem(view->m_agentId, hand)) {
            QueueEquipItem(view, hand, item);
        }
    }
}

// The shadow detail in force before a cutscene, written by AvCutsceneBegin and put back by
// AvCutsceneEnd.
uint32_t s_SavedShadowDetail = 0;

}  // namespace

// Module.

bool AvIsCutsceneMode() {
    return ManagerTestMode(AV_MODE_CUTSCENE) != 0;
}

// Calls must pair with AvCutsceneEnd. There is one saved detail, so a second begin would save the
// cutscene's own value of 1 over the player's.
void AvCutsceneBegin() {
    ManagerSetMode(AV_MODE_CUTSCENE);
    ManagerHideInterface();
    // Must come before the next line, which overwrites the value being saved.
    s_SavedShadowDetail = ShadowGetDetail();
    ShadowSetDetail(1);
}

void AvCutsceneEnd() {
    ManagerClearMode(AV_MODE_CUTSCENE);
    ManagerShowInterface();
    // Ids start at 1, since 0 stands for no agent. Ids without a character view are skipped.
    for (uint32_t id = 1; id < ManagerGetTableCount(); ++id) {
        if (CCharView *view = CharViewFind(id)) {
            EndScriptedSequence(view);
            // Queues the held items again from the character client, which brings back hands
            // emptied during the scene through AvCharHideHeldItems.
            s_QueueHands(view, false);
        }
    }
    ShadowSetDetail(s_SavedShadowDetail);
}

void AvHideInterface() {
    ManagerHideInterface();
}

void AvShowInterface() {
    ManagerShowInterface();
}

void AvSetCamera(const MathVec3 &eye, const MathVec3 &target) {
    AvSetViewPoint(eye, target);
}

void AvSetHighlightFilterA(uint32_t mask) {
    ManagerSetFilterA(mask);
}

void AvSetHighlightFilterB(uint32_t mask) {
    ManagerSetFilterB(mask);
}

uint32_t AvGetControlledAgent() {
    return ManagerGetFocusAgent();
}

void AvEnumAgents(uint32_t mask, TArray<uint32_t> *ids) {
    ManagerEnumAgents(mask, ids);
}

void AvEnumAgentsInRect(const MapRect &rect, uint32_t mask, TArray<uint32_t> *ids) {
    ManagerEnumAgentsInRect(rect, mask, ids);
}

// An agent without a view matches nothing. The weight is an output the view's test requires; only
// the yes or no is used here.
bool AvMatchesFilter(uint32_t agentId, uint32_t mask) {
    CAgentView *view = ManagerFindAgent(agentId);
    float weight = 0;
    return view && view->MatchesFilter(mask, &weight);
}

// The id must have a view; a missing one asserts.
void AvSetBaseOpacity(uint32_t agentId, uint8_t opacity) {
    s_Any(agentId)->SetBaseOpacity(opacity);
}

// The last index is still accepted; a higher one is ignored and leaves the current music mode
// alone.
void AvSetMissionMusic(uint32_t index) {
    if (index > AV_MISSION_MUSIC_LAST)
        return;
    const ConstMusicEntry entry = ConstMusicGet(index);
    SndSetMusicMode(entry.mode, entry.parameter);
}

// Any view kind.

bool AvAgentExists(uint32_t agentId) {
    // Needs both the view and a valid agent, so neither one left over without the other counts as
    // existing.
    return ManagerFindAgent(agentId) && AgentIsValid(agentId);
}

// Writes three floats and asserts if the agent has no view; AvAgentExists can be asked first.
void AvGetPosition(float out[3], uint32_t agentId) {
    const CAgentView *view = s_Any(agentId);
    std::copy(view->m_position, view->m_position + 3, out);
}

void AvGetFacing(float out[2], uint32_t agentId) {
    const CAgentView *view = s_Any(agentId);
    out[0] = view->m_facing[0];
    out[1] = view->m_facing[1];
}

// The result is always opaque: a colour of 0x40112233 comes back as 0xFF112233. An agent without a
// view gives opaque white.
void AvGetAgentColor(uint32_t *argb, uint32_t agentId, uint32_t style) {
    (void)style;  // one style: the colour of the view's marks
    AvHighlightInfo info{0xFFFFFFFFu, 0};
    if (CAgentView *view = ManagerFindAgent(agentId))
        view->GetHighlightInfo(false, &info);
    *argb = (info.colour & 0x00FFFFFFu) | 0xFF000000u;
}

float AvGetHeight(uint32_t agentId) {
    return s_Any(agentId)->m_cylinder[1][1];
}

// Returns 0 for an agent without a view, unlike the neighbouring reads that assert.
uint32_t AvGetAgentDef(uint32_t agentId) {
    const CAgentView *view = ManagerFindAgent(agentId);
    return view ? view->m_kind : 0;
}

void AvGetMotion(float out[3], uint32_t agentId) {
    // Zeroed first, so the result is defined even if the view writes no motion.
    MathVec3 motion{};
    s_Any(agentId)->GetMotion(&motion);
    out[0] = motion.x;
    out[1] = motion.y;
    out[2] = motion.z;
}

// Character views.

void AvCharCreate(uint32_t agentId, uint32_t charClass) {
    s_CreateChar(agentId, charClass, 0);
}

void AvCharCreateEx(uint32_t agentId, uint32_t charClass, uint32_t playerId) {
    s_CreateChar(agentId, charClass, playerId);
}

// The message is sent after the destroy call and also when there was no view, so a receiver should
// not count on finding one.
void AvCharDestroy(uint32_t agentId) {
    if (CCharView *view = CharViewFind(agentId))
        ManagerDestroyView(view);
    s_Broadcast(AV_MSG_CHAR_DESTROYED, agentId);
}

void AvCharResetData(uint32_t agentId) {
    CharDataReset(agentId);
}

CCharView *AvCharFind(uint32_t agentId) {
    return CharViewFind(agentId);
}

// Character reads.

void AvCharGetHealth(uint32_t agentId, AvCharStat *stat) {
    s_GetStat(agentId, AV_CHAR_STAT_HEALTH, stat);
}

void AvCharGetEnergy(uint32_t agentId, AvCharStat *stat) {
    s_GetStat(agentId, AV_CHAR_STAT_ENERGY, stat);
}

// The view's visible level wins over the stored record, which is read only when there is no view.
uint32_t AvCharGetLevel(uint32_t agentId) {
    if (const CCharView *view = CharViewFind(agentId))
        return view->m_dataVisible.level;
    return CharDataGetLevel(agentId);
}

// Returns 0 without a view, the same value AvCharCreate gives a character that has no player.
uint32_t AvCharGetPlayerId(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view ? view->m_playerId : 0;
}

void AvCharGetProfessions(uint32_t agentId, uint32_t *primary, uint32_t *secondary) {
    if (const CCharView *view = CharViewFind(agentId)) {
        *primary = view->m_dataVisible.profession[0];
        *secondary = view->m_dataVisible.profession[1];
        // Visible data with no primary profession is completed from the class record, but only for
        // classes with one of the 0x2030 flags. The secondary profession is left as it was.
        if (!*primary && (view->GetClassFlags() & 0x2030)) {
            if (const uint32_t *record = CharCliClassGetData(view->m_charClass))
                *primary = record[CHAR_DATA_PROF_PRIMARY];
        }
        return;
    }
    *primary = CharDataGetProfession(agentId, 0);
    *secondary = CharDataGetProfession(agentId, 1);
}

uint32_t AvCharGetAllegiance(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view ? view->m_allegiance : AV_ALLEGIANCE_NONE;
}

// Reads the team colour in the view's data, which is a different field from the one
// AvCharGetAllegiance returns. The view must exist, but its data may be null, which reads as 0.
uint32_t AvCharGetDataAllegiance(uint32_t agentId) {
    const CCharView *view = s_Char(agentId);
    return view->m_data ? view->m_data->teamColour : 0;
}

uint32_t AvCharGetStatus(uint32_t agentId) {
    if (const CCharView *view = CharViewFind(agentId))
        return view->m_dataVisible.status;
    return CharDataGetStatus(agentId);
}

// Returns the view's marker field and asserts without a view.
uint32_t AvCharGetComboState(uint32_t agentId) {
    return s_Char(agentId)->m_marker;
}

uint32_t AvCharGetNameColour(uint32_t agentId, bool alternate) {
    return s_Char(agentId)->GetNameColour(alternate);
}

bool AvCharIsClassFlag(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view && (view->GetClassFlags() & 0x10);
}

bool AvCharIsPlayer(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view && view->IsPlayer();
}

bool AvCharHasInteractionMark(uint32_t agentId) {
    const CCharView *view = CharViewFind(agentId);
    return view && (view->m_charFlags & CHAR_FLAG_MARKER);
}

// True for a view or a stored record, the two places the reads above look.
bool AvCharHasData(uint32_t agentId) {
    return CharViewFind(agentId) || CharDataHas(agentId);
}

// Character changes.

void AvCharSetTeamColourShown(uint32_t agentId, bool shown) {
    s_Forward(agentId, [&](CCharView *v) { v->SetTeamColourShown(shown); });
}

// Three results: 0 when there is no character view, 1 when the sequence was accepted and -1 when
// the view refused it. A caller testing only for nonzero would take a refusal for success.
int32_t AvCharAnimate(uint32_t agentId, uint32_t sequenceId, bool hold, uint32_t variant) {
    CCharView *view = CharViewFind(agentId);
    if (!view)
        return 0;
    return PlayScriptedSequence(view, sequenceId, hold, variant) ? 1 : -1;
}

void AvCharAnimateLoopEnd(uint32_t agentId) {
    s_Forward(agentId, [](CCharView *v) { EndScriptedSequence(v); });
}

// Both outputs are nulled before the lookup, so a caller finds null handles and not old ones when
// the agent has no view.
void AvCharMakePortrait(uint32_t agentId, HModel *model, HComposite *composite) {
    *model = nullptr;
    *composite = nullptr;
    s_Forward(agentId, [&](CCharView *v) { CopyAppearance(v, model, composite); });
}

int32_t AvCharDeformerStart(uint32_t agentId, uint32_t sequenceId, bool once) {
    return s_Forward(agentId, [&](CCharView *v) { SequenceLayerStart(v, sequenceId, once); });
}

int32_t AvCharDeformerStop(uint32_t agentId, uint32_t sequenceId) {
    return s_Forward(agentId, [&](CCharView *v) { SequenceLayerStop(v, sequenceId); });
}

// The position is held to 0..1: 2.5 becomes 1 and -0.5 becomes 0.
int32_t AvCharDeformerSetPosition(uint32_t agentId, uint32_t sequenceId, float fraction) {
    // A fraction that is not a number stays at the start.
    const float phase = fraction > 0 ? std::min(fraction, 1.0f) : 0.0f;
    return s_Forward(agentId, [&](CCharView *v) { SequenceLayerSetPhase(v, sequenceId, phase); });
}

void AvCharStartLipSync(uint32_t agentId, HSound sound) {
    s_Forward(agentId, [&](CCharView *v) { StartLipSync(v, sound); });
}

void AvCharStopLipSync(uint32_t agentId) {
    s_Forward(agentId, [](CCharView *v) { EndLipSync(v); });
}

int32_t AvCharReapplyAppearance(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { RebuildAppearance(v); });
}

int32_t AvCharQueueHitWait(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueHitWait(v); });
}

int32_t AvCharQueueReleaseWait(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueReleaseWait(v); });
}

int32_t AvCharQueueInterrupt(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueInterrupt(v); });
}

int32_t AvCharQueueAttack(uint32_t agentId, uint32_t source, uint32_t value) {
    return s_Forward(agentId, [&](CCharView *v) { QueueAttack(v, source, value); });
}

int32_t AvCharQueueAura(uint32_t agentId, uint32_t aura, bool on) {
    return s_Forward(agentId, [&](CCharView *v) { QueueAura(v, aura, on); });
}

int32_t AvCharQueueShake(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueShake(v); });
}

void AvCharPlayVoiceLine(uint32_t agentId, uint32_t lineId) {
    s_Forward(agentId, [&](CCharView *v) { AddNpcMarker(v, lineId); });
}

void AvCharEndSpeech(uint32_t agentId) {
    s_Forward(agentId, [](CCharView *v) {
        // The markers go first, so the filters are applied to the view as it is without them.
        RemoveNpcMarkers(v);
        ManagerApplyFilters(v);
    });
}

void AvCharSetMarker(uint32_t agentId, uint32_t value) {
    s_Forward(agentId, [&](CCharView *v) { SetMarker(v, value); });
}

// With a view the damage is queued there. Without one it goes straight to the stored record, which
// takes only the amount and flags; source and skill are dropped.
void AvCharQueueDamage(uint32_t agentId, uint32_t source, float amount, uint32_t skill, uint32_t flags) {
    if (!s_AgentGiven(agentId, u"AvCharQueueDamage"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { QueueDamage(v, source, amount, skill, flags); }))
        CharDataDamage(agentId, amount, flags);
}

// The flag call names no agent, so it is made only once the view is found. Null tells the caller
// that no flag was set.
CCharView *AvCharMarkNextAction(uint32_t agentId) {
    CCharView *view = CharViewFind(agentId);
    if (view)
        ActionSetNextAttackFlag();
    return view;
}

// Uses the world's character view, as the effect belongs to a place and not to an agent. The time
// is capped at 255 before it becomes a float, so 300 seconds shows for 255.
void AvWorldQueuePointEffect(const MapPoint &point, uint32_t value, uint32_t effect, uint32_t seconds,
                             uint32_t teamColour) {
    // Nothing shows while the module is stopped.
    CCharView *world = CharViewGetWorld();
    if (!world)
        return;
    const float at[2] = {point.x, point.y};
    QueuePointEffect(world, at, point.plane, value, effect, float(std::min(seconds, 255u)),
                     teamColour);
}

int32_t AvCharQueueEffectModel(uint32_t agentId, uint32_t follow, uint32_t effect) {
    return s_Forward(agentId, [&](CCharView *v) { QueueEffectModel(v, follow, effect); });
}

int32_t AvCharQueueEmote(uint32_t agentId, uint32_t sequenceId, uint32_t variant, uint32_t flags) {
    return s_Forward(agentId, [&](CCharView *v) { QueueEmote(v, sequenceId, variant, flags); });
}

int32_t AvCharQueueCheer(uint32_t agentId, uint32_t value, uint32_t effect) {
    return s_Forward(agentId, [&](CCharView *v) { QueueCheer(v, value, effect); });
}

int32_t AvCharQueueSequenceEffectA(uint32_t agentId, uint32_t sequenceId, uint32_t value) {
    return s_Forward(agentId, [&](CCharView *v) { QueueSequenceEffectA(v, sequenceId, value); });
}

int32_t AvCharQueueSequenceEffectB(uint32_t agentId, uint32_t sequenceId, uint32_t value) {
    return s_Forward(agentId, [&](CCharView *v) { QueueSequenceEffectB(v, sequenceId, value); });
}

// A missing view is logged, and the item is not stored for later.
void AvCharQueueHeldItem(uint32_t agentId, uint32_t slot, uint32_t item) {
    if (CCharView *view = s_CharGiven(agentId, u"AvCharQueueHeldItem"))
        QueueEquipItem(view, slot, item);
}

void AvCharQueueFloaterA(uint32_t agentId, uint32_t value) {
    s_Forward(agentId, [&](CCharView *v) { QueueFloaterA(v, value); });
}

void AvCharQueueFloaterB(uint32_t agentId, uint32_t kind, uint32_t value) {
    s_Forward(agentId, [&](CCharView *v) { QueueFloaterB(v, kind, value); });
}

int32_t AvCharSetGlow(uint32_t agentId, uint32_t glow) {
    return s_Forward(agentId, [&](CCharView *v) { SetGlow(v, glow); });
}

// Without a view the guild goes to the stored record, so it is not lost.
void AvCharSetGuild(uint32_t agentId, uint32_t guildId) {
    if (!s_Forward(agentId, [&](CCharView *v) { SetGuild(v, guildId); }))
        CharDataSetGuild(agentId, guildId);
}

// Has no stored counterpart: without a view the forced change is dropped.
void AvCharSetGuildForce(uint32_t agentId, uint32_t guildId) {
    s_Forward(agentId, [&](CCharView *v) { SetGuildForce(v, guildId); });
}

// Queued on the view, while AvCharSetLevelQuiet sets it by another route. Without a view both
// write the same stored level.
void AvCharSetLevel(uint32_t agentId, uint32_t level) {
    if (!s_Forward(agentId, [&](CCharView *v) { QueueLevel(v, level); }))
        CharDataSetLevel(agentId, level);
}

void AvCharSetLevelQuiet(uint32_t agentId, uint32_t level) {
    if (!s_Forward(agentId, [&](CCharView *v) { SetLevelQuiet(v, level); }))
        CharDataSetLevel(agentId, level);
}

int32_t AvCharQueueAttackOutcome(uint32_t agentId, uint32_t attacker, uint32_t outcome) {
    return s_Forward(agentId, [&](CCharView *v) { QueueAttackOutcome(v, attacker, outcome); });
}

void AvCharQueueProjectile(uint32_t agentId, const MapPoint &target, float seconds, uint32_t effect, uint32_t key) {
    s_Forward(agentId, [&](CCharView *v) { QueueProjectile(v, target, seconds, effect, key); });
}

void AvCharQueueArrivalWait(uint32_t agentId, uint32_t key, uint32_t value) {
    s_Forward(agentId, [&](CCharView *v) { QueueArrivalWait(v, key, value); });
}

// Does nothing on a map of kind 0, and skips an agent that has no character view.
void AvPartyRefresh(uint32_t agentId) {
    if (AvMapGetKind() == 0)
        return;
    s_Forward(agentId, [](CCharView *v) { v->RefreshPartyMember(); });
}

// Walks the whole view table from id 1 and leaves the map and view checks to AvPartyRefresh.
void AvPartyRefreshAll() {
    for (uint32_t id = 1; id < ManagerGetTableCount(); ++id)
        AvPartyRefresh(id);
}

int32_t AvCharQueuePickUp(uint32_t agentId, uint32_t value) {
    return s_Forward(agentId, [&](CCharView *v) { QueuePickUp(v, value); });
}

// Agent 0 is turned away first, as otherwise a missing view could send its professions to the
// stored record under id 0. The other calls with this check are guarded for the same reason.
void AvCharSetProfessions(uint32_t agentId, uint32_t primary, uint32_t secondary) {
    if (!s_AgentGiven(agentId, u"AvCharSetProfessions"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { SetProfessions(v, primary, secondary); }))
        CharDataSetProfessions(agentId, primary, secondary);
}

int32_t AvCharQueueRefreshParts(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueRefreshParts(v); });
}

void AvCharQueueAllegiance(uint32_t agentId, uint32_t allegiance) {
    s_Forward(agentId, [&](CCharView *v) { QueueAllegiance(v, allegiance); });
}

// Names no agent: the callback goes into the action order itself and not to one character's view.
void AvCharQueueCallback(AvCallbackProc proc) {
    ActionOrderQueueCallback(proc);
}

int32_t AvCharQueueSkillHitWait(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueSkillHitWait(v); });
}

int32_t AvCharQueueSkillReleaseWait(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueSkillReleaseWait(v); });
}

int32_t AvCharQueueSkillStop(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueSkillStop(v); });
}

int32_t AvCharQueueSkillActivate(uint32_t agentId, uint32_t target, uint32_t skill) {
    return s_Forward(agentId, [&](CCharView *v) { QueueSkillActivate(v, target, skill); });
}

// The stored record takes the stat, amount and flags. Source and skill reach only a view, so they
// are lost when there is none.
void AvCharQueueStatChange(uint32_t agentId, uint32_t source, uint32_t stat, float amount, uint32_t skill,
                           uint32_t flags) {
    if (!s_AgentGiven(agentId, u"AvCharQueueStatChange"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { QueueStatChange(v, source, stat, amount, skill, flags); }))
        CharDataStatChange(agentId, stat, amount, flags);
}

int32_t AvCharQueueSkillEndWait(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueSkillEndWait(v); });
}

int32_t AvCharQueueSkillInterrupt(uint32_t agentId) {
    return s_Forward(agentId, [](CCharView *v) { QueueSkillInterrupt(v); });
}

void AvCharQueueCastTime(uint32_t agentId, float seconds) {
    s_Forward(agentId, [&](CCharView *v) { QueueCastTime(v, seconds); });
}

int32_t AvCharQueueSkillCast(uint32_t agentId, uint32_t target, uint32_t skill) {
    return s_Forward(agentId, [&](CCharView *v) { QueueSkillCast(v, target, skill); });
}

// Value and rate travel together, to the view's queue or the stored record, so neither is left
// paired with an old partner.
void AvCharQueueStatSet(uint32_t agentId, uint32_t stat, float value, float rate) {
    if (!s_AgentGiven(agentId, u"AvCharQueueStatSet"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { QueueStatSet(v, stat, value, rate); }))
        CharDataStatSet(agentId, stat, value, rate);
}

int32_t AvCharQueueNumber(uint32_t agentId, uint32_t value0, uint32_t value) {
    return s_Forward(agentId, [&](CCharView *v) { QueueNumber(v, value0, value); });
}

void AvCharSetStatValueB(uint32_t agentId, uint32_t stat, float value) {
    if (!s_AgentGiven(agentId, u"AvCharSetStatValueB"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { SetStatValueB(v, stat, value); }))
        CharDataSetStatValueB(agentId, stat, value);
}

// The maximum is a whole number here, while values and rates are floats.
void AvCharQueueStatMax(uint32_t agentId, uint32_t stat, uint32_t maximum) {
    if (!s_AgentGiven(agentId, u"AvCharQueueStatMax"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { QueueStatMax(v, stat, maximum); }))
        CharDataStatMax(agentId, stat, maximum);
}

void AvCharQueueStatRate(uint32_t agentId, uint32_t stat, float rate) {
    if (!s_AgentGiven(agentId, u"AvCharQueueStatRate"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { QueueStatRate(v, stat, rate); }))
        CharDataStatRate(agentId, stat, rate);
}

// Any stat but energy is logged and dropped before a view is looked up, so neither the view nor
// the stored record sees it.
void AvCharQueueEnergyChange(uint32_t agentId, uint32_t stat, float amount) {
    if (stat != AV_CHAR_STAT_ENERGY) {
        AvLogf(2, u"(AgentId=%u) energy change of stat %u ignored", agentId, stat);
        return;
    }
    if (!s_Forward(agentId, [&](CCharView *v) { QueueEnergyChange(v, stat, amount); }))
        CharDataEnergyChange(agentId, stat, amount);
}

// Differs from AvCharQueueStatus only when there is a view: this one sets the status and the other
// queues it. Without a view both store it the same way.
void AvCharSetStatusNow(uint32_t agentId, uint32_t status) {
    if (!s_AgentGiven(agentId, u"AvCharSetStatusNow"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { SetStatusNow(v, status); }))
        CharDataSetStatus(agentId, status, true);
}

void AvCharQueueStatus(uint32_t agentId, uint32_t status) {
    if (!s_AgentGiven(agentId, u"AvCharQueueStatus"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { QueueStatus(v, status); }))
        CharDataSetStatus(agentId, status, true);
}

int32_t AvCharQueueStagger(uint32_t agentId, float seconds) {
    return s_Forward(agentId, [&](CCharView *v) { QueueStagger(v, seconds); });
}

// The value is applied as a team colour, on the view or in the stored record, and
// AvCharGetDataAllegiance reads a team colour back. The allegiance proper is changed through
// AvCharQueueAllegiance.
void AvCharSetAllegiance(uint32_t agentId, uint32_t allegiance) {
    if (!s_AgentGiven(agentId, u"AvCharSetAllegiance"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { SetTeamColour(v, allegiance); }))
        CharDataSetTeamColour(agentId, allegiance);
}

void AvCharQueueHeldItemClear(uint32_t agentId, uint32_t slot) {
    if (CCharView *view = s_CharGiven(agentId, u"AvCharQueueHeldItemClear"))
        QueueClearEquipSlot(view, slot);
}

// Both paths treat the value as the stance.
void AvCharSetDataByte7(uint32_t agentId, uint32_t value) {
    if (!s_AgentGiven(agentId, u"AvCharSetDataByte7"))
        return;
    if (!s_Forward(agentId, [&](CCharView *v) { SetStance(v, value); }))
        CharDataSetStance(agentId, value);
}

// Needs a view: a form that arrives without one is logged and not stored, so a view created later
// does not get it from here.
void AvCharTakeForm(uint32_t agentId, uint32_t formId) {
    if (CCharView *view = s_CharGiven(agentId, u"AvCharTakeForm"))
        TakeMonsterForm(view, formId);
}

void AvCharRevertForm(uint32_t agentId) {
    if (CCharView *view = s_CharGiven(agentId, u"AvCharRevertForm"))
        LeaveMonsterForm(view);
}

void AvCharPlaySound(uint32_t agentId, const char16_t *file, uint32_t flags) {
    s_Forward(agentId, [&](CCharView *v) { CharViewPlaySound(v, file, flags); });
}

// Interval and modifier are passed on together; without a view the change is logged and dropped.
void AvCharSetAttackSpeed(uint32_t agentId, float interval, float modifier) {
    if (CCharView *view = s_CharGiven(agentId, u"AvCharSetAttackSpeed"))
        SetAttackSpeed(view, interval, modifier);
}

// Returns 1 when a view took the fade and 0 when there was none. The time is in milliseconds,
// unlike the calls here that take seconds.
int32_t AvCharSetAlpha(uint32_t agentId, float target, uint32_t milliseconds) {
    return s_Forward(agentId, [&](CCharView *v) { v->SetFade(target, milliseconds); });
}

// With clear set, both hands are emptied; without it, the items the character client reports are
// queued again. One call therefore both hides and restores.
int32_t AvCharHideHeldItems(uint32_t agentId, bool clear) {
    return s_Forward(agentId, [&](CCharView *v) { s_QueueHands(v, clear); });
}

// Does nothing with the sound when the agent has no view, and gives the caller no sign of it.
void AvCharAttachSound(uint32_t agentId, HSound sound) {
    s_Forward(agentId, [&](CCharView *v) { AttachSound(v, sound); });
}

// Names no sound, so sounds attached one by one cannot be picked out here.
void AvCharDetachSounds(uint32_t agentId) {
    s_Forward(agentId, [](CCharView *v) { DetachSounds(v); });
}
