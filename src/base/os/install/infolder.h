// Choosing and checking the install folder.
#pragma once
#include <cstdint>

void InstallGetDefaultFolder(unsigned chars, char16_t *directory);
// Offers the folder to the player; 1 with the chosen folder in place, 0 when
// cancelled or when no dialog can be shown.
int InstallChooseFolder(unsigned chars, char16_t *folder);
// 1 when the folder can be created and has room; otherwise shows why and
// returns 0. The check leaves nothing behind.
int InstallCheckFolder(unsigned chars, char16_t *folder);
int InstallTryFolder(unsigned chars, char16_t *folder);
// 0, 3 for an empty folder, or the system error (errno).
unsigned InstallPrepareFolder(unsigned chars, char16_t *folder, char16_t *full);

// The folder dialog's editing: the path box takes characters, Backspace,
// Enter (OK) and Escape (Cancel), and clicks on its two buttons.
enum InFolderAction { IN_FOLDER_NONE, IN_FOLDER_OK, IN_FOLDER_CANCEL };
struct OsInputEvent;
struct InFolderEdit {
    char16_t text[260];
    unsigned length;
};
InFolderAction InFolderDialogInput(InFolderEdit *edit, const OsInputEvent &event);

// Free bytes of the volume holding a folder; tests replace it.
using InstallFreeBytesProc = uint64_t (*)(const char *folder);
void InstallSetFreeBytesProc(InstallFreeBytesProc proc);
