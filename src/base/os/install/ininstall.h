// The client installs and uninstalls itself: the program file, the install
// values in the registry, menu and desktop entries (.desktop files in the XDG
// folders) with web links, and the uninstall entry, as one list of reversible
// actions. Also answers where the install is and which territory it serves.
#pragma once
#include <cstdint>

inline constexpr unsigned INSTALL_STRING_COUNT = 15;

// Folder ids in the numbering the callers use; CSIDL_FLAG_CREATE (0x8000)
// may be or'ed in.
enum : unsigned {
    INSTALL_FOLDER_PROGRAMS = 0x02,
    INSTALL_FOLDER_PERSONAL = 0x05,
    INSTALL_FOLDER_DESKTOP = 0x10,
    INSTALL_FOLDER_COMMON_PROGRAMS = 0x17,
    INSTALL_FOLDER_COMMON_DESKTOP = 0x19,
    INSTALL_FOLDER_LOCAL_APPDATA = 0x1C,
    INSTALL_FOLDER_COMMON_APPDATA = 0x23,
    INSTALL_FOLDER_PROGRAM_FILES = 0x26,
    INSTALL_FOLDER_CREATE = 0x8000,
};

// Where InstallGetValue found a value.
enum : int {
    INSTALL_FOUND_NONE = 0,
    INSTALL_FOUND_MACHINE = 1,
    INSTALL_FOUND_USER = 2,
};

void InstallInit(const char *const strings[INSTALL_STRING_COUNT], const uint8_t instanceGuid[16]);
// Writes the program and registers it, then hands over to the self-patch
// start; false (with everything undone) when a required step failed.
bool InstallRun(const void *image, unsigned bytes, const char16_t *targetPath, bool start);
void InstallUninstall();
bool InstallCheckAdmin();
void InstallRelaunchElevated();

int InstallGetValue(const char16_t *valueName, unsigned chars, char16_t *result);
bool InstallGetPath(unsigned chars, char16_t *path);
void InstallGetCdPath(unsigned chars, char16_t *path);
// False until InstallInit named the install (tests and tools run without).
bool InstallIsInitialized();
int32_t InstallGetTerritory();
void InstallSetTerritory(uint32_t value);
void InstallSetChapter(unsigned chapter);
bool InstallGetUserDataPath(char16_t *userDataPath, unsigned chars);
bool InstallGetShellFolder(unsigned folderId, unsigned chars, char16_t *path);
// The game's thumbnail, a JPEG picture, for Media Center's entry.
const uint8_t *InstallGetThumbnail(unsigned *bytes);

// Install strings.
const char16_t *IInStrGetLocalizedGameName();
const char *InStrGet(unsigned index);
void InStrGetWide(unsigned index, unsigned chars, char16_t *buffer);

// Forgets InstallInit's state (tests only).
void InstallResetForTest();
