// Channel precision table: widening by bit replication (EQ_UP) and rounded
// narrowing (EQ_DN) between 4, 5, 6 and 8 bits.
#pragma once
#include <cstdint>

// Widens an s-bit value to d bits by filling the new low bits with the value's own top bits, so
// that zero stays zero and full scale stays full scale. It needs s <= d <= 2 * s, or a shift count
// wraps. For 5 to 8 bits, 19 gives 152 | 4 = 156.
inline constexpr uint32_t EQ_UP(uint32_t d, uint32_t s, uint32_t a) {
    return (a << (d - s)) | (a >> (2 * s - d));
}
// Subtracting a >> d keeps the rounding from overflowing d bits: for 8 to 5 bits, 255 gives (255 -
// 7 + 4) >> 3 = 31, where plain rounding would give 32. Needs s > d.
inline constexpr uint32_t EQ_DN(uint32_t d, uint32_t s, uint32_t a) {
    return (a - (a >> d) + (1u << (s - d - 1))) >> (s - d);
}

// Sub-table offsets inside g_imgPrecTable.
inline constexpr uint32_t IMG_PREC_UP_5_4 = 0;
// Names give the target width, then the source width. Each sub-table has one entry per source
// value, so a 4-bit source moves the next offset on by 16 and an 8-bit one by 256.
inline constexpr uint32_t IMG_PREC_UP_6_4 = 16;
inline constexpr uint32_t IMG_PREC_UP_8_4 = 32;
inline constexpr uint32_t IMG_PREC_DN_4_5 = 48;
inline constexpr uint32_t IMG_PREC_UP_6_5 = 80;
inline constexpr uint32_t IMG_PREC_UP_8_5 = 112;
inline constexpr uint32_t IMG_PREC_DN_4_6 = 144;
inline constexpr uint32_t IMG_PREC_DN_5_6 = 208;
inline constexpr uint32_t IMG_PREC_UP_8_6 = 272;
inline constexpr uint32_t IMG_PREC_DN_4_8 = 336;
inline constexpr uint32_t IMG_PREC_DN_5_8 = 592;
inline constexpr uint32_t IMG_PREC_DN_6_8 = 848;
inline constexpr uint32_t IMG_PREC_ENTRIES = 1104;

extern const uint32_t g_imgPrecTable[IMG_PREC_ENTRIES];

// Asserts every entry against its rule; run once at start-up.
void ImgPrecCheck();

// The argument is not masked here: 16 would read the first entry of the next sub-table.
inline uint32_t ImgPrecUp4(uint32_t v) { return g_imgPrecTable[IMG_PREC_UP_8_4 + v]; }
inline uint32_t ImgPrecUp5(uint32_t v) { return g_imgPrecTable[IMG_PREC_UP_8_5 + v]; }
inline uint32_t ImgPrecUp6(uint32_t v) { return g_imgPrecTable[IMG_PREC_UP_8_6 + v]; }
inline uint32_t ImgPrecDn4(uint32_t a) { return g_imgPrecTable[IMG_PREC_DN_4_8 + a]; }
inline uint32_t ImgPrecDn5(uint32_t a) { return g_imgPrecTable[IMG_PREC_DN_5_8 + a]; }
inline uint32_t ImgPrecDn6(uint32_t a) { return g_imgPrecTable[IMG_PREC_DN_6_8 + a]; }
