// Stand-ins: the handlers and services of the view's parts that are not
// built yet, as far as the queue and the triggers need them to go on.
#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchartrigger.h"

using IAgentView::ActionChar;

void CharViewRefreshParts(CCharView *) {}
void AvPlayEffectSound(uint32_t, uint32_t, const float[3]) {}

void CharViewFootstep(CCharView *, uint32_t) {}
void CharViewPickUpDone(CCharView *) {}
void CharViewSwingSound(CCharView *) {}
void CharViewStaggerFollowUp(CCharView *, float) {}
