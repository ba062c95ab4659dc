// Growable arrays of plain elements. Elements move by byte copies and are
// never constructed or destroyed by the array; the growth rule lives in
// ArrayCalcAlloc so every element type grows the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/os/exe/errdump/ederror.h"

// Growth step used when an owner does not choose one.
inline constexpr uint32_t ARRAY_CHUNK_DEFAULT = 16;

// Untyped view shared by every TArray<T>; the typed template only adds casts.
struct ArrayRaw {
    void *m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
    uint32_t m_chunk = ARRAY_CHUNK_DEFAULT;
};

// New capacity for a request that exceeds alloc; may double *chunk.
uint32_t ArrayCalcAlloc(uint32_t request, uint32_t alloc, uint32_t *chunk);
// Moves a buffer to a block of bytes bytes: null for 0, the same address when
// the block could be resized in place, else a fresh block (caller copies, frees).
void *ArrayRealloc(void *buffer, size_t bytes);
// Capacity by the growth policy (at least capRequest), then count = newCount.
void ArrayResizeRaw(ArrayRaw *array, size_t elemSize, uint32_t capRequest, uint32_t newCount);
// Capacity exactly capacity (0 frees the buffer), then count = newCount.
void ArrayResizeExactRaw(ArrayRaw *array, size_t elemSize, uint32_t capacity, uint32_t newCount);
// Appends count elements copied from source (which must not overlap); returns the old count.
uint32_t ArrayAddRangeRaw(ArrayRaw *array, size_t elemSize, const void *source, uint32_t count);
// Opens one slot at index by moving the tail up; returns the slot.
void *ArrayInsertRaw(ArrayRaw *array, size_t elemSize, uint32_t index);
// Removes count elements at index by moving the tail down.
void ArrayDeleteRaw(ArrayRaw *array, size_t elemSize, uint32_t index, uint32_t count);
void ArrayFree(ArrayRaw *array);

template <class T>
class TArray : public ArrayRaw {
    static_assert(std::is_trivially_copyable_v<T>, "array elements move by byte copies");

public:
    TArray() = default;
    explicit TArray(uint32_t chunk) {
        ASSERT(chunk);
        m_chunk = chunk;
    }
    ~TArray() { ArrayFree(this); }
    TArray(const TArray &) = delete;
    TArray &operator=(const TArray &) = delete;

    uint32_t Count() const { return m_count; }
    uint32_t Alloc() const { return m_alloc; }
    uint32_t Chunk() const { return m_chunk; }
    void SetChunk(uint32_t chunk) {
        ASSERT(chunk);
        m_chunk = chunk;
    }
    uint32_t Bytes() const { return m_count * uint32_t(sizeof(T)); }
    T *Ptr() { return static_cast<T *>(m_data); }
    const T *Ptr() const { return static_cast<const T *>(m_data); }
    T *Term() { return Ptr() + m_count; }
    const T *Term() const { return Ptr() + m_count; }
    T *Top() {
        ASSERT(m_count);
        return Ptr() + m_count - 1;
    }
    T &operator[](uint32_t index) {
        ASSERT(index < m_count);
        return Ptr()[index];
    }
    const T &operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return Ptr()[index];
    }

    void Resize(uint32_t capRequest, uint32_t newCount) { ArrayResizeRaw(this, sizeof(T), capRequest, newCount); }
    void ResizeExact(uint32_t capacity, uint32_t newCount) { ArrayResizeExactRaw(this, sizeof(T), capacity, newCount); }
    void SetCount(uint32_t count) { Resize(count, count); }
    void SetCountExact(uint32_t count) { ResizeExact(count, count); }
    void Reserve(uint32_t capacity) { Resize(capacity, m_count); }
    void ReserveExtra(uint32_t extra) { Resize(m_count + extra, m_count); }
    // Returns the new element's place; its contents are left uninitialised.
    T *New() {
        Resize(m_count + 1, m_count + 1);
        return Top();
    }
    uint32_t Add(const T &value) {
        T copy = value;  // value may live inside the buffer that moves
        *New() = copy;
        return m_count - 1;
    }
    uint32_t AddRange(const T *source, uint32_t count) { return ArrayAddRangeRaw(this, sizeof(T), source, count); }
    uint32_t AddArray(const TArray &other) { return AddRange(other.Ptr(), other.Count()); }
    T *Insert(uint32_t index) { return static_cast<T *>(ArrayInsertRaw(this, sizeof(T), index)); }
    void Delete(uint32_t index, uint32_t count = 1) { ArrayDeleteRaw(this, sizeof(T), index, count); }
    T Pop() {
        ASSERT(m_count);
        --m_count;
        return Ptr()[m_count];
    }
    void Reduce(uint32_t count) {
        ASSERT(count <= m_count);
        m_count = count;
    }
    void Clear() { m_count = 0; }
    void Free() { ArrayFree(this); }
};

