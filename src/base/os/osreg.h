// Registry: keys and typed values kept in file-backed hives, one for the
// machine and one for the current user. The hives live under
// $KS_REGISTRY_ROOT, else $XDG_CONFIG_HOME/Kestrune (~/.config/Kestrune), in
// the folders "machine" and "user"; each key is a folder and its values are in
// the key folder's file "values". A hive whose folder holds a file "ReadOnly"
// (or that the process may not write) can be read but not changed, which is
// how an account without machine-wide rights behaves.
#pragma once
#include <cstdint>

struct OsRegKey;
using HOsRegKey = OsRegKey *;

// The two hive roots (never closed).
HOsRegKey OsRegMachine();
HOsRegKey OsRegUser();

enum : unsigned {
    OS_REG_READ = 1,
    OS_REG_ALL_ACCESS = 3,
};

// Value types as the registry numbers them.
enum : uint32_t {
    OS_REG_SZ = 1,
    OS_REG_DWORD = 4,
};

HOsRegKey OsRegOpenKey(HOsRegKey parent, const char16_t *keyName, unsigned access);
HOsRegKey OsRegCreateKey(HOsRegKey parent, const char16_t *keyName, unsigned access);
void OsRegCloseKey(HOsRegKey key);
// Deletes a key that has no sub-keys, with its values; false otherwise.
bool OsRegDeleteKey(HOsRegKey parent, const char16_t *keyName);
bool OsRegDeleteValue(HOsRegKey key, const char16_t *valueName);
void OsRegGetString(HOsRegKey key, const char16_t *valueName, unsigned chars, char16_t *result);
bool OsRegGetDword(HOsRegKey key, const char16_t *valueName, uint32_t *result);
bool OsRegSetString(HOsRegKey key, const char16_t *valueName, const char16_t *string);
bool OsRegSetDword(HOsRegKey key, const char16_t *valueName, uint32_t value);
// "Software\<program>\<value>" from the machine hive, else the user hive.
void OsRegGetProgramString(const char16_t *programName, const char16_t *valueName,
                           char16_t *dest, unsigned maxChars);

// The hives' root folder is read from the environment on first use; tests
// that change KS_REGISTRY_ROOT call this to read it again.
void OsRegReset();

// Clipboard text (SDL's clipboard; unavailable without video).
// Copies at most maxChars - 1 characters into dest and terminates it; returns
// the characters copied.
unsigned OsClipboardGetText(unsigned maxChars, char16_t *dest);
void OsClipboardSetText(const char16_t *text);

// Called with the code of an exception caught by an event-context runner:
// returns 1 when the thread may go on after a stack overflow.
int OsResetStackGuard(uint32_t code);
