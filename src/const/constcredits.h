// The credits: for each chapter of the game, the categories of people
// credited, as text ids, sorted by chapter.
#pragma once
#include <cstdint>

inline constexpr uint32_t CREDITS_ENTRIES = 209;
inline constexpr uint32_t CREDITS_TEXT_NONE = 100298;

struct CreditsEntry {
    uint32_t chapter;
    uint32_t heading;      // text ids; CREDITS_TEXT_NONE when absent
    uint32_t subheading;
    uint32_t names;        // names separated by ";"
    uint32_t pairedNames;  // name pairs, alternating left and right column
};

// The next entry of the chapter, or null. Start with *index 0: the search
// then finds the chapter's first entry; *index moves past each entry given.
const CreditsEntry *CreditsGetNext(uint32_t chapter, uint32_t *index);
