// Sizes of the game's id spaces. The size of a table is also its "none"
// value wherever an id of that space is stored.
#pragma once
#include <cstdint>

inline constexpr uint32_t SKILLS = 3432;
inline constexpr uint32_t MISSIONS = 877;
inline constexpr uint32_t CHAR_ATTRIBS = 51;
inline constexpr uint32_t TITLES = 48;
inline constexpr uint32_t CONST_EFFECTS = 2077;
inline constexpr uint32_t CHAPTERS = 6;
inline constexpr uint32_t WORLDS = 9;

// Profession 0 is none where professions index a table; 11 where one is stored.
inline constexpr uint32_t CHAR_PROFESSIONS = 11;
inline constexpr uint32_t CHAR_PROFESSION_NONE = 11;

inline constexpr uint32_t CHAR_APPEARANCES = 8;
inline constexpr uint32_t CHAR_APPEARANCE_SEXES = 2;

// One past the last string id of the string files: no text.
inline constexpr uint32_t CONST_TEXT_NONE = 100298;

template <typename T, uint32_t N>
constexpr uint32_t arrsize(const T (&)[N]) {
    return N;
}
