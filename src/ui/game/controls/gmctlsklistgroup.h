// Skill list group: one group of a skill list, a collapsible header with the
// group's title and entry count over a selectable list of skill entries
// kept in the order of the group's comparison. Copies of one skill are
// separate entries. Entry and header notifications reach the skill list as
// the group's own notifications.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frmsg.h"
#include "ui/game/controls/gmctlsklistentry.h"

// Create param (a pointer to it): the group's sort code, its coded title
// (null or empty: no header) and the entry comparison.
struct GmCtlSkillListGroupCreate {
    uint32_t sortCode;
    const char16_t *title;
    CtlFrameListSortFunc compare;
};

// Style: entries never show themselves selected (passed on to them).
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_STYLE_NO_SELECT = 0x1000;

// Messages (parameter in the comment).
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION = 70;  // none
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST = 71;     // none: when nothing is selected
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_ADD = 72;              // const GmSkillListEntry *
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE = 73;           // skill id as value: the last copy
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY = 74;         // out uint32_t *
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE = 75;        // out std::u16string * (header text)
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION = 76;    // out GmSkillListEntry * ({0, 0} none)
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT = 77;       // skill id as value, out uint32_t *
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES = 78;      // out std::vector<GmSkillListEntry> *
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE = 79;    // out uint32_t *
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SELECT = 80;           // skill id as value
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_AGENT = 81;            // agent id as value
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE = 82;        // view mode as value
inline constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED = 83;         // 0 or 1 as value

// Notifications to the parent: 7 the selection is about to change; 8 the
// selection was cleared; 9 an entry's drag size query and 10 its drag
// permission query (param1 and param2 as the entry gave them); 11 the
// header was clicked; 12 the header asks to be placed again; 13 the
// selection changed (param1: const GmSkillListEntry *).
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTING = 7;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED = 8;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE = 9;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_QUERY = 10;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE = 11;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_REPOSITION = 12;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION = 13;

// Children.
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER = 0;
inline constexpr int32_t GM_CTL_SKILL_LIST_GROUP_CHILD_LIST = 1;

// Header text: {title, entry count}.
inline constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_GROUP_HEADER = 59833;
// Indent of the entry list under a header.
inline constexpr float GM_CTL_SKILL_LIST_GROUP_INDENT = 10;

int32_t GmCtlSkillListGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
