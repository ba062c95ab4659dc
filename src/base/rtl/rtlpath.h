// Path composition over the platform's split and make operations. Results
// are bounded by dstChars and always terminated.
#pragma once
#include <cstdint>

void PathJoin(char16_t *dst, const char16_t *dir, const char16_t *name, uint32_t dstChars);
void PathGetDir(char16_t *dst, const char16_t *src, uint32_t dstChars);
void PathGetFileName(char16_t *dst, const char16_t *src, uint32_t dstChars);
void PathRemoveExt(char16_t *dst, const char16_t *src, uint32_t dstChars);
void PathSetExt(char16_t *dst, const char16_t *src, const char16_t *ext, uint32_t dstChars);
void PathSetDefaultExt(char16_t *dst, const char16_t *src, const char16_t *ext, uint32_t dstChars);
void PathGetProgramDir(char16_t *dst, uint32_t dstChars);
