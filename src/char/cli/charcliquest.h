// The character's quest log: quests sorted by id with their texts and
// positions, the quest the player follows, and the completed-quest bits
// (kept in the character client's context, surviving its reset). The server
// adds, describes, places and removes quests; the player's choices go back
// as messages 18, 19, 20 and 22.
//
// The quest records live in their own property slot beside the character
// client's context; creating it installs the quest message handlers.
#pragma once
#include <cstdint>

#include "engine/agent/agmove.h"

class CBitArray;

inline constexpr uint32_t CHAR_QUEST_PROP_SLOT = 20;
inline constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 0x1;
inline constexpr uint32_t CHAR_CHALLENGE_FLAG_PLACED = 0x2;
inline constexpr uint32_t CHAR_QUEST_NO_ACTIVE = 0xFFFFFFFF;

inline constexpr uint32_t UI_MSG_QUEST_UPDATED = 0x10000149;
inline constexpr uint32_t UI_MSG_QUEST_DESC = 0x1000014a;
inline constexpr uint32_t UI_MSG_QUEST_ACTIVE_CLEARED = 0x1000014b;
inline constexpr uint32_t UI_MSG_QUEST_ACTIVE_MOVED = 0x1000014c;
inline constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014d;
inline constexpr uint32_t UI_MSG_QUEST_ACTIVATED = 0x1000014e;
inline constexpr uint32_t UI_MSG_QUEST_PLACED = 0x1000014f;

// Payload of the quest notifications.
struct CharQuestNotice {
    uint32_t questId;
    AgentPoint position;
    uint32_t missionId;
    uint32_t flags;
};

struct CharQuestInfo {
    const char16_t *name;
    const char16_t *logText;
    uint32_t flags;
};

struct CharQuestDesc {
    const char16_t *desc1;
    const char16_t *desc2;
    const char16_t *text3;
    uint32_t value;
};

// The id of the record at *index, advancing it; -1 after the last.
int32_t CharCliQuestEnum(uint32_t *index);
void CharCliQuestGetInfo(uint32_t questId, CharQuestInfo *info);
bool CharCliQuestGetDesc(uint32_t questId, CharQuestDesc *desc);
bool CharCliQuestGetActive(uint32_t *questId, AgentPoint *position, uint32_t *missionId);
void CharCliQuestSetActive(uint32_t questId);
void CharCliQuestClearActive();
void CharCliQuestSend18(uint32_t questId);
void CharCliQuestSend19(uint32_t questId);
CBitArray *CharCliQuestBits();
// Empties the log (the character client's state of the current game ended);
// the completed-quest bits stay.
void CharCliQuestReset();
// Puts the quest message handlers into the character tables.
void CharCliQuestInstall();
