// Classes of UTF-16 characters for the rules on names and chat text.
#pragma once
#include <cstdint>

inline constexpr char16_t CHAR_HAN_FIRST = 0x4E00;
inline constexpr char16_t CHAR_HAN_LAST = 0x9FA5;
inline constexpr int CHAR_NUM_RANGES = 17;

// Index of the character range holding ch, or -1.
int CharGetRangeIndex(char16_t ch);
bool CharIsLetter(char16_t ch);
// ASCII only; every other character comes back unchanged. (The lower-case
// twin is CharToLower of the string routines.)
char16_t CharToUpper(char16_t ch);
// Territory membership bits of a CJK ideograph; 0 for every other character.
uint8_t CharGetHanFlags(char16_t ch);
