// Bit-exact codecs of the stored terrain: the bit reader and writer (most
// significant bit first), the canonical Huffman decoder, the per-chunk height
// stream and the run-length shadow rows.
#pragma once

#include "base/rtl/rtlarray.h"

#include <cstdint>

struct TrnBitReader {
    const uint8_t *cursor;  // next byte to load
    const uint8_t *start;
    const uint8_t *end;
    uint32_t bitsLeft;   // real bits at the head of the window
    uint32_t lookBits;   // bits in the lookahead word
    uint32_t window;     // next bits at the top
    uint32_t lookahead;  // the bits after them
};
void TrnBitReaderInit(TrnBitReader *reader, const uint8_t *bytes, uint32_t length);
inline uint32_t TrnBitReaderPeek(const TrnBitReader *reader) {
    return reader->window;
}
void TrnBitReaderSkip(TrnBitReader *reader, uint32_t bitCount);  // < 32
uint32_t TrnBitReaderRead(TrnBitReader *reader, uint32_t bitCount);  // 1..31
void TrnBitReaderAlignToByte(TrnBitReader *reader);
uint32_t TrnBitReaderBitsLeft(const TrnBitReader *reader);
uint32_t TrnBitReaderBytesConsumed(const TrnBitReader *reader);

// Writes whole bytes of a fixed range; bits past its end are dropped.
struct TrnBitWriter {
    uint8_t *cursor;
    uint8_t *end;
    uint32_t acc;
    uint32_t bits;  // in acc
};
void TrnBitWriterInit(TrnBitWriter *writer, uint8_t *bytes, uint32_t length);
void TrnBitWriterWrite(TrnBitWriter *writer, uint32_t value, uint32_t bitCount);  // < 32
// Stores the remaining bits (the last byte padded with zeros).
void TrnBitWriterFlush(TrnBitWriter *writer);

inline constexpr uint32_t TRN_HUFF_MAX_SYMBOLS = 1024;
inline constexpr uint32_t TRN_HUFF_MAX_LENGTH = 18;
inline constexpr uint32_t TRN_HUFF_SYMBOL_BITS = 10;
inline constexpr uint32_t TRN_HEIGHT_ESCAPE = 1023;

struct TrnHuffmanLengths {
    uint32_t maxSymbols;
    uint32_t maxLength;
    uint32_t counts[TRN_HUFF_MAX_LENGTH + 1];
    uint32_t total;
    uint32_t symbols[TRN_HUFF_MAX_SYMBOLS];
};
void TrnHuffmanLengthsInit(TrnHuffmanLengths *lengths, uint32_t maxSymbols, uint32_t maxLength);
// False when the description runs out of data, needs more symbols than fit
// or has count fields too wide to read.
bool TrnHuffmanLengthsRead(TrnHuffmanLengths *lengths, TrnBitReader *reader, uint32_t fieldWidth);

struct TrnHuffmanDecoder {
    struct Direct {
        uint8_t length;  // 0: longer than 8 bits
        uint16_t symbol;
    } direct[256];
    uint32_t firstIndex[TRN_HUFF_MAX_LENGTH + 1];
    uint32_t firstCode[TRN_HUFF_MAX_LENGTH + 1];
    int64_t lastCode[TRN_HUFF_MAX_LENGTH + 1];  // −1: no code of that length
    const TrnHuffmanLengths *lengths;
};
// False when the codes over-subscribe their lengths.
bool TrnHuffmanDecoderBuild(TrnHuffmanDecoder *decoder, const TrnHuffmanLengths *lengths);
// False when the bits match no code.
bool TrnHuffmanDecode(const TrnHuffmanDecoder *decoder, TrnBitReader *reader, uint32_t *symbol);

// Decodes dims.x · dims.y samples (1024 a chunk, chunk by chunk) appended to
// `out` as f32; on success the cursor moves past the stream.
bool TrnHeightDecode(const uint32_t dims[2], const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out);
// The two-pass inverse transform of one block's 16 coefficients.
void TrnHeightBlockInverse(const int32_t coefficients[16], int32_t samples[16]);

// Shadow rows: runs of equal bits, the first run of 0 bits. Returns 1, or 0
// when bytes past `limit` were dropped.
uint32_t TrnShadowEncode(const uint8_t *bitmap, uint32_t bitsPerRow, uint32_t bytesPerRow, uint32_t rowCount,
                         uint32_t limit, uint8_t *out, uint32_t *outBytes);
bool TrnShadowDecode(uint32_t size, const uint8_t *stream, uint8_t *bitmap, uint32_t bitsPerRow,
                     uint32_t bytesPerRow, uint32_t rowCount);
