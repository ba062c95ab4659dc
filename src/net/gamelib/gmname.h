// Rules for character and other names per script, and name normalisation.
#pragma once
#include <cstdint>

inline constexpr uint32_t NAME_MODES = 5;  // 0 simplified Chinese, 1 traditional, 2 English, 3 Japanese, 4 Korean
inline constexpr uint32_t NAME_CREATOR_TYPES = 3;

enum : uint32_t {
    NAME_MODE_CHS = 0,
    NAME_MODE_CHT = 1,
    NAME_MODE_ENGLISH = 2,
    NAME_MODE_JPN = 3,
    NAME_MODE_KOREAN = 4,
};

// Rule flags.
inline constexpr uint32_t NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
inline constexpr uint32_t NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
inline constexpr uint32_t NAME_RULE_FLAG_NATIVE_REQUIRED = 0x04;
inline constexpr uint32_t NAME_RULE_FLAG_ENGLISH = 0x08;
inline constexpr uint32_t NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10;
inline constexpr uint32_t NAME_RULE_FLAG_NO_DIGITS = 0x20;
inline constexpr uint32_t NAME_RULE_FLAG_NO_SPACES = 0x40;
inline constexpr uint32_t NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
inline constexpr uint32_t NAME_RULE_FLAGS_CHS_FORCE = 0x73;
inline constexpr uint32_t NAME_RULE_FLAGS_CHT_FORCE = 0x73;
inline constexpr uint32_t NAME_RULE_FLAGS_JPN_FORCE = 0x73;

// Failure flags.
inline constexpr uint32_t NAME_FAIL_TOO_LONG = 0x01;
inline constexpr uint32_t NAME_FAIL_TOO_SHORT = 0x02;
inline constexpr uint32_t NAME_FAIL_NO_NATIVE = 0x04;
inline constexpr uint32_t NAME_FAIL_ONE_WORD = 0x08;
inline constexpr uint32_t NAME_FAIL_BAD_CHAR = 0x10;
inline constexpr uint32_t NAME_FAIL_DIGIT = 0x20;
inline constexpr uint32_t NAME_FAIL_SPACE = 0x40;

// Words separated by single spaces, first letters upper-case, the rest
// lower-case. Returns 27 when fewer than two non-space characters remain.
uint32_t GmNameNormalize(char16_t *name);
uint32_t GmNameGetRuleFlags(uint32_t mode);
uint32_t GmNameGetRuleFlagsKind2(uint32_t mode);
void GmNameGetLimits(uint32_t kind, uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);
const uint32_t *GmNameGetModes(uint32_t territory, uint32_t *nameModeCount);
const uint32_t *GmNameGetModesKind2(uint32_t territory, uint32_t *nameModeCount);
// Copies src into dst, refused characters replaced by '#'; failedRuleFlags
// is 0 when the name is accepted.
void GmNameValidate(uint32_t kind, char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode,
                    uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);

// The same per kind of name, as the name-entry control asks: character
// names, guild names and guild tags.
uint32_t GmNameGetTagRuleFlags(uint32_t mode);
const uint32_t *GmNameGetTagModes(uint32_t territory, uint32_t *nameModeCount);
void GmNameGetLengthLimits(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);
void GmNameGetGuildLengthLimits(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);
void GmNameGetTagLengthLimits(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);
void GmNameValidate(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode, uint32_t *failedRuleFlags,
                    uint32_t *vacantEnglishCount);
void GmNameValidateGuild(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode,
                         uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);
void GmNameValidateTag(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode,
                       uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);
