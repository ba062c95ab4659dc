// Replacing a whole file so that a crash, a full disk or a file-size limit
// never leaves it half written: the new contents go to a fresh file beside
// it, are checked and flushed, and only then renamed over the old one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// True when `path` now holds exactly `bytes`; on false it is as it was. The
// new file gets `mode`; a symbolic link at `path` is replaced, not followed.
bool ExeFileReplace(const char *path, const void *bytes, size_t count, unsigned mode);

// Tests stand in for write(2) to give short writes or failures.
using ExeFileWriteProc = ssize_t (*)(int fd, const void *buffer, size_t bytes);
void ExeFileSetWriteProc(ExeFileWriteProc proc);  // null: the real one
