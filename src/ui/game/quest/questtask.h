// The quest log's detail pages: a quest's tasks, place and description, or
// the current mission's objectives, each task one line that greys when done.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"

// A quest tag: which entry the log shows.
inline constexpr uint32_t QUEST_TYPE_CHALLENGE = 0;
inline constexpr uint32_t QUEST_TYPE_MISSION = 1;
inline constexpr uint32_t QUEST_TYPE_NONE = 2;
struct QuestTag {
    uint32_t type;
    uint32_t id;
    bool operator==(const QuestTag &) const = default;
};
inline constexpr QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, 0xFFFFFFFF};

inline constexpr uint32_t QUEST_TASK_COLOR_OPEN = 0xFFF0F0F0;
inline constexpr uint32_t QUEST_TASK_COLOR_DONE = 0xFFA0A0A0;
inline constexpr uint32_t QUEST_TASK_STYLE_NO_BULLET = 0x1000;
inline constexpr int32_t QUEST_TASK_CHILD_BULLET = 0;
inline constexpr int32_t QUEST_TASK_CHILD_TEXT = 1;
inline constexpr uint32_t QUEST_TASK_MSG_SET_COMPLETED = 70;  // u32 flag, as the pointer
inline constexpr uint32_t QUEST_TASK_MSG_SET_TEXT = 71;       // coded text
inline constexpr uint32_t QUEST_TASK_MSG_GET_STATE = 72;      // out QuestTaskState

inline constexpr int32_t QUEST_PAGE_CHILD_TASKS = 0;
inline constexpr int32_t QUEST_PAGE_CHILD_DESC = 1;
inline constexpr int32_t QUEST_PAGE_CHILD_LOCATION = 2;
inline constexpr uint32_t QUEST_PAGE_MSG_GET_TAG = 70;  // out QuestTag
inline constexpr uint32_t QUEST_PAGE_LOCATION_COLOR = 0xFFFFEAB8;

// One task of a decoded log text: where its text starts and how long it is.
struct QuestTaskSpan {
    uint32_t start;
    uint32_t length;
    bool completed;
};

// Cuts a decoded log text into tasks: each starts at a marker ("{s}" open,
// "{sc}" completed, any case) and runs to the next '{'; text before the
// first marker is an open task of its own.
std::vector<QuestTaskSpan> QuestTaskSplit(const char16_t *text);

struct QuestTaskCreate {
    const char16_t *coded;  // not empty
    uint32_t completed;
};
struct QuestTaskState {
    uint32_t completed;
    uint32_t color;
    const char16_t *coded;  // the line's
};

int32_t QuestTaskProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: a QuestTag * of type QUEST_TYPE_CHALLENGE.
int32_t QuestChallengePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: a QuestTag * of type QUEST_TYPE_MISSION.
int32_t QuestMissionPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
