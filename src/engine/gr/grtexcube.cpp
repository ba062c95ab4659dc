/*
 * Keeps the texel data of cube textures, made from a memory block or loaded from a file, and hands
 * it to the driver one face and level at a time. Requests for the same share key and mip choice
 * meet in s_files and use one data object. A file that is not loaded at once waits in s_pending,
 * where GrTextureCubeLoadPump retries it; Describe finishes the load itself if the file is already
 * open. Until texels arrive, the driver sees a 4x4 DXT1 placeholder, and a failed load puts that
 * placeholder in for good. MarkDirty and Describe work as a pair: the first announces a change,
 * the second re-arms the announcement.
 */
#include "engine/gr/grtexcube.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexfile.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmip.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <string>

namespace {

class CIGrTextureCubeData;

// Ties a file to the data it fills. It stays in s_files after loading so that later requests can
// share the data. Once creation has finished, the data owns it through m_file and destroys it; the
// data pointer here holds no reference.
struct CubeFile {
    std::u16string name;  // the sharing key
    std::u16string path;  // what is opened
    uint32_t key;  // 1 when mip levels are wanted
    // Value of s_frame at creation or at the last retry by the pump, which spaces the retries.
    uint32_t frameStamp;
    CIGrTextureCubeData *data;
    HFile file = nullptr;
    bool pending = false;
};

// Later means that the entry stays pending. Failure is returned only for a missing file outside
// the archive; a file that opens but cannot be used gives Success with the placeholder in place.
enum class LoadResult { Success, Later, Failure };

uint32_t s_cubeCount = 0;
uint32_t s_frame = 0;
std::map<std::pair<std::u16string, uint32_t>, CubeFile *> s_files;
// Ordered by frameStamp, oldest first, because new and retried entries are stamped with the
// current frame and go to the tail. The pump relies on this.
std::list<CubeFile *> s_pending;

void Unpend(CubeFile *entry) {
    GrTextureFileUnpend(s_pending, entry);
}

void ToTail(CubeFile *entry) {
    GrTextureFileToTail(s_pending, entry);
}

// Unlinks the entry from the queue and the map before deleting it, so neither keeps a dangling
// pointer. The erase needs the name and key, so it must come before the delete.
void DestroyEntry(CubeFile *entry) {
    Unpend(entry);
    s_files.erase({entry->name, entry->key});
    if (entry->file)
        FileClose(entry->file);
    delete entry;
}

class CIGrTextureCubeData final : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags) {
        m_flags = GrTextureNormalizeFlags(flags);
        ++s_cubeCount;
    }

    ~CIGrTextureCubeData() override {
        GrImageFree(m_bits);
        // Null for data made from memory and after a missing file, whose entry was already
        // destroyed by the creating call.
        if (m_file)
            DestroyEntry(m_file);
        ASSERTMSG(s_cubeCount, "s_textureCubeCount");
        --s_cubeCount;
    }

    void AddOwner(CIGrTextureView *view, bool readOnly) override {
        // Data that cannot be modified has at most one owning view; further handles share that
        // view through m_readOnlyTexture.
        if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
            ASSERTMSG(!m_ownerCount, "!m_ownerCount");
        GrIdObjectAddRef(this);
        ++m_ownerCount;
        if (readOnly) {
            ASSERTMSG(!m_readOnlyTexture, "!m_readOnlyTexture");
            m_readOnlyTexture = view;
        }
    }

    void ReleaseOwner(CIGrTextureView *view) override {
        if (m_readOnlyTexture == view)
            m_readOnlyTexture = nullptr;
        ASSERTMSG(m_ownerCount, "m_ownerCount");
        --m_ownerCount;
        // Gives back the reference that AddOwner took. It comes last because it may destroy this
        // object.
        GrIdObjectRelease(this);
    }

    void DiscardBits() override {}
    CIGrTextureData *Duplicate(uint32_t) override {
        ASSERT(0);
        return nullptr;
    }
    void Update() override {}
    void Describe(Coord2u *dims, uint32_t *levels, uint32_t *flags) override;
    uint32_t GetFlags() override { return m_flags; }
    // Without texels the format must agree with the 4x4 size that Describe reports and the block
    // that DdiTextureCubeBlt reads. Render targets have no texels either, but their format is
    // real.
    GrFormat GetFormat() override {
        return (m_bits || (m_flags & DDI_TEXTURE_RENDER_TARGET)) ? m_format : GR_FORMAT_DXT1;
    }
    uint32_t GetType() override { return DDI_TEXTURE_CUBE; }
    uint32_t IsReady() override { return m_ready; }
    uint32_t PrepareModify() override { return 0; }
    bool WriteImageFile(const char16_t *) override { return false; }

    void SetBits(ImgCubeBits source, GrFormat format, Coord2u dims, uint32_t given, uint32_t wanted, bool transfer,
                 bool *rejected);
    void SetPlaceholder(const char16_t *message, const char16_t *path);
    void MarkDirty();

    ImgCubeBits m_bits = nullptr;
    Coord2u m_dims{0, 0};
    CubeFile *m_file = nullptr;
    uint32_t m_flags = 0;
    GrFormat m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTextureView *m_readOnlyTexture = nullptr;
    // Set once texels or the placeholder are in place, and not cleared afterwards.
    uint32_t m_ready = 0;
    // Set from a change until the next Describe.
    uint32_t m_dirty = 0;
};

