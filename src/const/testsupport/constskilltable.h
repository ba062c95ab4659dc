// A skill table a test builds for itself: starts as empty records and is put
// in place of the built-in table for as long as the object lives.
#pragma once
#include <vector>

#include "const/constskill.h"

class CTestSkillTable {
public:
    CTestSkillTable() : m_skills(SKILLS) {
        for (uint32_t id = 0; id < SKILLS; ++id)
            m_skills[id] = ConstSkillData()[0], m_skills[id].id = id;
        ConstSkillUseTable(m_skills.data());
    }
    ~CTestSkillTable() { ConstSkillUseTable(nullptr); }
    CTestSkillTable(const CTestSkillTable &) = delete;
    CTestSkillTable &operator=(const CTestSkillTable &) = delete;

    ConstSkill &Add(uint32_t id, uint32_t profession, uint32_t flags = 0, uint32_t category = 1) {
        ConstSkill &s = m_skills[id];
        s.profession = uint8_t(profession);
        s.flags = flags;
        s.category = uint8_t(category);
        return s;
    }

private:
    std::vector<ConstSkill> m_skills;
};
