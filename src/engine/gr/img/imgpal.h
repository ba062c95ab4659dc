// Inverse palette: RGB565 colour to nearest opaque palette entry, plus the
// most transparent entry at index 65536.
#pragma once
#include <cstdint>

inline constexpr uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536;
inline constexpr uint32_t IMG_PAL_INVERSE_BYTES = 65537;

uint8_t *ImgPalInverseCreate(const uint32_t *palette);
void ImgPalInverseFree(uint8_t *inverse);
int ImgPalHasAlpha(const uint32_t *palette);
