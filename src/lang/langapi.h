// The client's language ids: which have their own audio, their name texts and
// the order in which the language choices are offered.
#pragma once
#include <cstdint>

inline constexpr uint32_t LANG_COUNT = 12;
inline constexpr uint32_t LANG_NO_TEXT = 100298;  // one past the last string id

bool LangIsAudioLanguage(uint32_t id);
uint32_t LangClampAudioLanguage(uint32_t id);
uint32_t LangGetCount();
uint32_t LangFromEnum(uint32_t index);
uint32_t LangGetNameTextId(uint32_t id);
uint32_t LangGetNameTextId2(uint32_t id);

// Rebuilds the offered order around another user language (the program
// start uses the locale's).
void LangSetUserDefault(uint32_t id);
