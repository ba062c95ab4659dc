// Helpers shared by the Windows install sources: wide backslash paths.
#pragma once
#include "base/os/install/ininstallcore.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

std::u16string InPathAbsolute(const std::u16string &path);
std::u16string InPathFolder(const std::u16string &path);
std::u16string InPathSetExtension(const std::u16string &path, const char16_t *ext);
std::u16string InProgramPath();
void InSetProgramPathForTest(const char16_t *path);
bool InWriteProgramFile(const std::u16string &path, const void *image, unsigned bytes);
bool InWriteTextFile(const std::u16string &path, const std::string &bytes);
// A file written whole by the run, deleted again by its Undo.
void InAddFile(ActionList *list, const std::u16string &path, std::string bytes, uint32_t flags);
// The Media Center application description (narrow, CR LF) for the game
// started through its "-mce" shortcut.
std::string InMediaCenterDescription(const std::u16string &game, const std::u16string &shortcut);
// The Media Center entry's actions: its folder (kept on undo), the "-mce"
// shortcut, the description and the thumbnail; nothing without Media Center.
void InAddMediaCenter(ActionList *list, const std::u16string &target, bool legacy);
// Answers whether Media Center is present in place of the system (-1: ask
// the system again; tests only).
void InSetMediaCenterForTest(int present);
// ShellExecuteEx with wide strings; on the 9x family through the ANSI call.
bool InAnsiShellExecute(SHELLEXECUTEINFOW *cmd);
bool InShellExecuteInMode(SHELLEXECUTEINFOW *cmd, bool ansi);
// Each control (the dialog itself for id 0) gets its install string.
void InStrSetDialogTexts(HWND dialog, unsigned count, const int *controlIds, const unsigned *stringIndexes);
