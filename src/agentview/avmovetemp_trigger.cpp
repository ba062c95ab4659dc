/*
 * Adds triggers to the end of a character view's list and cancels them by code.
 */
#include "agentview/avmovetemp_trigger.h"

#include "agentview/avchar.h"

IAgentView::CTrigger *CharViewAddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA,
                                         uint32_t paramB) {
    AvTriggerParamA a;
    a.u = paramA;
    AvTriggerParamB b;
    b.u = paramB;
    IAgentView::CTrigger *trigger = TriggerCreate(code, delay, a, b, view->m_agentId);
    view->m_triggerList.LinkTail(trigger);
    return trigger;
}

void CharViewCancelTrigger(CCharView *view, uint32_t code) {
    for (IAgentView::CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t)) {
        if (t->m_code != code || t->m_fired)
            continue;
        // Only a trigger without waiting actions is unlinked and cancelled; otherwise it stays,
        // and the search ends at the first unfired match either way.
        if (t->m_waitingActions.Empty()) {
            view->m_triggerList.UnlinkNode(t);
            TriggerCancel(t);
        }
        return;
    }
}
