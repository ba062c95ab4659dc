/*
 * Wraps the allocator and the C memory functions, and returns the constants that identify the
 * program.
 */
#include "base/rtl/rtlmem.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

void *MemNew(size_t bytes) {
    return MemAlloc(bytes, 0, "base\\rtl\\mem", 25);
}

void MemDelete(void *block) {
    MemFree(block);
}

void MemCopy(void *dst, const void *src, size_t bytes) {
    // The ranges may touch but not share a byte: with dst at 100 and src at 104, 4 bytes pass and
    // 5 fail. A zero count passes for any pair of pointers.
    ASSERT((const uint8_t *)dst + bytes <= (const uint8_t *)src || (const uint8_t *)src + bytes <= (const uint8_t *)dst ||
           !bytes);
    memcpy(dst, src, bytes);
}

void MemMove(void *dst, const void *src, size_t bytes) {
    memmove(dst, src, bytes);
}

void MemSet(void *dst, uint8_t value, size_t bytes) {
    memset(dst, value, bytes);
}

void MemZero(void *dst, size_t bytes) {
    memset(dst, 0, bytes);
}

int MemCmp(const void *a, const void *b, size_t bytes) {
    auto *x = static_cast<const uint8_t *>(a);
    auto *y = static_cast<const uint8_t *>(b);
    // Skips equal groups of four and stops at the first that differs, so the byte loop decides the
    // sign. With a difference at offset 6 of 10, it compares bytes 4, 5 and 6.
    while (bytes >= 4 && !memcmp(x, y, 4)) {
        x += 4;
        y += 4;
        bytes -= 4;
    }
    for (; bytes; --bytes, ++x, ++y)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}

const char16_t *ProgramGetName() {
    return u"Kestrune";
}
const char16_t *ProgramGetShortName() {
    return u"Ks";
}
const char16_t *ProgramGetCode() {
    return u"ks1";
}
uint32_t ReturnOne() {
    return 1;
}
uint32_t ProgramGetBuildId() {
    return 37043;
}
