// Fuzz target over template codes as a template file holds them: each byte
// a character, as the file reader widens it. A code that reads back is
// written again (the writer asserts on anything the reader should have
// refused) and must read back to the same record.
#include <cstring>
#include <string>

#include "account/accttemplate.h"
#include "account/testsupport/accttesttemplate.h"
#include "const/testsupport/constskilltable.h"
#include "fuzz/fuzzseed.h"

namespace {

// The skills the seeds name, as the template tests define them.
CTestSkillTable &Skills() {
    static CTestSkillTable *s_table = [] {
        auto *table = new CTestSkillTable();
        AccountTestTemplateSkills(table);
        return table;
    }();
    return *s_table;
}

void Push(std::vector<FuzzInput> *seeds, const TArray<char16_t> &code) {
    FuzzInput in;
    for (uint32_t i = 0; i + 1 < code.Count(); ++i)
        in.push_back(uint8_t(code.Ptr()[i]));
    seeds->push_back(in);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    Skills();
    TArray<char16_t> code;
    AccountTemplateDataSkill skill{};
    skill.profPrimary = 1;
    skill.profSecondary = 2;
    skill.attribCount = 2;
    skill.attrib[0] = 17;
    skill.attribValue[0] = 12;
    skill.attrib[1] = 22;
    skill.attribValue[1] = 3;
    const uint32_t bar[8] = {1, 2, 3, 0, SKILLS - 1, 0, 0, 1};
    std::memcpy(skill.skill, bar, sizeof(bar));
    AccountTemplateSkillToCode(skill, &code);
    Push(seeds, code);
    AccountTemplateSkillToCode(AccountTemplateDataSkill{1, 0, 0, {}, {}, {}}, &code);
    Push(seeds, code);
    AccountTemplateEquipToCode(AccountTestTemplateEquip(), &code);
    Push(seeds, code);
    AccountTemplateEquipToCode(AccountTemplateDataEquip{}, &code);
    Push(seeds, code);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    Skills();
    std::u16string text(data, data + size);
    for (char16_t &c : text)
        c = c ? c : u' ';
    const uint32_t type = AccountTemplateCodeGetType(text.c_str());
    uint32_t error = 99;
    AccountTemplateDataSkill skill{};
    const bool isSkill = AccountTemplateSkillFromCode(text.c_str(), &skill, &error);
    if (error != (isSkill ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_INVALID))
        __builtin_trap();
    AccountTemplateDataEquip equip{};
    const bool isEquip = AccountTemplateEquipFromCode(text.c_str(), &equip, &error);
    // Codes of the old format carry no type: each reader may take one, and
    // the type is a guess. The type given must be readable as that type.
    if ((type == ACCOUNT_TEMPLATE_TYPE_SKILL && !isSkill) || (type == ACCOUNT_TEMPLATE_TYPE_EQUIP && !isEquip))
        __builtin_trap();
    TArray<char16_t> code;
    if (isSkill) {
        AccountTemplateSkillToCode(skill, &code);
        AccountTemplateDataSkill back{};
        if (!AccountTemplateSkillFromCode(code.Ptr(), &back, &error) || std::memcmp(&back, &skill, sizeof(skill)))
            __builtin_trap();
        AccountTemplateSkillUsesSecondary(skill);
        AccountTemplateSkillTrimSecondary(&skill);
    }
    if (isEquip) {
        AccountTemplateEquipToCode(equip, &code);
        AccountTemplateDataEquip back{};
        if (!AccountTemplateEquipFromCode(code.Ptr(), &back, &error) || std::memcmp(&back, &equip, sizeof(equip)))
            __builtin_trap();
    }
    return 0;
}
