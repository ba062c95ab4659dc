// The quest log: the character's quests in groups with the current
// mission's objectives, the active quest chosen by selecting an entry, the
// shown entry's detail page and abandoning on confirmation.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"
#include "ui/game/quest/questtask.h"

inline constexpr int32_t QUEST_LOG_CHILD_ABANDON = 0;
inline constexpr int32_t QUEST_LOG_CHILD_CONFIRM = 1;
inline constexpr int32_t QUEST_LOG_CHILD_LIST = 3;
inline constexpr int32_t QUEST_LOG_CHILD_TITLE = 4;
inline constexpr int32_t QUEST_LOG_CHILD_DETAIL_TITLE = 5;
inline constexpr int32_t QUEST_LOG_CHILD_DETAIL = 6;
inline constexpr uint32_t QUEST_LOG_LABEL_COLOR = 0xFFFFEAB8;
inline constexpr uint32_t QUEST_LOG_ROW_COLOR = 0xFFF0F0F0;
inline constexpr uint32_t QUEST_LOG_ROW_COLOR_SELECTED = 0xFFFFEAB8;

// Quest flags the log reads.
inline constexpr uint32_t QUEST_FLAG_NAME_TEXT = 0x2;
inline constexpr uint32_t QUEST_FLAG_GUIDE = 0x4;
inline constexpr uint32_t QUEST_FLAG_NO_ABANDON = 0x8;
inline constexpr uint32_t QUEST_FLAG_MISSION_GROUP = 0x10;
inline constexpr uint32_t QUEST_FLAG_FIXED_GROUP = 0x20;
inline constexpr uint32_t QUEST_FLAG_EARLY_GROUP = 0x40;

inline constexpr uint32_t QUEST_SORT_MISSION = 0;
inline constexpr uint32_t QUEST_SORT_FIXED = 1;
inline constexpr uint32_t QUEST_SORT_EARLY = 2;
inline constexpr uint32_t QUEST_SORT_OTHER = 3;

inline constexpr uint32_t QUEST_TEXT_ABANDON = 1117;
inline constexpr uint32_t QUEST_TEXT_CONFIRM = 1118;
inline constexpr uint32_t QUEST_TEXT_TIP_OUTPOST = 1119;
inline constexpr uint32_t QUEST_TEXT_TIP_NO_ABANDON = 73947;

// The list's class messages.
inline constexpr uint32_t QUEST_LIST_MSG_ADD = 70;     // const QuestTag *
inline constexpr uint32_t QUEST_LIST_MSG_GET = 71;     // out QuestTag
inline constexpr uint32_t QUEST_LIST_MSG_REMOVE = 72;  // const QuestTag *
inline constexpr uint32_t QUEST_LIST_MSG_SELECT = 73;  // const QuestTag *
inline constexpr int32_t QUEST_LIST_NOTIFY_NONE = 6;
inline constexpr int32_t QUEST_LIST_NOTIFY_TAG = 7;  // param1 const QuestTag *
inline constexpr int32_t QUEST_LIST_CHILD_GROUPS = 0;

// The group's class messages.
inline constexpr uint32_t QUEST_GROUP_MSG_ADD = 72;        // const QuestTag *
inline constexpr uint32_t QUEST_GROUP_MSG_IS_EMPTY = 73;   // out uint32_t
inline constexpr uint32_t QUEST_GROUP_MSG_GET_HEADER = 74; // out std::u16string (decoded)
inline constexpr uint32_t QUEST_GROUP_MSG_GET_TAG = 75;    // out QuestTag
inline constexpr uint32_t QUEST_GROUP_MSG_GET_SORT = 76;   // out uint32_t
inline constexpr uint32_t QUEST_GROUP_MSG_REMOVE = 77;     // const QuestTag *
inline constexpr uint32_t QUEST_GROUP_MSG_SELECT = 78;     // const QuestTag *
inline constexpr uint32_t QUEST_GROUP_MSG_GET_CODED = 79;  // out std::u16string (the coded header)
inline constexpr int32_t QUEST_GROUP_CHILD_HEADER = 0;
inline constexpr int32_t QUEST_GROUP_CHILD_ENTRIES = 1;

// The entry's class messages.
inline constexpr uint32_t QUEST_ENTRY_MSG_IS_GUIDE = 72;     // out uint32_t
inline constexpr uint32_t QUEST_ENTRY_MSG_GET_NAME = 73;     // out std::u16string (decoded)
inline constexpr uint32_t QUEST_ENTRY_MSG_GET_TAG = 74;      // out QuestTag
inline constexpr uint32_t QUEST_ENTRY_MSG_REFRESH = 75;
inline constexpr uint32_t QUEST_ENTRY_MSG_GET_CODED = 76;    // out std::u16string
inline constexpr uint32_t QUEST_ENTRY_MSG_GET_COLOR = 78;    // out uint32_t, the name's
inline constexpr int32_t QUEST_ENTRY_CHILD_SELECTION = 0;
inline constexpr int32_t QUEST_ENTRY_CHILD_NAME = 1;
inline constexpr const char16_t *QUEST_ENTRY_FORM = u"GmQuestLog-Entry";

// The confirmation dialog's messages.
inline constexpr uint32_t QUEST_CONFIRM_MSG_GET_TAG = 80;  // out QuestTag
inline constexpr uint32_t QUEST_CONFIRM_MSG_SET_TAG = 81;  // const QuestTag *

// The group a quest belongs to: its coded header and sort code; false for a
// quest the server sent unusable (logged).
struct QuestGroupKey {
    std::u16string header;
    uint32_t sort;
};
bool QuestLogGroupFor(const QuestTag &tag, QuestGroupKey *key);

int32_t QuestLogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t QuestListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: const QuestGroupKey *.
int32_t QuestEntryGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: const QuestTag *.
int32_t QuestChallengeEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t QuestMissionEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t QuestLogConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The abandon button's tooltip text (0 none), as the log last set it.
uint32_t QuestLogGetAbandonTip(FrameId log);
// Forgets the remembered expanded state of the groups (tests).
void QuestLogResetExpanded();
