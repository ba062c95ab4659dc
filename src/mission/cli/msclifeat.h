// Feats: server-defined lists of texts, asked for a group at a time; a
// completed group answers again for 60 seconds without a new request.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr uint32_t UI_MSG_FEAT_GROUP_READY = 0x10000084;
inline constexpr uint32_t MISSION_FEAT_STRINGS = 8;
inline constexpr uint32_t MISSION_FEAT_KEEP_MS = 60000;

struct MissionCliFeatEntry {
    uint32_t a;
    uint32_t value;
    uint32_t b;
    uint32_t index;
    uint32_t secondValue;
    const char16_t *text;
    uint32_t stringCount;
    const char16_t *strings[MISSION_FEAT_STRINGS];  // null past the count
    std::vector<char16_t> buffer;                   // holds the text and the strings
};

struct MissionCliFeatReady {
    uint32_t a, b;
};

void MissionCliFeatRequest(uint32_t a, uint32_t b);
// Null when the group or the index does not exist.
const MissionCliFeatEntry *MissionCliFeatGet(uint32_t a, uint32_t b, uint32_t index);
