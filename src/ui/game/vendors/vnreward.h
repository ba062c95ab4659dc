// The reward-points display of the unlock and trainer pages, showing the
// player's available points or the price of an unlock coloured by whether
// the player can pay, and the cost line that writes a price in points of
// another kind and gold into a coded text.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

// Styles.
inline constexpr uint32_t REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL = 0x2000;
inline constexpr uint32_t REWARD_POINTS_STYLE_COLORED = 0x1000;

// Messages (not in the points-available style).
inline constexpr uint32_t VN_REWARD_POINTS_MSG_AFFORDABLE = 70;  // out uint32_t
inline constexpr uint32_t VN_REWARD_POINTS_MSG_AMOUNT = 71;      // value: the price
inline constexpr uint32_t VN_REWARD_POINTS_MSG_KIND = 72;        // value: the unlock kind

// Unlock kinds: 0 and 1 items, 2 and 3 skills (3 elite), 4 nothing to unlock.
inline constexpr uint32_t VN_UNLOCK_KIND_NONE = 4;

inline constexpr int32_t VN_REWARD_POINTS_CHILD_TEXT = 0;
inline constexpr uint32_t VN_REWARD_STAT_POINTS = 11;
inline constexpr uint32_t VN_REWARD_STAT_SKILL_POINTS = 13;

inline constexpr uint32_t VN_REWARD_TEXT_AVAILABLE = 1070;  // {num1 points}
inline constexpr uint32_t VN_REWARD_TEXT_NONE = 3;
inline constexpr uint32_t VN_REWARD_TEXT_SKILL = 1081;      // {num1}
inline constexpr uint32_t VN_REWARD_TEXT_ITEM = 1075;       // {num1}
inline constexpr uint32_t VN_REWARD_TEXT_SKILL_POINTS = 2507;  // {num1}
inline constexpr uint32_t VN_REWARD_TEXT_SEPARATOR = 9;
inline constexpr uint32_t VN_REWARD_COLOR_SHORT = 0xFFFC423B;
inline constexpr uint32_t VN_REWARD_COLOR_OK = 0xFFFFEAB8;

// The coded text and colour the display shows for an amount and kind.
uint32_t VnRewardPointsTextId(bool pointsAvail, uint32_t kind);
bool VnRewardPointsAffordable(uint32_t kind, uint32_t amount, int32_t points);

int32_t VnRewardPointsProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Appends the price (skillPoints of statistic 13, then gold) to buffer;
// with warn, what the player cannot pay is wrapped in the warning colour.
// True when both can be paid.
bool VnCostLine(TArray<char16_t> *buffer, uint32_t skillPoints, uint32_t gold, bool warn);
