// Skill stat: one stat of a skill (a cost or a time) as its icon beside its
// value, with a tooltip naming the stat. Skill cards, detailed skill-list
// entries and the skill tooltip show them.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Stat types; each names an icon, a value text and a tooltip text.
inline constexpr uint32_t GM_SKILL_STAT_NONE = 0;
inline constexpr uint32_t GM_SKILL_STAT_ADRENALINE = 1;
inline constexpr uint32_t GM_SKILL_STAT_TWO = 2;
inline constexpr uint32_t GM_SKILL_STAT_ENERGY = 3;
inline constexpr uint32_t GM_SKILL_STAT_SACRIFICE = 4;
inline constexpr uint32_t GM_SKILL_STAT_ACTIVATION = 5;
inline constexpr uint32_t GM_SKILL_STAT_RECHARGE = 6;
inline constexpr uint32_t GM_SKILL_STAT_UPKEEP = 7;
inline constexpr uint32_t GM_SKILL_STAT_EIGHT = 8;
inline constexpr uint32_t GM_SKILL_STAT_EXTRA = 9;

// Children: the icon and the value.
inline constexpr int32_t GM_SKILL_STAT_CHILD_ICON = 0;
inline constexpr int32_t GM_SKILL_STAT_CHILD_VALUE = 1;

// The icons: 11 images of 16 x 16 in a 128 x 32 art.
inline constexpr uint32_t GM_SKILL_STAT_ART = 9131;
inline constexpr uint32_t GM_SKILL_STAT_ICONS = 11;

// Recharge value that stands for none.
inline constexpr int32_t GM_SKILL_RECHARGE_NONE = 0x7FFFFFFF;
// Upkeep word of a skill that keeps an energy upkeep.
inline constexpr int32_t GM_SKILL_UPKEEP_ENERGY = 0x20000;

// Create parameter (a pointer to it).
struct GmCtlSkillStatCreate {
    uint32_t skill;
    uint32_t type;
};

int32_t GmCtlSkillStatProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The stats a card shows for a skill in its four slots: cost (energy or
// adrenaline), activation, recharge, and upkeep, sacrifice or the extra
// stat; GM_SKILL_STAT_NONE where a slot stays empty. Returns how many are set.
inline constexpr uint32_t GM_SKILL_STAT_SLOTS = 4;
uint32_t GmCtlSkillStatChoose(uint32_t skill, uint32_t types[GM_SKILL_STAT_SLOTS]);

// What a stat of a skill shows: the coded value, the icon's image index and
// the tooltip's text id.
const char16_t *GmCtlSkillStatValueText(uint32_t skill, uint32_t type);
uint32_t GmCtlSkillStatIcon(uint32_t type);
uint32_t GmCtlSkillStatTipTextId(uint32_t type);
// The energy a skill costs (its energy table entry); 0 for none.
uint32_t GmCtlSkillStatEnergy(uint32_t skill);
