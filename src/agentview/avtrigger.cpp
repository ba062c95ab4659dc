/*
 * Keeps timed triggers in a binary heap and runs them once the trigger clock reaches their due
 * time. Creation takes a record from the spare pool, stamps it with the clock plus its delay and
 * queues it; TriggerAdvance moves the clock, dispatches what is due from the top of the heap and
 * frees it. A record stores its own heap slot, so it can leave from the middle without a search.
 * The queue, pool, clock and serial are shared by the whole file, and a dispatch may itself
 * create, cancel or fire triggers.
 */
#include "agentview/avtrigger.h"

#include <new>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlpool.h"

using IAgentView::CTrigger;

namespace {

SparePool s_triggerPool;
AvTriggerQueue s_queue;
double s_clock = 0;
// Raised before use, so the first trigger gets 1; neither the clock reset nor the shutdown sets it
// back.
uint64_t s_serial = 0;

// Slot and back reference change together, since removal from the middle trusts m_index.
void s_Place(AvTriggerQueue *queue, uint32_t index, CTrigger *trigger) {
    queue->heap[index] = trigger;
    trigger->m_queue = queue;
    trigger->m_index = index;
}

void s_Insert(AvTriggerQueue *queue, CTrigger *trigger) {
    ASSERTMSG(!trigger->m_queue, "!priority->IsLinked()");
    uint32_t index = queue->heap.Add(trigger);
    // An equal due time stays below its parent.
    while (index) {
        const uint32_t parent = (index - 1) / 2;
        if (!(trigger->m_dueTime < queue->heap[parent]->m_dueTime))
            break;
        s_Place(queue, index, queue->heap[parent]);
        index = parent;
    }
    s_Place(queue, index, trigger);
}

void s_Remove(AvTriggerQueue *queue, uint32_t index) {
    uint32_t count = queue->heap.Count();
    ASSERT(index < count);
    CTrigger *removed = queue->heap[index];
    // The destructor and TriggerCancel take a non-null m_queue to mean that the trigger is still
    // in the heap.
    removed->m_queue = nullptr;
    removed->m_index = 0;
    CTrigger *moved = queue->heap[--count];
    queue->heap.Reduce(count);
    if (index == count)
        return;
    // The last entry fills the hole and may have to climb, as it can come from another branch.
    // With due times 1, 10, 2, 11, 12, 3, removing the 11 in slot 3 puts the 3 under the 10, so
    // the two swap.
    const float due = moved->m_dueTime;
    while (index) {
        const uint32_t parent = (index - 1) / 2;
        if (!(due < queue->heap[parent]->m_dueTime))
            break;
        s_Place(queue, index, queue->heap[parent]);
        index = parent;
    }
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= count)
            break;
        // Ties go to the left child.
        if (child + 1 < count && queue->heap[child + 1]->m_dueTime < queue->heap[child]->m_dueTime)
            ++child;
        if (due < queue->heap[child]->m_dueTime)
            break;
        s_Place(queue, index, queue->heap[child]);
        index = child;
    }
    s_Place(queue, index, moved);
}

CTrigger *s_Create(uint32_t code, float delay, AvTriggerParamA a, AvTriggerParamB b) {
    void *memory = SparePoolAlloc(&s_triggerPool, sizeof(CTrigger), "IAgentView::CTrigger");
    auto *trigger = new (memory) CTrigger();
    trigger->m_serial = ++s_serial;
    trigger->m_code = code;
    // Summed in double and rounded once to float, the same rounding TriggerAdvance gives the
    // clock.
    trigger->m_dueTime = float(s_clock + double(delay));
    trigger->m_paramA = a;
    trigger->m_paramB = b;
    return trigger;
}

void s_Destroy(CTrigger *trigger) {
    trigger->~CTrigger();
    SparePoolFree(&s_triggerPool, trigger);
}

void s_Dispatch(CTrigger *trigger) {
    if (trigger->m_agentId) {
        if (CAgentView *view = ManagerFindAgent(trigger->m_agentId))
            view->ProcessTrigger(trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
}

// The dispatch may have dequeued it already (a cancel from inside).
void s_Retire(CTrigger *trigger) {
    if (trigger->m_queue)
        s_Remove(trigger->m_queue, trigger->m_index);
    trigger->m_viewLink.Unlink();
    s_Destroy(trigger);
}

}  // namespace

IAgentView::CTrigger::~CTrigger() {
    if (m_queue)
        s_Remove(m_queue, m_index);
    // Waiting actions are unlinked by the list's destructor.
}

CTrigger *TriggerCreate(uint32_t code, float delay, AvTriggerParamA a, AvTriggerParamB b, uint32_t agentId) {
    CTrigger *trigger = s_Create(code, delay, a, b);
    trigger->m_agentId = agentId;
    s_Insert(&s_queue, trigger);
    return trigger;
}

CTrigger *TriggerCreateCallback(uint32_t code, float delay, AvTriggerParamA a, AvTriggerParamB b,
                                IAgentView::TriggerProc callback) {
    CTrigger *trigger = s_Create(code, delay, a, b);
    trigger->m_callback = callback;
    s_Insert(&s_queue, trigger);
    return trigger;
}

void TriggerFireNow(CTrigger *trigger) {
    if (trigger->m_fired)
        return;
    // Set before the dispatch, so that a cancel from inside leaves the record for s_Retire to
    // free.
    trigger->m_fired = 1;
    s_Dispatch(trigger);
    s_Retire(trigger);
}

void TriggerCancel(CTrigger *trigger) {
    if (trigger->m_queue)
        s_Remove(trigger->m_queue, trigger->m_index);
    trigger->m_viewLink.Unlink();
    if (!trigger->m_fired)
        s_Destroy(trigger);
}

void TriggerAdvance(float seconds) {
    s_clock += double(seconds);
    // Due times are floats: compare at their precision, so a trigger made
    // during dispatch with no delay is due in this pass.
    const float now = float(s_clock);
    // The top is read afresh on each turn because a dispatch can change the heap. The running
    // trigger stays queued meanwhile, and s_Retire uses whatever slot it has by then.
    while (s_queue.heap.Count()) {
        CTrigger *trigger = s_queue.heap[0];
        if (trigger->m_dueTime > now)
            break;
        trigger->m_fired = 1;
        s_Dispatch(trigger);
        s_Retire(trigger);
    }
}

void TriggerClockReset() {
    s_clock = 0;
}

double TriggerGetClock() {
    return s_clock;
}

void TriggerShutdown() {
    // Taking the last slot needs no reordering. Records are destroyed one by one before the pool
    // goes, so that their destructors unlink the waiting actions.
    while (uint32_t count = s_queue.heap.Count()) {
        CTrigger *trigger = s_queue.heap[count - 1];
        s_Remove(&s_queue, count - 1);
        trigger->m_viewLink.Unlink();
        s_Destroy(trigger);
    }
    s_queue.heap.Free();
    SparePoolFreeAll(&s_triggerPool);
}

uint32_t TriggerGetQueuedCount() {
    return s_queue.heap.Count();
}
