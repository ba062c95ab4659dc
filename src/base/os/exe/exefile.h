// Asynchronous operating-system files of the executive: reference-counted
// file objects whose reads, writes, flushes and barriers run as tasks on the
// worker threads, one at a time per file and in the order they were queued.
// Completions go to the notify procedure given at open.
#pragma once
#include <cstdint>

#include "base/os/osfile.h"

class CExeFile;

inline constexpr uint64_t IO_FILE_DONT_TRUNCATE = 0xFFFFFFFFFFFFFFFFull;

// Request ops, also the completion codes.
inline constexpr uint32_t NOTIFY_FILE_FLUSH = 0;
inline constexpr uint32_t NOTIFY_FILE_READ = 1;
inline constexpr uint32_t NOTIFY_FILE_BARRIER = 2;
inline constexpr uint32_t NOTIFY_FILE_WRITE = 3;

// Open flags.
inline constexpr uint32_t EXE_FILE_OPEN_WRITE = 0x1;
inline constexpr uint32_t EXE_FILE_OPEN_NO_CREATE = 0x4;
inline constexpr uint32_t EXE_FILE_OPEN_SHARED_READ = 0x8;

// Read / write flags.
inline constexpr uint32_t EXE_FILE_IO_NOTIFY = 0x1;
inline constexpr uint32_t EXE_FILE_IO_SYNC = 0x2;

// File error codes.
inline constexpr uint32_t EXE_FILE_SUCCESS = 0;
inline constexpr uint32_t EXE_FILE_NOT_FOUND = 2;
inline constexpr uint32_t EXE_FILE_PATH_INVALID = 3;
inline constexpr uint32_t EXE_FILE_ACCESS_DENIED = 4;
inline constexpr uint32_t EXE_FILE_SHARING_VIOLATION = 5;

// The part of a request handed to the notify procedure.
struct ExeFileNotifyRec {
    void *object;       // the caller's object
    uint32_t taskId;    // stored just before the notification
    uint64_t offset;    // read / write offset
    void *buffer;       // read / write buffer
    uint64_t size;      // flush: new size or IO_FILE_DONT_TRUNCATE
    uint32_t bytes;     // read / write bytes
    // 0 when the request reached the disk. Unlike a bare zero-filled read or a
    // silently lost write, a failure is reported: a read that could not be
    // done, a write that failed or was short, and every later flush and
    // barrier of a file one of whose writes failed.
    uint32_t result;
};

using ExeFileNotifyProc = void (*)(CExeFile *file, uint32_t code, ExeFileNotifyRec *rec, void **notifyValue);

// Opens an absolute path. error gets 0 for a read-write open; a read-only
// open (fallback or shared) returns the file with a nonzero error.
CExeFile *ExeIoFileOpen(const char16_t *fullPath, ExeFileNotifyProc notifyProc, uint32_t *error, uint32_t flags,
                        void *notifyValue, uint64_t *size, uint64_t *time);
// Opens with exactly these access, creation and sharing parameters (those
// of OsCreateFile).
CExeFile *ExeIoFileOpenEx(const char16_t *fullPath, ExeFileNotifyProc notifyProc, uint32_t *error, uint32_t access,
                          uint32_t disposition, uint32_t share, uint32_t attributes, void *notifyValue,
                          uint64_t *size, uint64_t *time);

// Sets the size at once unless IO_FILE_DONT_TRUNCATE, then drops the caller's
// reference; the descriptor closes when the last queued request is done.
void ExeIoFileClose(CExeFile *file, uint64_t size);
// Queued unless EXE_FILE_IO_SYNC (then done now, result 0). Returns the task id.
uint32_t ExeIoFileRead(CExeFile *file, uint64_t offset, void *buffer, uint32_t bytes, uint32_t flags,
                       void *object);
uint32_t ExeIoFileWrite(CExeFile *file, uint64_t offset, const void *buffer, uint32_t bytes, uint32_t flags,
                        void *object);
uint32_t ExeIoFileFlush(CExeFile *file, uint64_t size, bool notify, void *object);
uint32_t ExeIoFileBarrier(CExeFile *file, bool notify, void *object);
void ExeIoFileSetTime(CExeFile *file, uint64_t time);
// Synchronous forms that say whether every byte was read or written.
bool ExeIoFileReadNow(CExeFile *file, uint64_t offset, void *buffer, uint32_t bytes);
bool ExeIoFileWriteNow(CExeFile *file, uint64_t offset, const void *buffer, uint32_t bytes);

// Fills the file slots of the executive's operation table; the start-up
// calls it once (calling it again is harmless).
void ExeIoFileRegister();

// Test hook: a write at or past this many queued writes fails (0 = never).
void ExeIoFileSetWriteFault(uint32_t failFromWrite, int err);
