// The game's skills and the energy-cost table, read-only after start-up, and
// the few rules owned by skills: attribute scaling of skill numbers, skill-bar
// placement conflicts and the skill types that leave a character moving.
#pragma once
#include <cstdint>

#include "const/constids.h"

inline constexpr uint32_t SKILLFLAG_SHOWS_EXTRA_STAT = 0x1;
inline constexpr uint32_t SKILLFLAG_TOUCH = 0x2;
inline constexpr uint32_t SKILLFLAG_ELITE = 0x4;
inline constexpr uint32_t SKILLFLAG_HALF_RANGE = 0x8;
inline constexpr uint32_t SKILLFLAG_REPEATABLE = 0x10;
inline constexpr uint32_t SKILLFLAG_RESTRICTED = 0x80000;
inline constexpr uint32_t SKILLFLAG_VARIANT = 0x400000;
inline constexpr uint32_t SKILLFLAG_TYPE_ALT = 0x800000;
inline constexpr uint32_t SKILLFLAG_RESTRICTED_MAP = 0x2000000;

inline constexpr uint32_t SKILL_TYPE_ATTACK = 14;
inline constexpr uint32_t SKILL_CATEGORY_OWNABLE = 1;
inline constexpr uint32_t SKILL_NO_EXTRA_STAT = 99;
inline constexpr int32_t SKILL_DURATION_MAINTAINED = 0x20000;
inline constexpr int32_t SKILL_RECHARGE_NEVER = 0x7FFFFFFF;
inline constexpr uint32_t SKILL_EFFECTS = 6;
inline constexpr uint32_t SKILL_BAR_SLOTS = 8;
inline constexpr uint32_t SKILL_ENERGY_ENTRIES = 19;

struct ConstSkill {
    uint32_t id;
    uint32_t revision;  // not read
    uint32_t chapter;
    uint32_t type;
    uint32_t flags;
    uint32_t comboLink;
    uint32_t bits[3];  // not read
    uint32_t attackCompat;
    uint8_t profession;
    uint8_t attribute;
    uint8_t title;
    uint32_t linkedSkill;
    uint8_t comboState;
    uint8_t targetType;
    uint8_t attackAnimation;
    uint8_t category;
    uint8_t extraStat;
    uint8_t energyCost;
    uint8_t healthSacrifice;
    uint16_t adrenaline;
    float activation;
    float secondTime;  // not read
    int32_t duration0;
    int32_t duration15;
    int32_t recharge;
    uint32_t animation;
    uint32_t animationAlt;
    uint32_t unread;
    int32_t valueA0;
    int32_t valueA15;
    int32_t valueB0;
    int32_t valueB15;
    float distances[2];  // not read
    uint32_t effect[SKILL_EFFECTS];
    uint32_t iconFileId;
    uint32_t iconFileIdAlt;
    uint32_t nameId;
    uint32_t conciseDescId;
    uint32_t descId;
};

// The built-in table: SKILLS records, record i with id i.
const ConstSkill *ConstSkillData();

const ConstSkill &ConstSkillGet(uint32_t skill);
const uint32_t *ConstSkillGetEnergyTable(uint32_t index);
// value0 + the rounded share of (value15 - value0) for the level; never below 0.
int32_t ConstSkillScale(uint32_t level, int32_t value0, int32_t value15);
// Bit n set for each bar slot n that conflicts with placing skill in slot.
uint32_t ConstSkillGetBarConflicts(uint32_t skill, uint32_t slot, const uint32_t hotkeySkills[SKILL_BAR_SLOTS]);
bool ConstSkillTypeKeepsMoving(uint32_t type);

// Linked skills. The base skill a variant stands for; any other skill itself.
// Where a skill is stored or tested as the account's own, this is the one.
uint32_t ConstSkillGetBaseSkill(uint32_t skill);
// On maps that show variants: the skill a non-variant names; any other skill itself.
uint32_t ConstSkillGetShownSkill(uint32_t skill);
// A template taken from a skill bar: the base skill, and skill 3068 always as 411.
uint32_t ConstSkillGetTemplateSkill(uint32_t skill);

// Tests put a table of their own (SKILLS records) in place of the built-in
// one; null goes back to it.
void ConstSkillUseTable(const ConstSkill *table);
