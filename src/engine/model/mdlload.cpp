// Loading the shared records of a model file: found in the cache by kind and
// name, else created empty, cached and filled from the expanded stream
// (expanded from the compressed stream first when it is missing). A stale
// expanded stream shows as a skeleton that does not load: the file is
// expanded again once and the skeleton read from the new stream.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t PATH_CHARS = 260;
// Below this height, or this few level-2 indexes in a single submodel, an
// impostor is not worth drawing.
constexpr float IMPOSTOR_MIN_HEIGHT = 2.0f;
constexpr uint32_t IMPOSTOR_MIN_INDEXES = 300;

// Records being filled by a load further up the stack: a lineage member
// that fails must not destroy one of them.
std::vector<const CModelFile *> s_loading;


// Stream 2 of an archive-id name, expanded first when missing (not for
// writing); the operating-system file of any other name.
HFile Open(const char16_t *fileName, uint32_t flags, uint32_t *error) {
    const uint32_t id = ExtractArchiveFileId(fileName, nullptr);
    if (!id)
        return FileOpen(fileName, flags, error);
    HFile file = FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, flags, error);
    if (file || (flags & FILE_OPEN_WRITE))
        return file;
    if (!FileExists(nullptr, id, MDL_STREAM_COMPRESSED))
        return nullptr;
    MdlExpandCompressed(id);
    return FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, flags, error);
}

void LogOpenFailed(const char16_t *fileName, uint32_t error) {
    LogMsgA(2, "Model: file '%S' could not be opened (%u)", MdlPrintableName(fileName).c_str(), error);
}

// A locked model file opened as a chunk file in place; closed in reverse.
struct Locked {
    const void *data = nullptr;
    HRiff riff = nullptr;
};

bool Lock(const char16_t *fileName, HFile file, Locked *out) {
    uint32_t bytes = 0;
    out->data = FileLock(file, &bytes);
    const uint8_t type = RiffGetType(bytes, out->data);
    if (type == MDL_FILE_TYPE_MODEL || type == MDL_FILE_TYPE_UI_IMPOSTOR)
        out->riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, out->data);
    if (!out->riff) {
        LogMsgA(2, "Model: invalid model file '%S'", MdlPrintableName(fileName).c_str());
        FileUnlock(file, out->data);
        out->data = nullptr;
        return false;
    }
    return true;
}

void Unlock(HFile file, Locked *l) {
    HandleClose(HandleToRec(l->riff));
    FileUnlock(file, l->data);
    *l = {};
}

// Chunk 4000 or 4001 after its version word check: 0 (also when missing)
// or a load code.
template <class Record, class Load>
uint32_t LoadChunk(Record *record, HRiff riff, uint32_t id, Load load) {
    uint32_t bytes = 0;
    const auto *chunk = static_cast<const uint8_t *>(RiffChunkLock(riff, id, &bytes));
    if (!chunk)
        return 0;
    uint32_t code = MDL_LOAD_VERSION;
    if (bytes >= 4 && MdlRead32(chunk) == MDL_CHUNK_VERSION)
        code = load(record, chunk, chunk + bytes);
    RiffChunkUnlock(riff, id);
    return code;
}

void ReleaseLineage(CModelSkeleton *skel) {
    std::vector<CModelSkeleton *> lineage = std::move(skel->m_lineage);
    skel->m_lineage.clear();
    for (CModelSkeleton *member : lineage)
        if (member)
            ModelFileRelease(member, 0);
}

// The file a lineage name names: an archive-id name as it is, a relative
// path joined to the model's folder. Anything else is bad file data.
bool LineagePath(const char16_t *name, const char16_t *modelFileName, std::u16string *out) {
    if (ExtractArchiveFileId(name, nullptr)) {
        *out = name;
        return true;
    }
    if (!*name || !PathIsRelative(name))
        return false;
    char16_t dir[PATH_CHARS], joined[PATH_CHARS];
    PathGetDir(dir, modelFileName, PATH_CHARS);
    PathJoin(joined, dir, name, PATH_CHARS);
    *out = joined;
    return true;
}

