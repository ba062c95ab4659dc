/*
 * Holds two values that one setter writes together and two getters return; both start at zero.
 */
#include "ui/controls/neighbours/uictlnbime.h"

namespace {
uint32_t s_language;
uint32_t s_conversionState;
}  // namespace

uint32_t EventGetImeLanguage() {
    return s_language;
}

uint32_t EventGetImeConversionState() {
    return s_conversionState;
}

void EventSetImeLanguageForTest(uint32_t language, uint32_t conversionState) {
    s_language = language;
    s_conversionState = conversionState;
}
