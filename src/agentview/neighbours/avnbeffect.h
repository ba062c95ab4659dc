// Stand-ins for what the character effect queue calls of parts not built
// yet: the action binding, combat stance and timed animations, triggers, hit
// reactions and impact sounds, music, attached and effect models, shadows,
// selection, held items and composite slots. Each records its call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HShadow);
class CCharView;
namespace IAgentView {
struct ActionChar;
struct EffectChar;
}  // namespace IAgentView

// Action binding: binds a new effect to the bound action, if any.
void CharViewBindEffect(CCharView *view, IAgentView::EffectChar *effect);

// Animation choice and triggers.
void CharViewEnterCombatStance(CCharView *view);
void CharViewPlayAnimationTimed(CCharView *view, uint32_t animation, float duration);
// False when the animation table has no such animation.
bool CharViewGetAnimationDuration(CCharView *view, uint32_t animation, float *duration);
void CharViewAddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA, uint32_t paramB);
void CharViewCancelTrigger(CCharView *view, uint32_t code);

// Hits and sounds.
void CharViewPlayHitReaction(CCharView *attacker, CCharView *target, uint32_t flags, uint32_t weapon);
void CharViewPlayImpactModel(CCharView *attacker, CCharView *target, uint32_t kind, uint32_t facingAgent);
void AvPlayImpactSound(uint32_t hitSoundClass, uint32_t slot, uint32_t outcome, const float position[3]);
void AvPlayModelSound(HModel model, uint32_t key, const float position[3], bool controlled);
void AvMusicCombatAction();

// Attached and effect models.
void CharViewAttachModel(CCharView *view, uint32_t fileRef, uint32_t linkType, uint32_t key, float scale);
void CharViewAddEffectModel(CCharView *view, uint32_t fileRef, uint32_t mode, uint32_t ghostFlags,
                            uint32_t followAgent);
void AddPointEffectModel(uint32_t fileRef, const float point[3], uint32_t plane, float seconds, uint32_t extra,
                         uint32_t mode);
void ShadowSetFade(HShadow shadow, float seconds);

// Selection.
void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter);
void SelectRefresh();

// Held items and composite slots.
void CharViewApplyHeldItems(CCharView *view);
void CharViewApplyCarriedWeapon(CCharView *view);
void CharViewRefreshHeldItems(CCharView *view);
void CharViewRefreshOverrides(CCharView *view);
void CharViewChangeHeldItem(CCharView *view, uint32_t hand, uint32_t itemId);
void CharViewEmptyCompositeSlot(CCharView *view, uint32_t slot);
uint32_t CharCliAgentGetHeldItem(uint32_t agentId, uint32_t hand);

std::vector<std::string> AvNbEffectRecords();
void AvNbEffectReset();
// Test settings: the action new effects bind to (none by default), an
// animation duration the table knows (per animation, none by default) and
// the held items the character client reports.
void AvNbEffectSetBinding(IAgentView::ActionChar *action);
void AvNbEffectSetAnimationDuration(uint32_t animation, float duration);
void AvNbEffectSetHeldItem(uint32_t hand, uint32_t itemId);
