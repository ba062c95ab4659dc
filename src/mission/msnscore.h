// Score entries of a game map, some of which run a timer.
#pragma once
#include <cstdint>

inline constexpr uint32_t UI_MSG_SCORE_SET = 0x100000af;
inline constexpr uint32_t UI_MSG_SCORE_REMOVED = 0x100000b0;
inline constexpr uint32_t MISSION_SCORE_FLAG_TIMER = 0x2;
inline constexpr uint32_t MISSION_SCORE_FLAG_RUNNING = 0x8;

struct MissionCliScoreEntry {
    uint32_t flags;
    uint32_t limit;  // ms; 0 counts up
    const char16_t *first;
    uint32_t firstValue;
    const char16_t *second;
    uint32_t secondValue;
    uint32_t byteA;
    uint32_t byteB;
    uint32_t time;  // start tick while running, else the frozen elapsed ms
};

// UI_MSG_SCORE_SET.
struct MissionCliScoreSet {
    uint32_t index;
    const MissionCliScoreEntry *entry;
};

uint32_t MissionCliScoreGetTime(uint32_t index);
