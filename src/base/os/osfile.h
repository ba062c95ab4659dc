// One wrapper for every file-system call the system makes: 16-bit text in and
// out, POSIX underneath, failures reported through a per-thread last error
// that holds the Windows error numbers the callers test.
#pragma once
#include <cstdint>

inline constexpr uint32_t MAX_PATH = 260;

// Windows error numbers.
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_DISK_FULL = 112;
inline constexpr uint32_t ERROR_INVALID_NAME = 123;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
// Names the file executive and the registry hives test.
inline constexpr uint32_t OS_ERROR_FILE_NOT_FOUND = ERROR_FILE_NOT_FOUND;
inline constexpr uint32_t OS_ERROR_ACCESS_DENIED = ERROR_ACCESS_DENIED;
inline constexpr uint32_t OS_ERROR_DISK_FULL = ERROR_DISK_FULL;

// errno to the Windows error number; numbers without one get bit 29 set.
uint32_t OsErrorFromErrno(int err);
// The calling thread's error of the last failed wrapper.
uint32_t OsGetLastError();
void OsSetLastError(uint32_t error);

// Attribute bits of OsGetFileAttributes and the find record.
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;  // a name starting with '.'
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// The operating-system version word: 6.1 of the NT family (top bit clear).
uint32_t GetVersion();

// Paths are handed over as in ANSI mode (cut to the code page, MAX_PATH bytes)
// when this process runs in it; set once at start from GetVersion.
bool OsIsAnsiMode();
// Test hook: switches the wrappers' text mode.
void OsSetAnsiMode(bool ansi);

// Access, sharing and disposition of OsCreateFile, as the system's file open
// takes them.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t FILE_SHARE_READ = 0x1;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x2;
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr int OS_INVALID_FILE = -1;
// Opens or makes a file: its descriptor (close it with close), or
// OS_INVALID_FILE with the last error. Sharing holds between processes too:
// a file opened without FILE_SHARE_READ by one opener refuses every other
// (ERROR_SHARING_VIOLATION), as does one opened for writing; readers that
// share reading open it together.
int OsCreateFile(const char16_t *path, uint32_t access, uint32_t share, uint32_t disposition);

bool OsCreateDirectory(const char16_t *path);
bool OsRemoveDirectory(const char16_t *path);
bool OsDeleteFile(const char16_t *path);
bool OsMoveFile(const char16_t *from, const char16_t *to);
// INVALID_FILE_ATTRIBUTES when the path cannot be examined.
uint32_t OsGetFileAttributes(const char16_t *path);
// Characters written without the terminator; when dst is too small, the size
// needed including the terminator; 0 on failure.
uint32_t OsGetCurrentDirectory(uint32_t chars, char16_t *dst);
bool OsSetCurrentDirectory(const char16_t *dir);
// Absolute form of path with "." and ".." resolved, same result rule as
// OsGetCurrentDirectory. *filePart (when asked) points at the name in dst.
uint32_t OsGetFullPathName(const char16_t *path, uint32_t chars, char16_t *dst, char16_t **filePart);
// The file of a module; null is the program itself. Same result rule.
uint32_t OsGetModuleFileName(void *module, char16_t *dst, uint32_t chars);
// The temporary folder with a final separator. Same result rule.
uint32_t OsGetTempPath(uint32_t chars, char16_t *dst);

// Special folders of SHGetSpecialFolderPath.
inline constexpr uint32_t CSIDL_PERSONAL = 0x05;  // the user's documents
// dst holds MAX_PATH characters; with create the folder is made when missing.
bool SHGetSpecialFolderPath(void *window, char16_t *dst, uint32_t folder, bool create);
// The user's documents folder, created when missing.
bool OsGetPersonalDir(char16_t *dst);

// A wildcard search over one folder.
struct OsFindData {
    uint32_t attributes;
    uint64_t writeTime;  // 100 ns since 1601
    uint64_t size;
    char16_t name[MAX_PATH];
};
struct OsFind;
using HOsFind = OsFind *;
// Null when nothing matches (ERROR_FILE_NOT_FOUND) or the folder cannot be
// read (ERROR_PATH_NOT_FOUND, ...); "." and ".." are found like other names.
HOsFind OsFindFirstFile(const char16_t *pattern, OsFindData *data);
// False with ERROR_FILE_NOT_FOUND at the end.
bool OsFindNextFile(HOsFind find, OsFindData *data);
void OsFindClose(HOsFind find);

// The message text of an error number, in at most chars characters; line
// breaks become spaces.
void OsFormatErrorMessage(uint32_t code, uint32_t chars, char16_t *dst);
// Free bytes on the volume of path; 0 when it cannot be had.
uint64_t OsGetDiskFreeBytes(const char16_t *path);