void CIGrTextureCubeData::MarkDirty() {
    m_ready = 1;
    // Notifies once per description: two changes before the next Describe send a single notice.
    if (!m_dirty) {
        m_dirty = 1;
        GrIdNotifyFree(DDI_ID_TEXTURE, m_id);
    }
}

// Stores the level count first and then adopts, copies or skips the source. With transfer the
// block no longer belongs to the caller on return, whether adopted or freed; without it, the
// caller keeps the block. Example: an 8x8 block with given 1 and no level flags gets count 4; one
// level is copied per face and the other three are built from it.
void CIGrTextureCubeData::SetBits(ImgCubeBits source, GrFormat format, Coord2u dims, uint32_t given, uint32_t wanted,
                                  bool transfer, bool *rejected) {
    // Texels are set only once; a second call would leak the first block.
    ASSERTMSG(!m_bits, "!m_bits");
    uint32_t count;
    // The forced count is capped at the full chain: for 8x8, wanted 2 gives 2, but wanted 9 gives
    // 4.
    if (wanted && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        count = std::min(wanted, ImgCalcLevelCount(dims));
    else
        count = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(dims);
    // Only a block laid out for every level can be adopted; missing levels
    // are then built in place.
    bool valid = transfer && source && ImgMemValidateCube(source, format, dims, count);
    *rejected = transfer && source && !valid;
    // Stored even when no texels are kept, since a render target still reports its format, size
    // and levels.
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (valid) {
        m_bits = source;
    } else if (source && !(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
        m_bits = ImgMemAllocCube(format, dims, count);
        for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
            ImgBltImage(m_bits[face], nullptr, format, nullptr, source[face], nullptr, format, nullptr, dims,
                        std::min(count, given), 0, nullptr);
    }
    // Builds only the levels the source did not bring, in adopted and copied blocks alike.
    if (m_bits && given < count)
        for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
            GrTextureBuildLevels(m_bits[face], format, dims, std::max(given, 1u), count);
    // Handed-over memory that was copied (or not adopted) is ours to free.
    if (transfer && source && m_bits != source)
        GrImageFree(source);
    MarkDirty();
}

// Logs why the load failed and fills each face with the placeholder, so the texture counts as
// ready from then on. The message must hold one %s for the name.
void CIGrTextureCubeData::SetPlaceholder(const char16_t *message, const char16_t *path) {
    uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    char16_t idName[16];
    // An archive path is not readable text, so its id is logged instead: 0x1234 appears as
    // 0x001234. Even the largest id needs only 10 characters and the terminator.
    if (fileId)
        StrPrintf(idName, 16, u"%#08x", fileId);
    LogMsg(2, message, fileId ? idName : path);
    ASSERTMSG(!m_bits, "!m_bits");
    m_dims = Coord2u{4, 4};
    m_format = GR_FORMAT_DXT1;
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    if (!(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
        m_bits = ImgMemAllocCube(GR_FORMAT_DXT1, m_dims, m_levels);
        for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face) {
            // A 4x4 DXT1 level is a single block, so one copy fills level 0; the smaller levels
            // are built from it.
            std::memcpy(m_bits[face][0], g_grTexturePlaceholder, sizeof(g_grTexturePlaceholder));
            GrTextureBuildLevels(m_bits[face], GR_FORMAT_DXT1, m_dims, 1, m_levels);
        }
    }
    MarkDirty();
}

// Takes an entry as far as it can go now: open, wait until readable, decode, hand over. With wait
// the readiness check is skipped. The budget, if given, grows by the bytes read.
LoadResult LoadStep(CubeFile *entry, bool wait, uint32_t *budget) {
    if (!entry->pending)
        return LoadResult::Success;
    CIGrTextureCubeData *data = entry->data;
    const char16_t *path = entry->path.c_str();
    if (!entry->file) {
        uint32_t error = 0;
        entry->file = FileOpen(path, FILE_OPEN_READ, &error);
        if (!entry->file) {
            // An archive file may still arrive, so the entry stays queued. Any other missing file
            // is final.
            if (ExtractArchiveFileId(path, nullptr))
                return LoadResult::Later;
            data->SetPlaceholder(u"Cube texture '%s' file not found", path);
            Unpend(entry);
            return LoadResult::Failure;
        }
        ToTail(entry);
    }
    if (!wait && !FileIsReady(entry->file))
        return LoadResult::Later;
    uint32_t bytes = 0;
    const void *fileData = FileLock(entry->file, &bytes);
    if (budget)
        *budget += bytes;
    ImgCubeBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    bool result = GrImageDecodeCube(bytes, fileData, &bits, &format, &dims, &levels);
    ASSERTMSG(result == (bits != nullptr), "result == (bits != NULL)");
    // The decoded block does not depend on the file's memory, so the file can be closed before the
    // texels are handed over.
    FileUnlock(entry->file, fileData);
    FileClose(entry->file);
    entry->file = nullptr;
    // From here on LoadStep returns at once for this entry, so the texels cannot be set twice.
    Unpend(entry);
    if (!bits) {
        data->SetPlaceholder(u"Cube texture '%s' format unrecognized", path);
    } else if (dims.x <= 3 || dims.y <= 3) {
        // Both sides must be at least 4: 4x4 passes, 8x2 does not. The decoded block is still ours
        // here and must be freed.
        GrImageFree(bits);
        data->SetPlaceholder(u"Cube texture '%s' dimensions too small", path);
    } else if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y)) {
        // Reached by sizes such as 12x12, which are large enough but no power of two.
        GrImageFree(bits);
        data->SetPlaceholder(u"Cube texture '%s' dimensions not a power of two", path);
    } else {
        // A block that cannot be adopted is copied and freed.
        bool rejected = false;
        data->SetBits(bits, format, dims, levels, levels, true, &rejected);
    }
    return LoadResult::Success;
}

