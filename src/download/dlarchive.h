// The process's reference to the data archive beside the program, the copy
// of an installation disc set into it, and the expansion of received files
// into their stored form.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"

// Kinds of received file, decided from their bytes.
enum : uint32_t {
    DOWNLOAD_FILE_PLAIN = 0,
    DOWNLOAD_FILE_TEXTURE = 1,
    DOWNLOAD_FILE_SERVER_MAP = 2,
    DOWNLOAD_FILE_MAP = 3,
    DOWNLOAD_FILE_MODEL = 4,
    DOWNLOAD_FILE_MODEL_EXTRA = 5,
    DOWNLOAD_FILE_TERRAIN_TEXTURE = 6,
    DOWNLOAD_FILE_STORED = 7,
    DOWNLOAD_FILE_INVALID = 8,  // a chunk file of a type nobody downloads
};

// Takes a reference; with open set and no archive yet, opens it (retrying
// while another process holds it). False when it could not be opened.
bool DownloadArchiveOpen(bool open);
// Drops a reference; the last one commits and closes the archive.
void DownloadArchiveRelease();
void DownloadArchiveSetAutoCommit(bool on);
// The archive the file client and the disc copy work on.
HArchive DownloadArchiveGetInterface();
bool DownloadArchiveHasInterface();

// The installation's disc folder; empty falls back to the install key.
void DownloadSetDiscFolder(const char16_t *folder);
// Copies the disc set into the archive; true when done or nothing to do.
bool DownloadInstallFromDiscs();

uint32_t DownloadGetFileType(uint32_t bytes, const void *data);
// The file client's conversion: newData stays empty to store the received
// bytes as they are; *failed makes the client fetch the file again.
void DownloadBloatFile(uint32_t fileId, uint32_t bytes, const void *data, bool *failed, TArray<uint8_t> *newData,
                       uint32_t *state);
// 3 for map files (expanded only on the client's event context), else 0.
uint32_t DownloadBloatFlags(uint32_t bytes, const void *data);

// Where a new program goes: the install folder chosen in the install window
// (install mode) or beside the running program.
void DownloadSetProgramTarget(bool installMode, const char16_t *installFolder);
// Writes the program file from the archive to the target and starts it;
// false when the file is missing or the installer failed.
bool DownloadWriteProgramAndRun(uint32_t programFileId, uint32_t installerArg);
using DownloadProgramRunProc = bool (*)(const void *image, uint32_t bytes, const char16_t *path);
// Tests: replace the installer and the self-patch start (null: the real ones).
void DownloadTestSetProgramRunners(DownloadProgramRunProc install, DownloadProgramRunProc patch);

// Tests: the archive's path (null: beside the program), the wait between
// attempts, and forgetting every reference (closing the archive).
void DownloadTestSetArchivePath(const char16_t *path);
void DownloadTestSetRetrySleep(void (*sleep)(uint32_t ms));
uint32_t DownloadTestGetArchiveRefs();
void DownloadTestResetArchive();
void DownloadTestSetClock(uint32_t (*nowMs)());
void DownloadTestSetChapterProc(void (*proc)(unsigned chapter));
