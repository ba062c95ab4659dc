// The agent view's module entry points: start, stop, the per-tick update
// and the render pass of the game screen.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"

HANDLE_DECLARE(HGrModel);
template <class T>
class TArray;

// The map must be current.
void AvInitialize();
void AvShutdown();
// Nothing at all happens for 0 seconds.
void AvUpdate(float seconds);
void AvRender(float seconds, TArray<HGrModel> *models, uint32_t *firstViewModel, uint32_t *viewModelCount);
void AvLogSaved();

// ---- Views by agent id. Everything below addresses a view by its agent id;
// the character entries fall back to the cached character data when the
// character has no view.
class CAgentView;
class CCharView;
struct AvCharStat;
struct MapRect;
struct MathVec3;
using AvCallbackProc = void (*)();
HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HComposite);
HANDLE_DECLARE(HSound);

inline constexpr uint32_t AV_MSG_CHAR_CREATED = 0x10000007;    // agent id
inline constexpr uint32_t AV_MSG_CHAR_DESTROYED = 0x10000008;  // agent id
// Answered for a character without a view.
inline constexpr uint32_t AV_ALLEGIANCE_NONE = 7;
inline constexpr uint32_t AV_MISSION_MUSIC_LAST = 22;

// Module.
bool AvIsCutsceneMode();
void AvCutsceneBegin();
void AvCutsceneEnd();
void AvHideInterface();
void AvShowInterface();
void AvSetCamera(const MathVec3 &eye, const MathVec3 &target);
// The opaque colour an agent's view marks it with (map and compass dots):
// its highlight colour; white for an agent without a view.
void AvGetAgentColor(uint32_t *argb, uint32_t agentId, uint32_t style);
void AvSetHighlightFilterA(uint32_t mask);
void AvSetHighlightFilterB(uint32_t mask);
uint32_t AvGetControlledAgent();
void AvEnumAgents(uint32_t mask, TArray<uint32_t> *ids);
void AvEnumAgentsInRect(const MapRect &rect, uint32_t mask, TArray<uint32_t> *ids);
bool AvMatchesFilter(uint32_t agentId, uint32_t mask);
void AvSetBaseOpacity(uint32_t agentId, uint8_t opacity);
void AvSetMissionMusic(uint32_t index);

// Any view kind.
bool AvAgentExists(uint32_t agentId);
void AvGetPosition(float out[3], uint32_t agentId);
void AvGetFacing(float out[2], uint32_t agentId);
float AvGetHeight(uint32_t agentId);
// AV_VIEW_CHAR, AV_VIEW_GADGET, AV_VIEW_ITEM; 0 without a view.
uint32_t AvGetAgentDef(uint32_t agentId);
void AvGetMotion(float out[3], uint32_t agentId);

// Character views: creation and destruction.
void AvCharCreate(uint32_t agentId, uint32_t charClass);
void AvCharCreateEx(uint32_t agentId, uint32_t charClass, uint32_t playerId);
// Broadcasts AV_MSG_CHAR_DESTROYED whether or not there was a view.
void AvCharDestroy(uint32_t agentId);
void AvCharResetData(uint32_t agentId);
CCharView *AvCharFind(uint32_t agentId);

// Character reads.
void AvCharGetHealth(uint32_t agentId, AvCharStat *stat);
void AvCharGetEnergy(uint32_t agentId, AvCharStat *stat);
uint32_t AvCharGetLevel(uint32_t agentId);
uint32_t AvCharGetPlayerId(uint32_t agentId);
void AvCharGetProfessions(uint32_t agentId, uint32_t *primary, uint32_t *secondary);
uint32_t AvCharGetAllegiance(uint32_t agentId);
uint32_t AvCharGetDataAllegiance(uint32_t agentId);
uint32_t AvCharGetStatus(uint32_t agentId);
// Combo state 0..3 of a character view (0 none); the view must exist.
uint32_t AvCharGetComboState(uint32_t agentId);
uint32_t AvCharGetNameColour(uint32_t agentId, bool alternate);
bool AvCharIsClassFlag(uint32_t agentId);
bool AvCharIsPlayer(uint32_t agentId);
// Whether the character shows an NPC marker (value 11 set it, value 12
// ended it): friendly characters so marked offer to talk in outposts.
bool AvCharHasInteractionMark(uint32_t agentId);
bool AvCharHasData(uint32_t agentId);

// Character changes. Entries returning int answer 0 when the character has
// no view.
void AvCharSetTeamColourShown(uint32_t agentId, bool shown);
// -1: the model lacks the sequence (or the current animation may not be
// replaced).
int32_t AvCharAnimate(uint32_t agentId, uint32_t sequenceId, bool hold, uint32_t variant);
void AvCharAnimateLoopEnd(uint32_t agentId);
void AvCharMakePortrait(uint32_t agentId, HModel *model, HComposite *composite);
int32_t AvCharDeformerStart(uint32_t agentId, uint32_t sequenceId, bool once);
int32_t AvCharDeformerStop(uint32_t agentId, uint32_t sequenceId);
// The fraction of the sequence's time range, clamped to 0..1.
int32_t AvCharDeformerSetPosition(uint32_t agentId, uint32_t sequenceId, float fraction);
void AvCharStartLipSync(uint32_t agentId, HSound sound);
void AvCharStopLipSync(uint32_t agentId);
int32_t AvCharReapplyAppearance(uint32_t agentId);
int32_t AvCharQueueHitWait(uint32_t agentId);
int32_t AvCharQueueReleaseWait(uint32_t agentId);
int32_t AvCharQueueInterrupt(uint32_t agentId);
int32_t AvCharQueueAttack(uint32_t agentId, uint32_t source, uint32_t value);
int32_t AvCharQueueAura(uint32_t agentId, uint32_t aura, bool on);
int32_t AvCharQueueShake(uint32_t agentId);
// The NPC marker of the value over the character; ended by AvCharEndSpeech.
void AvCharPlayVoiceLine(uint32_t agentId, uint32_t lineId);
void AvCharEndSpeech(uint32_t agentId);
void AvCharSetMarker(uint32_t agentId, uint32_t value);
void AvCharQueueDamage(uint32_t agentId, uint32_t source, float amount, uint32_t skill, uint32_t flags);
CCharView *AvCharMarkNextAction(uint32_t agentId);
// Effect model `effect` at the point for `seconds` whole seconds (0: its own
// length, at most 255).
void AvWorldQueuePointEffect(const MapPoint &point, uint32_t value, uint32_t effect, uint32_t seconds,
                             uint32_t teamColour);
