// Temporary: what the effect queue calls of the view's parts built beside it
// (action binding, triggers, combat stance and timed animations, held and
// equipped items), until those parts are merged.
#pragma once
#include <cstdint>

#include "agentview/avrecords.h"
#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HShadow);
class CCharView;
namespace IAgentView {
class CTrigger;
}

void ActionBindEffect(IAgentView::EffectChar *effect);
IAgentView::CTrigger *AddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA, uint32_t paramB);
void CancelTrigger(CCharView *view, uint32_t code);
void CharViewEnterCombatStance(CCharView *view);
void CharViewPlayAnimationTimed(CCharView *view, uint32_t animation, float duration);
void CharViewApplyHeldItems(CCharView *view);
void CharViewApplyCarriedWeapon(CCharView *view);
void CharViewSetEquippedItem(CCharView *view, uint32_t slot, uint32_t item);
void ShadowSetFade(HShadow shadow, float seconds);
