// What a character carries besides its composite: models linked to action
// points of its model (auras, markers, emote props, the projectile in hand,
// status models), effect models that play at it, follow it or stand at a
// point (those whose files are still loading wait in the pending list), the
// dance partners and carried items it owns, and its sounds: a voice with lip
// sync and sounds that follow it.
#pragma once
#include <cstdint>
#include <string>

#include "agentview/avghost.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HSound);
class CCharView;
struct AvGhost;

// Link types of attached models.
inline constexpr uint32_t CHAR_LINK_TYPE_HAND = 0;
inline constexpr uint32_t CHAR_LINK_TYPE_AURA = 1;
inline constexpr uint32_t CHAR_LINK_TYPE_PLAYER = 2;
inline constexpr uint32_t CHAR_LINK_TYPE_MARKER = 3;
inline constexpr uint32_t CHAR_LINK_TYPE_EMOTE = 5;
inline constexpr uint32_t CHAR_LINK_TYPE_STATUS = 6;
// Attachments of this type stay when the appearance is rebuilt.
inline constexpr uint32_t CHAR_LINK_TYPE_KEEP = 11;

// Attach flags.
inline constexpr uint32_t CHAR_ATTACH_UNIQUE = 0x1;       // not when one of the type and key is attached
inline constexpr uint32_t CHAR_ATTACH_WHILE_LOADING = 0x2;  // do not wait for the file's preload

// Pending ghost modes.
inline constexpr uint32_t GHOST_MODE_LINK = 0x1;
inline constexpr uint32_t GHOST_MODE_SCALE = 0x2;
inline constexpr uint32_t GHOST_MODE_FOLLOW = 0x4;
inline constexpr uint32_t GHOST_MODE_POINT = 0x8;

// Sound flags of a voice.
inline constexpr uint32_t CHAR_VOICE_LIP_SYNC = 0x10000;

// Action points models are linked to.
inline constexpr uint32_t CHAR_POINT_FALLBACK = 0x8EBF;
inline constexpr uint32_t CHAR_POINT_HAND_A = 0x5F19EA9B;
inline constexpr uint32_t CHAR_POINT_HAND_B = 0x0932B878;
// A ghost model of this key goes into both hands.
inline constexpr uint32_t CHAR_POINT_BOTH_HANDS = 0x1D0CF4FE;

namespace IAgentView {

// An attached model of a character view. `point` keeps the action points the
// models were linked at, so they come off the same points after the
// animation table changed; `fileId` names the file they came from.
struct LinkObject {
    uint32_t linkType = 0;
    uint32_t key = 0;
    uint32_t removing = 0;
    HModel model[2] = {};
    uint32_t point[2] = {};
    uint32_t fileId = 0;
    TLink link;
};

// An effect model to be made once its file has loaded.
struct PendingGhost {
    CCharView *owner = nullptr;
    float duration = 0;  // 0: its sequence's length; +infinity: until destroyed
    uint32_t fileId = 0;
    std::u16string fileName;  // empty while waiting
    TLink link;
    uint32_t mode = 0;
    uint32_t sequenceId = 0;
    uint32_t extra = 0;  // a team colour id
    uint32_t ghostFlags = 0;
    uint32_t createFlags = 0;
    float point[3] = {};
    uint32_t followAgent = 0;
};

}  // namespace IAgentView

// The action point a link type's model `index` (0 or 1) goes to on the
// character, before the check against the animation table.
uint32_t CharLinkPoint(uint32_t linkType, uint32_t index, uint32_t fileKey);

// Attached models. fileId is an archive file id.
void AttachModel(CCharView *view, uint32_t linkType, uint32_t key, uint32_t fileId, float scale,
                         uint32_t flags);
void DetachModels(CCharView *view, uint32_t linkType, uint32_t key);
void DetachAllBut(CCharView *view, uint32_t keepLinkType, bool immediately);
// Trigger 21: the attachments of the type and key that were fading out go.
void CharViewRemoveDetachedModels(CCharView *view, uint32_t linkType, uint32_t key);
// Every attachment, whatever its type, at once (the view is going away).
void CharViewFreeAttachments(CCharView *view);
uint32_t CharViewCountAttachments(const CCharView *view, uint32_t linkType, uint32_t key);
void CharViewAttachStatusModel(CCharView *view);
void CharViewAttachPlayerModel(CCharView *view);
void CharViewAttachHandProjectile(CCharView *view);
void AddNpcMarker(CCharView *view, uint32_t markerId);
void RemoveNpcMarkers(CCharView *view);
void LinkObjectPoolShutdown();

// Effect models.
IAgentView::PendingGhost *NewPendingGhost(CCharView *owner, const char16_t *file, uint32_t sequenceId,
                                          float duration, uint32_t mode);
void SubmitPendingGhost(IAgentView::PendingGhost *pending);
// Once per frame: realises the waiting effect models whose files have loaded.
void ProcessPendingGhosts();
uint32_t PendingGhostCount();
void AddEffectModel(CCharView *view, const char16_t *file, uint32_t followAgent);
void AddEffectModelById(CCharView *view, uint32_t fileId, uint32_t followAgent);
// An effect model with its mode and ghost flags (sequence 0, its own length).
void AddEffectModel(CCharView *view, uint32_t fileId, uint32_t mode, uint32_t ghostFlags,
                            uint32_t followAgent);
// An effect model of the owner standing at a point (its sequence's length).
void CharViewAddEffectModelAt(CCharView *owner, uint32_t fileId, const float point[3], uint32_t mode,
                              uint32_t ghostFlags);
// An effect model standing at a point for `seconds` (0: its sequence's
// length), `extra` a team colour id.
void AddPointEffectModel(uint32_t fileId, const float point[3], uint32_t plane, float seconds, uint32_t extra,
                         uint32_t mode);
// The water effect that follows the character while it is in water.
void CharViewAddWaterGhost(CCharView *view, uint32_t fileId, uint32_t sequenceId);
// The view is going away: its waiting effect models, and those following its
// agent, are dropped.
void CharViewDropPendingEffects(CCharView *view);
void PendingGhostPoolShutdown();

// Dance partners and carried items.
void CharViewAddDancePartner(CCharView *view, AvGhost *ghost);
void RemoveDancePartner(CCharView *view);
void CharViewDestroyDancePartners();
uint32_t CharViewDancePartnerCount();
void AddCarriedItem(uint32_t itemAgentId, uint32_t carrierAgentId);
void ReleaseCarriedItems(CCharView *view);
void CharViewFreeCarriedItemList();
uint32_t CharViewCarriedItemCount();

// Sounds.
void StartLipSync(CCharView *view, HSound sound);
void EndLipSync(CCharView *view);
// Sets the lip-sync weight from the sound's level; ends lip sync once the
// sound has stopped.
void CharViewUpdateLipSync(CCharView *view);
void PlayVoice(CCharView *view, const char16_t *file, uint32_t flags);
// A sound at the character that follows it while it plays.
void CharViewPlaySound(CCharView *view, const char16_t *file, uint32_t flags);
void UpdateSounds(CCharView *view);
// A sound its owner keeps (and closes) that follows the character until
// detached.
void AttachSound(CCharView *view, HSound sound);
void DetachSounds(CCharView *view);
// Following sounds stop with a short fade; the voice and lip-sync sounds are
// released.
void CharViewReleaseSounds(CCharView *view);
