// The tooltip over any skill icon: the skill's name, a row of stat icons and
// the description at the power level that fits where the skill is shown,
// optionally followed by the hint on enabling or disabling a hero's skill.
// Owners install it with FrameSetTooltip(frame, 0, GmTipSkillProc, &create,
// sizeof(create)).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Hint flags: the hint for a slot the player may disable, or enable.
inline constexpr uint32_t FLAG_SHOW_DISABLE_AI_HINT = 0x1;
inline constexpr uint32_t FLAG_SHOW_ENABLE_AI_HINT = 0x2;

// Which level the description shows.
inline constexpr uint32_t GM_TIP_SKILL_POWER_AGENT = 0;    // the agent's level
inline constexpr uint32_t GM_TIP_SKILL_POWER_GENERAL = 1;  // the level range
inline constexpr uint32_t GM_TIP_SKILL_POWER_LEVEL = 2;    // the given level

inline constexpr int32_t GM_TIP_SKILL_CHILD_DESC = 11;
inline constexpr int32_t GM_TIP_SKILL_CHILD_NAME = 12;
inline constexpr uint32_t GM_TIP_SKILL_NAME_COLOR = 0xFFFFEAB8;
inline constexpr uint32_t GM_TIP_SKILL_DESC_COLOR = 0xFFF0F0F0;

// Hint texts (their %str1% is the name of the key that toggles a hero's
// skill), and the separator before them.
inline constexpr uint32_t GM_TIP_SKILL_TEXT_DISABLE_HINT = 54515;
inline constexpr uint32_t GM_TIP_SKILL_TEXT_ENABLE_HINT = 56680;
inline constexpr uint32_t GM_TIP_SKILL_TEXT_BREAK = 7;
// The action whose key the hint names.
inline constexpr uint32_t GM_TIP_SKILL_HINT_KEY = 208;

struct TipSkillMsgCreate {
    uint32_t m_skillId;
    uint32_t m_tipSkillFlags;
    uint32_t m_powerType;
    uint32_t m_agentId;
    uint32_t m_powerLevel;
};

int32_t GmTipSkillProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The coded description the tooltip shows for the record.
const char16_t *GmTipSkillGetText(const TipSkillMsgCreate &create);
