/*
 * Reads, writes and deletes byte streams named by file id and stream id. Each call tries the
 * default archive first and turns to the map in memory only when the open fails with an argument
 * error, which stands for no archive being open. One lock covers the archive calls and the map;
 * the clock functions do not take it.
 */
#include "net/cli/gcstore.h"

#include <map>
#include <utility>
#include <vector>

#include "base/os/oslock.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtltime.h"

// Kept in the default archive; in memory while no archive is open (tools and
// tests that run without a data archive).
namespace {

CRITICAL_SECTION s_lock;
// Exists for its initialiser, which sets up the lock during static initialisation.
bool s_ready = [] {
    CritSectInit(&s_lock);
    return true;
}();
std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> s_streams;
uint32_t (*s_seconds)() = nullptr;

}  // namespace

bool GcStoreRead(uint32_t fileId, uint32_t streamId, TArray<uint8_t> *bytes) {
    CCritSectLock lock(&s_lock);
    bytes->SetCount(0);
    uint32_t error = 0;
    // A null archive names the default one; without one the open fails
    // with an argument error.
    if (HFile file = FileOpenInArchive(nullptr, fileId, streamId, FILE_OPEN_READ, &error)) {
        uint32_t count = 0;
        const void *data = FileLock(file, &count);
        if (data)
            bytes->AddRange(static_cast<const uint8_t *>(data), count);
        FileUnlock(file, data);
        FileClose(file);
        return data != nullptr;
    }
    // Other errors come from an open archive, where the stream is simply not available; a copy in
    // memory must not answer for it.
    if (error != FILE_ERROR_ARGUMENT)
        return false;
    auto it = s_streams.find({fileId, streamId});
    bytes->SetCount(0);
    if (it == s_streams.end())
        return false;
    bytes->AddRange(it->second.data(), uint32_t(it->second.size()));
    return true;
}

void GcStoreWrite(uint32_t fileId, uint32_t streamId, const void *data, uint32_t bytes) {
    CCritSectLock lock(&s_lock);
    uint32_t error = 0;
    if (HFile file = FileOpenInArchive(nullptr, fileId, streamId, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, &error)) {
        FileWrite(file, data, bytes);
        FileClose(file);
        return;
    }
    // Any other failure drops the write, and the caller is not told.
    if (error != FILE_ERROR_ARGUMENT)
        return;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    s_streams[{fileId, streamId}].assign(p, p + bytes);
}

void GcStoreDelete(uint32_t fileId) {
    CCritSectLock lock(&s_lock);
    // Clears both places, and in the map each stream of the file.
    FileDelete(nullptr, fileId);
    for (auto it = s_streams.begin(); it != s_streams.end();) {
        if (it->first.first == fileId)
            it = s_streams.erase(it);
        else
            ++it;
    }
}

void GcStoreClear() {
    CCritSectLock lock(&s_lock);
    s_streams.clear();
}

uint32_t GcStoreGetSeconds() {
    // Setting a null clock brings back the system time.
    return s_seconds ? s_seconds() : TimeGetSeconds();
}

void GcStoreSetSecondsClock(uint32_t (*clock)()) {
    s_seconds = clock;
}
