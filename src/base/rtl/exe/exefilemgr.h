// The archive manager: open archive files and stand-alone operating-system
// files, whole streams loaded into shared reference-counted buffers with
// asynchronous reads, CRC checks and decompression on first access, whole
// streams written (compressed first) and committed through the archive
// context, and write ordering for stand-alone files so that a crash never
// leaves a half-written file. Every operation takes the one manager lock.
#pragma once
#include <cstdint>

#include "base/rtl/exe/exearchive.h"
#include "base/rtl/rtlarray.h"

class CExeArchiveObj;
class CExeStandaloneObj;
struct ExeFileRec;

// Open flags (shared with the file API).
inline constexpr uint32_t FILE_OPEN_READ = 1;
inline constexpr uint32_t FILE_OPEN_WRITE = 2;
inline constexpr uint32_t FILE_OPEN_TRUNCATE = 4;
inline constexpr uint32_t FILE_OPEN_SHARED = 8;

// Error codes.
inline constexpr uint32_t FILE_SUCCESS = 0;
inline constexpr uint32_t FILE_ERROR_ARGUMENT = 1;
inline constexpr uint32_t FILE_ERROR_NOT_FOUND = 2;
inline constexpr uint32_t FILE_ERROR_PATH = 3;
inline constexpr uint32_t FILE_ERROR_ACCESS = 4;
inline constexpr uint32_t FILE_ERROR_SHARING = 5;
inline constexpr uint32_t FILE_ERROR_INVALID_ARCHIVE = 6;

// Write flag: store the data as is, never compressed.
inline constexpr uint32_t EXE_FILE_WRITE_UNCOMPRESSED = 1;

// Stored-stream trailer record: the payload is compressed.
inline constexpr uint16_t EXE_FILE_TRAILER_COMPRESSED = 0x8001;
// Uncompressed sizes above this are treated as corrupt data.
inline constexpr uint32_t EXE_FILE_MAX_STREAM_BYTES = 0x40000000;

using ExeFileProgressProc = void (*)(void *value, uint32_t numerator, uint32_t denominator);

// ---- archives
CExeArchiveObj *ExeFileOpenArchive(const char16_t *fullPath, uint32_t flags, uint32_t *error,
                                   ExeFileProgressProc progress, void *progressValue);
void ExeFileAddRefArchive(CExeArchiveObj *archive);
void ExeFileReleaseArchive(CExeArchiveObj *archive);
bool ExeFileExists(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId);
bool ExeFileLink(CExeArchiveObj *archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeFileDelete(CExeArchiveObj *archive, uint32_t fileId);
bool ExeFileGetLinkRange(CExeArchiveObj *archive, uint32_t fileId, uint32_t *lowest, uint32_t *highest);
void ExeFileSetAutoCommit(CExeArchiveObj *archive, bool autoCommit);
void ExeFileListFiles(CExeArchiveObj *archive, TArray<ExeArchiveFileRec> *files);
uint64_t ExeFileGetArchiveTime(CExeArchiveObj *archive);
// False once a write of the archive failed: later changes are not committed.
bool ExeFileArchiveIsSound(CExeArchiveObj *archive);
// Waits until every change is committed and every request has completed.
void ExeFileWaitForCommit(CExeArchiveObj *archive);
// Whether the writes made so far are known to be on disk. A write's failure
// shows only when the next commit's flush returns, so until a commit has
// landed after the last change the answer is PENDING; a dirty archive with no
// commit under way starts one at once.
enum ExeFileWriteState : uint32_t { EXE_FILE_WRITES_LANDED, EXE_FILE_WRITES_PENDING, EXE_FILE_WRITES_FAILED };
ExeFileWriteState ExeFileConfirmWrites(CExeArchiveObj *archive);
// Copies the listed streams of src into dst (see the download module).
void ExeFileCopyArchive(CExeArchiveObj *src, CExeArchiveObj *dst, TArray<ExeArchiveFileRec> *srcFiles,
                        bool (*progress)(void *value, uint64_t done, uint64_t total), void *value, bool *canceled);

// ---- streams of an archive. *opened is the caller's hold on the stream's
// record (null when not held).
bool ExeFileOpen(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, uint32_t flags, ExeFileRec **opened);
void ExeFileClose(ExeFileRec **opened);
bool ExeFileIsReady(ExeFileRec *file);
// Waits for the load; a corrupt stream gives 0 bytes. Unlock the result.
const void *ExeFileLock(ExeFileRec *file, uint32_t *bytes);
void ExeFileUnlock(const void *data);
// Locked data as 16-bit text behind a byte-order mark (unlocks data).
const char16_t *ExeFileLockText(const void *data, uint32_t bytes, uint32_t *bytesOut);
// Stores a whole stream. False when the archive no longer commits (a write failed).
bool ExeFileWrite(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, const void *data, uint32_t bytes,
                  uint32_t flags, ExeFileRec **opened);
// Stores a whole stream from a compressed stream of it made without an older
// version (`packed` must decode to `data`): stored as ExeFileWrite stores it,
// without compressing again. dataCrc is CrcCompute(0, data, bytes), which the
// caller has already checked: a stream stored as it is is not read again for it.
bool ExeFileWritePacked(CExeArchiveObj *archive, uint32_t fileId, uint32_t streamId, const void *data,
                        uint32_t bytes, uint32_t dataCrc, const void *packed, uint32_t packedBytes,
                        ExeFileRec **opened);

// ---- stand-alone files
CExeStandaloneObj *ExeFileOpenStandalone(const char16_t *fullPath, uint32_t flags, uint32_t *error);
void ExeFileReleaseStandalone(CExeStandaloneObj *file);
bool ExeFileStandaloneIsReady(CExeStandaloneObj *file);
const void *ExeFileStandaloneLock(CExeStandaloneObj *file, uint32_t *bytes);
void ExeFileStandaloneWrite(CExeStandaloneObj *file, const void *data, uint32_t bytes, bool truncate);
uint64_t ExeFileGetTime(CExeStandaloneObj *file);
bool ExeFileDeleteOs(const char16_t *fullPath, uint32_t *error);

// Test hook: called with the native folder each time the folder of a newly
// created archive is synced (synced = the sync succeeded).
using ExeFileFolderSyncHook = void (*)(const char *folder, bool synced);
void ExeFileSetFolderSyncHook(ExeFileFolderSyncHook hook);

// Throttling of bulk copies: 0 turns it off.
void ExeFileSetThrottle(uint64_t bytesInFlight);
