// Skill and equipment templates and their text codes: a bit-packed record
// written in a 64-character alphabet. Codes come from players, so reading
// one checks every field against the tables and never asserts; writing
// asserts on data outside the ranges, so callers validate what they write.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

enum : uint32_t {
    ACCOUNT_TEMPLATE_TYPE_SKILL,
    ACCOUNT_TEMPLATE_TYPE_EQUIP,
    ACCOUNT_TEMPLATE_TYPES,
};

// The error word of the readers.
inline constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_INVALID = 0;
inline constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_NONE = 3;

inline constexpr uint32_t ACCOUNT_TEMPLATE_ATTRIBS = 12;
inline constexpr uint32_t ACCOUNT_TEMPLATE_SKILLS = 8;
inline constexpr uint32_t ACCOUNT_TEMPLATE_PIECES = 7;
inline constexpr uint32_t ACCOUNT_TEMPLATE_UNLOCKS = 3;

struct AccountTemplateDataSkill {
    uint32_t profPrimary;
    uint32_t profSecondary;
    uint32_t attribCount;
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];
};

struct AccountTemplatePiece {
    uint32_t slot;
    uint32_t pvpItemIndex;
    uint32_t unlockCount;
    uint32_t unlock[ACCOUNT_TEMPLATE_UNLOCKS];
    uint32_t color;
};

struct AccountTemplateDataEquip {
    uint32_t count;
    AccountTemplatePiece piece[ACCOUNT_TEMPLATE_PIECES];
};

// The code as a terminated text in *code (its count includes the terminator).
void AccountTemplateSkillToCode(const AccountTemplateDataSkill &data, TArray<char16_t> *code);
void AccountTemplateEquipToCode(const AccountTemplateDataEquip &data, TArray<char16_t> *code);
// True with *error ACCOUNT_TEMPLATE_ERROR_NONE; false with the record cleared
// and *error ACCOUNT_TEMPLATE_ERROR_INVALID.
bool AccountTemplateSkillFromCode(const char16_t *code, AccountTemplateDataSkill *skillData, uint32_t *error);
bool AccountTemplateEquipFromCode(const char16_t *code, AccountTemplateDataEquip *equipData, uint32_t *error);
// ACCOUNT_TEMPLATE_TYPE_SKILL or _EQUIP for a valid code, ACCOUNT_TEMPLATE_TYPES otherwise.
uint32_t AccountTemplateCodeGetType(const char16_t *templateCode);

bool AccountTemplateSkillUsesSecondary(const AccountTemplateDataSkill &data);
void AccountTemplateSkillTrimSecondary(AccountTemplateDataSkill *data);
