#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trncodecinl.h"

// The window holds the next 32 bits; the lookahead word holds `lookBits` real
// bits after them at its top. `bitsLeft` counts the real bits in the window:
// it is 32 while the lookahead or the bytes can still refill it, so the real
// bits not yet consumed are bitsLeft + lookBits + 8 · (end − cursor).

namespace {

// Loads the next bytes into the (empty) lookahead: four at a time as a
// big-endian word, the last few one by one.
void Refill(TrnBitReader *r) {
    const size_t left = size_t(r->end - r->cursor);
    if (left >= 4) {
        const uint8_t *p = r->cursor;
        r->lookahead = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        r->lookBits = 32;
        r->cursor += 4;
        return;
    }
    uint32_t word = 0;
    for (size_t i = 0; i < left; ++i)
        word |= uint32_t(r->cursor[i]) << (24 - 8 * i);
    r->lookahead = word;
    r->lookBits = uint32_t(8 * left);
    r->cursor = r->end;
}

// Skips n (≤ 32) bits, zero bits following the end of the range.
void SkipSlow(TrnBitReader *r, uint32_t n) {
    while (n) {
        if (!r->lookBits)
            Refill(r);
        if (!r->lookBits) {
            // Past the end: zeros come in and the real bits of the window run out.
            TrnBitReaderShift(r, n);
            r->bitsLeft = r->bitsLeft > n ? r->bitsLeft - n : 0;
            return;
        }
        const uint32_t take = n < r->lookBits ? n : r->lookBits;
        TrnBitReaderShift(r, take);
        r->lookBits -= take;
        n -= take;
    }
}

}  // namespace

void TrnBitReaderInit(TrnBitReader *reader, const uint8_t *bytes, uint32_t length) {
    reader->start = reader->cursor = bytes;
    reader->end = bytes + length;
    reader->window = reader->lookahead = 0;
    reader->lookBits = 0;
    reader->bitsLeft = 32;
    SkipSlow(reader, 32);
}

void TrnBitReaderSkip(TrnBitReader *reader, uint32_t bitCount) {
    ASSERTMSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
    if (bitCount <= reader->lookBits) {
        TrnBitReaderShift(reader, bitCount);
        reader->lookBits -= bitCount;
        return;
    }
    SkipSlow(reader, bitCount);
}

uint32_t TrnBitReaderRead(TrnBitReader *reader, uint32_t bitCount) {
    ASSERTMSG(bitCount, "bitCount");
    const uint32_t value = reader->window >> (32 - bitCount);
    TrnBitReaderSkip(reader, bitCount);
    return value;
}

void TrnBitReaderAlignToByte(TrnBitReader *reader) {
    TrnBitReaderSkip(reader, (reader->bitsLeft + reader->lookBits) % 8);
}

uint32_t TrnBitReaderBitsLeft(const TrnBitReader *reader) {
    return reader->bitsLeft;
}

uint32_t TrnBitReaderBytesConsumed(const TrnBitReader *reader) {
    // Whole bytes still unread; bits read past the end count as nothing.
    const size_t unread = size_t(reader->end - reader->cursor) + (reader->bitsLeft + reader->lookBits) / 8;
    return uint32_t(size_t(reader->end - reader->start) - unread);
}
