// Helpers shared by the Windows install sources: wide backslash paths.
#pragma once
#include <cstdint>
#include <string>

std::wstring InPathAbsolute(const std::wstring &path);
std::wstring InPathFolder(const std::wstring &path);
std::wstring InPathSetExtension(const std::wstring &path, const wchar_t *ext);
std::wstring InProgramPath();
void InSetProgramPathForTest(const char16_t *path);
bool InWriteProgramFile(const std::wstring &path, const void *image, unsigned bytes);
bool InWriteTextFile(const std::wstring &path, const std::string &bytes);
std::wstring InWide(const char *utf8);
std::string InUtf8(const std::wstring &text);
