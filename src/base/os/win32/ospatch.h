// Self-patching on Windows: a new program image is written beside the
// program under a temporary name (".tmp", else ".000" ...) and started. The
// named mutex "MV-Mutex-OsPatch" keeps two processes from patching at once.
#pragma once
#include <cstdint>

// Writes `image` as a patch file when size is not 0 and starts it (or starts
// `path` itself). On failure the message has been shown and logged and the
// caller should end; the patch lock stays held either way.
bool OsPatchRun(const void *image, unsigned size, const char16_t *path, bool imageFlag);
bool OsPatchLaunch(const char16_t *programPath, bool imageFlag);
bool OsPatchWriteFile(const char16_t *path, const void *bytes, unsigned count, unsigned waitMs);
// A file handle, or INVALID_HANDLE_VALUE.
void *OsPatchOpen(const char16_t *path, bool forWriting, unsigned waitMs);

// Tests see the command line a launch would run instead of a new process.
using OsPatchSpawnProc = bool (*)(const char16_t *path, const char16_t *commandLine);
void OsPatchSetSpawnProc(OsPatchSpawnProc proc);
// Releases the patch lock (tests only; the real caller exits instead).
void OsPatchReleaseLock();
