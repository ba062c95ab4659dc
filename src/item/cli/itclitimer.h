// A timer object that runs any number of timed entries on one agent timer:
// the entries are kept sorted by due time and the engine timer is set for
// the first of them. Subclasses say what a due or removed entry does.
#pragma once
#include <cstdint>
#include <list>
#include <unordered_map>

#include "engine/agent/agtimer.h"

class CItemTimer;
using ItemTimerTable = std::unordered_map<uint32_t, CItemTimer *>;

class CItemTimer : public CAgentTimer {
public:
    explicit CItemTimer(uint32_t itemId = 0) : m_itemId(itemId) {}
    // The list must be empty (Destroy empties it); leaves the timer table.
    ~CItemTimer() override;

    void OnTimer(uint32_t nowMs) override;
    virtual void OnEntryDue(void *object, uint32_t arg) = 0;
    virtual void OnEntryRemoved(void *, uint32_t) {}

    // With delay 0 the entry is due at once and nothing is stored. A new
    // entry goes before older ones with the same due time.
    void Add(void *object, uint32_t delayMs, uint32_t arg);
    // Removes the first entry carrying object; nothing when there is none.
    void Remove(void *object);
    // Removes every entry (OnEntryRemoved for each) and deletes the timer.
    void Destroy();
    // Enters the timer into a table keyed by its item id.
    void EnterTable(ItemTimerTable *table);

    uint32_t ItemId() const { return m_itemId; }
    bool IsEmpty() const { return m_list.empty(); }

private:
    struct Entry {
        uint32_t due;
        void *object;
        uint32_t arg;
    };
    void Reschedule();

    uint32_t m_itemId;
    std::list<Entry> m_list;
    ItemTimerTable *m_table = nullptr;
};
