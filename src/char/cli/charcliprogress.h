// Mission progress bits (kept in the character client's context, surviving
// its reset) and the small reward lists that progress messages carry to the
// user interface.
#pragma once
#include <cstdint>

class CBitArray;

inline constexpr uint32_t UI_MSG_MISSION_PROGRESS = 0x100000c5;
inline constexpr uint32_t UI_MSG_MISSION_BIT4 = 0x100000c0;
inline constexpr uint32_t UI_MSG_REWARD_LIST_A = 0x10000150;
inline constexpr uint32_t UI_MSG_REWARD_LIST_B = 0x10000151;
inline constexpr uint32_t UI_MSG_REWARD_LIST_C = 0x10000153;
inline constexpr uint32_t UI_MSG_REWARD_LIST_D = 0x10000154;
inline constexpr uint32_t UI_REWARD_KIND = 4;

struct UiRewardEntry {
    uint32_t kind;
    uint32_t first, second, third;
};

struct UiRewardList {
    uint32_t zero;
    uint32_t count;  // 0 or 1
    const UiRewardEntry *entries;  // null when count is 0
    uint32_t flagsA, flagsB;       // message 151 only
};

// Two bits: 2 from the pair's first array, 1 from its second.
uint32_t CharCliMissionGetProgress(uint32_t missionId);
uint32_t CharCliMissionGetProgressAlt(uint32_t missionId);
CBitArray *CharCliMissionBits0();
CBitArray *CharCliMissionBits1();
CBitArray *CharCliMissionBits2();
CBitArray *CharCliMissionBits3();
CBitArray *CharCliMissionBits4();
CBitArray *CharCliLocationBits();

void CharCliProgressInstall();
