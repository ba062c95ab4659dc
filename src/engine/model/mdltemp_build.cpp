// Temporary: the parts of the record, material, texture and effect modules
// that instances call, in their least form, until those modules arrive.
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/services/riff.h"
#include "engine/gr/grtex2d.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// The two records of one file, created together on first load and deleted together by
// ModelFileFlushUnused.
struct Pair {
    CModelGeometry *geom = nullptr;
    CModelSkeleton *skel = nullptr;
};
std::map<std::u16string, Pair> s_loaded;
// Records whose instance count has dropped to zero. A record that was loaded but never given an
// instance is not listed.
std::vector<CModelFile *> s_unusedTemp;

// Folds only a to z, so names that differ in ASCII case share one entry; every other character
// must match exactly.
std::u16string Key(const char16_t *name) {
    std::u16string k(name);
    for (char16_t &c : k)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return k;
}

// Fills two fresh records from the expanded stream of an archive file. If the file can't be found
// or opened they stay as constructed, and since the map keeps them, the same name is not tried
// again until a flush removes the pair.
void LoadInto(const char16_t *fileName, CModelGeometry *g, CModelSkeleton *s) {
    uint32_t stream = 0;
    const uint32_t id = ExtractArchiveFileId(fileName, &stream);
    if (!id)
        return;
    HFile f = FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    if (!f)
        return;
    uint32_t bytes = 0;
    const void *data = FileLock(f, &bytes);
    HRiff riff = data ? RiffOpen(1, bytes, data) : nullptr;
    if (riff) {
        // Name lists come before the geometry and skeleton chunks, because the skeleton loader
        // checks its sound, lineage and event model indexes against them.
        MdlNameListLoadChunk(&g->m_baseTexNames, riff, MDL_CHUNK_BASE_TEX_NAMES);
        MdlNameListLoadChunk(&g->m_amatNames, riff, MDL_CHUNK_AMAT_NAMES);
        MdlNameListLoadChunk(&s->m_soundNames, riff, MDL_CHUNK_SOUND_NAMES);
        MdlNameListLoadChunk(&s->m_lineageNames, riff, MDL_CHUNK_LINEAGE_NAMES);
        MdlNameListLoadChunk(&s->m_eventModelNames, riff, MDL_CHUNK_EVENT_MODEL_NAMES);
        uint32_t n = 0;
        if (const auto *c = static_cast<const uint8_t *>(RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &n))) {
            MdlLoadGeometryChunk(g, c, c + n);
            RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
        }
        if (const auto *c = static_cast<const uint8_t *>(RiffChunkLock(riff, MDL_CHUNK_SKELETON, &n))) {
            MdlLoadSkeletonChunk(s, c, c + n);
            RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
        }
        // The RIFF reader works on the locked file bytes, so it is closed before they are
        // unlocked.
        HandleClose(HandleToRec(riff));
    }
    if (data)
        FileUnlock(f, data);
    FileClose(f);
}

}  // namespace

std::u16string MdlPrintableName(const char16_t *fileName) {
    return fileName ? std::u16string(fileName) : std::u16string();
}

void MdlLoadFile(const char16_t *fileName, CModelGeometry **geom, CModelSkeleton **skel, HFile *file) {
    // Looking up a new name inserts an empty Pair, and its null geom marks a first load. No
    // instance reference is taken here; callers add their own.
    Pair &p = s_loaded[Key(fileName)];
    if (!p.geom) {
        p.geom = new CModelGeometry;
        p.skel = new CModelSkeleton;
        p.geom->m_fileName = p.skel->m_fileName = fileName;
        LoadInto(fileName, p.geom, p.skel);
    }
    *geom = p.geom;
    *skel = p.skel;
    // LoadInto has already closed the file, so there is no handle to pass on.
    if (file)
        *file = nullptr;
}

void ModelFileAddInstance(CModelFile *record) {
    // Must be tested before the increment: only a count going from 0 to 1 can have the record on
    // the unused list.
    if (!record->m_instanceCount)
        s_unusedTemp.erase(std::remove(s_unusedTemp.begin(), s_unusedTemp.end(), record), s_unusedTemp.end());
    ++record->m_instanceCount;
}

// Needs a reference to give up. The last release only lists the record as unused; it stays loaded
// and can be taken up again.
void ModelFileRelease(CModelFile *record, uint32_t) {
    ASSERTMSG(record->m_instanceCount, "m_instanceCount");
    if (!--record->m_instanceCount)
        s_unusedTemp.push_back(record);
}

bool ModelFileIsUnused(const CModelFile *record) {
    return std::find(s_unusedTemp.begin(), s_unusedTemp.end(), record) != s_unusedTemp.end();
}

uint32_t ModelFileUnusedCount() {
    return uint32_t(s_unusedTemp.size());
}

void ModelFileSweepUnused() {}

