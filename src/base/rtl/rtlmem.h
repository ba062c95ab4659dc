// Memory primitives and the program's identity.
#pragma once
#include <cstddef>
#include <cstdint>

void *MemNew(size_t bytes);
void MemDelete(void *block);
void MemCopy(void *dst, const void *src, size_t bytes);  // no overlap
void MemMove(void *dst, const void *src, size_t bytes);  // overlap allowed
void MemSet(void *dst, uint8_t value, size_t bytes);
void MemZero(void *dst, size_t bytes);
// -1, 0 or 1, bytes compared as unsigned values.
int MemCmp(const void *a, const void *b, size_t bytes);
// A buffer's address as a word of a message: the message layers take their
// records as lists of words.
inline uintptr_t MemWordOf(const void *p) {
    return reinterpret_cast<uintptr_t>(p);
}

const char16_t *ProgramGetName();       // "Kestrune"
const char16_t *ProgramGetShortName();  // "Ks": stem of the archive and other file names
const char16_t *ProgramGetCode();       // "ks1"
uint32_t ReturnOne();                   // program id
uint32_t ProgramGetBuildId();
