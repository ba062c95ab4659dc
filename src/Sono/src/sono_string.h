#pragma once
// The sound library's own text routines: 8-bit zero-terminated texts and
// 16-bit texts. Only A..Z change case.

#include <cstddef>
#include <cstdint>

int32_t SonoStrLen(const char *s);
char *SonoStrCopy(char *dst, const char *src);
// At most n characters, stopping after the terminator; no terminator when
// src has n characters or more.
char *SonoStrCopyN(char *dst, const char *src, int32_t n);
char *SonoStrCat(char *dst, const char *src);
// Appends at most n characters and then always a terminator; n = 0 leaves dst.
char *SonoStrCatN(char *dst, const char *src, int32_t n);
int32_t SonoCharLower(int32_t c);
int32_t SonoStrCmp(const char *a, const char *b);
int32_t SonoStrCmpN(const char *a, const char *b, int32_t n);
int32_t SonoStrCmpI(const char *a, const char *b);
int32_t SonoStrCmpNI(const char *a, const char *b, int32_t n);
const char *SonoStrStr(const char *s, const char *t);
int32_t SonoMemCmp(const void *a, const void *b, size_t n);
void *SonoMemMove(void *dst, const void *src, size_t n);
char *SonoStrDup(const char *s);  // memory of the library's manager; null on failure
const char *SonoSkipSpace(const char *s);

int32_t SonoStr16Len(const char16_t *s);
// Copies exactly count units; no terminator is added.
char16_t *SonoStr16Copy(char16_t *dst, const char16_t *src, int32_t count);
char16_t SonoChar16Lower(char16_t c);
int32_t SonoStr16CmpNI(const char16_t *a, const char16_t *b, int32_t count);
