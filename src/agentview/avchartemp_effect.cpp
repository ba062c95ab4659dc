// Temporary: stand-ins of the view's parts built beside the effect queue,
// behaving as far as the effect queue's tests look.
#include "agentview/avchartemp_effect.h"

#include "agentview/avchar.h"
#include "agentview/avmanager.h"

void ActionBindEffect(IAgentView::EffectChar *) {}

// The trigger joins the tail, so triggers keep the order they were added in.
IAgentView::CTrigger *AddTrigger(CCharView *view, float delay, uint32_t code, uint32_t paramA, uint32_t paramB) {
    AvTriggerParamA a{};
    a.u = paramA;
    AvTriggerParamB b{};
    b.u = paramB;
    IAgentView::CTrigger *trigger = TriggerCreate(code, delay, a, b, view->m_agentId);
    view->m_triggerList.LinkTail(trigger);
    return trigger;
}

void CancelTrigger(CCharView *view, uint32_t code) {
    for (IAgentView::CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t)) {
        // Triggers that have fired or still hold waiting actions are passed over. The first match
        // ends the search, so a second trigger with the same code stays.
        if (t->m_code == code && !t->m_fired && t->m_waitingActions.Empty()) {
            view->m_triggerList.UnlinkNode(t);
            TriggerCancel(t);
            return;
        }
    }
}

void CharViewEnterCombatStance(CCharView *view) {
    // Leaving early when the flag is already set keeps the alert at one raise for each time the
    // stance is entered.
    if (view->m_charFlags & CHAR_FLAG_COMBAT)
        return;
    view->m_charFlags |= CHAR_FLAG_COMBAT;
    if (view->m_charFlags & CHAR_FLAG_PARTY)
        ManagerAlertRaise();
}
// The requested duration is ignored; only the animation number is recorded.
void CharViewPlayAnimationTimed(CCharView *view, uint32_t animation, float) {
    view->m_animation = animation;
}
void CharViewApplyHeldItems(CCharView *) {}
void CharViewApplyCarriedWeapon(CCharView *) {}
void CharViewSetEquippedItem(CCharView *, uint32_t, uint32_t) {}
void ShadowSetFade(HShadow, float) {}
