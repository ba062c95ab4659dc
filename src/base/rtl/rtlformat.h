// The bounded wide print beneath StrPrintf and StrVPrintf, with the C
// library's traditional contract: the characters written, the terminator
// only when there is room for it; -1 when the text does not fit, with what
// fitted written and not terminated. Its callers terminate the buffer.
#pragma once
#include <cstdarg>
#include <cstdint>

int StrFormatCore(char16_t *dest, uint32_t chars, const char16_t *format, va_list args);
