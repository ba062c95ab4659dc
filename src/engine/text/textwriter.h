// Writes string files: one record per string id of a file's range, packed
// with the smallest code width that holds the text (or plain UTF-16 when
// packing saves nothing), optionally enciphered with a string key.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct TextFileString {
    const char16_t *text;  // null: an empty record
    uint64_t key;          // 0: stored plain
};

// Appends one record. Texts hold no zero and fit a record (at most 65535 bytes).
void TextWriterAddRecord(TArray<uint8_t> *file, const char16_t *text, uint64_t key);
// A whole file of count records.
void TextWriterBuildFile(TArray<uint8_t> *file, const TextFileString *strings, uint32_t count);

// The built-in strings: the templates every part of the client may use
// without localised files (id 0 the empty text, then pass-through templates).
inline constexpr uint32_t TEXT_BUILTIN_EMPTY = 0;
inline constexpr uint32_t TEXT_BUILTIN_STR1 = 1;       // "%str1%"
inline constexpr uint32_t TEXT_BUILTIN_STR1_STR2 = 2;  // "%str1%%str2%"
inline constexpr uint32_t TEXT_BUILTIN_NUM1 = 3;       // "%num1%"
inline constexpr uint32_t TEXT_BUILTIN_COUNT = 4;
// The first string file (ids 0 .. stringsPerFile - 1) of the built-in set.
void TextWriterBuildBuiltinFile(TArray<uint8_t> *file, uint32_t stringsPerFile);
