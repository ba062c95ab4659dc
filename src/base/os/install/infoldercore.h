// The folder checks' platform-neutral core, shared by the Linux and Windows
// sides: the check's verdict and where a default folder is looked for.
#pragma once
#include <cstdint>
#include <string>

// Free bytes of the volume holding a folder, as the platform measures them.
uint64_t InFolderDefaultFreeBytes(const char *folder);
// The check's message for a prepared folder: empty when it will do; else
// why it failed (err with the system's text for it) or how little room it has.
std::string InFolderCheckMessage(unsigned err, std::string (*errorText)(unsigned), const std::string &full,
                                 unsigned requiredMb);
// 1 for an empty message; otherwise shows it and returns 0.
int InFolderCheckShow(const std::string &message);
// The program files folder, the documents folder, then the registered
// program files folder: the first that can take an install.
bool InFolderFindDefault(unsigned chars, char16_t *directory);
