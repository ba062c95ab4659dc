// Hair and skin colours offered by character creation, by race, sex and
// profession, as runs of 5-byte colour records with a flag word per colour.
#pragma once
#include <cstdint>

#include "const/tool/constitemcolor.h"

inline constexpr uint32_t CHAR_COLOR_RACES = 4;
inline constexpr uint32_t CHAR_HAIR_COLORS = 243;
inline constexpr uint32_t CHAR_SKIN_COLORS = 161;

// First record of the run and its length through count.
const ConstColorRecord *ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t *count);
const ConstColorRecord *ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t *count);
uint32_t ConstColorHairGetFlags(uint32_t color);
uint32_t ConstColorSkinGetFlags(uint32_t color);
