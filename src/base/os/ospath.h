// Path building and splitting over 16-bit text, and the file-system calls
// that take paths. Both '\' and '/' separate; paths the system builds use '\';
// the operating system is handed UTF-8 with '/'.
#pragma once
#include <cstdint>

#include "base/os/osfile.h"
#include "base/rtl/rtlarray.h"

// Joins the parts (each may be null) into path; always terminated, cut at
// pathChars - 1 characters; '/' becomes '\'. Returns 0.
int PathMake(char16_t *path, uint32_t pathChars, const char16_t *drive, const char16_t *dir,
             const char16_t *fname, const char16_t *ext);
// Outputs may be null and hold MAX_PATH characters.
void PathSplit(const char16_t *path, char16_t *drive, char16_t *dir, char16_t *fname, char16_t *ext);
const char16_t *PathFindFileName(const char16_t *path);
const char16_t *PathFindExtension(const char16_t *path);
bool PathIsRelative(const char16_t *src);

// Absolute form of src against the current directory, with "." and ".."
// resolved. False (dst "") when it cannot be made, is empty or does not fit.
// dst may be src.
bool PathFromString(char16_t *dst, const char16_t *src, uint32_t dstChars);
// As PathFromString, resolved against baseDir (which must be a folder).
bool PathGetFullPathFrom(char16_t *dst, const char16_t *path, uint32_t dstChars, const char16_t *baseDir);
// The absolute file of a module (null: the program); dst "" on failure.
void PathGetModulePath(void *module, char16_t *dst, uint32_t dstChars);
void PathGetProgramPath(char16_t *dst, uint32_t dstChars);
// The file of the kept instance module, which is the program.
void PathGetInstancePath(char16_t *dst, uint32_t dstChars);
// The user's documents folder, created when missing; returns its length (0 on failure).
uint32_t PathGetPersonalDir(char16_t *dst, uint32_t dstChars);
void PathGetTempDir(char16_t *dst, uint32_t dstChars);
bool PathSetCurrentToProgramDir();

// Flags of PathCreateDirectory / PathRemoveDirectory.
inline constexpr uint32_t PATH_CREATE_PARENTS = 0x1;
inline constexpr uint32_t PATH_CREATE_EXISTING_IS_ERROR = 0x2;
inline constexpr uint32_t PATH_CREATE_SYSTEM_ERRORS = 0x4;
inline constexpr uint32_t PATH_NAMES_FILE = 0x8;
// Without PATH_CREATE_SYSTEM_ERRORS: 0 done, 1 failed, 2 access denied, 3 a
// file of that name exists, 4 the folder exists (only with 0x2).
uint32_t PathCreateDirectory(const char16_t *path, uint32_t flags);
void PathRemoveDirectory(const char16_t *path, uint32_t flags);
bool PathDeleteFile(const char16_t *path);
bool PathIsFile(const char16_t *path);
bool PathIsDirectory(const char16_t *path);

// File-search record.
inline constexpr uint32_t PATH_FIND_KIND_FILE = 1;
inline constexpr uint32_t PATH_FIND_KIND_FOLDER = 2;
inline constexpr uint32_t PATH_FIND_KIND_HIDDEN = 4;
inline constexpr uint32_t PATH_FIND_KIND_SYSTEM = 8;
struct PathFindRecord {
    uint32_t kind;
    uint64_t size;
    uint64_t writeTime;  // 100 ns since 1601
    char16_t path[MAX_PATH];
};
// Flags: 0x1 files, 0x2 folders, 0x4 hidden entries, 0x8 system entries,
// 0x10 recurse (also when the pattern holds "**").
void PathFindFiles(TArray<PathFindRecord> *array, const char16_t *pattern, uint32_t flags);
// Relative path from `from` (a folder with fromFlags 0x2, else its folder) to `to`.
bool PathMakeRelative(char16_t *dst, uint32_t fromFlags, const char16_t *from, uint32_t toFlags,
                      const char16_t *to, uint32_t dstChars);