// Sorted array of {key, value} pairs in ascending unsigned key order.
struct SortedPair {
    uint32_t key;
    uint32_t value;
};
using TSortedArray = TArray<SortedPair>;

// Lower-bound search: *index is the first position whose key is not below
// key; returns the pair there when its key is equal.
SortedPair *SortedArrayFind(TSortedArray *array, uint32_t key, uint32_t *index);
// Inserts a pair with key at index; the caller fills the value.
SortedPair *SortedArrayInsertAt(TSortedArray *array, uint32_t key, uint32_t index);

// Fixed-size entry points for untyped arrays of elements of the named byte
// size, for callers that keep an ArrayRaw rather than a TArray.
inline void ArrayResize1(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 1, cap, count); }
inline void ArrayResize1B(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 1, cap, count); }
inline void ArrayResize2(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 2, cap, count); }
inline void ArrayResize4(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 4, cap, count); }
inline void ArrayResize8(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 8, cap, count); }
inline void ArrayResize12(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 12, cap, count); }
inline void ArrayResize24(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeRaw(a, 24, cap, count); }
inline void ArrayResizeExact1(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeExactRaw(a, 1, cap, count); }
inline void ArrayResizeExact4(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeExactRaw(a, 4, cap, count); }
inline void ArrayResizeExact4B(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeExactRaw(a, 4, cap, count); }
inline void ArrayResizeExact24(ArrayRaw *a, uint32_t cap, uint32_t count) { ArrayResizeExactRaw(a, 24, cap, count); }
inline void ArraySetCountExact4(ArrayRaw *a, uint32_t n) { ArrayResizeExactRaw(a, 4, n, n); }
inline void ArrayReserveExtra2(ArrayRaw *a, uint32_t n) { ArrayResizeRaw(a, 2, a->m_count + n, a->m_count); }
uint32_t ArrayAdd2(ArrayRaw *a, uint16_t value);
// Replaces the contents of an array of 16-bit elements by n elements of
// source (which must not overlap the buffer); returns n.
uint32_t ArrayAssign2(ArrayRaw *a, const void *source, uint32_t n);
// Count exactly n, keeping the first min(count, n) 32-bit elements; new
// elements are left uninitialised.
inline void ArrayResize4B(ArrayRaw *a, uint32_t n) { ArrayResizeRaw(a, 4, n, n); }
uint32_t ArrayAdd4(ArrayRaw *a, uint32_t value);
inline uint32_t ArrayAddRange2(ArrayRaw *a, const uint16_t *src, uint32_t count) { return ArrayAddRangeRaw(a, 2, src, count); }
inline uint32_t ArrayAddBytes(ArrayRaw *a, const void *src, uint32_t bytes) { return ArrayAddRangeRaw(a, 1, src, bytes); }
// Appends another array of the same element size.
inline uint32_t ArrayAddArray(ArrayRaw *a, const ArrayRaw *other, size_t elemSize) {
    return ArrayAddRangeRaw(a, elemSize, other->m_data, other->m_count);
}
