#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trncodecinl.h"

#include <cstring>

namespace {

// Bits of one symbol on the wire: one more than the index of the highest set
// bit of the largest symbol.
uint32_t SymbolBits(uint32_t maxSymbols) {
    uint32_t bits = 0;
    for (uint32_t v = (maxSymbols - 1) | 1; v; v >>= 1)
        ++bits;
    return bits;
}

}  // namespace

void TrnHuffmanLengthsInit(TrnHuffmanLengths *lengths, uint32_t maxSymbols, uint32_t maxLength) {
    ASSERT(maxSymbols && maxSymbols <= TRN_HUFF_MAX_SYMBOLS);
    ASSERT(maxLength && maxLength <= TRN_HUFF_MAX_LENGTH);
    lengths->maxSymbols = maxSymbols;
    lengths->maxLength = maxLength;
    memset(lengths->counts, 0, sizeof(lengths->counts));
    lengths->total = 0;
}

bool TrnHuffmanLengthsRead(TrnHuffmanLengths *lengths, TrnBitReader *reader, uint32_t fieldWidth) {
    ASSERTMSG(fieldWidth, "bitCount");
    const uint32_t countWidth = TrnBitReaderRead(reader, fieldWidth) + 1;
    // Count fields of 32 bits or more cannot be read (and no length holds
    // that many codes anyway).
    if (countWidth >= 32)
        return false;
    uint64_t total = 0;
    lengths->counts[0] = 0;
    for (uint32_t i = 1; i <= lengths->maxLength; ++i) {
        lengths->counts[i] = TrnBitReaderRead(reader, countWidth);
        total += lengths->counts[i];
    }
    if (!TrnBitReaderBitsLeft(reader))
        return false;
    // More codes than symbols cannot be a description of this alphabet, and
    // the symbol array holds no more.
    if (total > lengths->maxSymbols)
        return false;
    lengths->total = uint32_t(total);
    const uint32_t symbolBits = SymbolBits(lengths->maxSymbols);
    for (uint32_t i = 0; i < lengths->total; ++i)
        lengths->symbols[i] = TrnBitReaderRead(reader, symbolBits);
    return true;
}

bool TrnHuffmanDecoderBuild(TrnHuffmanDecoder *decoder, const TrnHuffmanLengths *lengths) {
    decoder->lengths = lengths;
    for (TrnHuffmanDecoder::Direct &d : decoder->direct)
        d.length = 0;
    uint64_t code = 0;
    uint32_t index = 0;
    for (uint32_t i = 1; i <= TRN_HUFF_MAX_LENGTH; ++i) {
        const uint32_t count = i <= lengths->maxLength ? lengths->counts[i] : 0;
        decoder->firstIndex[i] = index;
        decoder->firstCode[i] = uint32_t(code);
        decoder->lastCode[i] = -1;
        if (!count) {
            code <<= 1;
            continue;
        }
        // Codes past the last one of their length would collide with longer
        // codes and run past the direct table.
        if (code + count > (uint64_t(1) << i))
            return false;
        decoder->lastCode[i] = int64_t(code + count - 1);
        if (i <= 8) {
            const uint32_t span = 1u << (8 - i);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t from = uint32_t(code + k) * span;
                const TrnHuffmanDecoder::Direct entry{uint8_t(i), uint16_t(lengths->symbols[index + k])};
                for (uint32_t e = 0; e < span; ++e)
                    decoder->direct[from + e] = entry;
            }
        }
        index += count;
        code = (code + count) << 1;
    }
    return true;
}

bool TrnHuffmanDecode(const TrnHuffmanDecoder *decoder, TrnBitReader *reader, uint32_t *symbol) {
    const TrnHuffmanDecoder::Direct &d = decoder->direct[TrnBitReaderPeek(reader) >> 24];
    if (d.length) {
        TrnBitReaderSkip(reader, d.length);
        *symbol = d.symbol;
        return true;
    }
    int64_t code = TrnBitReaderPeek(reader) >> 24;
    TrnBitReaderSkip(reader, 8);
    for (uint32_t i = 9; i <= TRN_HUFF_MAX_LENGTH; ++i) {
        code = code << 1 | TrnBitReaderPeek(reader) >> 31;
        TrnBitReaderSkipInline(reader, 1);
        if (code <= decoder->lastCode[i]) {
            // A complete prefix code never gives a code below the first of its
            // length here (a shorter code would have matched first).
            if (code < int64_t(decoder->firstCode[i]))
                return false;
            *symbol = decoder->lengths->symbols[decoder->firstIndex[i] + uint32_t(code) - decoder->firstCode[i]];
            return true;
        }
    }
    return false;
}