void LoadGeometry(CModelGeometry *g, const char16_t *fileName, HRiff riff) {
    MdlNameListLoadChunk(&g->m_baseTexNames, riff, MDL_CHUNK_BASE_TEX_NAMES);
    MdlNameListLoadChunk(&g->m_amatNames, riff, MDL_CHUNK_AMAT_NAMES);
    const uint32_t code = LoadChunk(g, riff, MDL_CHUNK_GEOMETRY, MdlLoadGeometryChunk);
    if (code) {
        MdlLogLoadFailed(fileName, code);
        MdlGeometryEmpty(g);
    }
    if (!ExtractArchiveFileId(fileName, nullptr))
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_OS_PATH;
}

// A flat or tiny model draws no better as an impostor.
void CheckImpostor(CModelSkeleton *s, const CModelGeometry *g) {
    if (!g->m_geoCount || !(s->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        return;
    const float height = std::fabs(s->m_cylinders[0].top - s->m_cylinders[0].bottom);
    uint64_t indexes = 0;
    for (const MdlGeoset &geo : g->m_geoHdrs)
        indexes += geo.indexCount[2];
    const bool small = indexes < IMPOSTOR_MIN_INDEXES && ModelSubmodelCount(g) <= 1;
    if (height < IMPOSTOR_MIN_HEIGHT || small)
        s->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
}

// Fills the new records from the open file; false when the file is no
// model file (the records stay empty).
bool Fill(const char16_t *fileName, HFile *file, CModelGeometry *newGeom, CModelSkeleton *newSkel) {
    Locked l;
    if (!Lock(fileName, *file, &l))
        return false;
    if (newSkel && MdlLoadSkeleton(newSkel, fileName, l.riff)) {
        LogMsgA(1, "Model: rebloating '%S'", MdlPrintableName(fileName).c_str());
        MdlSkeletonEmpty(newSkel);
        Unlock(*file, &l);
        // The open handle may still show the stale bytes: the expanded
        // stream is opened again once it has been rewritten.
        if (const uint32_t id = ExtractArchiveFileId(fileName, nullptr)) {
            MdlExpandCompressed(id);
            uint32_t error = 0;
            HFile again = FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, &error);
            if (!again) {
                LogOpenFailed(fileName, error);
                return false;
            }
            FileClose(*file);
            *file = again;
        }
        if (!Lock(fileName, *file, &l))
            return false;
        MdlLoadSkeleton(newSkel, fileName, l.riff);
    }
    if (newGeom)
        LoadGeometry(newGeom, fileName, l.riff);
    if (newSkel && newGeom)
        CheckImpostor(newSkel, newGeom);
    Unlock(*file, &l);
    return true;
}

template <class Record>
Record *FindOrCreate(uint32_t kind, const char16_t *fileName, Record *(*alloc)(const char16_t *), bool *created) {
    if (CModelFile *found = ModelFileCacheFind(kind, fileName))
        return static_cast<Record *>(found);
    Record *record = alloc(fileName);
    ModelFileCacheAdd(record);
    *created = true;
    return record;
}

}  // namespace

void MdlExpandCompressed(uint32_t fileId) {
    HFile source = FileOpenInArchive(nullptr, fileId, MDL_STREAM_COMPRESSED, FILE_OPEN_READ, nullptr);
    if (!source)
        return;
    uint32_t bytes = 0;
    const void *data = FileLock(source, &bytes);
    if (data && bytes)
        MdlBloat(fileId, bytes, data, nullptr);
    FileUnlock(source, data);
    FileClose(source);
}

std::u16string MdlPrintableName(const char16_t *fileName) {
    return MdlDecompPrintablePath(fileName);
}

void MdlLogLoadFailed(const char16_t *fileName, uint32_t code) {
    LogMsgA(2, "Model: load failed on '%S' (%u)", MdlPrintableName(fileName).c_str(), code);
}

