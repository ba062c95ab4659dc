/*
 * Keeps a bit set in 32-bit words that grows on writes and reads as clear past its end. Writers
 * call Grow, which zeroes new words, and those that can leave zero words at the end call Trim. The
 * last stored word is thus nonzero unless the set is empty, and new writers must keep that.
 */
#include "base/rtl/rtlbits.h"

#include <cstring>

void CBitArray::Grow(uint32_t words) {
    uint32_t old = m_words.Count();
    if (words <= old)
        return;
    m_words.SetCount(words);
    memset(m_words.Ptr() + old, 0, size_t(words - old) * 4);
}

bool CBitArray::BitTest(uint32_t bit) const {
    uint32_t word = bit >> 5;
    return word < m_words.Count() && (m_words.Ptr()[word] >> (bit & 31) & 1);
}

void CBitArray::BitArraySetBit(uint32_t bit) {
    Grow((bit >> 5) + 1);
    m_words.Ptr()[bit >> 5] |= 1u << (bit & 31);
}

void CBitArray::BitClear(uint32_t bit) {
    uint32_t word = bit >> 5;
    if (word >= m_words.Count())
        return;
    uint32_t &w = m_words.Ptr()[word];
    w &= ~(1u << (bit & 31));
    // Only clearing the last word can leave zeros at the end; a zero word further down stays.
    if (!w && word + 1 == m_words.Count())
        Trim(m_words.Count());
}

void CBitArray::Trim(uint32_t count) {
    ASSERT(count <= m_words.Count());
    while (count && !m_words.Ptr()[count - 1])
        --count;
    m_words.Reduce(count);
}

void CBitArray::BitArraySetBits(uint32_t index, uint32_t count, uint32_t value) {
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;
    uint32_t lastBit = index + count - 1;
    Grow((lastBit >> 5) + 1);
    uint32_t word = index >> 5;
    uint32_t shift = index & 31;
    uint32_t left = count;
    // Held in 64 bits so that shifting by a full 32 bits is defined. For index 30, count 4 and
    // value 11, the low two bits (3) fill the top of word 0 and the remaining 2 goes to the bottom
    // of word 1.
    uint64_t rest = value;
    while (left) {
        uint32_t bits = left < 32 - shift ? left : 32 - shift;
        uint32_t fieldMask = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1) << shift;
        uint32_t &w = m_words.Ptr()[word];
        w = (w & ~fieldMask) | (uint32_t(rest << shift) & fieldMask);
        rest >>= bits;
        left -= bits;
        shift = 0;
        ++word;
    }
    if (word == m_words.Count())
        Trim(m_words.Count());
}

void CBitArray::BitArraySetBytes(const void *data, uint32_t bytes) {
    uint32_t words = (8 * bytes + 31) / 32;
    Grow(words);
    ASSERT(Bytes() >= bytes);
    memcpy(m_words.Ptr(), data, bytes);
    // Counting down from words also drops older words beyond the new data.
    Trim(words);
}

void CBitArray::BitArrayOr(const CBitArray &other) {
    Grow(other.m_words.Count());
    for (uint32_t i = 0; i < other.m_words.Count(); ++i)
        m_words.Ptr()[i] |= other.m_words.Ptr()[i];
    Trim(m_words.Count());
}

int32_t CBitArray::BitArrayFindNextSet(uint32_t wordIndex, uint32_t mask) const {
    // The mask applies to the first word only; starting at bit 37 takes wordIndex 1 and a mask
    // without its low five bits.
    for (uint32_t i = wordIndex; i < m_words.Count(); ++i, mask = 0xFFFFFFFFu) {
        if (uint32_t w = m_words.Ptr()[i] & mask)
            return int32_t(32 * i + uint32_t(__builtin_ctz(w)));
    }
    return -1;
}

int32_t CBitArray::BitArrayFindNextClear(uint32_t wordIndex, uint32_t mask) const {
    for (uint32_t i = wordIndex; i < m_words.Count(); ++i, mask = 0xFFFFFFFFu) {
        if (uint32_t w = ~m_words.Ptr()[i] & mask)
            return int32_t(32 * i + uint32_t(__builtin_ctz(w)));
    }
    // Covers the stored words only, though BitTest also reports bits past them as clear.
    return -1;
}
