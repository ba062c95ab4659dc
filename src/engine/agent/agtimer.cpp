/*
 * Runs timers from a binary heap with the earliest target at the root. Every linked timer knows
 * its queue and heap index, so it can be taken out from any position. Advancing moves the clock
 * from one due time to the next and calls each timer with the queue's time equal to its target.
 */
#include "engine/agent/agtimer.h"

#include "base/os/exe/errdump/ederror.h"

// Compares by signed distance, so order survives the clock's wrap: 0x10 minus 0xFFFFFFF0 is 32, so
// 0x10 is later. This holds only while targets lie less than 2^31 ms apart. Equal times fall back
// to m_tie.
static bool Before(const CAgentTimer *a, const CAgentTimer *b) {
    int32_t d = int32_t(a->m_targetMs - b->m_targetMs);
    if (d)
        return d < 0;
    return a->m_tie < b->m_tie;
}

// Writes slot and back-reference together; a stale m_heapIndex would make a later removal take out
// the wrong timer.
static void Place(AgentTimerQueue *queue, uint32_t index, CAgentTimer *timer) {
    queue->m_heap[index] = timer;
    timer->m_heapIndex = index;
    timer->m_queue = queue;
}

static void SiftUp(AgentTimerQueue *queue, uint32_t index) {
    CAgentTimer *timer = queue->m_heap[index];
    while (index) {
        uint32_t parent = (index - 1) / 2;
        CAgentTimer *p = queue->m_heap[parent];
        if (!Before(timer, p))
            break;
        Place(queue, index, p);
        index = parent;
    }
    Place(queue, index, timer);
}

static void SiftDown(AgentTimerQueue *queue, uint32_t index) {
    CAgentTimer *timer = queue->m_heap[index];
    uint32_t count = queue->m_heap.Count();
    for (;;) {
        uint32_t child = index * 2 + 1;
        if (child >= count)
            break;
        if (child + 1 < count && Before(queue->m_heap[child + 1], queue->m_heap[child]))
            ++child;
        if (!Before(queue->m_heap[child], timer))
            break;
        Place(queue, index, queue->m_heap[child]);
        index = child;
    }
    Place(queue, index, timer);
}

CAgentTimer::~CAgentTimer() {
    if (m_queue)
        AgentTimerQueueRemove(m_queue, m_heapIndex);
}

uint32_t AgentTimerQueueGetTime(const AgentTimerQueue *queue) {
    return queue->m_time;
}

// The timer must be unlinked and not due in the past. Once too many have fired at the present
// time, it must be strictly later.
void AgentTimerQueueInsert(AgentTimerQueue *queue, CAgentTimer *timer) {
    ASSERTMSG(!timer->IsLinked(), "!priority->IsLinked()");
    ASSERTMSG(int32_t(timer->GetTargetMs() - queue->m_time) >= 0,
              "(int)(timer->GetTargetMs() - m_time) >= 0");
    ASSERTMSG(!queue->m_errorRepsAtTime || int32_t(timer->GetTargetMs() - queue->m_time) > 0,
              "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
    uint32_t index = queue->m_heap.Add(timer);
    timer->m_heapIndex = index;
    timer->m_queue = queue;
    SiftUp(queue, index);
}

void AgentTimerQueueRemove(AgentTimerQueue *queue, uint32_t heapIndex) {
    ASSERTMSG(queue->m_heap.Count(), "this->m_count");
    CAgentTimer *timer = queue->m_heap[heapIndex];
    CAgentTimer *last = queue->m_heap.Pop();
    timer->m_queue = nullptr;
    timer->m_heapIndex = 0;
    if (last == timer)
        return;
    Place(queue, heapIndex, last);
    SiftUp(queue, heapIndex);
    // At most one of the two sifts moves the timer, which may belong above or below the gap. The
    // index is read again because SiftUp may have changed it.
    SiftDown(queue, last->m_heapIndex);
}

void AgentTimerQueueSet(AgentTimerQueue *queue, CAgentTimer *timer, uint32_t targetMs) {
    if (timer->IsLinked())
        AgentTimerQueueRemove(timer->m_queue, timer->m_heapIndex);
    // The target may change only while the timer is unlinked, or the heap order would break.
    timer->m_targetMs = targetMs;
    AgentTimerQueueInsert(queue, timer);
}

// Returns the ms until the next timer, or -1 when none is left.
int32_t AgentTimerQueueAdvance(AgentTimerQueue *queue, uint32_t elapsedMs) {
    ASSERTMSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    ASSERTMSG(!queue->m_advancing, "!m_advancing");
    queue->m_advancing = 1;
    uint32_t remaining = elapsedMs;
    uint32_t reps = 0;
    // Firings at one time are runaway re-arming only beyond the timers that
    // were due then: a map entering thousands of agents at one server time
    // fires each of them once. One timer alone may fire 3072 times.
    uint32_t base = queue->m_heap.Count() ? queue->m_heap.Count() - 1 : 0;
    for (;;) {
        // Runs before the root is read, since delivered procedures may add or remove timers.
        if (queue->deliver)
            queue->deliver(queue->deliverParam);
        if (!queue->m_heap.Count())
            break;
        CAgentTimer *timer = queue->m_heap[0];
        if (timer->GetTargetMs() == queue->m_time) {
            ++reps;
            queue->m_errorRepsAtTime = reps >= base + AGENT_TIMER_REPS_WARN;
            ASSERTMSG(reps < base + AGENT_TIMER_REPS_MAX, "repsAtTime < 0x1000");
            // Unlinked before the call, so OnTimer can arm the same timer again.
            AgentTimerQueueRemove(queue, 0);
            timer->OnTimer(queue->m_time);
            continue;
        }
        uint32_t delay = timer->GetTargetMs() - queue->m_time;
        ASSERTMSG(int32_t(delay) >= 0, "(int)delay >= 0");
        // A timer due exactly at the end still fires: with 500 ms remaining, a delay of 500 is
        // taken and 501 is not.
        if (delay > remaining)
            break;
        queue->m_time += delay;
        remaining -= delay;
        reps = 0;
        base = queue->m_heap.Count() - 1;
        queue->m_errorRepsAtTime = 0;
        AgentTimerQueueRemove(queue, 0);
        timer->OnTimer(queue->m_time);
    }
    if (remaining) {
        queue->m_time += remaining;
        queue->m_errorRepsAtTime = 0;
    }
    queue->m_advancing = 0;
    if (!queue->m_heap.Count())
        return -1;
    int32_t delay = int32_t(queue->m_heap[0]->GetTargetMs() - queue->m_time);
    ASSERTMSG(delay, "delay");
    return delay;
}

// Shifts the targets with the clock, so waiting times and heap order stay: going from 1000 to 200
// turns a target of 1500 into 700, still 500 ms away.
void AgentTimerQueueSetTime(AgentTimerQueue *queue, uint32_t t) {
    uint32_t shift = t - queue->m_time;
    for (uint32_t i = 0; i < queue->m_heap.Count(); ++i)
        queue->m_heap[i]->m_targetMs += shift;
    queue->m_time = t;
}

void AgentTimerQueueDestroy(AgentTimerQueue *queue) {
    for (uint32_t i = 0; i < queue->m_heap.Count(); ++i) {
        // Unlinks the timers without deleting them, so their destructors do not reach into the
        // freed heap.
        queue->m_heap[i]->m_queue = nullptr;
        queue->m_heap[i]->m_heapIndex = 0;
    }
    queue->m_heap.Free();
}
