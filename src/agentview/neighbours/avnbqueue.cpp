// Stand-ins: the handlers and services of the view's parts that are not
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
void CharViewRefreshParts(CCharView *) {}
void AvPlayEffectSound(uint32_t, uint32_t, const float[3]) {}

void CharViewPlayDelayedSequence(CCharView *view, uint32_t animation, uint32_t, int32_t, bool) {
    view->m_animation = animation;
}
void CharViewFootstep(CCharView *, uint32_t) {}
void CharViewPickUpDone(CCharView *) {}
void CharViewSwingSound(CCharView *) {}
void CharViewStaggerFollowUp(CCharView *, float) {}
