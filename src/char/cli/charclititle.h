// The character's titles and their tiers, and the account's name record,
// as the server sends them.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"

inline constexpr uint32_t UI_MSG_TITLE_CHANGED = 0x10000065;
inline constexpr uint32_t UI_MSG_ACCT_NAME_CREATED = 0x1000002a;
inline constexpr uint32_t UI_MSG_ACCT_NAME_CHANGED = 0x1000002b;
inline constexpr uint32_t UI_MSG_ACCT_NAME_VALUES = 0x1000002c;

// Title ids and tier indexes grow their tables; beyond this they are refused.
inline constexpr uint32_t CHAR_TITLE_LIMIT = 0x10000;

// The next title id at or after *index whose titleValue is not 0 (the index
// moves past it); -1 at the end.
int32_t CharCliTitleEnum(uint32_t *index);
const CharCliTitle *CharCliTitleGet(uint32_t title);
const char16_t *CharCliTitleGetName(uint32_t title);
const char16_t *CharCliTitleGetName2(uint32_t title);
// 0 beyond the table.
uint32_t CharCliTitleGetValue(uint32_t title);
const CharCliTitleTier *CharCliTitleTierGet(uint32_t tier);
// A coded rank: with flags bit 0 as "r / 10 . r mod 10", else the number.
const char16_t *CharCliTitleRankText(uint32_t flags, uint32_t rank);
// The tier's name, or with rank the name and its rank after the form's lead.
const char16_t *CharCliTitleTierText(uint32_t tier, uint32_t form, bool withRank);

// Null until the server sent it.
const CharCliAcctName *CharCliAccountNameDataGet();

void CharCliTitleInstall();
