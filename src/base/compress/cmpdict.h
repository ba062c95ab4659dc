// Encoder behind CmpCompress: literals, window matches and old-source copies,
// written in blocks with fresh Huffman codes.
#pragma once
#include <cstdint>

#include "base/compress/cmpbits.h"

inline constexpr unsigned CMP_METHOD_WINDOW = 0;
inline constexpr unsigned CMP_METHOD_DELTA = 1;
inline constexpr unsigned CMP_WINDOW_MIN_LENGTH = 3;
inline constexpr unsigned CMP_DELTA_MIN_LENGTH = 6;
inline constexpr unsigned CMP_LITLEN_SYMBOLS_WINDOW = 285;
inline constexpr unsigned CMP_LITLEN_SYMBOLS_DELTA = 314;
inline constexpr unsigned CMP_DIST_SYMBOLS = 32;
inline constexpr unsigned CMP_DELTA_DIST_SYMBOLS = 124;

// Writes everything after the method nibble.
void CmpDictEncode(CmpBitWriter *stream, unsigned method, const uint8_t *source, uint32_t sourceBytes,
                   const uint8_t *oldSource, uint32_t oldSourceBytes);

// Shared code tables (both directions).
extern const uint8_t s_cmpLengthBase[29];
extern const uint8_t s_cmpLengthExtra[29];
unsigned CmpLengthCode(unsigned lengthMinusMin);  // 0..255 -> 0..28
unsigned CmpDistCode(uint32_t d);                 // window rule extended past 29
uint32_t CmpDistBase(unsigned code);
unsigned CmpDistExtra(unsigned code);
