// Whether a skill or equipment template can be put onto a character, why
// not, putting it on, and taking a skill template from a character.
// Templates apply only in outposts and never while observing; a skill
// template must match the character's primary profession, an equipment
// template's armour likewise; the controlled character takes equipment
// templates only with player flag 11, heroes always.
#pragma once
#include <cstdint>

#include "account/accttemplate.h"

// Error flags, OR-ed.
inline constexpr uint32_t TEMPLATE_APPLY_ERROR_PLACE = 0x1;
inline constexpr uint32_t TEMPLATE_APPLY_ERROR_SECONDARY = 0x2;
inline constexpr uint32_t TEMPLATE_APPLY_ERROR_PROFESSION = 0x10;

inline constexpr uint32_t TEMPLATES_TEXT_SKILL_TEMPLATE = 54246;
inline constexpr uint32_t TEMPLATES_TEXT_EQUIP_TEMPLATE = 54245;
inline constexpr uint32_t TEMPLATES_TEXT_ERROR_PROFESSION = 47356;  // {template prof, target prof, target name}
inline constexpr uint32_t TEMPLATES_TEXT_ERROR_SECONDARY = 47352;   // {template secondary}
inline constexpr uint32_t TEMPLATES_SKILL_NO_COUNTERPART = 3432;

// True when the flags are 0. The agent must be non-zero.
bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill &data, uint32_t *errorFlags = nullptr);
// True when the flags are 0 and the agent may take equipment templates;
// *profession is the last armour profession seen (11 when none).
bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip &data, uint32_t *errorFlags = nullptr,
                                uint32_t *profession = nullptr);
// Sends the secondary profession (72), the attributes (17) and the skill
// bar (100). A template that fails the check is logged and not applied.
void TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill &data);
// Creates the PvP pieces; answers the agent's inventory (0 when the
// template was refused).
uint32_t TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip &data);
// The coded explanation of a failed check (valid until the text buffers are
// flushed); null when the flags carry neither 0x10 nor 0x2.
const char16_t *TemplatesGetApplyErrorText(uint32_t agent, uint32_t errorFlags, uint32_t profPrimary,
                                           uint32_t profSecondary);
// The coded kind name of a template type (0 skills, 1 equipment).
const char16_t *TemplatesGetTypeText(uint32_t store, uint32_t type);
// The agent's professions, attributes with points and skill bar.
void TemplatesSkillsCollect(uint32_t agent, AccountTemplateDataSkill *data);
