// The languages of the interface: the chosen text and audio language, which
// languages may be chosen in the current state and territory, a temporary
// override (the language key, the account screens) and the string files of
// every language.
#pragma once
#include <cstdint>

#include "engine/text/textapi.h"  // LANGUAGES
inline constexpr uint32_t LANGUAGE_USES = 2;
inline constexpr uint32_t LANGUAGE_USE_TEXT = 0;
inline constexpr uint32_t LANGUAGE_USE_AUDIO = 1;

// Why UiLanguageIsAllowed refused.
inline constexpr uint32_t UI_LANGUAGE_REFUSED_INSTALL_TERRITORY = 0;
inline constexpr uint32_t UI_LANGUAGE_REFUSED_SEVEN_OUTSIDE = 1;
inline constexpr uint32_t UI_LANGUAGE_REFUSED_INVALID = 2;
inline constexpr uint32_t UI_LANGUAGE_REFUSED_STORE = 3;
inline constexpr uint32_t UI_LANGUAGE_REFUSED_ACCOUNT_TERRITORY = 4;

// UiLanguageGet, UiLanguageGetEffective, UiLanguageIsAllowed,
// UiLanguageApplyAllowed, UiLanguageHoldAlternate and
// UiLanguageReleaseAlternate are declared in uidefs.h.
int32_t UiLanguageSet(uint32_t language, uint32_t use, uint32_t *reason);
void UiLanguageApply(uint32_t language, uint32_t use);
uint32_t UiLanguageGetAlternate();
void UiLanguageSetTemporary(uint32_t primary, uint32_t alternate, uint32_t use);
void UiLanguageShowAlternate(uint32_t alternate);
int32_t UiLanguageIsSeven(uint32_t language);
void UiLanguageRegisterStringFiles();
// Back to English for both uses with no override (start-up, tests).
void UiLanguageReset();
