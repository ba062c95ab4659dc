// Huffman codes of the compressed stream: length construction, the compact
// transmitted table, canonical codes and a two-level decoder.
#pragma once
#include <cstdint>

#include "base/compress/cmpbits.h"

inline constexpr unsigned HUFF_MAX_BITS = 31;
inline constexpr unsigned HUFF_MAX_SYMBOLS = 314;

struct HuffCode {
    uint32_t bitCount;
    uint32_t value;
};

struct HuffDecodeEntry {
    int8_t bitCount;  // -1: longer than 8 bits, -2: prefix not covered by the code
    uint16_t symbol;
};

struct HuffRange {
    uint32_t lowest;  // lowest code of the length, shifted to the top of 32 bits
    uint32_t index;   // long-list index of the symbol holding that code
    uint32_t length;
    uint32_t first;   // long-list index of the first symbol of the length
};

struct HuffDecodeTable {
    HuffDecodeEntry entries[256];
    HuffRange ranges[HUFF_MAX_BITS];
    uint32_t rangeCount;
    uint16_t longList[256 > HUFF_MAX_SYMBOLS ? 256 : HUFF_MAX_SYMBOLS];
    uint32_t longCount;
    uint32_t symbolCount;
    bool valid;  // false when the transmitted lengths were invalid (table emptied)
};

// Computes code lengths for `count` symbols (trailing zero frequencies are not
// counted), writes the table to `stream` when one is given, and fills `codes`
// (count entries) with the canonical codes.
void HuffBuild(const uint32_t *freq, unsigned count, CmpBitWriter *stream, HuffCode *codes);

// Code lengths only (exposed for tests).
void HuffBuildLengths(const uint32_t *freq, unsigned count, uint8_t *lengths);

// Canonical codes for given lengths; false when the lengths overflow the code space.
bool HuffAssignCodes(const uint8_t *lengths, unsigned count, HuffCode *codes);

inline void HuffWriteSymbol(const HuffCode *codes, unsigned symbol, CmpBitWriter *stream) {
    CmpBitWrite(stream, codes[symbol].value, codes[symbol].bitCount);
}

// Reads a transmitted table covering at most maxSymbols symbols. An invalid
// table is emptied and marked invalid.
void HuffReadTable(CmpBitReader *stream, unsigned maxSymbols, HuffDecodeTable *table);

// Decodes one symbol; false when the bits name no code of the table.
bool HuffDecodeSymbol(const HuffDecodeTable *table, CmpBitReader *stream, unsigned *symbol);
// The same on the next 32 stream bits (most significant first); *bits gets the code length.
bool HuffDecodeWord(const HuffDecodeTable *table, uint32_t w, unsigned *symbol, unsigned *bits);

// A one-level table on the next HUFF_FAST_BITS bits: symbol << 16 | code
// length, or HUFF_FAST_SLOW for longer codes and prefixes no code covers
// (decoded with HuffDecodeWord).
inline constexpr unsigned HUFF_FAST_BITS = 11;
inline constexpr uint32_t HUFF_FAST_SLOW = 0xFF;
void HuffBuildFastTable(const HuffDecodeTable *table, uint32_t fast[1u << HUFF_FAST_BITS]);
