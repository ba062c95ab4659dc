// DXT block coder: 16 ARGB8888 pixels (pixel 4y + x) to one block and back.
#pragma once
#include <cstdint>

// Alpha codings.
inline constexpr uint32_t IMG_DXT_ALPHA_NONE = 0;      // colour block only, opaque
inline constexpr uint32_t IMG_DXT_ALPHA_1BIT = 1;      // colour block, three-colour transparency
inline constexpr uint32_t IMG_DXT_ALPHA_EXPLICIT = 2;  // 4-bit explicit alpha half
inline constexpr uint32_t IMG_DXT_ALPHA_INTERP = 3;    // interpolated alpha half

// Colour codings.
inline constexpr uint32_t IMG_DXT_COLOR_PLAIN = 0;
inline constexpr uint32_t IMG_DXT_COLOR_PREMULT = 1;
inline constexpr uint32_t IMG_DXT_COLOR_LUMSCALE = 2;
inline constexpr uint32_t IMG_DXT_COLOR_NONE = 3;

inline constexpr uint32_t DXT_BLOCK_CX = 4;
inline constexpr uint32_t DXT_BLOCK_CY = 4;
inline constexpr uint32_t DXT_BLOCK_PIXELS = 16;

// The pixels are working storage and are changed. Writes 2 or 4 words.
void ImgDxtEncodeBlock(uint32_t *words, uint32_t *wordCount, uint32_t *pixels, uint32_t alphaEnc,
                       uint32_t colorMode);
// block is read as little-endian bytes (8 or 16).
void ImgDxtDecodeBlock(uint32_t *pixels, const void *block, uint32_t alphaEnc, uint32_t colorMode);

void ImgDxtEncodeColorBlock(uint32_t *endpoints, uint32_t *indices, const uint32_t *pixels,
                            uint32_t alphaThreshold);
// Four colours of a colour half; dxt1 gives index 3 of a three-colour block
// alpha 0 (else alpha 255 on all); otherwise the palette carries alpha 0.
void ImgDxtColorPalette(uint32_t *palette, uint32_t endpoints, bool dxt1);

void ImgDxtEncodeAlpha4(uint32_t *words, const uint32_t *pixels);
void ImgDxtDecodeAlpha4(uint32_t *pixels, const void *half);
void ImgDxtEncodeAlpha8(uint32_t *words, const uint32_t *pixels);
void ImgDxtDecodeAlpha8(uint32_t *pixels, const void *half);
void ImgDxtAlphaPalette(uint8_t *values, uint32_t a0, uint32_t a1);

// Same as ImgDxtEncodeAlpha8 (two words).
void ImgDxtEncodeAlphaBlock(uint32_t *words, const uint32_t *pixels);
// Colour half (two words) of one flat colour.
void ImgDxtEncodeSolidBlock(uint32_t *words, uint32_t argb, bool allowThreeColor);
// Interpolated half with a0 = a1 = alpha and all indices 0.
void ImgDxtSolidAlphaBlock(uint32_t *words, uint32_t alpha);

void ImgDxtYccToRgb(uint32_t y, uint32_t cb, uint32_t cr, uint32_t *r, uint32_t *g, uint32_t *b);
