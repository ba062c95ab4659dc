// Preloading model files: opening the expanded stream starts the archive's
// read; once the bytes are in memory one instance of the model is created
// and kept, so that its shared records stay loaded for the caller's own
// create. Finished preloads are evicted oldest first beyond the limit.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <list>
#include <unordered_map>

namespace {

struct PreloadRecord {
    uint32_t fileId = 0;
    HFile file = nullptr;    // the open read, null once finished
    HModel model = nullptr;  // null while pending, and for a read that never opened
    bool pending = false;
};

using PreloadList = std::list<PreloadRecord>;

PreloadList s_lru;  // oldest first
std::unordered_map<uint32_t, PreloadList::iterator> s_table;
std::vector<uint32_t> s_pending;  // file ids, in the order the reads started
const ModelPreloadReads *s_reads = nullptr;

HFile OpenRead(uint32_t fileId) {
    if (s_reads)
        return s_reads->open(fileId);
    return FileOpenInArchive(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
}

bool IsReady(const PreloadRecord *r) {
    return s_reads ? s_reads->ready(r->fileId, r->file) : FileIsReady(r->file);
}

void Finish(PreloadRecord *r) {
    if (!r->pending || !IsReady(r))
        return;
    char16_t path[3];
    BuildArchiveFilePath(r->fileId, path);
    const float origin[3] = {0, 0, 0};
    r->model = ModelCreate(path, origin);
    r->pending = false;
    s_pending.erase(std::find(s_pending.begin(), s_pending.end(), r->fileId));
    FileClose(r->file);
    r->file = nullptr;
}

void Destroy(PreloadList::iterator it) {
    if (it->pending)
        s_pending.erase(std::find(s_pending.begin(), s_pending.end(), it->fileId));
    FileClose(it->file);
    HandleCloseSafe(HandleToRec(it->model));
    s_table.erase(it->fileId);
    s_lru.erase(it);
}

}  // namespace

bool ModelPreload(const char16_t *fileName) {
    ASSERT(fileName);
    const uint32_t id = ExtractArchiveFileId(fileName, nullptr);
    if (!id)
        return true;
    if (auto found = s_table.find(id); found != s_table.end()) {
        PreloadList::iterator it = found->second;
        Finish(&*it);
        s_lru.splice(s_lru.end(), s_lru, it);
        return !it->pending;
    }
    if (MdlFindLoaded(MDL_FILE_KIND_GEOMETRY, fileName) || !FileExists(nullptr, id, MDL_STREAM_EXPANDED))
        return true;
    PreloadRecord r;
    r.fileId = id;
    r.file = OpenRead(id);
    // A read that did not open is never polled: it counts as finished, and
    // the caller's own create reports the file.
    r.pending = r.file != nullptr;
    auto it = s_lru.insert(s_lru.end(), r);
    s_table.emplace(id, it);
    if (r.pending)
        s_pending.push_back(id);
    Finish(&*it);
    return !it->pending;
}

void ModelPreloadService() {
    const std::vector<uint32_t> pending = s_pending;
    for (uint32_t id : pending)
        if (auto found = s_table.find(id); found != s_table.end())
            Finish(&*found->second);
    for (auto it = s_lru.begin(); it != s_lru.end() && s_lru.size() > MODEL_PRELOAD_MAX;) {
        auto next = std::next(it);
        if (!it->pending)
            Destroy(it);
        it = next;
    }
}

void ModelPreloadShutdown() {
    while (!s_lru.empty())
        Destroy(s_lru.begin());
}

uint32_t ModelPreloadCount() {
    return uint32_t(s_lru.size());
}

void ModelPreloadSetReads(const ModelPreloadReads *reads) {
    s_reads = reads;
}
