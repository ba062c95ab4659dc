// Bit packing of the compressed stream: little-endian 32-bit words, fields
// taken from each word's most significant bit down.
#pragma once
#include <cstddef>
#include <cstdint>

struct CmpBitWriter {
    uint8_t *out = nullptr;
    uint32_t limitWords = 0;  // words past the limit are counted, not stored
    uint32_t wordCount = 0;
    uint32_t rack = 0;
    uint32_t freeBits = 32;
};

inline void CmpBitWriterInit(CmpBitWriter *w, void *out, uint32_t limitBytes) {
    w->out = static_cast<uint8_t *>(out);
    w->limitWords = limitBytes / 4;
    w->wordCount = 0;
    w->rack = 0;
    w->freeBits = 32;
}

inline void CmpBitWriterStore(CmpBitWriter *w) {
    if (w->wordCount < w->limitWords) {
        uint8_t *p = w->out + 4 * size_t(w->wordCount);
        p[0] = uint8_t(w->rack);
        p[1] = uint8_t(w->rack >> 8);
        p[2] = uint8_t(w->rack >> 16);
        p[3] = uint8_t(w->rack >> 24);
    }
    ++w->wordCount;
    w->rack = 0;
    w->freeBits = 32;
}

// Writes the low `bits` bits of value (0..32 bits), most significant first.
inline void CmpBitWrite(CmpBitWriter *w, uint32_t value, unsigned bits) {
    if (!bits)
        return;
    if (bits < 32)
        value &= (1u << bits) - 1;
    if (bits <= w->freeBits) {
        w->freeBits -= bits;
        if (w->freeBits < 32)
            w->rack |= value << w->freeBits;
        else
            w->rack = value;
        if (!w->freeBits)
            CmpBitWriterStore(w);
        return;
    }
    unsigned rest = bits - w->freeBits;
    w->rack |= value >> rest;
    CmpBitWriterStore(w);
    w->freeBits = 32 - rest;
    w->rack = value << w->freeBits;
}

// Stores a partly filled rack; the stream is then a whole number of words.
inline void CmpBitWriterFlush(CmpBitWriter *w) {
    if (w->freeBits < 32)
        CmpBitWriterStore(w);
}

struct CmpBitReader {
    const uint8_t *data = nullptr;
    uint32_t words = 0;
    uint32_t next = 0;
    uint64_t window = 0;  // valid bits are at the top
    unsigned avail = 0;
    uint32_t zeroWords = 0;  // words of zero bits supplied past the end
};

inline void CmpBitReaderRefill(CmpBitReader *r) {
    while (r->avail <= 32) {
        uint64_t word = 0;
        if (r->next < r->words) {
            const uint8_t *p = r->data + 4 * size_t(r->next++);
            word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        } else {
            ++r->zeroWords;
        }
        // Past the last word the window fills with zero bits.
        r->window |= word << (32 - r->avail);
        r->avail += 32;
    }
}

inline void CmpBitReaderInit(CmpBitReader *r, const void *data, uint32_t bytes) {
    r->data = static_cast<const uint8_t *>(data);
    r->words = bytes / 4;
    r->next = 0;
    r->window = 0;
    r->avail = 0;
    r->zeroWords = 0;
    CmpBitReaderRefill(r);
}

// Bits consumed from the start of the stream.
inline uint64_t CmpBitReaderPosition(const CmpBitReader *r) {
    return (uint64_t(r->next) + r->zeroWords) * 32 - r->avail;
}

// Starts reading at a bit position.
inline void CmpBitReaderSeek(CmpBitReader *r, uint64_t bit) {
    uint64_t word = bit / 32;
    r->next = uint32_t(word < r->words ? word : r->words);
    r->zeroWords = uint32_t(word - r->next);
    r->window = 0;
    r->avail = 0;
    CmpBitReaderRefill(r);
    if (bit % 32) {
        r->window <<= bit % 32;
        r->avail -= unsigned(bit % 32);
        CmpBitReaderRefill(r);
    }
}

inline uint32_t CmpBitPeek32(const CmpBitReader *r) {
    return uint32_t(r->window >> 32);
}

inline void CmpBitConsume(CmpBitReader *r, unsigned bits) {
    if (!bits)
        return;
    r->window <<= bits;
    r->avail -= bits;
    CmpBitReaderRefill(r);
}

inline uint32_t CmpBitRead(CmpBitReader *r, unsigned bits) {
    if (!bits)
        return 0;
    uint32_t v = uint32_t(r->window >> (64 - bits));
    CmpBitConsume(r, bits);
    return v;
}
