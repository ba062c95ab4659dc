// Priority queue: a binary min-heap of element pointers. Priorities are
// 32-bit ticks compared by signed difference, so order survives the wrap.
// Each queued element embeds a TPriority that points back at its heap slot.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllist.h"

struct TPriQBase;

class TPriority {
public:
    TPriority() = default;
    explicit TPriority(uint32_t priority) : m_priority(priority) {}
    // A queued element leaves its queue when its priority link dies.
    virtual ~TPriority();
    TPriority(const TPriority &) = delete;
    TPriority &operator=(const TPriority &) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t Get() const { return m_priority; }

    TPriQBase *m_queue = nullptr;
    uint32_t m_index = 0;
    uint32_t m_priority = 0;
};

struct TPriQBase {
    TPriQBase() = default;
    explicit TPriQBase(size_t linkOffset) : m_linkOffset(linkOffset) {}
    ~TPriQBase();
    TPriQBase(const TPriQBase &) = delete;
    TPriQBase &operator=(const TPriQBase &) = delete;

    size_t m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<void *> m_heap;
};

// True when tick a comes before tick b.
inline bool PriorityBefore(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}

void PriqInsert(TPriQBase *queue, void *element);
void PriqRemove(TPriQBase *queue, uint32_t index);
TPriority *PriqGetLink(const TPriQBase *queue, const void *element);
// The element with the smallest priority, or null.
void *PriqTop(const TPriQBase *queue);
// Removes and returns the top element, or null.
void *PriqDequeue(TPriQBase *queue);
// Detaches every element (they read as not queued) and frees the heap.
void PriqDestroy(TPriQBase *queue);
// Stores a new priority; a queued element is moved to its new place.
void PrioritySet(TPriority *priority, uint32_t value);

template <class T>
class TPriQ : public TPriQBase {
public:
    TPriQ() = default;
    explicit TPriQ(size_t linkOffset) : TPriQBase(linkOffset) {}

    void SetLinkOffset(size_t linkOffset) {
        ASSERT(!m_heap.Count());
        m_linkOffset = linkOffset;
    }
    uint32_t Count() const { return m_heap.Count(); }
    T *operator[](uint32_t index) const { return static_cast<T *>(m_heap[index]); }
    void Insert(T *element) { PriqInsert(this, element); }
    T *Top() const { return static_cast<T *>(PriqTop(this)); }
    T *Dequeue() { return static_cast<T *>(PriqDequeue(this)); }
    void Remove(T *element) {
        TPriority *link = PriqGetLink(this, element);
        ASSERT(link->m_queue == this);
        PriqRemove(this, link->m_index);
    }
    void Destroy() { PriqDestroy(this); }
};
