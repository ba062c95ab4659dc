// Stand-in for the coded-string builders of the text system, which is not
// built yet. It writes real coded strings (string id, then kind/value
// parameters, in the text system's word format) into per-thread buffers, and
// NbTextDescribe renders one readably for tests. The definitions are weak,
// so the text system's own take their place once it is linked in.
#pragma once
#include <cstdint>
#include <string>

using CodedString = const char16_t *;

// Parameter kinds: 1-6 and 13-15 numbers, 7-9 literal texts, 10-12 nested coded strings.
inline constexpr uint32_t TEXT_PARAM_END = 0;

CodedString TextEncodeId(uint32_t stringId);
// (stringId, kind, value, ..., 0); literal values are const char16_t *.
CodedString TextEncode(uint32_t stringId, ...);

// "id" or "id(kind:value,...)", literal texts in quotes and nested strings
// in brackets; "?" where the words break the format.
std::string NbTextDescribe(CodedString coded);
