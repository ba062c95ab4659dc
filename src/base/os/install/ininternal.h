// Helpers shared by the install sources.
#pragma once
#include <string>

// Path, file-writing and link-text helpers that work on byte strings and return their results by
// value. InSetProgramPathForTest differs in taking 16-bit text, and the two writers report through
// a bool.
std::string InPathAbsolute(const std::string &path);
std::string InPathFolder(const std::string &path);
std::string InPathSetExtension(const std::string &path, const char *ext);
std::string InProgramPath();
void InSetProgramPathForTest(const char16_t *path);
bool InWriteProgramFile(const std::string &path, const void *image, unsigned bytes);
bool InWriteTextFile(const std::string &path, const std::string &bytes);
std::string InShortcutText(const std::string &name, const std::string &target, const char *args);
std::string InLinkText(const std::string &name, const std::string &url);
