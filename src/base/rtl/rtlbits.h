// Bit set over an array of 32-bit words, kept free of trailing zero words.
// Bit i is bit (i & 31) of word (i >> 5); bits past the stored words read 0.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t BIT_ARRAY_CHUNK = 64;

class CBitArray {
public:
    explicit CBitArray(uint32_t chunk = BIT_ARRAY_CHUNK) : m_words(chunk) {}

    bool BitTest(uint32_t bit) const;
    void BitArraySetBit(uint32_t bit);
    void BitClear(uint32_t bit);
    // Writes count bits (at most 32) of value from bit index upward.
    void BitArraySetBits(uint32_t index, uint32_t count, uint32_t value);
    // Copies bytes over the start of the words.
    void BitArraySetBytes(const void *data, uint32_t bytes);
    void BitArrayOr(const CBitArray &other);
    // Lowest set (clear) bit from word index on, the mask applying to the
    // first word only; -1 when none. Continue after bit b with
    // (b >> 5, 0xFFFFFFFE << (b & 31)).
    int32_t BitArrayFindNextSet(uint32_t wordIndex, uint32_t mask) const;
    int32_t BitArrayFindNextClear(uint32_t wordIndex, uint32_t mask) const;
    // Keeps at most the first count words, then drops trailing zero words.
    void Trim(uint32_t count);

    uint32_t WordCount() const { return m_words.Count(); }
    uint32_t Bytes() const { return m_words.Count() * 4; }
    const uint32_t *Words() const { return m_words.Ptr(); }
    void Clear() { m_words.Clear(); }

private:
    void Grow(uint32_t words);

    TArray<uint32_t> m_words;
};