void CIGrTextureCubeData::Describe(Coord2u *dims, uint32_t *levels, uint32_t *flags) {
    // The driver needs the real size now, so an open file is loaded without waiting for the pump.
    // A file that could not be opened yet is left alone.
    if (!m_ready && m_file && m_file->file)
        LoadStep(m_file, true, nullptr);
    // Cleared after the load, which sets it: the values returned below already include that
    // change.
    m_dirty = 0;
    if (m_bits || (m_flags & DDI_TEXTURE_RENDER_TARGET)) {
        *dims = m_dims;
        *levels = m_levels;
    } else {
        *dims = Coord2u{4, 4};
        *levels = 1;
    }
    *flags = m_flags;
}

// The type check must come before the cast, since ids of 2-D textures share the same lookup.
CIGrTextureCubeData *CubeOf(uint32_t textureId) {
    CIGrTextureData *data = GrTextureDataFromId(textureId);
    ASSERTMSG(data->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    return static_cast<CIGrTextureCubeData *>(data);
}

}  // namespace

HGrTextureCube GrTextureCubeCreate(ImgCubeBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERTMSG(bits, "bits");
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(!GrTextureCheckDimsError(dims), "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERTMSG(levels, "levels");
    ASSERTMSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    auto *data = new CIGrTextureCubeData(flags);
    bool rejected = false;
    // With GR_TEXTURE_TRANSFER_OWNERSHIP the caller must not touch bits afterwards, even if the
    // block was not adopted: it has then been freed.
    data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0, &rejected);
    CIGrTextureView *view = GrTextureViewCreate(data, true);
    ASSERT(PropIsInteractive());
    return GrTextureCubeHandleCreate(view);
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t *fileName, uint32_t flags) {
    return GrTextureCubeCreateFromFileEx(fileName, fileName, flags);
}

