/*
 * Grows, shrinks and edits flat element buffers, given an untyped array record and an element
 * size. Appending, inserting and assigning go through ArrayResizeRaw, which asks ArrayCalcAlloc
 * for a larger capacity when needed and leaves the buffer swap to SetCapacity. Growth can move the
 * data, so element pointers taken earlier must not be used after it. The sorted pair functions
 * build on the same insertion path.
 */
#include "base/rtl/rtlarray.h"

#include "base/os/osmem.h"

#include <algorithm>

// The first matching case wins. With alloc 100 and a step of 16, request 101 gives 116, request
// 130 rounds up to 144, and request 200 is taken as is.
uint32_t ArrayCalcAlloc(uint32_t request, uint32_t alloc, uint32_t *chunk) {
    if (!alloc)
        return request;
    uint32_t twice = alloc * 2;
    if (request >= std::max(twice, *chunk))
        return request;
    if (request < *chunk)
        return std::max(twice, request);
    if (request >= alloc + *chunk)
        return (request + *chunk - 1) / *chunk * *chunk;
    // The step doubles once the array holds sixteen steps, so big arrays
    // do not grow in ever smaller proportions.
    if (request >= 16 * *chunk)
        *chunk *= 2;
    return alloc + *chunk;
}

void *ArrayRealloc(void *buffer, size_t bytes) {
    if (!bytes)
        return nullptr;
    if (buffer) {
        if (void *same = MemRealloc(buffer, bytes, MEM_FLAG_INPLACE, __FILE__, __LINE__))
            return same;
    }
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

static void SetCapacity(ArrayRaw *array, size_t elemSize, uint32_t capacity) {
    if (capacity == array->m_alloc)
        return;
    ASSERT(capacity >= array->m_count);
    void *old = array->m_data;
    void *fresh = ArrayRealloc(old, size_t(capacity) * elemSize);
    // An equal pointer means the block was resized in place, so only m_alloc changes. For capacity
    // 0 fresh is null, and the old block is freed without a copy.
    if (fresh != old) {
        if (old) {
            size_t bytes = size_t(array->m_count) * elemSize;
            auto f = reinterpret_cast<uintptr_t>(fresh);
            auto o = reinterpret_cast<uintptr_t>(old);
            ASSERT(!fresh || f + bytes <= o || o + bytes <= f);
            if (fresh && bytes)
                memcpy(fresh, old, bytes);
            MemFree(old);
        }
        array->m_data = fresh;
    }
    array->m_alloc = capacity;
}

void ArrayResizeRaw(ArrayRaw *array, size_t elemSize, uint32_t capRequest, uint32_t newCount) {
    ASSERT(array->m_chunk);
    capRequest = std::max(capRequest, newCount);
    uint32_t capacity = array->m_alloc;
    if (capacity < capRequest)
        capacity = ArrayCalcAlloc(capRequest, array->m_alloc, &array->m_chunk);
    // Drop elements first so they are not copied when the buffer moves.
    if (newCount < array->m_count)
        array->m_count = newCount;
    SetCapacity(array, elemSize, capacity);
    // Raised only now, because SetCapacity copies m_count elements and a larger count would read
    // past the old block.
    if (array->m_count < newCount)
        array->m_count = newCount;
}

void ArrayResizeExactRaw(ArrayRaw *array, size_t elemSize, uint32_t capacity, uint32_t newCount) {
    ASSERT(newCount <= capacity);
    // Lowered first, since SetCapacity asserts that the new capacity covers m_count.
    if (newCount < array->m_count)
        array->m_count = newCount;
    SetCapacity(array, elemSize, capacity);
    array->m_count = newCount;
}

uint32_t ArrayAddRangeRaw(ArrayRaw *array, size_t elemSize, const void *source, uint32_t count) {
    uint32_t old = array->m_count;
    if (!count)
        return old;
    if (array->m_data) {
        auto dest = reinterpret_cast<uintptr_t>(array->m_data);
        auto src = reinterpret_cast<uintptr_t>(source);
        // Covers the whole capacity, not just the used part, because the resize may free the block
        // that source points into.
        size_t bytes = size_t(array->m_alloc) * elemSize;
        ASSERT((dest + bytes <= src) || (src + size_t(count) * elemSize <= dest));
    }
    ArrayResizeRaw(array, elemSize, old + count, old + count);
    memcpy(static_cast<char *>(array->m_data) + size_t(old) * elemSize, source, size_t(count) * elemSize);
    return old;
}

void *ArrayInsertRaw(ArrayRaw *array, size_t elemSize, uint32_t index) {
    ASSERT(index <= array->m_count);
    // Taken before the resize raises m_count; slot is computed after it because the buffer may
    // move.
    uint32_t tail = array->m_count - index;
    ArrayResizeRaw(array, elemSize, array->m_count + 1, array->m_count + 1);
    char *slot = static_cast<char *>(array->m_data) + size_t(index) * elemSize;
    memmove(slot + elemSize, slot, size_t(tail) * elemSize);
    return slot;
}

void ArrayDeleteRaw(ArrayRaw *array, size_t elemSize, uint32_t index, uint32_t count) {
    ASSERT(index + count <= array->m_count);
    char *slot = static_cast<char *>(array->m_data) + size_t(index) * elemSize;
    memmove(slot, slot + size_t(count) * elemSize, size_t(array->m_count - index - count) * elemSize);
    array->m_count -= count;
}

// Keeps m_chunk, including any doubling, so a reused array goes on with the enlarged step.
void ArrayFree(ArrayRaw *array) {
    MemFree(array->m_data);
    array->m_data = nullptr;
    array->m_alloc = 0;
    array->m_count = 0;
}

SortedPair *SortedArrayFind(TSortedArray *array, uint32_t key, uint32_t *index) {
    uint32_t lo = 0;
    uint32_t hi = array->Count();
    SortedPair *pairs = array->Ptr();
    // Keys before lo are below key and keys from hi on are not, so among equal keys the first is
    // found. For 10, 20, 30, 50 and key 25, hi drops to 2, then lo rises to 2.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (pairs[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < array->Count() && pairs[lo].key == key ? &pairs[lo] : nullptr;
}

// The order is not checked here: index must come from SortedArrayFind for the same key, with no
// change to the array in between.
SortedPair *SortedArrayInsertAt(TSortedArray *array, uint32_t key, uint32_t index) {
    SortedPair *pair = array->Insert(index);
    pair->key = key;
    return pair;
}

uint32_t ArrayAdd2(ArrayRaw *a, uint16_t value) {
    return ArrayAddRangeRaw(a, 2, &value, 1);
}

uint32_t ArrayAdd4(ArrayRaw *a, uint32_t value) {
    return ArrayAddRangeRaw(a, 4, &value, 1);
}

uint32_t ArrayAssign2(ArrayRaw *a, const void *source, uint32_t n) {
    // Nothing old is carried over when the buffer moves.
    a->m_count = 0;
    ArrayResizeRaw(a, 2, n, 0);
    const size_t bytes = size_t(n) * 2;
    const auto d = reinterpret_cast<uintptr_t>(a->m_data);
    const auto s = reinterpret_cast<uintptr_t>(source);
    ASSERTMSG(!bytes || d + bytes <= s || s + bytes <= d, "(dest + count <= source) || (source + count <= dest)");
    if (bytes)
        memcpy(a->m_data, source, bytes);
    a->m_count = n;
    return n;
}