int32_t AvCharQueueEffectModel(uint32_t agentId, uint32_t follow, uint32_t effect);
int32_t AvCharQueueEmote(uint32_t agentId, uint32_t sequenceId, uint32_t variant, uint32_t flags);
int32_t AvCharQueueCheer(uint32_t agentId, uint32_t value, uint32_t effect);
int32_t AvCharQueueSequenceEffectA(uint32_t agentId, uint32_t sequenceId, uint32_t value);
int32_t AvCharQueueSequenceEffectB(uint32_t agentId, uint32_t sequenceId, uint32_t value);
void AvCharQueueHeldItem(uint32_t agentId, uint32_t slot, uint32_t item);
void AvCharQueueFloaterA(uint32_t agentId, uint32_t value);
void AvCharQueueFloaterB(uint32_t agentId, uint32_t kind, uint32_t value);
int32_t AvCharSetGlow(uint32_t agentId, uint32_t glow);
void AvCharSetGuild(uint32_t agentId, uint32_t guildId);
void AvCharSetGuildForce(uint32_t agentId, uint32_t guildId);
void AvCharSetLevel(uint32_t agentId, uint32_t level);
void AvCharSetLevelQuiet(uint32_t agentId, uint32_t level);
int32_t AvCharQueueAttackOutcome(uint32_t agentId, uint32_t attacker, uint32_t outcome);
void AvCharQueueProjectile(uint32_t agentId, const MapPoint &target, float seconds, uint32_t effect, uint32_t key);
void AvCharQueueArrivalWait(uint32_t agentId, uint32_t key, uint32_t value);
void AvPartyRefresh(uint32_t agentId);
void AvPartyRefreshAll();
int32_t AvCharQueuePickUp(uint32_t agentId, uint32_t value);
void AvCharSetProfessions(uint32_t agentId, uint32_t primary, uint32_t secondary);
int32_t AvCharQueueRefreshParts(uint32_t agentId);
void AvCharQueueAllegiance(uint32_t agentId, uint32_t allegiance);
// Runs proc at once, or once every action queued before it is consumed.
void AvCharQueueCallback(AvCallbackProc proc);
int32_t AvCharQueueSkillHitWait(uint32_t agentId);
int32_t AvCharQueueSkillReleaseWait(uint32_t agentId);
int32_t AvCharQueueSkillStop(uint32_t agentId);
int32_t AvCharQueueSkillActivate(uint32_t agentId, uint32_t target, uint32_t skill);
void AvCharQueueStatChange(uint32_t agentId, uint32_t source, uint32_t stat, float amount, uint32_t skill,
                           uint32_t flags);
int32_t AvCharQueueSkillEndWait(uint32_t agentId);
int32_t AvCharQueueSkillInterrupt(uint32_t agentId);
void AvCharQueueCastTime(uint32_t agentId, float seconds);
int32_t AvCharQueueSkillCast(uint32_t agentId, uint32_t target, uint32_t skill);
void AvCharQueueStatSet(uint32_t agentId, uint32_t stat, float value, float rate);
int32_t AvCharQueueNumber(uint32_t agentId, uint32_t value0, uint32_t value);
void AvCharSetStatValueB(uint32_t agentId, uint32_t stat, float value);
void AvCharQueueStatMax(uint32_t agentId, uint32_t stat, uint32_t maximum);
void AvCharQueueStatRate(uint32_t agentId, uint32_t stat, float rate);
void AvCharQueueEnergyChange(uint32_t agentId, uint32_t stat, float amount);
void AvCharSetStatusNow(uint32_t agentId, uint32_t status);
void AvCharQueueStatus(uint32_t agentId, uint32_t status);
int32_t AvCharQueueStagger(uint32_t agentId, float seconds);
void AvCharSetAllegiance(uint32_t agentId, uint32_t allegiance);
void AvCharQueueHeldItemClear(uint32_t agentId, uint32_t slot);
void AvCharSetDataByte7(uint32_t agentId, uint32_t value);
void AvCharTakeForm(uint32_t agentId, uint32_t formId);
void AvCharRevertForm(uint32_t agentId);
void AvCharPlaySound(uint32_t agentId, const char16_t *file, uint32_t flags);
// The server's values; the view ignores a zero interval or modifier.
void AvCharSetAttackSpeed(uint32_t agentId, float interval, float modifier);
int32_t AvCharSetAlpha(uint32_t agentId, float target, uint32_t milliseconds);
// hide: both hands empty; else the hands take the character client's items.
int32_t AvCharHideHeldItems(uint32_t agentId, bool hide);
// A playing sound that stays with the character until detached.
void AvCharAttachSound(uint32_t agentId, HSound sound);
void AvCharDetachSounds(uint32_t agentId);
