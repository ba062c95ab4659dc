/*
 * Serves hair and skin colours as runs inside two constant lists built at compile time. Race and
 * profession pick a run from an info table, sex shifts it into its part of the list, and the
 * caller gets a pointer into that list plus a length. Flag words are looked up by colour number
 * instead.
 */
#include "const/constcolorchar.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "const/constids.h"

namespace {
struct ColorRun {
    uint16_t first;
    uint16_t count;
};

// ---- Data: a placeholder set until the game's colour data replaces it. Each
// sex has its own list (sex 0's stored ahead of sex 1's); every race and
// profession takes a run of four records of a simple ramp, runs overlapping.
constexpr uint32_t RUN = 4;
template <uint32_t N>
constexpr std::array<ConstColorRecord, N> Ramp(uint8_t hue) {
    std::array<ConstColorRecord, N> list{};
    // The third byte does not wrap: the largest sum is 10 + 242 = 252 for hair and 20 + 160 = 180
    // for skin.
    for (uint32_t i = 0; i < N; ++i)
        list[i] = {128, 64, uint8_t(hue + i), 64, uint8_t(64 + (i * 7) % 128)};
    return list;
}

// Rounded up because the total is odd: 243 colours give 122, which leaves sex 1 with 121.
constexpr uint32_t HAIR_PER_SEX = (CHAR_HAIR_COLORS + 1) / 2;
constexpr uint32_t SKIN_PER_SEX = (CHAR_SKIN_COLORS + 1) / 2;
constexpr auto s_hairList = Ramp<CHAR_HAIR_COLORS>(10);
constexpr auto s_skinList = Ramp<CHAR_SKIN_COLORS>(20);

constexpr std::array<uint32_t, CHAR_HAIR_COLORS> s_hairFlags{};
constexpr std::array<uint32_t, CHAR_SKIN_COLORS> s_skinFlags{};

using ColorInfo = std::array<ColorRun, CHAR_COLOR_RACES * CHAR_PROFESSIONS>;
constexpr ColorInfo Runs(uint32_t perSex) {
    ColorInfo info{};
    // The modulus holds first to perSex - RUN - 1 or less, so a run fits sex 1's shorter part too:
    // for hair, 117 + 4 = 121.
    for (uint32_t i = 0; i < info.size(); ++i)
        info[i] = {uint16_t(i % (perSex - RUN)), uint16_t(RUN)};
    return info;
}
constexpr ColorInfo s_hairInfo = Runs(HAIR_PER_SEX);
constexpr ColorInfo s_skinInfo = Runs(SKIN_PER_SEX);

const ConstColorRecord *Get(const ConstColorRecord *list, const ColorInfo &info, uint32_t perSex, uint32_t total, uint32_t race,
                            uint32_t sex, uint32_t profession, uint32_t *count) {
    ASSERTMSG(race < CHAR_COLOR_RACES, "race < arrsize(s_colorInfo)");
    ASSERTMSG(sex <= 1, "sex <= 1");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ColorRun run = info[race * CHAR_PROFESSIONS + profession];
    uint32_t first = sex * perSex + run.first;
    // Even a hair run starting at 117 for sex 1 ends at 122 + 117 + 4 = 243, exactly the total.
    ASSERT(first + run.count <= total);
    *count = run.count;
    return &list[first];
}
}  // namespace

const ConstColorRecord *ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t *count) {
    return Get(s_hairList.data(), s_hairInfo, HAIR_PER_SEX, CHAR_HAIR_COLORS, race, sex, profession, count);
}

const ConstColorRecord *ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t *count) {
    return Get(s_skinList.data(), s_skinInfo, SKIN_PER_SEX, CHAR_SKIN_COLORS, race, sex, profession, count);
}

uint32_t ConstColorHairGetFlags(uint32_t color) {
    ASSERTMSG(color < CHAR_HAIR_COLORS, "index < arrsize(s_flags)");
    return s_hairFlags[color];
}

uint32_t ConstColorSkinGetFlags(uint32_t color) {
    ASSERTMSG(color < CHAR_SKIN_COLORS, "index < arrsize(s_flags)");
    return s_skinFlags[color];
}
