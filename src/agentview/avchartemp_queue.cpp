// Temporary: the handlers and services of the view's parts that are not
// built yet, as far as the queue and the triggers need them to go on.
#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchartrigger.h"

using IAgentView::ActionChar;

void CharViewAttack(CCharView *, ActionChar *action) { FreeAction(action); }
void CharViewEmote(CCharView *, ActionChar *action) { FreeAction(action); }
void CharViewCheer(CCharView *, ActionChar *action) { FreeAction(action); }
void CharViewSkillActivate(CCharView *, ActionChar *action) { FreeAction(action); }
void CharViewSkillCast(CCharView *, ActionChar *action) { FreeAction(action); }
void CharViewEnterCombatStance(CCharView *view) { view->m_charFlags |= CHAR_FLAG_COMBAT; }
void CharViewLeaveCombatStance(CCharView *view) { view->m_charFlags &= ~CHAR_FLAG_COMBAT; }
void CharViewSetEquippedItem(CCharView *, uint32_t, uint32_t) {}
void CharViewClearEquippedItem(CCharView *, uint32_t) {}
void CharViewRefreshParts(CCharView *) {}
// Bound effects are unbound when the action is freed and run in the next
// effect pass.
void RunActionEffects(ActionChar *) {}
void AvPlayEffectSound(uint32_t, uint32_t, const float[3]) {}

void CharViewEndSequence(CCharView *, uint32_t) {}
void CharViewHitReaction(CCharView *, CCharView *, uint32_t, uint32_t) {}
void CharViewPlayDelayedSequence(CCharView *view, uint32_t animation, uint32_t, int32_t, bool) {
    view->m_animation = animation;
}
void CharViewStartWeaponStreak(CCharView *, uint32_t, float) {}
void CharViewAttachHandProjectile(CCharView *) {}
void CharViewFootstep(CCharView *, uint32_t) {}
void CharViewPickUpDone(CCharView *) {}
void CharViewSwingSound(CCharView *) {}
void CharViewStaggerFollowUp(CCharView *, float) {}