// Data is found by shareKey, not by fileName: a later request with a known key gets the existing
// data and its own file name is not opened.
HGrTextureCube GrTextureCubeCreateFromFileEx(const char16_t *fileName, const char16_t *shareKey, uint32_t flags) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(shareKey, "shareKey");
    ASSERTMSG(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
    ASSERTMSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERTMSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    // Requests with and without mip levels get separate data, as their level counts differ.
    const uint32_t key = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CubeFile *entry = nullptr;
    CIGrTextureCubeData *data;
    auto found = s_files.find({shareKey, key});
    if (found != s_files.end()) {
        data = found->second->data;
        // Adds the new flags only; texels and levels already loaded stay as they are.
        data->m_flags |= GrTextureNormalizeFlags(flags);
    } else {
        data = new CIGrTextureCubeData(flags);
        entry = new CubeFile{shareKey, fileName, key, s_frame, data};
        s_files[{entry->name, key}] = entry;
        // Queued before the first LoadStep below, which does nothing for an entry that is not
        // pending.
        ToTail(entry);
    }
    CIGrTextureView *view = data->m_readOnlyTexture ? data->m_readOnlyTexture : GrTextureViewCreate(data, true);
    ASSERT(PropIsInteractive());
    HGrTextureCube handle = GrTextureCubeHandleCreate(view);
    if (entry) {
        if (LoadStep(entry, false, nullptr) == LoadResult::Failure) {
            // A missing file is not kept in the table, so the next request tries to open it again.
            // The data keeps its placeholder and m_file stays null.
            DestroyEntry(entry);
        } else {
            ASSERTMSG(!data->m_file, "!m_file");
            data->m_file = entry;
        }
    }
    return handle;
}

void GrTextureCubeLoadPump() {
    ++s_frame;
    uint32_t bytes = 0;
    while (!s_pending.empty()) {
        CubeFile *entry = s_pending.front();
        // The front entry is the oldest, so if it was tried less than 10 frames ago, so were the
        // rest: stamped at frame 5, it is due at 15. This also ends the loop, as entries retried
        // in this pass have age 0.
        if (s_frame - entry->frameStamp < 10)
            break;
        entry->frameStamp = s_frame;
        ToTail(entry);
        // A pending entry has opened its file once or names an archive
        // file; either way it cannot report a missing file here.
        LoadStep(entry, false, &bytes);
        // Checked after a load, so a pass can overshoot by one file: 60000 bytes and then 20000
        // stop it at 80000.
        if (bytes >= 65536)
            break;
    }
}

uint32_t GrTextureCubeGetLiveCount() {
    return s_cubeCount;
}

uint32_t GrTextureCubeGetPendingCount() {
    return uint32_t(s_pending.size());
}

// Copies one level of one face into dest, converted to destFormat. Render targets are refused
// because they keep no texels here.
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void *dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level) {
    CIGrTextureCubeData *data = CubeOf(textureId);
    ASSERTMSG(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT(face < IMG_CUBE_FACES);
    void *source = nullptr;
    GrFormat sourceFormat = GR_FORMAT_DXT1;
    Coord2u dims{0, 0};
    if (data->m_bits) {
        ASSERTMSG(level < data->m_levels, "level < m_levels");
        source = data->m_bits[face][level];
        sourceFormat = data->m_format;
        dims = ImgCalcLevelDims(data->m_dims, level);
    }
    if (!source) {
        source = const_cast<uint8_t *>(g_grTexturePlaceholder);
        sourceFormat = GR_FORMAT_DXT1;
        // The placeholder has only the sizes 4x4, 2x2 and 1x1, so any level above 2 is read as
        // 1x1.
        dims = ImgCalcLevelDims(Coord2u{4, 4}, std::min(level, 2u));
    }
    void *destSlot[1] = {dest};
    void *sourceSlot[1] = {source};
    uint32_t pitch[1] = {destPitch};
    uint32_t passes = 0;
    // One level of one face is copied, so each list passed here has a single slot.
    ImgBltImage(destSlot, nullptr, destFormat, pitch, sourceSlot, nullptr, sourceFormat, nullptr, dims, 1, 0, &passes);
    if (passes > 1)
        GrPerfNoteSlowConvert(__FILE__, __LINE__, "DdiTextureCubeBlt()", destFormat, sourceFormat, 0);
}
