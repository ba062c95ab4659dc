// Timer queues of the agent worlds: a min-heap of timer objects ordered by
// target time (signed difference, ties by the object's tie word), advanced
// by elapsed milliseconds. Agents and the character timers are timer objects.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct AgentTimerQueue;

// "Never" as an event time: this far ahead of now.
inline constexpr uint32_t AGENT_TIME_NEVER = 0x1FFFFFFF;
// Firings at one time after which a timer may no longer re-arm at now.
inline constexpr uint32_t AGENT_TIMER_REPS_WARN = 3072;
inline constexpr uint32_t AGENT_TIMER_REPS_MAX = 0x1000;

class CAgentTimer {
public:
    CAgentTimer() = default;
    // Destroying a timer object unlinks it from its queue.
    virtual ~CAgentTimer();
    virtual void OnTimer(uint32_t nowMs) = 0;
    CAgentTimer(const CAgentTimer &) = delete;
    CAgentTimer &operator=(const CAgentTimer &) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }

    AgentTimerQueue *m_queue = nullptr;
    uint32_t m_heapIndex = 0;
    uint32_t m_targetMs = 0;
    uint32_t m_tie = 0;  // breaks ties between equal targets (the agent id)
};

// Called before every timer callback so that notifications raised by one
// timer reach their procedures before the next one runs.
using AgentDeliverProc = void (*)(void *param);

struct AgentTimerQueue {
    uint32_t m_advancing = 0;
    uint32_t m_errorRepsAtTime = 0;
    TArray<CAgentTimer *> m_heap{64};
    uint32_t m_time = 0;
    AgentDeliverProc deliver = nullptr;
    void *deliverParam = nullptr;
};

uint32_t AgentTimerQueueGetTime(const AgentTimerQueue *queue);
// Inserts an unlinked timer at its stored target; the target must not lie in
// the past (nor at now while the queue is flagged for runaway re-arming).
void AgentTimerQueueInsert(AgentTimerQueue *queue, CAgentTimer *timer);
void AgentTimerQueueRemove(AgentTimerQueue *queue, uint32_t heapIndex);
// Stores a new target; a linked timer is re-sorted, an unlinked one inserted.
void AgentTimerQueueSet(AgentTimerQueue *queue, CAgentTimer *timer, uint32_t targetMs);
// Fires every timer due within elapsedMs; returns the delay to the next timer
// or -1 when none is queued.
int32_t AgentTimerQueueAdvance(AgentTimerQueue *queue, uint32_t elapsedMs);
// Moves the queue to time t; every timer keeps its distance to the queue time.
void AgentTimerQueueSetTime(AgentTimerQueue *queue, uint32_t t);
// Unlinks every timer and frees the heap.
void AgentTimerQueueDestroy(AgentTimerQueue *queue);
