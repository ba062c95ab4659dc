// Helpers shared by the Windows install sources: wide backslash paths.
#pragma once
#include "base/os/install/ininstallcore.h"

#include <windows.h>
#include <shellapi.h>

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
// A file written whole by the run, deleted again by its Undo.
void InAddFile(ActionList *list, const std::wstring &path, std::string bytes, uint32_t flags);
// The Media Center application description (narrow, CR LF) for the game
// started through its "-mce" shortcut.
std::string InMediaCenterDescription(const std::wstring &game, const std::wstring &shortcut);
// ShellExecuteEx with wide strings; on the 9x family through the ANSI call.
bool InAnsiShellExecute(SHELLEXECUTEINFOW *cmd);
bool InShellExecuteInMode(SHELLEXECUTEINFOW *cmd, bool ansi);
// Each control (the dialog itself for id 0) gets its install string.
void InStrSetDialogTexts(HWND dialog, unsigned count, const int *controlIds, const unsigned *stringIndexes);
