/*
 * Looks up skill records and energy costs and applies the bar, scaling and linked-skill rules.
 * Skill lookups go through ConstSkillGet, which takes its record from whichever table Table()
 * selects, so a table set with ConstSkillUseTable reaches the bar conflicts and the linked-skill
 * functions too. Ids are asserted before they index a table.
 */
#include "const/constskill.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"

namespace {
// Null selects the built-in table. The pointer is borrowed, so a replacement must outlive its use
// here.
const ConstSkill *s_table;

constexpr uint32_t s_energyTable[SKILL_ENERGY_ENTRIES] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF,
};

const ConstSkill *Table() {
    return s_table ? s_table : ConstSkillData();
}
}  // namespace

void ConstSkillUseTable(const ConstSkill *table) {
    s_table = table;
}

const ConstSkill &ConstSkillGet(uint32_t skill) {
    ASSERTMSG(skill < SKILLS, "index < arrsize(s_skill)");
    return Table()[skill];
}

const uint32_t *ConstSkillGetEnergyTable(uint32_t index) {
    ASSERTMSG(index < SKILL_ENERGY_ENTRIES, "index < arrsize(s_energyTable)");
    return &s_energyTable[index];
}

// Level 12 from 5 to 20: 15 * 12 / 15 = 12, giving 17. Level 10 from -30 to -10 gives -30 + 13 =
// -17, returned as 0.
int32_t ConstSkillScale(uint32_t level, int32_t value0, int32_t value15) {
    // Products wrap in 32 bits rather than overflow; the division is in float
    // and rounds ties to even, as the server does.
    int32_t product = int32_t(uint32_t(value15 - value0) * level);
    float share = std::nearbyint(float(product) / 15.0f);
    int32_t result = int32_t(int64_t(value0) + int64_t(share));
    return result < 0 ? 0 : result;
}

uint32_t ConstSkillGetBarConflicts(uint32_t skill, uint32_t slot, const uint32_t hotkeySkills[SKILL_BAR_SLOTS]) {
    ASSERTMSG(skill < SKILLS, "skill < arrsize(s_skill)");
    const ConstSkill &placed = ConstSkillGet(skill);
    uint32_t restricted = 0;
    uint32_t mask = 0;
    // Counting runs from the last slot down, so the lowest slots are the ones marked: with
    // restricted skills in slots 2, 5 and 7, only slot 2 is the third and conflicts. The target
    // slot is left out of the count because its skill is being replaced.
    for (uint32_t hotkey = SKILL_BAR_SLOTS; hotkey--;) {
        uint32_t other = hotkeySkills[hotkey];
        ASSERTMSG(other < SKILLS, "hotkeySkills[hotkey] < arrsize(s_skill)");
        if (!other)
            continue;  // an empty slot holds no skill
        const ConstSkill &held = ConstSkillGet(other);
        bool conflict;
        if (other == skill && !(placed.flags & SKILLFLAG_REPEATABLE)) {
            conflict = true;
        } else if ((placed.flags & held.flags & SKILLFLAG_ELITE) && hotkey != slot) {
            conflict = true;
        } else if ((placed.flags & held.flags & SKILLFLAG_RESTRICTED) && hotkey != slot) {
            conflict = ++restricted >= 3;
        } else {
            conflict = (placed.title == 5 && held.title == 6) || (placed.title == 6 && held.title == 5);
        }
        if (conflict)
            mask |= 1u << hotkey;
    }
    return mask;
}

bool ConstSkillTypeKeepsMoving(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

uint32_t ConstSkillGetBaseSkill(uint32_t skill) {
    const ConstSkill &s = ConstSkillGet(skill);
    // A linkedSkill of SKILLS means no link, so the range test also keeps unlinked variants as
    // themselves.
    return (s.flags & SKILLFLAG_VARIANT) && s.linkedSkill < SKILLS ? s.linkedSkill : skill;
}

uint32_t ConstSkillGetShownSkill(uint32_t skill) {
    const ConstSkill &s = ConstSkillGet(skill);
    return !(s.flags & SKILLFLAG_VARIANT) && s.linkedSkill < SKILLS ? s.linkedSkill : skill;
}

uint32_t ConstSkillGetTemplateSkill(uint32_t skill) {
    constexpr uint32_t TEMPLATE_ALIAS = 3068;
    constexpr uint32_t TEMPLATE_ALIAS_BASE = 411;
    // The alias is tested first, so it holds whatever flags or link record 3068 has.
    return skill == TEMPLATE_ALIAS ? TEMPLATE_ALIAS_BASE : ConstSkillGetBaseSkill(skill);
}
