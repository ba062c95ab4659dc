// Text conversion between the system's 16-bit text, the ANSI code page
// (Windows-1252) and the UTF-8 paths handed to the operating system.
#pragma once
#include <cstdint>

// Bytes written without the terminator. Text that does not fit is cut: the
// last position of dest becomes 0 and destChars - 1 is returned.
uint32_t OsWideToAnsi(char *dest, const char16_t *src, uint32_t destChars);
// Characters written without the terminator, with the same cut rule.
uint32_t OsAnsiToWide(char16_t *dest, const char *src, uint32_t destChars);

// One byte of the ANSI code page as a 16-bit character.
char16_t OsAnsiCharToWide(unsigned char ch);

// A path as the operating system takes it: UTF-8, every '\' turned into '/'.
// False (dest "") when it does not fit.
bool OsPathToNative(char *dest, const char16_t *path, uint32_t destBytes);
// A path from the operating system back to 16-bit text. False when it does not fit.
bool OsPathFromNative(char16_t *dest, const char *native, uint32_t destChars);

// The process command line as the system keeps it: the program's words joined
// by blanks, a word holding blanks (or empty) in double quotes. Null when the
// kernel's copy of the arguments cannot be read.
const char16_t *GetCommandLineW();
// The same line in the ANSI code page.
const char *GetCommandLineA();
// Taken once: the wide line, or when that is null or empty the ANSI line
// widened into a copy of our own.
const char16_t *OsGetCommandLine();
