// Timed triggers: records due at a moment of the trigger clock, fired in
// due-time order from one priority queue into the view of their agent (or
// a callback).
#pragma once
#include <cstdint>

#include "agentview/avrecords.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllist.h"

inline constexpr uint32_t TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
inline constexpr uint32_t TRIGGER_TYPE_GHOST_DESTROY_START = 12;
inline constexpr uint32_t TRIGGER_TYPE_SEQUENCE_CHANGE = 17;

union AvTriggerParamA {
    uint32_t u;
    float f;
};
union AvTriggerParamB {
    uint32_t u;
    void *p;
};

struct AvTriggerQueue;

namespace IAgentView {

class CTrigger;
using TriggerProc = void (*)(CTrigger *trigger);

class CTrigger {
public:
    CTrigger() : m_waitingActions(LIST_LINK_OFFSET(ActionChar, triggerLink)) {}
    // A trigger still queued leaves its queue.
    virtual ~CTrigger();
    CTrigger(const CTrigger &) = delete;
    CTrigger &operator=(const CTrigger &) = delete;

    AvTriggerQueue *m_queue = nullptr;
    uint32_t m_index = 0;  // in the heap, while queued
    float m_dueTime = 0;   // trigger clock seconds
    TLink m_viewLink;      // the owning view's trigger list
    uint32_t m_agentId = 0;  // 0: the callback is called instead
    uint32_t m_fired = 0;    // set just before it runs
    uint32_t m_code = 0;
    // Creation order: a record freed and reused at once is a new trigger.
    uint64_t m_serial = 0;
    TriggerProc m_callback = nullptr;
    AvTriggerParamA m_paramA{};
    AvTriggerParamB m_paramB{};
    TList<ActionChar> m_waitingActions;
};

}  // namespace IAgentView

struct AvTriggerQueue {
    TArray<IAgentView::CTrigger *> heap;  // binary min-heap by due time
};

// Due at the clock plus delay; queued at once.
IAgentView::CTrigger *TriggerCreate(uint32_t code, float delay, AvTriggerParamA a, AvTriggerParamB b,
                                    uint32_t agentId);
IAgentView::CTrigger *TriggerCreateCallback(uint32_t code, float delay, AvTriggerParamA a, AvTriggerParamB b,
                                            IAgentView::TriggerProc callback);
// Runs it now and frees it; a trigger that is running already is left to
// the dispatch that runs it.
void TriggerFireNow(IAgentView::CTrigger *trigger);
// Dequeues it; frees it unless it is running (its dispatch frees it).
void TriggerCancel(IAgentView::CTrigger *trigger);
void TriggerAdvance(float seconds);
void TriggerClockReset();
double TriggerGetClock();
void TriggerShutdown();
// Triggers waiting in the queue.
uint32_t TriggerGetQueuedCount();
