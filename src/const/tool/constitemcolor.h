// Item colours: the 5-byte colour record and its colour shift, packed dye
// colours (up to four dyes mixed into one record) and packed appearance
// colours of items without the dye flag.
#pragma once
#include <cstdint>

inline constexpr uint32_t ITEM_COLORS = 14;
inline constexpr uint32_t ITEM_MATERIALS = 50;
inline constexpr uint32_t ITEM_COLOR_IDENTITY = 0;
inline constexpr uint32_t ITEM_COLOR_APPEARANCE_IDENTITY = 57400;
inline constexpr uint32_t ITEM_FLAG_DYED = 0x20000000;
inline constexpr uint32_t ITEM_COLOR_CREATION_CHOICES = 8;

// {b0, b1, b2 hue, b3 saturation, b4 lightness}; the identity is {128, 64, 0, 64, 128}.
struct ConstColorRecord {
    uint8_t b[5];
};

struct ConstColorShift {
    float s[5];
};

void ConstItemColorRecordToShift(const ConstColorRecord &record, ConstColorShift *shift);
void ConstItemColorRecordToRgb(const ConstColorRecord &record, uint8_t rgb[3]);
bool ConstItemColorIsIdentity(uint32_t packed, uint32_t itemFlags);
void ConstItemColorUnpack(uint32_t packed, uint32_t itemFlags, uint32_t material, ConstColorShift *shift);
void ConstItemColorMixDyes(uint32_t packed, uint32_t material, ConstColorShift *shift);
uint32_t ConstItemColorGetCreationChoice(uint32_t index);

const ConstColorRecord &ConstItemGetColorRecord(uint32_t color, uint32_t material);
uint32_t ConstItemGetColorNameId(uint32_t color);
