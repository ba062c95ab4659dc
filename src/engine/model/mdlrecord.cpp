// Lifetime of the shared file records: instance counts, the list of records
// nobody uses (parked for a second so that a model recreated right away
// finds its data), the sweep that destroys expired ones, and the loader's
// cache by kind and case-insensitive name.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t UNUSED_DELAY_MS = 1000;
constexpr uint32_t CACHE_SLOTS = 1024;  // a power of two

// Oldest first; each expiry is at most the delay later than the one before.
MdlFileList s_unused;
std::vector<std::vector<CModelFile *>> s_cache(CACHE_SLOTS);
uint32_t s_cacheCount = 0;

std::vector<CModelFile *> &CacheSlot(uint32_t hash) {
    return s_cache[hash & (CACHE_SLOTS - 1)];
}

void UnlinkUnused(CModelFile *record) {
    if (!record->m_unused)
        return;
    s_unused.erase(record->m_unusedAt);
    record->m_unusedAt = {};
    record->m_unused = false;
}

void CacheRemove(CModelFile *record) {
    if (!record->m_cached)
        return;
    std::vector<CModelFile *> &slot = CacheSlot(record->m_nameHash);
    slot.erase(std::find(slot.begin(), slot.end(), record));
    record->m_cached = false;
    --s_cacheCount;
}

}  // namespace

CModelGeometry *ModelGeometryAlloc(const char16_t *fileName) {
    ASSERT(fileName);
    auto *g = new CModelGeometry;
    g->m_fileName = fileName;
    return g;
}

CModelSkeleton *ModelSkeletonAlloc(const char16_t *fileName) {
    ASSERT(fileName);
    auto *s = new CModelSkeleton;  // default cylinders {36, 72, 0}
    s->m_fileName = fileName;
    return s;
}

void ModelFileAddInstance(CModelFile *record) {
    ASSERTMSG(record, "node");
    UnlinkUnused(record);
    ++record->m_instanceCount;
}

void ModelFileRelease(CModelFile *record, uint32_t destroyNow) {
    ASSERT(record && record->m_instanceCount);
    if (--record->m_instanceCount)
        return;
    ASSERTMSG(!record->m_unused, "!s_unused.IsLinked(this)");
    if (destroyNow) {
        ModelFileDestroy(record);
        return;
    }
    record->m_unusedAt = s_unused.insert(s_unused.end(), record);
    record->m_unused = true;
    record->m_expiry = TimeGetMs() + UNUSED_DELAY_MS;
}

void ModelFileSweepUnused() {
    const uint32_t now = TimeGetMs();
    while (!s_unused.empty()) {
        CModelFile *head = s_unused.front();
        if (int32_t(now - head->m_expiry) <= 0)
            break;
        ModelFileDestroy(head);
    }
}

void ModelFileFlushUnused() {
    // A skeleton's destruction may park its parent and lineage here: they go too.
    while (!s_unused.empty())
        ModelFileDestroy(s_unused.front());
}

void ModelFileDestroy(CModelFile *record) {
    ASSERT(record);
    UnlinkUnused(record);
    CacheRemove(record);
    if (record->m_kind == MDL_FILE_KIND_GEOMETRY) {
        delete static_cast<CModelGeometry *>(record);
        return;
    }
    auto *s = static_cast<CModelSkeleton *>(record);
    ModelSkeletonTeardown(s);
    delete s;
}

void ModelSkeletonTeardown(CModelSkeleton *skel) {
    ASSERT(skel);
    std::vector<CModelSkeleton *> lineage = std::move(skel->m_lineage);
    skel->m_lineage.clear();
    for (CModelSkeleton *member : lineage)
        if (member)
            ModelFileRelease(member, 0);
    // A private copy's sections point into its parent's, which outlives
    // them through the reference released last.
    CModelSkeleton *parent = skel->m_parent;
    skel->m_parent = nullptr;
    MdlSkeletonEmpty(skel);
    MdlNameListClear(&skel->m_soundNames);
    MdlNameListClear(&skel->m_lineageNames);
    MdlNameListClear(&skel->m_eventModelNames);
    if (parent)
        ModelFileRelease(parent, 0);
}

CModelFile *ModelFileCacheFind(uint32_t kind, const char16_t *fileName) {
    ASSERT(fileName);
    const uint32_t hash = StrHashI(fileName);
    for (CModelFile *record : CacheSlot(hash))
        if (record->m_nameHash == hash && record->m_kind == kind && !StrCmpI(record->m_fileName.c_str(), fileName))
            return record;
    return nullptr;
}

void ModelFileCacheAdd(CModelFile *record) {
    ASSERT(record && !record->m_cached);
    record->m_nameHash = StrHashI(record->m_fileName.c_str());
    CacheSlot(record->m_nameHash).push_back(record);
    record->m_cached = true;
    ++s_cacheCount;
}

uint32_t ModelFileCacheCount() {
    return s_cacheCount;
}

bool ModelFileIsUnused(const CModelFile *record) {
    return record->m_unused;
}

uint32_t ModelFileUnusedCount() {
    return uint32_t(s_unused.size());
}
