// The download system's start-up and shutdown, standing in until the real
// download system and archive manager land: start-up opens "Ks.dat" in the
// current folder for reading and writing, creating it when there is none,
// and offers its files to profiles by archive-id path; shutdown commits and
// closes it. Reads and writes are synchronous on one stdio stream, and
// completions are delivered as soon as the archive's call returns.
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "base/rtl/exe/exearchive.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/services/profileio.h"
#include "main/neighbours/nbworld.h"

namespace {
struct NbArchive {
    FILE *file = nullptr;
    ExeArchive *archive = nullptr;
    std::deque<uint32_t> completions;
    uint32_t error = 0;
};

std::recursive_mutex s_lock;
NbArchive s_nb;

bool Seek(uint64_t offset) {
    return fseeko(s_nb.file, off_t(offset), SEEK_SET) == 0;
}

bool ReadAt(uint64_t offset, void *buffer, uint32_t bytes) {
    return Seek(offset) && fread(buffer, 1, bytes, s_nb.file) == bytes;
}

bool WriteAt(uint64_t offset, const void *buffer, uint32_t bytes) {
    bool ok = Seek(offset) && fwrite(buffer, 1, bytes, s_nb.file) == bytes;
    if (!ok)
        s_nb.error = 5;
    return ok;
}

void Pump() {
    while (!s_nb.completions.empty()) {
        uint32_t code = s_nb.completions.front();
        s_nb.completions.pop_front();
        ExeArchiveNotify(s_nb.archive, code, s_nb.error);
    }
}

ExeArchiveProcs Procs() {
    ExeArchiveProcs p{};
    p.readNow = [](void *, uint64_t offset, void *buffer, uint32_t bytes) { return ReadAt(offset, buffer, bytes); };
    p.readStream = [](void *, uint64_t offset, void *buffer, uint32_t bytes) {
        if (!ReadAt(offset, buffer, bytes))
            memset(buffer, 0, bytes);
    };
    p.write = [](void *, uint64_t offset, const void *buffer, uint32_t bytes) { WriteAt(offset, buffer, bytes); };
    p.writeNow = [](void *, uint64_t offset, const void *buffer, uint32_t bytes) {
        return WriteAt(offset, buffer, bytes);
    };
    p.flush = [](void *) {
        if (fflush(s_nb.file) != 0)
            s_nb.error = 5;
        s_nb.completions.push_back(ARCHIVE_NOTIFY_FLUSH);
    };
    p.barrier = [](void *) { s_nb.completions.push_back(ARCHIVE_NOTIFY_BARRIER); };
    return p;
}

bool StoreRead(uint32_t fileId, TArray<uint8_t> *bytes) {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    if (!s_nb.archive)
        return false;
    uint32_t size = 0;
    uint32_t index = ExeArchiveGetStream(s_nb.archive, fileId, 0, &size, nullptr);
    if (!index)
        return false;
    bytes->SetCount(size);
    uint32_t crc = ExeArchiveRead(s_nb.archive, index, bytes->Ptr());
    if (CrcCompute(0, bytes->Ptr(), size) != crc) {
        LogMsgA(2, "Archive file %u failed its CRC check", fileId);
        bytes->Clear();
        return false;
    }
    return true;
}

bool StoreWrite(uint32_t fileId, const void *data, uint32_t bytes) {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    if (!s_nb.archive || ExeArchiveHasFailed(s_nb.archive))
        return false;
    ExeArchiveWrite(s_nb.archive, fileId, 0, data, bytes, 0);
    Pump();
    return !ExeArchiveHasFailed(s_nb.archive);
}

const ProfIoArchiveStore s_store = {StoreRead, StoreWrite};
}  // namespace

bool DownloadStartup() {
    NbRecord("DownloadStartup");
    if (!NbGetSettings().downloadStartup)
        return false;
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    if (s_nb.archive)
        return true;
    s_nb.file = fopen("Ks.dat", "r+b");
    if (!s_nb.file)
        s_nb.file = fopen("Ks.dat", "w+b");
    if (!s_nb.file) {
        LogMsgA(2, "Failed to open the data archive Ks.dat");
        return false;
    }
    fseeko(s_nb.file, 0, SEEK_END);
    uint64_t size = uint64_t(ftello(s_nb.file));
    s_nb.error = 0;
    s_nb.archive = ExeArchiveOpen(size, true, Procs());
    if (!s_nb.archive) {
        LogMsgA(2, "The data archive Ks.dat is invalid and could not be created");
        fclose(s_nb.file);
        s_nb.file = nullptr;
        return false;
    }
    Pump();
    ProfIoSetArchiveStore(&s_store);
    return true;
}

void DownloadShutdown() {
    NbRecord("DownloadShutdown");
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    if (!s_nb.archive)
        return;
    ProfIoSetArchiveStore(nullptr);
    Pump();
    ExeArchiveClose(s_nb.archive);
    s_nb.archive = nullptr;
    fclose(s_nb.file);
    s_nb.file = nullptr;
}

bool DownloadArchiveIsOpen() {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    return s_nb.archive != nullptr;
}
