// Zero-terminated string routines. Text is 16-bit char16_t units with no
// surrogate handling; each routine has a narrow twin ending in A. Bounded
// routines take the destination size in characters including the terminator,
// never overflow, always terminate when size >= 1 and truncate silently.
// Case folding touches only A-Z.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "base/rtl/rtlarray.h"

// A character count meaning "unbounded".
inline constexpr uint32_t STR_ALL = 0xFFFFFFFF;

uint32_t StrLen(const char16_t *str);
uint32_t StrLenA(const char *str);
// Bytes including the terminator.
uint32_t StrBytes(const char16_t *str);
uint32_t StrBytesA(const char *str);

// First ch within the first chars characters (searching for 0 finds the
// terminator); null when absent.
const char16_t *StrChr(const char16_t *str, char16_t ch, uint32_t chars = STR_ALL);
const char *StrChrA(const char *str, char ch, uint32_t chars = STR_ALL);
// Last ch before the terminator; null when absent.
const char16_t *StrRChr(const char16_t *str, char16_t ch);
const char *StrRChrA(const char *str, char ch);
inline char16_t *StrChr(char16_t *str, char16_t ch, uint32_t chars = STR_ALL) {
    return const_cast<char16_t *>(StrChr(static_cast<const char16_t *>(str), ch, chars));
}
inline char *StrChrA(char *str, char ch, uint32_t chars = STR_ALL) {
    return const_cast<char *>(StrChrA(static_cast<const char *>(str), ch, chars));
}
inline char16_t *StrRChr(char16_t *str, char16_t ch) {
    return const_cast<char16_t *>(StrRChr(static_cast<const char16_t *>(str), ch));
}
inline char *StrRChrA(char *str, char ch) {
    return const_cast<char *>(StrRChrA(static_cast<const char *>(str), ch));
}

// 0 when equal, 1 when a sorts after b, -1 before. Wide units compare
// unsigned; narrow bytes compare as signed chars.
int StrCmp(const char16_t *a, const char16_t *b, uint32_t chars = STR_ALL);
int StrCmpA(const char *a, const char *b, uint32_t chars = STR_ALL);
int StrCmpI(const char16_t *a, const char16_t *b, uint32_t chars = STR_ALL);
int StrCmpIA(const char *a, const char *b, uint32_t chars = STR_ALL);

void StrCopy(char16_t *dst, const char16_t *src, uint32_t size);
void StrCopyA(char *dst, const char *src, uint32_t size);
// Returns the characters copied, terminator not counted.
uint32_t StrCopyLen(char16_t *dst, const char16_t *src, uint32_t size);
void StrCopyLower(char16_t *dst, const char16_t *src, uint32_t size);
void StrLower(char16_t *str, uint32_t size);
char16_t CharToLowerLatin1(char16_t ch);
inline char16_t CharToLower(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
}
inline char CharToLowerA(char ch) {
    return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch;
}
void StrCat(char16_t *dst, const char16_t *src, uint32_t size);
void StrCatA(char *dst, const char *src, uint32_t size);
// Copies from the tracked allocator; the caller frees with MemFree.
char16_t *StrDup(const char16_t *src);
char *StrDupA(const char *src);

const char16_t *StrStr(const char16_t *str, const char16_t *part);
const char *StrStrA(const char *str, const char *part);
const char16_t *StrStrI(const char16_t *str, const char16_t *part);
const char *StrStrIA(const char *str, const char *part);

// Formatted print with printf rules. In the wide forms %s takes a wide string
// and %S a narrow one; in the narrow forms the other way round (%hs is always
// narrow, %ls and %ws always wide). Returns the characters written without the
// terminator; a text that does not fit is cut and size - 1 is returned.
int StrPrintf(char16_t *buffer, uint32_t size, const char16_t *format, ...);
int StrPrintfA(char *buffer, uint32_t size, const char *format, ...);
int StrVPrintf(char16_t *buffer, uint32_t size, const char16_t *format, va_list args);
int StrVPrintfA(char *buffer, uint32_t size, const char *format, va_list args);
// Appends to a growable string whose count includes one terminator; returns
// the characters appended.
int StrPrintfAppend(TArray<char16_t> *dest, const char16_t *format, ...);
int StrPrintfAppendA(TArray<char> *dest, const char *format, ...);
int StrVPrintfAppend(TArray<char16_t> *dest, const char16_t *format, va_list args);
int StrVPrintfAppendA(TArray<char> *dest, const char *format, va_list args);

// The C library's conversions with 32-bit results: leading white space, sign,
// base 0 picks by prefix, *end after the last digit used (may be null).
int32_t StrToInt(const char16_t *text, const char16_t **end, int base);
int32_t StrToIntA(const char *text, const char **end, int base);
uint32_t StrToUnsigned(const char16_t *text, const char16_t **end, int base);
uint32_t StrToUnsignedA(const char *text, const char **end, int base);
float StrToFloat(const char *text, const char **end);

// Takes the next token at *cursor. Including '"' among the separators enables
// quoted tokens, in which only '"' ends the token. True when a token was
// found (an empty quoted pair counts); long tokens are cut to size - 1.
bool StrToken(const char16_t **cursor, char16_t *buffer, uint32_t size, const char16_t *separators);
bool StrTokenToArray(const char16_t **cursor, TArray<char16_t> *dest, const char16_t *separators);

// Each unit encodes alone (1-3 bytes); returns bytes written, terminator not
// counted. A character that does not fit ends the conversion.
uint32_t StrUnicodeToUtf8(char *dst, const char16_t *src, uint32_t bytes);
// Bytes the UTF-8 form of at most chars units needs, terminator included.
uint32_t StrUtf8Size(const char16_t *src, uint32_t chars);
// Decodes one- to three-byte forms; a broken form gives U+FFFD and the byte
// that broke it is decoded afresh. Returns units written, terminator not counted.
uint32_t StrUtf8ToUnicode(char16_t *dst, const char *src, uint32_t chars);

inline constexpr char16_t STR_REPLACEMENT_CHAR = 0xFFFD;

uint32_t StrHash(const char16_t *str, uint32_t chars = STR_ALL);
uint32_t StrHashA(const char *str, uint32_t chars = STR_ALL);
uint32_t StrHashI(const char16_t *str, uint32_t chars = STR_ALL);
char16_t StrHexDigit(uint32_t value);
