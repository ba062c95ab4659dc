/*
 * Computes colour adjustments and team colours from two constant tables. A guild colour travels as
 * one number below 256, is split into colour and brightness, and becomes a five-value shift whose
 * first value depends on the brightness. Team lookups all pass through Team, which applies the
 * rule for ids in one place. ConstColorDecodeTint stands apart and turns three signed bytes into
 * an angle and two factors.
 */
#include "const/programmer/constcolor.h"

#include <initializer_list>

#include "base/os/exe/errdump/ederror.h"

namespace {
struct GuildColor {
    float hue;
    float saturation;
    float lightness;
    float min;  // s0 at brightness 0
    float max;  // s0 at brightness 15
};

struct TeamColor {
    uint32_t argb;
    uint32_t argbAlt;
    ConstTeamColorInfo info;
    uint32_t nameId;
};

// ---- Data: the guild colours and the team colours' values are placeholders
// until the game's data replaces them; the team names are the game's.
constexpr GuildColor s_guildColor[COLOR_COUNT_GUILD] = {
    {0.0f, 0.0f, 1.0f, -0.5f, 0.5f},  {0.0f, 1.0f, 1.0f, -0.4f, 0.3f},  {0.4f, 1.0f, 1.0f, -0.4f, 0.3f},
    {0.8f, 1.0f, 1.0f, -0.4f, 0.3f},  {1.2f, 1.0f, 1.0f, -0.4f, 0.3f},  {1.6f, 1.0f, 1.0f, -0.4f, 0.3f},
    {2.0f, 1.0f, 1.0f, -0.4f, 0.3f},  {2.4f, 1.0f, 1.0f, -0.4f, 0.3f},  {2.8f, 1.0f, 1.0f, -0.4f, 0.3f},
    {3.2f, 1.0f, 1.0f, -0.4f, 0.3f},  {3.6f, 1.0f, 1.0f, -0.4f, 0.3f},  {4.0f, 1.0f, 1.0f, -0.4f, 0.3f},
    {4.4f, 1.0f, 1.0f, -0.4f, 0.3f},  {4.8f, 1.0f, 1.0f, -0.4f, 0.3f},  {5.2f, 1.0f, 1.0f, -0.4f, 0.3f},
    {5.6f, 0.5f, 1.0f, -0.4f, 0.3f},
};

// Row 0 only keeps ids and indexes equal; Team refuses id 0 before reading.
constexpr TeamColor s_teamColor[COLOR_TEAM_LAST + 1] = {
    {0, 0, {{0, 1, 0, 1, 1}}, 0},  // not a colour
    {0xFF0000FF, 0xFF000080, {{0, 1, 4.2f, 1, 1}}, 2174},
    {0xFFFF0000, 0xFF800000, {{0, 1, 0.0f, 1, 1}}, 2175},
    {0xFF00FF00, 0xFF008000, {{0, 1, 2.1f, 1, 1}}, 2176},
    {0xFFFFFF00, 0xFF808000, {{0, 1, 1.0f, 1, 1}}, 2177},
    {0xFFFF00FF, 0xFF800080, {{0, 1, 5.2f, 1, 1}}, 2178},
    {0xFF00FFFF, 0xFF008080, {{0, 1, 3.1f, 1, 1}}, 2179},
    {0xFFFFFFFF, 0xFF808080, {{0, 1, 0.0f, 0, 1}}, 2180},
};

// One hundredth of a full circle in radians, 2 pi / 100.
constexpr float TURN_HUNDREDTH = 0.06283186f;

const TeamColor &Team(uint32_t colorId) {
    // Zero is refused rather than clamped, while an id such as 9 reads row 7.
    ASSERTMSG(colorId, "colorId");
    return s_teamColor[colorId > COLOR_TEAM_LAST ? COLOR_TEAM_LAST : colorId];
}
}  // namespace

void ConstColorDecodeTint(uint8_t angle, uint8_t scale1, uint8_t scale2, float out[3]) {
    // The byte is signed: 0xE7 is -25, becomes 75 hundredths of a turn and gives about 4.712
    // radians.
    int32_t turns = int8_t(angle);
    if (angle & 0x80)
        turns += 100;  // negative angles wrap round the circle
    out[0] = float(turns) * TURN_HUNDREDTH;
    // The bytes are signed percentages around 1, so 50 gives 1.5 and 0xCE, which is -50, gives
    // 0.5.
    out[1] = 1.0f + float(int8_t(scale1)) / 100.0f;
    out[2] = 1.0f + float(int8_t(scale2)) / 100.0f;
}

uint32_t ConstColorGuildPack(ConstGuildColor color) {
    ASSERTMSG(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    ASSERTMSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS, "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    // Colour 5 with brightness 3 packs to 83. Both limits are needed, as a brightness of 16 would
    // read back as the next colour.
    return color.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + color.brightness;
}

ConstGuildColor ConstColorGuildUnpack(uint32_t packed) {
    // Below 256 the quotient stays under 16, so the unpacked colour meets the checks in
    // ConstColorGuildGetShift.
    ASSERTMSG(packed < 256, "packed < 256");
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

void ConstColorGuildGetShift(ConstGuildColor color, ConstColorShift *result) {
    ASSERTMSG(result, "result");
    ASSERTMSG(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    ASSERTMSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS, "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    const GuildColor &g = s_guildColor[color.colorId];
    // Runs linearly from min at brightness 0 to max at 15; colour 1 at brightness 5 gives -0.4 +
    // 0.7 / 3, about -0.167.
    result->s[0] = g.min + (float(color.brightness) / 15.0f) * (g.max - g.min);
    result->s[1] = 1.0f;
    result->s[2] = g.hue;
    result->s[3] = g.saturation;
    result->s[4] = g.lightness;
}

void ConstColorGuildGetShiftPacked(uint32_t packed, ConstColorShift *result) {
    ConstColorGuildGetShift(ConstColorGuildUnpack(packed), result);
}

uint32_t ConstColorGetTeamColor(uint32_t colorId) {
    return Team(colorId).argb;
}

uint32_t ConstColorGetTeamTextColor(uint32_t colorId) {
    const uint32_t argb = Team(colorId).argb;
    // Alpha starts opaque and the loop leaves it alone. Each colour byte is averaged with 255,
    // rounding down, so team 1 turns from 0xFF0000FF into 0xFF7F7FFF.
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= ((((argb >> shift) & 0xFF) + 0xFF) / 2) << shift;
    return out;
}

uint32_t ConstColorGetTeamColorAlt(uint32_t colorId) {
    return Team(colorId).argbAlt;
}

const ConstTeamColorInfo &ConstColorGetTeamColorInfo(uint32_t colorId) {
    return Team(colorId).info;
}

uint32_t ConstColorGetTeamNameId(uint32_t colorId) {
    return Team(colorId).nameId;
}
