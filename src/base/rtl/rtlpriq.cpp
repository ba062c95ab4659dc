/*
 * Keeps a heap of element pointers and writes each element's slot number into the link embedded in
 * it, so removal by element needs no search. Inserting and removing shift other elements through a
 * hole and fill it last, and a priority change is a removal followed by an insertion. Queues and
 * links clear their references to each other when either is destroyed.
 */
#include "base/rtl/rtlpriq.h"

namespace {

inline TPriority *LinkAt(const TPriQBase *queue, const void *element) {
    return reinterpret_cast<TPriority *>(reinterpret_cast<uintptr_t>(element) + queue->m_linkOffset);
}

// Updates the slot and the link together, which keeps m_heap[m_index] equal to the element. Heap
// moves must go through here, or a later removal would hit the wrong slot.
inline void Place(TPriQBase *queue, uint32_t index, void *element) {
    queue->m_heap.Ptr()[index] = element;
    TPriority *link = LinkAt(queue, element);
    link->m_queue = queue;
    link->m_index = index;
}

inline uint32_t PriorityOf(const TPriQBase *queue, const void *element) {
    return LinkAt(queue, element)->m_priority;
}

}  // namespace

TPriority::~TPriority() {
    if (m_queue)
        PriqRemove(m_queue, m_index);
}

TPriQBase::~TPriQBase() {
    PriqDestroy(this);
}

TPriority *PriqGetLink(const TPriQBase *queue, const void *element) {
    ASSERT(queue->m_linkOffset != LINK_OFFSET_UNINIT);
    return LinkAt(queue, element);
}

void PriqInsert(TPriQBase *queue, void *element) {
    TPriority *priority = PriqGetLink(queue, element);
    ASSERT(!priority->IsLinked());
    uint32_t index = queue->m_heap.Count();
    queue->m_heap.SetCount(index + 1);
    // Fetched after SetCount, since growing the array may move its storage.
    void **heap = queue->m_heap.Ptr();
    // An element equal to its parent stays below it.
    while (index) {
        uint32_t parent = (index - 1) / 2;
        if (!PriorityBefore(priority->m_priority, PriorityOf(queue, heap[parent])))
            break;
        Place(queue, index, heap[parent]);
        index = parent;
    }
    Place(queue, index, element);
}

void PriqRemove(TPriQBase *queue, uint32_t index) {
    uint32_t count = queue->m_heap.Count();
    ASSERT(index < count);
    void **heap = queue->m_heap.Ptr();
    TPriority *removed = LinkAt(queue, heap[index]);
    removed->m_queue = nullptr;
    removed->m_index = 0;
    void *moved = heap[--count];
    queue->m_heap.Reduce(count);
    // The removed element was in the last slot, so there is no hole to fill.
    if (index == count)
        return;
    uint32_t value = PriorityOf(queue, moved);
    // The last element can come from another branch and belong higher up. In 1, 10, 2, 11, 12, 3,
    // removing 11 puts 3 in its slot, and 3 must then rise above 10.
    while (index) {
        uint32_t parent = (index - 1) / 2;
        if (!PriorityBefore(value, PriorityOf(queue, heap[parent])))
            break;
        Place(queue, index, heap[parent]);
        index = parent;
    }
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= count)
            break;
        if (child + 1 < count && PriorityBefore(PriorityOf(queue, heap[child + 1]), PriorityOf(queue, heap[child])))
            ++child;
        // On a tie the child moves up, so the moved element sinks below its equals.
        if (PriorityBefore(value, PriorityOf(queue, heap[child])))
            break;
        Place(queue, index, heap[child]);
        index = child;
    }
    Place(queue, index, moved);
}

void *PriqTop(const TPriQBase *queue) {
    return queue->m_heap.Count() ? queue->m_heap.Ptr()[0] : nullptr;
}

void *PriqDequeue(TPriQBase *queue) {
    void *top = PriqTop(queue);
    if (top)
        PriqRemove(queue, 0);
    return top;
}

void PriqDestroy(TPriQBase *queue) {
    uint32_t count = queue->m_heap.Count();
    // An empty queue may still lack a link offset, so the offset is checked only when there are
    // elements to detach.
    if (count) {
        ASSERT(queue->m_linkOffset != LINK_OFFSET_UNINIT);
        for (uint32_t i = count; i--;) {
            TPriority *link = LinkAt(queue, queue->m_heap.Ptr()[i]);
            link->m_queue = nullptr;
            link->m_index = 0;
        }
    }
    queue->m_heap.Free();
}

void PrioritySet(TPriority *priority, uint32_t value) {
    if (priority->m_priority == value)
        return;
    // Can be stored while the heap still holds the element, because PriqRemove compares only the
    // priorities of the others.
    priority->m_priority = value;
    if (TPriQBase *queue = priority->m_queue) {
        // Reverses LinkAt to get from the link back to its element.
        void *element = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(priority) - queue->m_linkOffset);
        ASSERT(priority->m_index < queue->m_heap.Count());
        PriqRemove(queue, priority->m_index);
        PriqInsert(queue, element);
    }
}
