// Skill list: the skills of one agent (the character or a hero) filed into
// collapsible groups by a chosen sort method, with drop menus for the sort
// method and the view mode, a caption and the selected skill's card below.
// The owner adds and removes entries one by one; which groups are open is
// kept by the skill list context, so it outlives the window.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/controls/gmctlsklistentry.h"
#include "ui/game/controls/gmctlsklistmenu.h"

// Style: no skill card; the groups and entries are made with it too (their
// selection then shows nothing).
inline constexpr uint32_t GM_CTL_SKILL_LIST_STYLE_NO_CARD = 0x1000;

// Messages (parameter in the comment).
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_CLEAR = 70;         // none: removes every entry
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_ADD = 71;           // const GmSkillListEntry *
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_REMOVE = 72;        // skill id as value: removes one copy
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73;      // out uint32_t *
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74; // out GmSkillListEntry * ({0, 0} none)
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_COPY_COUNT = 75;    // skill id as value, out uint32_t *
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_SELECT = 76;        // skill id as value
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_AGENT = 77;         // agent id as value (0 none)
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_LIST_FLAGS = 78;    // flags as value
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_PREF_TYPE = 79;     // preference type as value (< 5)
inline constexpr uint32_t GM_CTL_SKILL_LIST_MSG_CAPTION = 80;       // const char16_t * coded text

// List flags: refresh on preference flag 53 (bit 0), on numeric
// preference 16 (bit 1).
inline constexpr uint32_t GM_CTL_SKILL_LIST_FLAG_REFRESH_ON_FILTER = 0x1;
inline constexpr uint32_t GM_CTL_SKILL_LIST_FLAG_REFRESH_ON_PREF_16 = 0x2;

// Notifications to the parent: 6 drag size query (param1 as given by the
// entry or card: float *), 7 drag permission query (param1: uint32_t *),
// 8 selection changed (param1: const GmSkillListEntry *, {0, 0} cleared).
inline constexpr int32_t GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6;
inline constexpr int32_t GM_CTL_SKILL_LIST_NOTIFY_DRAG_QUERY = 7;
inline constexpr int32_t GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8;

// Children.
inline constexpr int32_t GM_CTL_SKILL_LIST_CHILD_VIEW = 0;
inline constexpr int32_t GM_CTL_SKILL_LIST_CHILD_MENU_FILTER = 1;  // sealed-deck missions only
inline constexpr int32_t GM_CTL_SKILL_LIST_CHILD_MENU_SORT = 2;
inline constexpr int32_t GM_CTL_SKILL_LIST_CHILD_MENU_VIEW = 3;
inline constexpr int32_t GM_CTL_SKILL_LIST_CHILD_CARD = 4;
inline constexpr int32_t GM_CTL_SKILL_LIST_CHILD_CAPTION = 5;

// Sort methods (numeric preference 17) and view modes (preference 18).
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_ATTRIBUTE = 0;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_CAMPAIGN = 1;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_COST = 2;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_ELITE = 3;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_PROFESSION = 4;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_RECHARGE = 5;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_TYPE = 6;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_ACTIVATION = 7;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_METHODS = 8;
inline constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_LARGE = 0;
inline constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_SMALL = 1;
inline constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_DETAILED = 2;
inline constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_MODES = 3;

// Preferences read and written.
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_REFRESH = 16;
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_SORT = 17;
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_VIEW = 18;
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_FLAG_FILTER = 53;

// Broadcast when the sealed-deck filter menu picks a value: eight words,
// {seed, count, c0..c4, value}.
inline constexpr uint32_t UI_MSG_SKILL_LIST_SEALED_FILTER = 0x1000018F;

int32_t GmCtlSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// A list an owner picks skills from: its list flags, agent and preference
// type, set together.
void GmCtlSkillListSetUp(FrameId list, uint32_t listFlags, uint32_t agent, uint32_t prefType);
// The selected entry; {0, 0} for none or no list.
GmSkillListEntry GmCtlSkillListGetSelection(FrameId list);

// Grouping: the group a skill falls in under a sort method for an agent
// (0 none), the group's sort code and its coded title (valid until the text
// buffers are flushed). False for a method out of range.
struct GmCtlSkillListGroupKey {
    uint32_t code;
    uint32_t sortCode;
    const char16_t *title;
};
bool GmCtlSkillListGroupOf(uint32_t sortMethod, uint32_t skill, uint32_t agent, GmCtlSkillListGroupKey *key);
// The group code of a skill under the type method: combo, detail, type and
// profession packed so that like skills sit together.
uint32_t GmCtlSkillListTypeCode(uint32_t skill);
// Group order of the list: non-zero when group p comes after group q (by
// sort code, then by title).
int32_t GmCtlSkillListCompareGroups(FrameId p, FrameId q);
