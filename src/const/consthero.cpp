/*
 * Builds the title and hero tables at compile time and hands out references into them by index. An
 * index past the end stops at an assertion before the table is read.
 */
#include "const/consthero.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"

namespace {
// ---- Data: placeholder string and file ids, one place per table, until the
// game's data replaces them. Hero 0 is empty.
constexpr std::array<ConstTitle, TITLES> BuildTitles() {
    std::array<ConstTitle, TITLES> t{};
    for (uint32_t i = 0; i < TITLES; ++i)
        t[i] = {i, 93000 + i};
    return t;
}

constexpr std::array<ConstHero, CHAR_HEROES> BuildHeroes() {
    std::array<ConstHero, CHAR_HEROES> h{};
    h[0] = {0, 0, 0, CONST_TEXT_NONE, {CONST_TEXT_NONE, CONST_TEXT_NONE}};
    // Starts at 1 to keep the empty hero 0. Hero 27 is the last with value 3000; hero 28 gets
    // 6000, file 200028, name 93128 and texts 93228 and 93328.
    for (uint32_t i = 1; i < CHAR_HEROES; ++i)
        h[i] = {i, i < 28 ? 3000u : 6000u, 200000 + i, 93100 + i, {93200 + i, 93300 + i}};
    return h;
}

constexpr std::array<ConstTitle, TITLES> s_titleClientData = BuildTitles();
constexpr std::array<ConstHero, CHAR_HEROES> s_heroClientData = BuildHeroes();
}  // namespace

const ConstTitle &ConstTitleGetClientData(uint32_t title) {
    ASSERTMSG(title < TITLES, "index < arrsize(s_titleClientData)");
    return s_titleClientData[title];
}

const ConstHero &ConstHeroGetClientData(uint32_t hero) {
    ASSERTMSG(hero < CHAR_HEROES, "index < arrsize(s_heroClientData)");
    return s_heroClientData[hero];
}