void ModelFileFlushUnused() {
    // Only whole pairs go, so the map never names a destroyed record.
    for (auto it = s_loaded.begin(); it != s_loaded.end();) {
        Pair p = it->second;
        // One half still in use keeps both, since the map entry names the two together.
        if (p.geom->m_instanceCount || p.skel->m_instanceCount) {
            ++it;
            continue;
        }
        // Taken off the unused list before deletion, so no dangling pointer stays there; a half
        // that was never listed is unaffected.
        s_unusedTemp.erase(std::remove(s_unusedTemp.begin(), s_unusedTemp.end(), p.geom), s_unusedTemp.end());
        s_unusedTemp.erase(std::remove(s_unusedTemp.begin(), s_unusedTemp.end(), p.skel), s_unusedTemp.end());
        for (CModelMtls *set : p.geom->m_lMtls) {
            for (HGrMaterial h : set->mtls)
                HandleCloseSafe(HandleToRec(h));
            delete set;
        }
        for (HGrTexture t : p.geom->m_baseTexs)
            HandleCloseSafe(HandleToRec(t));
        delete p.geom;
        delete p.skel;
        it = s_loaded.erase(it);
    }
}

void ModelPreloadService() {}
void ModelPreloadShutdown() {}

// One plain material per index, on a white texture.
void ModelMtlsGet(CModelGeometry *geom, int32_t kind, const HGrTexture *, uint32_t, CModelMtls **mtls, uint32_t *) {
    // A set of the same kind is shared, so each call must be matched by one ModelMtlsRelease.
    for (CModelMtls *set : geom->m_lMtls)
        if (set->kind == kind) {
            ++set->refCount;
            *mtls = set;
            return;
        }
    auto *set = new CModelMtls;
    set->geom = geom;
    set->kind = kind;
    set->count = geom->m_layeredMtls.mtlCount + geom->m_binaryMtls.mtlCount;
    const uint32_t white = kind == MODEL_MTL_KIND_TRANSLUCENT ? 0x80FFFFFF : 0xFFFFFFFF;
    for (uint32_t i = 0; i < set->count; ++i) {
        HGrMaterial m = nullptr;
        const MdlLayeredMtls &L = geom->m_layeredMtls;
        // The tests run in this order because each guards the next read: i before texSlot[i], then
        // the slot before m_baseTexs. Anything that fails one gets the solid material.
        if (kind == 0 && i < L.mtlCount && i < L.layerCount && L.texSlot[i] < geom->m_baseTexs.size() &&
            geom->m_baseTexs[L.texSlot[i]]) {
            // A negative coordinate source is passed on as 0.
            const int32_t source = std::max(L.coordSource[i], 0);
            m = GrMaterialCreate(1, &geom->m_baseTexs[L.texSlot[i]], &L.texOp[i], &L.flags[i], &source, nullptr, 0,
                                 0);
        }
        // One entry is pushed per index whatever happened above, so mtls stays as long as count.
        set->mtls.push_back(m ? m : GrMaterialCreateSolid(&white, 0, 0));
    }
    set->refCount = 1;
    geom->m_lMtls.push_back(set);
    *mtls = set;
}

// A set that reaches zero stays in m_lMtls, where the next ModelMtlsGet of its kind finds it; it
// is deleted with its geometry.
void ModelMtlsRelease(CModelGeometry *, CModelMtls *mtls) {
    ASSERTMSG(mtls->refCount, "refCount");
    --mtls->refCount;
}

void ModelMtlsPurge(uint32_t) {}
void ModelMtlsFreeUnused() {}
void ModelMtlsShutdown() {}

bool ModelMaterialsReady(const CModel *) {
    return true;
}

// Returns the previous mode, so that a caller can put it back.
uint32_t ModelInstSetDisplayMode(CModel *m, uint32_t mode) {
    const uint32_t old = m->m_displayMode;
    m->m_displayMode = mode;
    return old;
}

void ModelInstSetBlitTexture(CModel *, uint32_t, HGrTexture) {}

// Base textures opened by their names as paths.
void ModelLoadTextures(CModelGeometry *geom, uint32_t, HGrTexture *, uint32_t) {
    // Bounded by both the slots and the names, as the two lists may differ in length. Slots
    // already filled are skipped, so a repeated call opens only what is still empty.
    for (uint32_t i = 0; i < geom->m_baseTexs.size() && i < geom->m_baseTexNames.count; ++i)
        if (!geom->m_baseTexs[i])
            geom->m_baseTexs[i] = GrTextureCreateFromFile(geom->m_baseTexNames.names[i], 0);
}

void ModelInstEffectAdd(CModel *, uint32_t) {}
void ModelInstEffectRemove(CModel *, uint32_t) {}
void ModelInstSetEffectParam(CModel *, uint32_t, const uint32_t *) {}
