// Stand-in for the event layer's input-method language and conversion state
// of the focus window. SDL text input reports neither, so both stay 0 (no
// indicator) unless a test sets them.
#pragma once
#include <cstdint>

uint32_t EventGetImeLanguage();
uint32_t EventGetImeConversionState();
void EventSetImeLanguageForTest(uint32_t language, uint32_t conversionState);
