// The character's statistics as the server reports them, faction maxima,
// visibility flags and the two rank values.
#pragma once
#include <cstdint>

inline constexpr uint32_t CHAR_STATS_VIS = 8;
inline constexpr uint32_t UI_MSG_STAT_CHANGED = 0x10000066;
inline constexpr uint32_t UI_MSG_FACTION_MAX_1 = 0x10000067;
inline constexpr uint32_t UI_MSG_FACTION_MAX_3 = 0x10000068;
inline constexpr uint32_t UI_MSG_FACTION_MAX_11 = 0x10000069;
inline constexpr uint32_t UI_MSG_FACTION_MAX_5 = 0x1000006a;
inline constexpr uint32_t UI_MSG_STATS_VIS = 0x1000006b;
inline constexpr uint32_t UI_MSG_RANK_VALUES = 0x1000006c;
inline constexpr uint32_t UI_MSG_PREF_224_B = 0x10000061;

int32_t CharCliStatGet(uint32_t stat);
// 4 when statistics 1 and 3 are equal, 1 when 3 is larger, 0 when 1 is.
uint32_t CharCliStatCompare13();
uint32_t CharCliFactionMax1();
uint32_t CharCliFactionMax3();
uint32_t CharCliFactionMax11();
uint32_t CharCliFactionMax5();
bool CharCliStatVisGet(uint32_t vis);
uint32_t CharCliGetEquipDisplayFlags();
// Asks the server to set the display-flag bits in mask to those of value
// (message 52 {value & mask, mask}); the server's answer is message 240.
// False when nothing was sent: an empty mask or no game connection.
inline constexpr uint32_t CHAR_MSG_SET_DISPLAY_FLAGS = 52;
bool CharCliSetEquipDisplayFlags(uint32_t value, uint32_t mask);
uint32_t CharCliGetRankValue();
uint32_t CharCliGetRankValue2();

// What the server's preference messages change in the preference store;
// tests substitute recorders. Null members restore the store's own.
struct CharCliPrefProcs {
    void (*setValue)(uint32_t pref, uint32_t value);
    void (*setFlag)(uint32_t pref, uint32_t value);
    void (*loadAccount)(uint32_t bytes, const void *data);
};
void CharCliStatSetPrefProcs(const CharCliPrefProcs *procs);

void CharCliStatInstall();
