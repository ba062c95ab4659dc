// Colour rules shared by guild capes and team markers: packed guild colours,
// the team colours and the tint bytes of colour adjustments.
#pragma once
#include <cstdint>

#include "const/tool/constitemcolor.h"

inline constexpr uint32_t COLOR_COUNT_GUILD = 16;
inline constexpr uint32_t COLOR_COUNT_GUILD_BRIGHTNESS = 16;
inline constexpr uint32_t COLOR_TEAM_LAST = 7;

struct ConstGuildColor {
    uint32_t colorId;
    uint32_t brightness;
};

struct ConstTeamColorInfo {
    float shift[5];
};

void ConstColorDecodeTint(uint8_t angle, uint8_t scale1, uint8_t scale2, float out[3]);

uint32_t ConstColorGuildPack(ConstGuildColor color);
ConstGuildColor ConstColorGuildUnpack(uint32_t packed);
void ConstColorGuildGetShift(ConstGuildColor color, ConstColorShift *result);
void ConstColorGuildGetShiftPacked(uint32_t packed, ConstColorShift *result);

// Colour ids 1-7; ids above 7 stand for 7.
uint32_t ConstColorGetTeamColor(uint32_t colorId);
// Text in a team's colour, lightened halfway to white to read on dark bands.
uint32_t ConstColorGetTeamTextColor(uint32_t colorId);
uint32_t ConstColorGetTeamColorAlt(uint32_t colorId);
const ConstTeamColorInfo &ConstColorGetTeamColorInfo(uint32_t colorId);
uint32_t ConstColorGetTeamNameId(uint32_t colorId);
