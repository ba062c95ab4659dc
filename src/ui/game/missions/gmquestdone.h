// The completion overlay of quests and missions (game-view child 8): a
// celebration model over the whole screen, a notes panel near the top and
// a rewards panel near the bottom, each shown for 7 seconds; the texts also
// go to chat channel 10.
#pragma once
#include <cstdint>
#include <string>

#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HModel);

inline constexpr uint32_t GM_QUEST_DONE_MSG_QUEST = 0x10000150;
inline constexpr uint32_t GM_QUEST_DONE_MSG_QUEST_POSTED = 0x10000151;
inline constexpr uint32_t GM_QUEST_DONE_MSG_MEDAL = 0x10000152;
inline constexpr uint32_t GM_QUEST_DONE_MSG_MISSION = 0x10000153;
inline constexpr uint32_t GM_QUEST_DONE_MSG_LOCATION = 0x10000154;
// Out: the celebration model playing (HModel), null when none.
inline constexpr uint32_t GM_QUEST_DONE_MSG_GET_MODEL = 90;
// The model of a mission's completion without a medal (outside a party
// with flag 0x10), and the sequences it plays: a completion's primary or
// secondary flag, each alone or after the other's.
inline constexpr uint32_t GM_QUEST_DONE_FILE_MISSION = 9179;
inline constexpr uint32_t GM_QUEST_DONE_MISSION_SEQUENCES[] = {0xEED59343, 0xEFFC3528, 0xCB8A2E7F, 0xB23844D1};
inline constexpr int32_t GM_QUEST_DONE_CHILD = 8;
inline constexpr int32_t GM_QUEST_DONE_CHILD_NOTES = 0;
inline constexpr int32_t GM_QUEST_DONE_CHILD_REWARDS = 1;
inline constexpr int32_t GM_QUEST_DONE_TIMER_MODEL = 0;
inline constexpr int32_t GM_QUEST_DONE_TIMER_NOTES = 1;
inline constexpr int32_t GM_QUEST_DONE_TIMER_REWARDS = 2;
inline constexpr int32_t GM_QUEST_DONE_TIMER_CHECK = 3;
inline constexpr float GM_QUEST_DONE_PANEL_SECONDS = 7.0f;
inline constexpr float GM_QUEST_DONE_FADE_SECONDS = 1.0f;
inline constexpr uint32_t GM_QUEST_DONE_CHANNEL = 10;
inline constexpr uint32_t COMPLETION_FLAG_PRIMARY = 1;
inline constexpr uint32_t COMPLETION_FLAG_SECONDARY = 2;
inline constexpr uint32_t GM_QUEST_DONE_REWARD_SIMPLE = 4;

inline constexpr uint32_t GM_QUEST_DONE_TEXT_NO_REWARD = 3;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_BREAK = 2;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_ABC = 61803;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_AB = 61802;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_AC = 64899;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_A = 1237;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_MEDALS = 33631;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_MEDAL = 33630;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_MEDAL_CHAT = 33632;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_PRIMARY = 1235;
inline constexpr uint32_t GM_QUEST_DONE_TEXT_SECONDARY = 1236;

// One reward as the overlay reads it (the first four words of a record).
struct GmQuestCompleteReward {
    uint32_t kind;  // 1..3 a mission medal, 4 a simple reward
    uint32_t amounts[3];
};

int32_t GmQuestCompleteProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The celebration model the overlay plays, null when none (for diagnosis).
HModel GmQuestCompleteGetModel(FrameId overlay);

// Model file and sequence of a celebration; false (logged) when the
// completion record breaks the rules, and then no model plays.
bool GmQuestCompleteMedalModel(uint32_t medal, uint32_t world, bool flag10, uint32_t *file, uint32_t *sequence);
bool GmQuestCompleteMissionModel(uint32_t previous, uint32_t gained, uint32_t world, bool flag10, uint32_t *file,
                                 uint32_t *sequence);
// The rewards panel's coded text; empty when no record can be shown.
// Records that break the rules are logged and left out.
std::u16string GmQuestCompleteRewardsText(const GmQuestCompleteReward *rewards, uint32_t count);
