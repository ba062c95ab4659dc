// The download system's start-up and shutdown, standing in until the real
// download system lands: start-up opens the data archive "Ks.dat" in the
// current folder (else in the user data folder) for reading and writing (creating or repairing it) and
// makes it the default archive; shutdown waits for its last commit and
// closes it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "base/os/osdialog.h"
#include "base/os/ospath.h"
#include "base/os/osshell.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "main/neighbours/nbworld.h"

namespace {
std::mutex s_lock;
HArchive s_archive;

void RepairProgress(void *, uint32_t numerator, uint32_t denominator) {
    NbRecord("ArchiveRepair(%u,%u)", numerator, denominator);
}

// Whether this user may write the folder: by its mode bits as well, so a
// folder the administrator made read-only counts as such even for root.
bool FolderWritable(const char *dir) {
    struct stat st {};
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || access(dir, W_OK) != 0)
        return false;
    if (st.st_uid == geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == getegid())
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}
}  // namespace

// Beside the program (the current folder) when that folder is writable: the
// portable layout. Otherwise, as for a system-wide install run by a user, in
// the user data folder.
void NbArchivePath(char16_t *path, uint32_t chars) {
    if (FolderWritable(".")) {
        StrCopy(path, u"Ks.dat", chars);
        return;
    }
    char16_t dir[MAX_PATH];
    OsGetUserDataFolder(dir, MAX_PATH);
    PathJoin(path, dir, u"Ks.dat", chars);
}

bool DownloadStartup() {
    NbRecord("DownloadStartup");
    if (!NbGetSettings().downloadStartup)
        return false;
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_archive)
        return true;
    uint32_t error = 0;
    char16_t path[MAX_PATH];
    NbArchivePath(path, MAX_PATH);
    s_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress, nullptr);
    if (!s_archive) {
        LogMsgA(2, "Failed to open the data archive %S (error %u)", path, error);
        fprintf(stderr, "Failed to open the data archive %s (error %u)\n", OsShellToUtf8(path).c_str(), error);
        return false;
    }
    ArchiveSetDefault(s_archive);
    return true;
}

void DownloadShutdown() {
    NbRecord("DownloadShutdown");
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_archive)
        return;
    ExeFileWaitForCommit(FileGetArchiveObject(s_archive));
    ArchiveSetDefault(nullptr);
    ArchiveClose(s_archive);
    s_archive = nullptr;
    ExeFileTaskDrain();
}

bool DownloadArchiveIsOpen() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_archive != nullptr;
}
