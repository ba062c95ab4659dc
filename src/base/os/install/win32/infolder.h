// Choosing and checking the install folder on Windows.
#pragma once
#include <cstdint>

void InstallGetDefaultFolder(unsigned chars, char16_t *directory);
// Offers the folder to the player in the folder dialog; 1 with the chosen
// folder in place, 0 when cancelled.
int InstallChooseFolder(unsigned chars, char16_t *folder);
// 1 when the folder can be created and has room; otherwise shows why and
// returns 0. The check leaves nothing behind.
int InstallCheckFolder(unsigned chars, char16_t *folder);
int InstallTryFolder(unsigned chars, char16_t *folder);
// 0, 3 for an empty folder, or the system error.
unsigned InstallPrepareFolder(unsigned chars, char16_t *folder, char16_t *full);

// Free bytes of the volume holding a folder; tests replace it.
using InstallFreeBytesProc = uint64_t (*)(const char *folder);
void InstallSetFreeBytesProc(InstallFreeBytesProc proc);
