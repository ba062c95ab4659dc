// The download system's start-up and shutdown, standing in until the real
// download system lands: start-up opens the data archive "Ks.dat" in the
// current folder for reading and writing (creating or repairing it) and
// makes it the default archive; shutdown waits for its last commit and
// closes it.
#include <mutex>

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
}  // namespace

bool DownloadStartup() {
    NbRecord("DownloadStartup");
    if (!NbGetSettings().downloadStartup)
        return false;
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_archive)
        return true;
    uint32_t error = 0;
    s_archive = ArchiveOpen(u"Ks.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress, nullptr);
    if (!s_archive) {
        LogMsgA(2, "Failed to open the data archive Ks.dat (error %u)", error);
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
