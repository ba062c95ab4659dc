// Skill list entry: one skill of a skill list group, shown as a large icon,
// a small icon or a detailed row (icon, name, cost and time stats), with the
// skill tooltip. Pressing it reports the press and may start a skill drag;
// its decoded name orders the entries of its group.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"

// An entry of a skill list: the skill (non-zero) and its entry flags.
struct GmSkillListEntry {
    uint32_t skillId;
    uint32_t flags;
};

// Entry flags: the icon desaturated; a tag (bit 1 wins over bit 2).
inline constexpr uint32_t GM_SKILL_LIST_ENTRY_FLAG_DESATURATED = 0x1;
inline constexpr uint32_t GM_SKILL_LIST_ENTRY_FLAG_TAG_A = 0x2;
inline constexpr uint32_t GM_SKILL_LIST_ENTRY_FLAG_TAG_B = 0x4;

// View modes: 0 large icon, 1 small icon, 2 detailed row, 3 nothing shown.
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_VIEW_LARGE = 0;
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_VIEW_SMALL = 1;
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED = 2;
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_VIEW_NONE = 3;

// Style: the entry never shows itself selected.
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_STYLE_NO_SELECT = 0x1000;

// Messages (parameter in the comment). 70 and 71 come from the group's
// selectable list: deselected and selected.
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_DESELECTED = 70;
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_SELECTED = 71;
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME = 72;   // out std::u16string *
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY = 73;  // out GmSkillListEntry *
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_AGENT = 74;      // agent id as value (0 none)
inline constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE = 75;  // view mode as value (<= 3)

// Notifications to the parent: 7 pressed; 8 drag size query (param1:
// float *, preset 56); 9 drag permission query (param1: uint32_t *,
// preset 0); 10 the name was decoded.
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESSED = 7;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE = 8;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_QUERY = 9;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAME = 10;
inline constexpr float GM_CTL_SKILL_LIST_ENTRY_DRAG_SIZE = 56;

// Children (detailed row: all; icon views: the icon only).
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION = 0;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON = 1;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_COST = 2;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_ACTIVATION = 3;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_RECHARGE = 4;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_EXTRA = 5;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME = 6;
inline constexpr int32_t GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG = 7;

// Texts: the tags, and the name followed by its tag.
inline constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_TAG_A = 903;
inline constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_TAG_B = 904;
inline constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_NAME_TAG = 31485;

// Preferred sizes of the icon views and the height of a detailed row.
inline constexpr float GM_CTL_SKILL_LIST_ENTRY_LARGE = 84;
inline constexpr float GM_CTL_SKILL_LIST_ENTRY_SMALL = 44;
inline constexpr float GM_CTL_SKILL_LIST_ENTRY_ROW = 26;

// Create param: a pointer to the GmSkillListEntry.
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Child code of copy `copy` (0 first) of a skill inside its group.
int32_t GmCtlSkillListEntryCode(uint32_t skillId, uint32_t copy);

// Entry order of a group's list: non-zero when a's decoded name sorts after
// b's.
int32_t GmCtlSkillListEntryCompareNames(FrameId a, FrameId b);
