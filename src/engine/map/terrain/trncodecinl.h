// Inline fast paths of the bit reader and the Huffman decoder for the
// height decoder's inner loop; the slow paths stay out of line.
#pragma once

#include "engine/map/terrain/trncodec.h"

// Moves n (≤ 32) bits from the lookahead word into the window.
inline void TrnBitReaderShift(TrnBitReader *r, uint32_t n) {
    const uint64_t both = (uint64_t(r->window) << 32 | r->lookahead) << n;
    r->window = uint32_t(both >> 32);
    r->lookahead = uint32_t(both);
}

// n of 0 … 31.
inline void TrnBitReaderSkipInline(TrnBitReader *r, uint32_t n) {
    if (n <= r->lookBits) {
        TrnBitReaderShift(r, n);
        r->lookBits -= n;
        return;
    }
    if (r->end - r->cursor < 4) {
        TrnBitReaderSkip(r, n);  // the last bytes and the zeros after them
        return;
    }
    // Empty the lookahead, load the next four bytes, take the rest from them.
    TrnBitReaderShift(r, r->lookBits);
    n -= r->lookBits;
    const uint8_t *p = r->cursor;
    r->lookahead = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    r->cursor += 4;
    TrnBitReaderShift(r, n);
    r->lookBits = 32 - n;
}

// n of 1 … 31.
inline uint32_t TrnBitReaderReadInline(TrnBitReader *r, uint32_t n) {
    const uint32_t value = r->window >> (32 - n);
    TrnBitReaderSkipInline(r, n);
    return value;
}

inline bool TrnHuffmanDecodeInline(const TrnHuffmanDecoder *decoder, TrnBitReader *r, uint32_t *symbol) {
    const TrnHuffmanDecoder::Direct &d = decoder->direct[r->window >> 24];
    if (d.length) {
        TrnBitReaderSkipInline(r, d.length);
        *symbol = d.symbol;
        return true;
    }
    return TrnHuffmanDecode(decoder, r, symbol);
}
