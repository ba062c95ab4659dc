/*
 * Runs many timed entries on a single agent timer. Add files an entry by due time, OnTimer takes
 * the first one off, and Reschedule points the engine timer at the new first entry or cancels it.
 * Destroy empties the list before the destructor, which insists on that.
 */
#include "item/cli/itclitimer.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/agent/agctx.h"

CItemTimer::~CItemTimer() {
    ASSERTMSG(m_list.empty(), "!m_list.Head()");
    if (m_table) {
        auto it = m_table->find(m_itemId);
        // EnterTable overwrites an existing entry, so another timer may now own this id; its entry
        // must stay.
        if (it != m_table->end() && it->second == this)
            m_table->erase(it);
    }
    if (m_queue)
        AgentTimerCancel(m_queue, m_heapIndex);
}

void CItemTimer::EnterTable(ItemTimerTable *table) {
    m_table = table;
    (*table)[m_itemId] = this;
}

void CItemTimer::Reschedule() {
    if (!m_list.empty())
        AgentTimerSet(this, m_list.front().due);
    else if (m_queue)
        AgentTimerCancel(m_queue, m_heapIndex);
}

void CItemTimer::Add(void *object, uint32_t delayMs, uint32_t arg) {
    if (!delayMs) {
        OnEntryDue(object, arg);
        return;
    }
    uint32_t due = AgentGetTime() + delayMs;
    auto it = m_list.begin();
    // The signed difference keeps the order when the clock wraps: an entry due at 0xFFFFFFF0 is 32
    // ms before one due at 0x10. This holds while due times lie less than 2^31 ms apart.
    while (it != m_list.end() && int32_t(it->due - due) < 0)
        ++it;
    bool first = it == m_list.begin();
    m_list.insert(it, Entry{due, object, arg});
    if (first)
        AgentTimerSet(this, due);
}

void CItemTimer::OnTimer(uint32_t) {
    ASSERTMSG(!m_list.empty(), "node");
    // The entry is copied and unlinked first, so the callback may add or remove entries.
    Entry e = m_list.front();
    m_list.pop_front();
    Reschedule();
    // May destroy this timer: nothing of it is touched afterwards.
    OnEntryDue(e.object, e.arg);
}

void CItemTimer::Remove(void *object) {
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (it->object != object)
            continue;
        Entry e = *it;
        bool first = it == m_list.begin();
        m_list.erase(it);
        // Only the first entry sets the engine timer, so removing a later one leaves it alone.
        if (first)
            Reschedule();
        OnEntryRemoved(e.object, e.arg);
        return;
    }
}

void CItemTimer::Destroy() {
    while (!m_list.empty()) {
        Entry e = m_list.front();
        m_list.pop_front();
        OnEntryRemoved(e.object, e.arg);
    }
    delete this;
}
