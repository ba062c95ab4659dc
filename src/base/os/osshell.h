// Small desktop services shared by the registry, install, patch, crash-dialog
// and window code: the SDL video library (loaded at run time, so a machine
// without it or without a display still runs), message boxes, XDG folders and
// the 16-bit <-> UTF-8 text conversions that OS calls need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Window;

// ---- text -----------------------------------------------------------------
// UTF-16 (no surrogate handling beyond pairing) to UTF-8 and back.
std::string OsShellToUtf8(const char16_t *text);
std::u16string OsShellFromUtf8(const char *text);
// An environment variable as UTF-16; false (value untouched) when it is not set.
bool OsShellGetEnv(const char *name, std::u16string *value);
// Bounded copy into a 16-bit buffer of `chars` characters: cut and terminated.
void OsShellCopy16(char16_t *dest, unsigned chars, const char16_t *src);
size_t OsShellLen16(const char16_t *text);

// ---- SDL video --------------------------------------------------------------
// The SDL entry points this layer uses, resolved from libSDL2 at run time.
struct OsSdlApi;
// Loads SDL and initialises its video subsystem once. Null when the library
// or every video driver is missing.
const OsSdlApi *OsSdlVideo();
// True when windows can be shown to a person: video is up and the driver is
// not one of the headless ones.
bool OsShellHasDisplay();

// ---- message boxes ------------------------------------------------------------
enum : unsigned {
    OS_MB_OK = 0,
    OS_MB_ICONERROR = 0x10,
};
// Shows a modal box; without a display the text goes to stderr.
void OsShellMessageBox(const char *caption, const char *text, unsigned flags);
// Tests capture message boxes here; null restores the default.
using OsShellMessageBoxProc = void (*)(const char *caption, const char *text, unsigned flags);
void OsShellSetMessageBoxHook(OsShellMessageBoxProc proc);

// ---- folders and processes -----------------------------------------------------
// $XDG_<name> or $HOME/<fallback>; empty when neither is set.
std::string OsShellXdgDir(const char *envName, const char *homeFallback);
// The running program's full path (UTF-8).
std::string OsShellProgramPath();
// Creates the folder with its missing parents; true when it exists afterwards.
bool OsShellMakeDirs(const std::string &path);
// Removes the folder and then each parent that became empty, stopping at the
// first that cannot be removed.
void OsShellRemoveDirs(const std::string &path);
