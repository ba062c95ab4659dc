// The skill trainer's page: the trainer's skills with the ones the
// character has marked, the price of the selected one in a skill point and
// gold, and the purchase as an answer to the trainer. On maps that show the
// player-versus-player versions of skills the list shows those and the
// purchase names the base skill.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t VN_LEARN_CHILD_ACCEPT = 0;
inline constexpr int32_t VN_LEARN_CHILD_CANCEL = 1;
inline constexpr int32_t VN_LEARN_CHILD_ERROR = 2;
inline constexpr int32_t VN_LEARN_CHILD_LIST = 3;
inline constexpr int32_t VN_LEARN_CHILD_COST = 4;

inline constexpr uint32_t VN_LEARN_TEXT_ACCEPT = 1039;
inline constexpr uint32_t VN_LEARN_TEXT_COST = 1047;       // {str1 the cost line}
inline constexpr uint32_t VN_LEARN_TEXT_HEADING_TWO = 58900;  // {str1 primary, str2 secondary}
inline constexpr uint32_t VN_LEARN_TEXT_HEADING_ONE = 58901;  // {str1 primary}
inline constexpr uint32_t VN_LEARN_ANSWER = 0x0a000000;

// List entry flags.
inline constexpr uint32_t VN_LEARN_FLAG_OWNED = 0x3;  // bit 0x1: cannot be bought
inline constexpr uint32_t VN_LEARN_FLAG_MARKED = 0x4;

inline constexpr uint32_t VN_LEARN_STAT_SKILL_POINTS = 13;
inline constexpr uint32_t VN_LEARN_STAT_SKILL_POINTS_TOTAL = 14;

// Skills on versus maps: whether the current map shows the versus versions,
// the id a list shows for a skill there, and the id a purchase names.
bool VnSkillVersusMode();
uint32_t VnSkillShownId(uint32_t skill);
uint32_t VnSkillBoughtId(uint32_t skill);

// The gold price of the next skill for the character.
uint32_t VnLearnPrice();

int32_t VnLearnSkillProc(const FrameMsgHdr *hdr, const void *msg, void *out);
