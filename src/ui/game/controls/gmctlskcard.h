// Skill card: a skill's icon, name, tag, cost and time stats and scrolling
// description, shown under a skill list and in the skill placing dialog. A
// skill can be dragged off it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Messages: 70 agent as value (whose levels the description shows; 0 none),
// 71 card flags as value, 72 skill as value (0 none).
inline constexpr uint32_t GM_CTL_SKILL_CARD_MSG_AGENT = 70;
inline constexpr uint32_t GM_CTL_SKILL_CARD_MSG_FLAGS = 71;
inline constexpr uint32_t GM_CTL_SKILL_CARD_MSG_SKILL = 72;

// Card flags: the icon desaturated; a tag under the name (bit 1 wins).
inline constexpr uint32_t GM_CTL_SKILL_CARD_FLAG_DESATURATED = 0x1;
inline constexpr uint32_t GM_CTL_SKILL_CARD_FLAG_TAG_A = 0x2;
inline constexpr uint32_t GM_CTL_SKILL_CARD_FLAG_TAG_B = 0x4;
inline constexpr uint32_t GM_CTL_SKILL_CARD_TEXT_TAG_A = 903;
inline constexpr uint32_t GM_CTL_SKILL_CARD_TEXT_TAG_B = 904;

// Children.
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_ICON = 0;
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_STAT_A = 1;  // cost
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_STAT_B = 2;  // activation
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_STAT_C = 3;  // recharge
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_STAT_D = 4;  // upkeep, sacrifice or the extra stat
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_DESC = 5;
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_TAG = 6;
inline constexpr int32_t GM_CTL_SKILL_CARD_CHILD_NAME = 7;

// Notifications to the parent before a drag: 7 asks whether the skill may
// be dragged (param1: uint32_t *, preset 0), 6 the drag frame's side
// (param1: float *, preset 56).
inline constexpr int32_t GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE = 6;
inline constexpr int32_t GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY = 7;
inline constexpr float GM_CTL_SKILL_CARD_DRAG_SIZE = 56;

// Drag of a skill: kind 8, this payload; from a card the slot is 8 (not a
// bar slot).
inline constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
inline constexpr uint32_t GM_SKILL_DRAG_NOT_FROM_BAR = 8;
struct GmSkillDrag {
    uint32_t skill;
    uint32_t agent;
    uint32_t hotKey;
};

// The card's forms: without and with the tag line.
inline constexpr const char16_t *GM_CTL_SKILL_CARD_FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";
inline constexpr const char16_t *GM_CTL_SKILL_CARD_FORM_TAG = u"GmCtlSkList-Description-Tag";

int32_t GmCtlSkillCardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
