// The system's wide calls take 16-bit text as WCHAR; the layer keeps its
// text as char16_t, the same code units, and converts only at the call.
#pragma once
#include <windows.h>

#include <string>

static_assert(sizeof(WCHAR) == sizeof(char16_t),
              "wide text is 16-bit on Windows");

inline LPCWSTR OsWide(const char16_t *text) {
  return reinterpret_cast<LPCWSTR>(text);
}
inline LPWSTR OsWide(char16_t *text) { return reinterpret_cast<LPWSTR>(text); }
inline const char16_t *OsU16(LPCWSTR text) {
  return reinterpret_cast<const char16_t *>(text);
}
inline char16_t *OsU16(LPWSTR text) {
  return reinterpret_cast<char16_t *>(text);
}

// A number in decimal digits, as 16-bit text.
inline std::u16string OsU16Decimal(unsigned long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}
