// Self-patching: a new program image is written beside the program under a
// temporary name (".tmp", else ".000" ...) and started; that copy writes
// itself over the program and starts it; the program then clears the
// leftovers. The lock file "MV-Mutex-OsPatch" in $XDG_RUNTIME_DIR (else in
// the user data folder) keeps two processes from patching at once.
#pragma once
#include <cstdint>
#include <string>

// Writes `image` as a patch file when size is not 0 and starts it (or starts
// `path` itself). On failure the message has been shown and logged and the
// caller should end; the patch lock stays held either way.
bool OsPatchRun(const void *image, unsigned size, const char16_t *path, bool imageFlag);
// 0 when the caller must exit because the real program was just rewritten and
// started, 1 otherwise.
int OsPatchFinish();
bool OsPatchLaunch(const char16_t *programPath, bool imageFlag);
bool OsPatchWriteFile(const char16_t *path, const void *bytes, unsigned count, unsigned waitMs);
// File descriptor, or -1.
int OsPatchOpen(const char16_t *path, bool forWriting, unsigned waitMs);
void OsReturnToMediaCenter();

// Tests replace how a program is started and which path counts as our own.
using OsPatchSpawnProc = bool (*)(const char *path, const char *const *argv);
void OsPatchSetSpawnProc(OsPatchSpawnProc proc);
void OsPatchSetProgramPath(const char16_t *path);  // null: the real one
// How long the patch lock is waited for before the step fails.
void OsPatchSetLockWait(unsigned ms);
std::string OsPatchLockPath();
// Releases the patch lock (tests only; the real caller exits instead).
void OsPatchReleaseLock();
