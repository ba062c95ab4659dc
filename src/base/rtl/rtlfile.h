// The file interface of every subsystem: archive streams named by file id and
// stream id, and operating-system files named by path, opened into HFile
// handles whose whole contents load asynchronously and are then locked as one
// block. Archives open into HArchive handles; one is the default archive.
// Archive-id paths (characters of 0x100 and up) name archive streams
// wherever a path is taken.
#pragma once
#include <cstdint>
#include <string>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

inline constexpr uint32_t FILE_ID_MAX = 0xFE010000;

// Archive-id paths.
void BuildArchiveFilePath(uint32_t fileId, char16_t out[3]);
void BuildArchiveStreamPath(uint32_t fileId, uint32_t streamId, char16_t out[4]);
// File id of an archive-id path (and its stream), 0 for an ordinary path.
uint32_t ExtractArchiveFileId(const char16_t *path, uint32_t *streamId);
// The name of a file in messages: "%#08x" of an archive-id path's file id,
// else the path itself.
std::u16string FileNameOrIdString(const char16_t *path);

HArchive ArchiveOpen(const char16_t *path, uint32_t flags, uint32_t *error, ExeFileProgressProc progress,
                     void *progressValue);
void ArchiveSetDefault(HArchive archive);
HArchive ArchiveGetDefault();
void ArchiveSetAutoCommit(HArchive archive, bool autoCommit);
void ArchiveClose(HArchive archive);
CExeArchiveObj *FileGetArchiveObject(HArchive archive);

HFile FileOpenById(uint32_t fileId, uint32_t flags, uint32_t *error);
HFile FileOpenInArchive(HArchive archive, uint32_t fileId, uint32_t streamId, uint32_t flags, uint32_t *error);
HFile FileOpen(const char16_t *path, uint32_t flags, uint32_t *error);
void FileClose(HFile file);

bool FileIsReady(HFile file);
const void *FileLock(HFile file, uint32_t *bytes);
const char16_t *FileLockText(HFile file, uint32_t *bytes);
void FileUnlock(HFile file, const void *data);
// False when the data could not be stored for good (the archive stopped
// committing after a failed write).
bool FileWrite(HFile file, const void *buffer, uint32_t bytes);
uint64_t FileGetWriteTime(HFile file);

bool FileExists(HArchive archive, uint32_t fileId, uint32_t streamId);
bool FileExistsPath(HArchive archive, const char16_t *path);
bool FileDelete(HArchive archive, uint32_t fileId);
bool FileDeletePath(const char16_t *path, uint32_t *error);
bool FileGetLinkRange(HArchive archive, uint32_t fileId, uint32_t *lowest, uint32_t *highest);

// The crash, assertion, deadlock and disk-full paths tell the memory layer.
void RtlSetCrashing();
