/*
 * Keeps a timed assignment of an item in three places that change together: the INTERNAL_ASSIGNED
 * bit, a timer in the context's table, and the owner shown on the item's agent. ItemCliAssign sets
 * them up; expiry in OnEntryDue or an early ItemCliUnassign takes them down through ClearAssigned.
 * A hand over ends the assignment before the item changes hands.
 */
#include "item/cli/itcliassign.h"

#include <cstring>

#include "agentview/avitem.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "item/cli/itcliint.h"

using namespace ItemClient;

namespace {

constexpr uint32_t ITEM_FLAG_HANDED = 0x2000;

class CAssignTimer : public CItemTimer {
public:
    CAssignTimer(uint32_t itemId, uint32_t assignee) : CItemTimer(itemId), m_assignee(assignee) {}
    void OnEntryDue(void *object, uint32_t arg) override;
    uint32_t m_assignee;
};

// The downcast is unchecked, so a timer entered in this table must be a CAssignTimer.
CAssignTimer *TimerOf(uint32_t itemId) {
    ItemTimerTable &t = ContextGet()->timers;
    auto it = t.find(itemId);
    return it == t.end() ? nullptr : static_cast<CAssignTimer *>(it->second);
}

void ClearAssigned(CItem *item) {
    if (item->agentId)
        AvItemSetOwner(item->agentId, 0);
    item->internalFlags &= ~INTERNAL_ASSIGNED;
}

void CAssignTimer::OnEntryDue(void *object, uint32_t) {
    CItem *item = ItemGet(ItemId());
    ASSERTMSG(item, "item");
    ASSERTMSG(item->IsAssigned(), "item->IsAssigned()");
    ClearAssigned(item);
    // The object is the nullptr key that ItemCliAssign passed to Add. Destroy ends the timer
    // itself, so nothing may use it afterwards.
    Remove(object);
    Destroy();
}

}  // namespace

bool ItemCliAssign(uint32_t itemId, uint32_t assignee, uint32_t secondsBits) {
    CItem *item = ItemGet(itemId);
    if (!item || !item->IsDetailHigh()) {
        LogMsgA(2, "Item message 312 dropped: item %u unknown or without detail", itemId);
        return false;
    }
    float seconds;
    memcpy(&seconds, &secondsBits, sizeof(seconds));
    // The bits of 2.5 give 2500 here, so that entry comes due after 2500 ms.
    float ms = seconds * 1000.0f;
    // Also refuses NaN.
    if (!(ms >= -0.5f && ms <= 4194303.0f)) {
        LogMsgA(2, "Item message 312 dropped: duration of item %u out of range", itemId);
        return false;
    }
    uint32_t delay = MathRoundUnsigned(ms);
    // A running assignment ends first, so that its old due time cannot cut the new one short.
    ItemCliUnassign(itemId);
    item->internalFlags |= INTERNAL_ASSIGNED;
    Context *c = ContextGet();
    CAssignTimer *timer = TimerOf(itemId);
    if (!timer) {
        timer = new CAssignTimer(itemId, assignee);
        timer->EnterTable(&c->timers);
    }
    timer->m_assignee = assignee;
    // An item already on the map shows its assignee at once.
    if (item->agentId)
        AvItemSetOwner(item->agentId, assignee);
    // This has to come last: with delay 0 the entry comes due inside the call, and OnEntryDue
    // clears the assignment and destroys the timer.
    timer->Add(nullptr, delay, 0);
    return true;
}

void ItemCliUnassign(uint32_t itemId) {
    CItem *item = ItemGetAsserted(itemId);
    if (!item->IsAssigned())
        return;
    if (CAssignTimer *timer = TimerOf(itemId))
        timer->Destroy();
    ClearAssigned(item);
}

bool ItemCliOnHandOver(uint32_t itemId, uint32_t agent) {
    CItem *item = ItemGet(itemId);
    if (!item) {
        LogMsgA(2, "Item message 349 dropped: unknown item %u", itemId);
        return false;
    }
    ItemCliUnassign(itemId);
    item->data.flags &= ~ITEM_FLAG_HANDED;
    if (item->agentId)
        AvItemPickUp(item->agentId, agent);
    return true;
}

void ItemCliOnGive(uint32_t itemAgent, uint32_t receivingAgent) { AvItemAnnounceDrop(itemAgent, receivingAgent); }

bool ItemCliGetAssignee(uint32_t itemId, uint32_t *assignee) {
    CAssignTimer *timer = TimerOf(itemId);
    *assignee = timer ? timer->m_assignee : 0;
    return timer != nullptr;
}