uint32_t MdlFindLoaded(uint32_t kind, const char16_t *fileName) {
    return ModelFileCacheFind(kind, fileName) ? 1 : 0;
}

HFile MdlOpenExpanded(const char16_t *fileName, uint32_t openFlags) {
    ASSERT(fileName);
    uint32_t error = 0;
    HFile file = Open(fileName, openFlags, &error);
    if (!file && !(openFlags & FILE_OPEN_WRITE))
        LogOpenFailed(fileName, error);
    return file;
}

void MdlLoadFile(const char16_t *fileName, CModelGeometry **geom, CModelSkeleton **skel, HFile *file) {
    ASSERT(fileName);
    if (file)
        *file = nullptr;
    bool geomNew = false, skelNew = false;
    if (geom)
        *geom = FindOrCreate(MDL_FILE_KIND_GEOMETRY, fileName, ModelGeometryAlloc, &geomNew);
    if (skel)
        *skel = FindOrCreate(MDL_FILE_KIND_SKELETON, fileName, ModelSkeletonAlloc, &skelNew);
    if (!geomNew && !skelNew)
        return;
    CModelGeometry *newGeom = geomNew ? *geom : nullptr;
    CModelSkeleton *newSkel = skelNew ? *skel : nullptr;

    uint32_t error = 0;
    HFile opened = Open(fileName, FILE_OPEN_READ, &error);
    if (!opened) {
        LogOpenFailed(fileName, error);
        return;
    }
    const size_t depth = s_loading.size();
    if (newGeom)
        s_loading.push_back(newGeom);
    if (newSkel)
        s_loading.push_back(newSkel);
    const bool filled = Fill(fileName, &opened, newGeom, newSkel);
    s_loading.resize(depth);
    if (file && filled)
        *file = opened;
    else
        FileClose(opened);
}

uint32_t MdlLoadSkeleton(CModelSkeleton *skel, const char16_t *fileName, HRiff riff) {
    ASSERT(skel && fileName && riff);
    ReleaseLineage(skel);
    MdlNameListLoadChunk(&skel->m_soundNames, riff, MDL_CHUNK_SOUND_NAMES);
    MdlNameListLoadChunk(&skel->m_lineageNames, riff, MDL_CHUNK_LINEAGE_NAMES);
    MdlNameListLoadChunk(&skel->m_eventModelNames, riff, MDL_CHUNK_EVENT_MODEL_NAMES);
    skel->m_lineage.assign(skel->m_lineageNames.count, nullptr);

    const uint32_t code = LoadChunk(skel, riff, MDL_CHUNK_SKELETON, MdlLoadSkeletonChunk);
    if (code) {
        MdlLogLoadFailed(fileName, code);
        MdlSkeletonEmpty(skel);  // also the default cylinders
        return code;
    }

    for (uint32_t i = 0; i < skel->m_lineageNames.count; ++i) {
        std::u16string path;
        CModelSkeleton *member = nullptr;
        if (LineagePath(skel->m_lineageNames.names[i], fileName, &path))
            MdlLoadFile(path.c_str(), nullptr, &member, nullptr);
        // A member that a load above is filling closes a circle of
        // references that would never be released: refused like a bad one.
        const bool loading = std::find(s_loading.begin(), s_loading.end(), member) != s_loading.end();
        if (!member || loading || !MdlSkeletonIsValid(member)) {
            MdlLogLoadFailed(fileName, MDL_LOAD_LINEAGE_INVALID);
            // Only a record nobody holds can go; a later request then tries
            // it again.
            if (member && !loading && !member->m_instanceCount)
                ModelFileDestroy(member);
            ReleaseLineage(skel);
            MdlSkeletonEmpty(skel);
            return MDL_LOAD_TRAILING;
        }
        skel->m_lineage[i] = member;
        ModelFileAddInstance(member);
    }
    return 0;
}
