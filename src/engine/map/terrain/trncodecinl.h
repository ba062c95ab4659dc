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

inline void TrnBitReaderSkipInline(TrnBitReader *r, uint32_t n) {
    if (n <= r->lookBits) {
        TrnBitReaderShift(r, n);
        r->lookBits -= n;
        return;
    }
    TrnBitReaderSkip(r, n);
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
