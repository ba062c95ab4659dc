/*
 * Turns chunked material files and in-memory images into shared, interned materials. A creator
 * finds or makes a reference-counted holder for the image, builds a shader on it, and for files
 * starts a read that later update calls or the first need for data completes. Resolving then
 * checks the parameter and layer chunks against the textures and transforms the caller gave, and
 * may swap in a shader with the final driver flags. The name table, pending list and data table
 * are plain globals with no locking in this code, and the holder's destructor takes its entries
 * out of them.
 */
#include "engine/gr/grmatfile.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <unordered_map>

// ---- format

uint32_t GrMatFileWord(const uint8_t *p, uint32_t index) {
    // Assembling the word byte by byte makes the read independent of alignment and host byte
    // order: 04 00 00 00 gives 4. Nothing is bounds-checked here, so callers must know that index
    // lies inside their buffer.
    const uint8_t *w = p + size_t(index) * 4;
    return uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
}

namespace {

// Walks the chunks; answers false at a chunk whose size runs past the image.
template <class F>
bool WalkChunks(const uint8_t *data, size_t bytes, F &&visit) {
    // The 8-byte header plus an 8-byte chunk head needs 16 bytes, so anything shorter has no chunk
    // to visit and counts as intact. This also keeps an emptied image, whose data pointer may be
    // null, from being read.
    if (bytes <= 15)
        return true;
    size_t offset = GR_MATFILE_HEADER;
    while (offset + 8 <= bytes) {
        const uint32_t id = GrMatFileWord(data + offset, 0);
        const uint32_t size = GrMatFileWord(data + offset, 1);
        // The loop condition guarantees at least 8 bytes after offset, so the subtraction cannot
        // wrap. Comparing this way also avoids adding a huge size to offset.
        if (size > bytes - offset - 8)
            return false;
        // A visitor that answers true ends the walk early, and the chunks behind it stay
        // unchecked.
        if (visit(data + offset, id, size))
            return true;
        offset += 8 + size_t(size);
    }
    // Only a lone identifier word (or nothing) may follow the last chunk.
    return bytes - offset <= 4;
}

}  // namespace

bool GrMatFileChunksValid(const uint8_t *data, size_t bytes) {
    // The visitor never stops the walk, so every chunk up to the end or the first damaged one is
    // measured. With one empty chunk, 20 bytes pass (4 left over) and 21 fail (5 left over).
    return WalkChunks(data, bytes, [](const uint8_t *, uint32_t, uint32_t) { return false; });
}

const uint8_t *GrMatFileFindChunk(const uint8_t *data, size_t bytes, uint32_t chunkId, uint32_t *chunkBytes) {
    const uint8_t *found = nullptr;
    // The walk's own result is ignored: a chunk found before a damaged one is still returned. The
    // first match wins, and chunkBytes is left untouched when there is none.
    WalkChunks(data, bytes, [&](const uint8_t *chunk, uint32_t id, uint32_t size) {
        if (id != chunkId)
            return false;
        found = chunk;
        *chunkBytes = size;
        return true;
    });
    return found;
}

bool GrMatFileReadLayers(const uint8_t *chunk, uint32_t chunkBytes, GrMatFileLayers *layers) {
    // The size word does not count the identifier and itself, hence the 8 taken off: 24 data bytes
    // are needed for the layer count and the five offsets.
    if (chunkBytes < GR_MATFILE_GRSN_BYTES - 8)
        return false;
    const uint32_t n = GrMatFileWord(chunk, 2);
    if (!n || n > GR_MATFILE_MAX_LAYERS)
        return false;
    // Positions are measured from the identifier, so the end includes the 8-byte head. 64-bit sums
    // keep a large offset from wrapping back into range.
    const uint64_t end = uint64_t(chunkBytes) + 8;
    const uint8_t **arrays[5] = {&layers->ops, &layers->texArray, &layers->texTransform, &layers->flags,
                                 &layers->slots};
    for (uint32_t i = 0; i < 5; ++i) {
        const uint64_t field = 12 + uint64_t(i) * 4;  // offsets count from their own field
        // With two layers and a first offset of 20, the field at byte 12 gives a start of 32,
        // right behind the offsets. The array then ends at 40, so chunkBytes must be at least 32.
        const uint64_t start = field + GrMatFileWord(chunk, 3 + i);
        if (start + uint64_t(n) * 4 > end)
            return false;
        *arrays[i] = chunk + start;
    }
    layers->count = n;
    return true;
}

uint32_t GrMatFileMapOp(uint32_t fileOp) {
    // Ops 0 to 5 keep their number, 6 to 14 move up by one and 15 becomes 6. Anything past the
    // table falls back to 0.
    static const uint32_t s_ops[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
    return fileOp < 16 ? s_ops[fileOp] : 0;
}

uint32_t GrMatFileConvertFlags(uint32_t fileFlags) {
    // The lowest two bits keep their place, while bits 2 to 14 move up by one to make room for the
    // file's bit 21 at 0x4. For example 0x200004 becomes 0xC before the checks below.
    uint32_t f = fileFlags & 0x3;
    if (fileFlags & 0x200000)
        f |= 0x4;
    f |= (fileFlags & 0x7FFC) << 1;
    if (fileFlags & 0x10000)
        f |= 0x20000;
    if (fileFlags & 0x20000)
        f |= 0x40000;
    if (fileFlags & 0x100000)
        f |= 0x200000;
    // The and with opArg - 1 is nonzero exactly when more than one bit is set. Such a combination
    // is dropped whole instead of picking one of its bits.
    uint32_t opArg = f & GR_TEXFLAG_OP_ARG_MASK;
    if (opArg & (opArg - 1))
        f &= ~GR_TEXFLAG_OP_ARG_MASK;
    // Having all the bits of an argument mask set is treated as contradictory and clears them,
    // here for color and next for alpha.
    if ((f & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        f &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((f & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        f &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    // An argument op and its color or alpha selection survive only together. This must run after
    // the clearing above, which may have just removed one side.
    if (!(f & GR_TEXFLAG_OP_ARG_MASK))
        f &= ~(GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK);
    if (!(f & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)))
        f &= ~GR_TEXFLAG_OP_ARG_MASK;
    // An identity layer without an argument op has nothing to draw with.
    if (!(f & GR_TEXFLAG_OP_ARG_MASK))
        f &= ~GR_TEXFLAG_TEXTURE_IDENTITY;
    return f;
}

uint32_t GrMatFileDriverFlags(uint32_t fileFlags) {
    uint32_t d = 0;
    if (fileFlags & 0x1)
        d |= 0x4000;
    // Several file bits can lead to one driver bit and the reverse: 0x2 or 0x4 each give 0x80000,
    // while 0x8 alone sets two bits, one of which 0x40 also sets.
    if (fileFlags & 0x6)
        d |= 0x80000;
    if (fileFlags & 0x8)
        d |= 0x300000;
    if (fileFlags & 0x10)
        d |= 0x40000000;
    if (fileFlags & 0x20)
        d |= 0x20000;
    if (fileFlags & 0x40)
        d |= 0x100000;
    if (fileFlags & 0x80)
        d |= GR_SHADER_DRIVER_TRANSLUCENT;
    if (fileFlags & 0x100)
        d |= GR_SHADER_DRIVER_BLEND_PASSES;
    return d;
}

uint32_t GrMatFileSortOrder(uint32_t sortCode) {
    // The order is not monotonic in the code: 4 gives 7, while 5 gives 5.
    static const uint32_t s_orders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    return sortCode < 12 ? s_orders[sortCode] : 2;
}

// ---- data holders and pending files

namespace {

struct GrMaterialFile;

// Holds one image and is shared by the shaders built on it. It is deleted when the last reference
// goes, which also ends a read still in progress.
class GrMaterialBinary {
public:
    ~GrMaterialBinary();
    std::vector<uint8_t> m_data;
    // Means that loading is settled, not that it worked: after a failure it is set with m_data
    // empty.
    bool m_hasData = false;
    // Set only once the creator has started the load; the holder then owns the record and destroys
    // it with itself.
    GrMaterialFile *m_file = nullptr;
    uint32_t m_masks[4] = {};
    // Starts at zero, so whoever makes a holder must add a reference. Each FileShader keeps one,
    // and the creators hold one for the length of their call.
    uint32_t m_refs = 0;
    bool m_fromData = false;
    // Kept because the destructor needs the table key even when the image was rejected and m_data
    // is empty.
    size_t m_hash = 0;
    std::u16string m_name;
};

struct GrMaterialFile {
    std::u16string name;  // the sharing key
    std::u16string path;  // what is opened
    HFile file = nullptr;
    GrMaterialBinary *binary = nullptr;
    // Mirrors membership in s_pending, so Unpend can skip the list search; change the two only
    // together.
    bool pending = false;
};

std::map<std::u16string, GrMaterialFile *> s_fileNames;
std::list<GrMaterialFile *> s_pending;
std::unordered_multimap<size_t, GrMaterialBinary *> s_dataBinaries;

void Unpend(GrMaterialFile *rec) {
    if (rec->pending) {
        s_pending.remove(rec);
        rec->pending = false;
    }
}

void ToTail(GrMaterialFile *rec) {
    Unpend(rec);
    s_pending.push_back(rec);
    rec->pending = true;
}

// Closes a file still open and frees the name for a new record. The holder's m_file is not cleared
// here, so the caller must make sure nobody uses it afterwards.
void DestroyFile(GrMaterialFile *rec) {
    Unpend(rec);
    s_fileNames.erase(rec->name);
    if (rec->file)
        FileClose(rec->file);
    delete rec;
}

GrMaterialBinary::~GrMaterialBinary() {
    if (m_file) {
        m_file->binary = nullptr;
        DestroyFile(m_file);
    }
    if (m_fromData) {
        // Different images may share a hash, so only the entry that points to this holder is
        // removed, not the whole range.
        auto range = s_dataBinaries.equal_range(m_hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == this) {
                s_dataBinaries.erase(it);
                break;
            }
        }
    }
}

void BinaryRelease(GrMaterialBinary *b) {
    if (--b->m_refs == 0)
        delete b;
}

const char *CheckImage(const uint8_t *data, size_t bytes) {
    if (!data || bytes < GR_MATFILE_HEADER) {
        // A short image whose first word is readable and wrong is reported as a bad signature,
        // which tells more than its length does.
        if (data && bytes >= 4 && GrMatFileWord(data, 0) != GR_MATFILE_MAGIC)
            return "Incorrect signature";
        return "No or insufficient data";
    }
    if (GrMatFileWord(data, 0) != GR_MATFILE_MAGIC)
        return "Incorrect signature";
    if (GrMatFileWord(data, 1) != GR_MATFILE_VERSION)
        return "Incorrect version";
    if (!GrMatFileChunksValid(data, bytes))
        return "Damaged chunk";
    return nullptr;
}

// Result 1: done or still reading; 0: failed (the record is gone from the
// pending list).
uint32_t LoadFile(GrMaterialFile *rec, bool blocking) {
    // A record off the list has either been read or given up on, so calling again is harmless and
    // does not reopen the file.
    if (!rec->pending)
        return 1;
    const char16_t *path = rec->path.c_str();
    if (!rec->file) {
        uint32_t error = 0;
        rec->file = FileOpen(path, FILE_OPEN_READ, &error);
        if (!rec->file) {
            Unpend(rec);
            // A path that yields an archive id counts as done without a message even though the
            // open failed. Its holder ends up with an empty image once data is needed.
            const uint32_t fileId = ExtractArchiveFileId(path, nullptr);
            if (fileId)
                return 1;
            LogMsg(2, u"Material '%s' file not found", path);
            return 0;
        }
        ToTail(rec);
    }
    // A non-blocking call leaves the record pending with its file open, so a later call resumes
    // here. A blocking call goes straight to the lock.
    if (!blocking && !FileIsReady(rec->file))
        return 1;
    uint32_t bytes = 0;
    const auto *data = static_cast<const uint8_t *>(FileLock(rec->file, &bytes));
    const char *problem = CheckImage(data, bytes);
    // A rejected image still ends in result 1: the file is closed and the record unpended, but
    // m_hasData stays false for EnsureData to settle.
    if (problem) {
        LogMsgA(2, "Failed to load material from '%S': %s", path, problem);
    } else if (rec->binary) {
        rec->binary->m_data.assign(data, data + bytes);
        rec->binary->m_hasData = true;
    }
    FileUnlock(rec->file, data);
    FileClose(rec->file);
    rec->file = nullptr;
    Unpend(rec);
    return 1;
}

// Finishes a pending read; a holder whose file failed gets an empty image.
void EnsureData(GrMaterialBinary *b) {
    if (b->m_file) {
        GrMaterialFile *rec = b->m_file;
        LoadFile(rec, true);
        if (!rec->pending && !rec->file) {
            // Done: the record stays in the name table for sharing.
        }
    }
    // Setting the flag on an empty image makes the failure final, and chunk lookups then simply
    // find nothing.
    if (!b->m_hasData) {
        b->m_data.clear();
        b->m_hasData = true;
    }
    ASSERTMSG(b->m_hasData, "m_data");
}

class FileShader : public GrMaterialShader {
public:
    ~FileShader() override { BinaryRelease(m_binary); }
    GrMaterialBinary *m_binary = nullptr;
    std::vector<int32_t> m_transforms;

    bool IsBinary() const override { return true; }
    // The masks live in the holder and are zero until GrMaterialResolve has copied them from the
    // parameter chunk.
    uint32_t GetTextureMask(uint32_t level) override { return level < 4 ? m_binary->m_masks[level] : 0; }
    bool SameAs(const GrMaterialShader *other) const override {
        auto *o = dynamic_cast<const FileShader *>(other);
        // Comparing the holder's address is enough for the image, as creators reuse holders by
        // share key or by content.
        return o && o->m_binary == m_binary && o->m_driverFlags == m_driverFlags && o->m_transforms == m_transforms;
    }
    bool GetPass(uint32_t pass, uint32_t *capacity, DdiStageDef *records, uint32_t *isLast) override;
};

// The file's layers in the core's terms; false when the description is
// damaged or refers past the texture or transform lists.
struct Layers {
    // Parallel arrays: the same index in each describes one layer.
    std::vector<uint32_t> ops, flags;
    std::vector<int32_t> texArray, texTransform, slots;
};

bool ReadLayers(const GrMaterialBinary *b, const std::vector<int32_t> &transforms, uint32_t textureCount,
                Layers *out) {
    uint32_t chunkBytes = 0;
    const uint8_t *chunk =
        GrMatFileFindChunk(b->m_data.data(), b->m_data.size(), GR_MATFILE_CHUNK_GRSN, &chunkBytes);
    GrMatFileLayers l{};
    if (!chunk || !GrMatFileReadLayers(chunk, chunkBytes, &l))
        return false;
    for (uint32_t i = 0; i < l.count; ++i) {
        int32_t a = int32_t(GrMatFileWord(l.texArray, i));
        // Of the negative values only -1 and -3 keep their meaning; the others collapse to -2, so
        // -7 becomes -2.
        if (a < 0 && a != -1 && a != -3)
            a = -2;
        const int32_t t = int32_t(GrMatFileWord(l.texTransform, i));
        const int32_t slot = int32_t(GrMatFileWord(l.slots, i));
        if (slot < 0 || uint32_t(slot) >= textureCount)
            return false;
        uint32_t f = GrMatFileConvertFlags(GrMatFileWord(l.flags, i));
        // A negative array index marks the layer procedural, and only a layer with a real index
        // may stay projected.
        if (a < 0)
            f |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            f &= ~GR_TEXFLAG_PROJECTED;
        int32_t mapped = -1;
        if (t >= 0) {
            if (size_t(t) >= transforms.size())
                return false;
            // The file's number indexes the caller's list: with transforms {4, 7}, a value of 1
            // maps to 7. A negative result, from either the file or the caller, drops the
            // transform flag so the layer draws without one.
            mapped = transforms[size_t(t)];
        }
        if (mapped < 0)
            f &= ~GR_TEXFLAG_TRANSFORM;
        out->ops.push_back(GrMatFileMapOp(GrMatFileWord(l.ops, i)));
        out->flags.push_back(f);
        out->texArray.push_back(a);
        out->texTransform.push_back(mapped);
        out->slots.push_back(slot);
    }
    return true;
}

bool FileShader::GetPass(uint32_t pass, uint32_t *capacity, DdiStageDef *records, uint32_t *isLast) {
    // The layers are decoded anew on each call, and the first call may wait for the file. On
    // failure isLast is not written.
    EnsureData(m_binary);
    Layers layers;
    // Slots were checked against the material's textures when it resolved.
    if (!ReadLayers(m_binary, m_transforms, 0xFFFFFFFF, &layers))
        return false;
    uint32_t done = 0;
    if (!GrStagePlanChecked(uint32_t(layers.ops.size()), layers.ops.data(), layers.flags.data(), pass, capacity,
                            records, &done))
        return false;
    *isLast = done;
    // The count is read from capacity at index pass, so the caller's array must reach at least
    // that far.
    GrMaterialFinishLayerRecords(capacity[pass], records,
                                 GrLayerArrays{layers.texArray.data(), layers.texTransform.data(),
                                               layers.slots.data(), uint32_t(layers.ops.size())});
    return true;
}

GrMaterialShader *MakeFileShader(GrMaterialBinary *b, uint32_t transformCount, const int32_t *transforms,
                                 uint32_t driverFlags) {
    auto *shader = new FileShader;
    // This reference belongs to the new shader and is given back by its destructor.
    b->m_refs += 1;
    shader->m_binary = b;
    shader->m_transforms.assign(transforms, transforms + transformCount);
    shader->m_driverFlags = driverFlags;
    // The range is one past the highest index in use; negative entries do not count, so {-1, 3, 0}
    // needs at least 4.
    for (int32_t t : shader->m_transforms)
        if (t >= 0)
            shader->m_texTransformRange = std::max(shader->m_texTransformRange, uint32_t(t) + 1);
    // Driver flags are left out of the hash, so shaders that differ only there collide and SameAs
    // tells them apart. Equal shaders still hash alike, as interning requires.
    shader->m_hash = reinterpret_cast<size_t>(b) * 31 + transformCount;
    bool isNew = false;
    return GrMaterialShaderIntern(shader, &isNew);
}

// The result points into either the holder's name or idName, so both must outlive it. An id of
// 0x1234 reads "0x001234", as the width of 8 includes the prefix.
const char16_t *NameOf(const GrMaterialBinary *b, char16_t idName[16]) {
    const uint32_t fileId = ExtractArchiveFileId(b->m_name.c_str(), nullptr);
    if (!fileId)
        return b->m_name.c_str();
    char name[16];
    std::snprintf(name, sizeof(name), "%#08x", fileId);
    for (int i = 0; i < 16; ++i)
        idName[i] = char16_t(name[i]);
    return idName;
}

}  // namespace

// ---- resolution

void GrMaterialResolve(CIGrMaterial *m) {
    if (m->m_resolved)
        return;
    ASSERTMSG(m->m_shader->IsBinary(), "m_shader->IsBinary()");
    auto *shader = static_cast<FileShader *>(m->m_shader);
    GrMaterialBinary *b = shader->m_binary;
    EnsureData(b);
    // Set before the checks, so a material that fails them is reported once and stays invalid
    // instead of being tested again.
    m->m_resolved = 1;
    char16_t idName[16];
    const char16_t *name = b->m_fromData ? u"embedded" : NameOf(b, idName);

    uint32_t chunkBytes = 0;
    const uint8_t *grmt = GrMatFileFindChunk(b->m_data.data(), b->m_data.size(), GR_MATFILE_CHUNK_GRMT, &chunkBytes);
    if (!grmt || chunkBytes < GR_MATFILE_GRMT_BYTES - 8) {
        if (grmt)
            LOG_THROTTLED_A(0, "Material '%S' parameter chunk too short.", name);
        m->m_valid = 0;
        return;
    }
    // The size check above covers these bytes and the four mask words at 16 to 31, all counted
    // from the identifier.
    const uint32_t texArrayRange = grmt[8], expectedTextures = grmt[9], texTransformRange = grmt[10];
    const uint32_t sortCode = grmt[11];
    const uint32_t fileFlags = uint32_t(grmt[12]) | uint32_t(grmt[13]) << 8;
    const uint32_t typeMask = uint32_t(grmt[14]) | uint32_t(grmt[15]) << 8;
    if (texArrayRange > 8) {
        LOG_THROTTLED_A(0, "Material texArrayRange %u invalid.", texArrayRange);
        m->m_valid = 0;
        return;
    }
    if (texTransformRange > 8) {
        LOG_THROTTLED_A(0, "Material texTransformRange %u invalid.", texTransformRange);
        m->m_valid = 0;
        return;
    }
    shader->m_texArrayRange = texArrayRange;
    for (uint32_t i = 0; i < 4; ++i)
        b->m_masks[i] = GrMatFileWord(grmt + 16, i);

    const uint32_t textureCount = uint32_t(m->m_textureSet->m_textures.size());
    if (textureCount != expectedTextures) {
        LOG_THROTTLED_A(0, "Material expected %u textures but got %u.", expectedTextures, textureCount);
        // Surplus textures are only logged, but missing ones make the material invalid since its
        // layers could name them. Transforms below follow the same rule.
        if (textureCount < expectedTextures) {
            m->m_valid = 0;
            return;
        }
    }
    // A type mismatch is only logged, and the material stays usable.
    if (m->m_textureSet->m_typeMask != typeMask) {
        if (b->m_fromData)
            LOG_THROTTLED_A(2, "Embedded material texture types 0x%x don't match collage 0x%x!", typeMask,
                            m->m_textureSet->m_typeMask);
        else
            LOG_THROTTLED_A(2, "Material '%S' texture types 0x%x don't match collage 0x%x!", name, typeMask,
                            m->m_textureSet->m_typeMask);
    }
    const uint32_t transformCount = uint32_t(shader->m_transforms.size());
    if (transformCount != texTransformRange) {
        LOG_THROTTLED_A(0, "Material %S expected %u texture transform indices but got %u.", name, texTransformRange,
                        transformCount);
        if (transformCount < texTransformRange) {
            m->m_valid = 0;
            return;
        }
    }
    // The layer description must stay inside its chunk and name only the
    // material's textures and transforms.
    Layers layers;
    // A missing layer chunk is accepted; only one that is present and fails to decode makes the
    // material invalid.
    if (GrMatFileFindChunk(b->m_data.data(), b->m_data.size(), GR_MATFILE_CHUNK_GRSN, &chunkBytes) &&
        !ReadLayers(b, shader->m_transforms, textureCount, &layers)) {
        LOG_THROTTLED_A(2, "Material '%S' layer description damaged.", name);
        m->m_valid = 0;
        return;
    }
    m->m_sortOrder = GrMatFileSortOrder(sortCode);
    // The file's own flags are known only now, so the shader made at creation carries just the
    // caller's. A shader may be shared, so a second one is made with the combined flags instead of
    // changing the first.
    const uint32_t combined = GrMaterialFileDriverFlags(m->m_flags) | GrMatFileDriverFlags(fileFlags);
    if (shader->m_driverFlags != combined) {
        GrMaterialShader *replacement = MakeFileShader(b, transformCount, shader->m_transforms.data(), combined);
        // MakeFileShader does not set this range, so it has to be carried over by hand.
        replacement->m_texArrayRange = texArrayRange;
        GrMaterialSwapShader(m, replacement);
    }
}

// ---- creators

namespace {

HGrMaterial CreateWithBinary(GrMaterialBinary *b, uint32_t textureCount, const HGrTexture *textures,
                             uint32_t transformCount, const int32_t *transforms, uint32_t flags) {
    ASSERTMSG(!(flags & GR_MATERIAL_FILE_INVALID_FLAGS), "!(materialFlags & invalidFlags)");
    std::vector<CIGrTextureView *> views;
    // Textures come first, so a bad handle returns before any shader takes a reference on the
    // holder.
    if (!GrMaterialResolveTextures(textureCount, textures, &views))
        return nullptr;
    GrMaterialTextureSet *set = GrMaterialTextureSetIntern(views);
    GrMaterialShader *shader = MakeFileShader(b, transformCount, transforms, GrMaterialFileDriverFlags(flags));
    return GrMaterialHandleCreate(GrMaterialIntern(GrMaterialNewRecord(set, shader, flags, 2, true)));
}

}  // namespace

HGrMaterial GrMaterialCreateFromFile(const char16_t *filename, uint32_t textureCount, const HGrTexture *textures,
                                     uint32_t transformCount, const int32_t *transforms, uint32_t flags) {
    // With the path as its own key, repeated calls share one holder as long as it lives.
    return GrMaterialCreateFromFileEx(filename, filename, textureCount, textures, transformCount, transforms, flags);
}

HGrMaterial GrMaterialCreateFromFileEx(const char16_t *filename, const char16_t *shareKey, uint32_t textureCount,
                                       const HGrTexture *textures, uint32_t transformCount, const int32_t *transforms,
                                       uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(filename, "filename");
    ASSERTMSG(shareKey, "shareKey");
    ASSERTMSG(!textureCount || textures, "!textureCount || texture");
    ASSERTMSG(!transformCount || transforms, "!texTransformCount || texTransform");
    if (flags & GR_MATERIAL_FILE_INVALID_FLAGS)
        ASSERTMSG(false, "!(materialFlags & invalidFlags)");
    GrMaterialFile *fresh = nullptr;
    GrMaterialBinary *b = nullptr;
    auto found = s_fileNames.find(shareKey);
    // On a hit the filename is ignored: the holder keeps the path it was first created with.
    if (found != s_fileNames.end() && found->second->binary) {
        b = found->second->binary;
    } else {
        b = new GrMaterialBinary;
        b->m_name = filename;
        fresh = new GrMaterialFile{shareKey, filename, nullptr, b, false};
        s_fileNames[fresh->name] = fresh;
        ToTail(fresh);
    }
    b->m_refs += 1;  // held while the material is made
    HGrMaterial material = CreateWithBinary(b, textureCount, textures, transformCount, transforms, flags);
    if (fresh) {
        // Linking the record only after the load has started leaves a failed one free to be
        // destroyed here. The name can then be tried again, while the material keeps a holder that
        // will get an empty image.
        if (LoadFile(fresh, false)) {
            ASSERTMSG(!b->m_file, "!m_file");
            b->m_file = fresh;
        } else {
            DestroyFile(fresh);
        }
    }
    // If no material was made this is the last reference, and the holder goes together with its
    // record and any pending read.
    BinaryRelease(b);
    return material;
}

HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void *data, uint32_t textureCount,
                                     const HGrTexture *textures, uint32_t transformCount, const int32_t *transforms,
                                     uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(bytes && data, "bytes && data");
    ASSERTMSG(!textureCount || textures, "!textureCount || texture");
    if (!bytes || !data)
        return nullptr;
    const auto *p = static_cast<const uint8_t *>(data);
    const size_t hash = HashBytes(p, bytes);
    GrMaterialBinary *b = nullptr;
    auto range = s_dataBinaries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        // A matching hash is only a hint, so size and bytes are compared too. A rejected image is
        // stored empty and never matches, which gives each such call its own holder.
        if (it->second->m_data.size() == bytes && !std::memcmp(it->second->m_data.data(), p, bytes)) {
            b = it->second;
            break;
        }
    }
    if (!b) {
        b = new GrMaterialBinary;
        b->m_fromData = true;
        b->m_hash = hash;
        const char *problem = CheckImage(p, bytes);
        if (problem)
            LogMsgA(2, "Failed to load material from '%S': %s", u"embedded", problem);
        else
            b->m_data.assign(p, p + bytes);
        b->m_hasData = true;
        s_dataBinaries.emplace(hash, b);
    }
    b->m_refs += 1;
    HGrMaterial material = CreateWithBinary(b, textureCount, textures, transformCount, transforms, flags);
    BinaryRelease(b);
    // The data is already there, so checks run at once. A material that fails them is still
    // returned, marked invalid.
    if (material)
        GrMaterialResolve(IGrMaterialFromHandle(material));
    return material;
}

void GrMaterialUpdatePendingFiles() {
    // Records move to the tail as they open; walk a snapshot.
    std::vector<GrMaterialFile *> snapshot(s_pending.begin(), s_pending.end());
    // LoadFile relinks list entries but deletes no record, so the copied pointers stay good. Its
    // result is not needed: a record that fails remains with its holder.
    for (GrMaterialFile *rec : snapshot)
        if (rec->pending)
            LoadFile(rec, false);
}

uint32_t GrMaterialGetPendingFileCount() {
    // Counts files waiting to be opened as well as those open but not yet read.
    return uint32_t(s_pending.size());
}

const void *DdiShaderGetFileChunk(uint32_t shaderId, uint32_t chunkId, uint32_t *shaderFlags,
                                  uint32_t *transformCount, const int32_t **transforms) {
    auto *shader = static_cast<GrMaterialShader *>(GrIdObjectFromId(DDI_ID_SHADER, shaderId));
    ASSERTMSG(shader->IsBinary(), "shader->IsBinary()");
    auto *fs = static_cast<FileShader *>(shader);
    // May wait for the file. The pointers handed out lead into the shader and its holder, so they
    // last only as long as those do.
    EnsureData(fs->m_binary);
    *shaderFlags = fs->m_driverFlags;
    *transformCount = uint32_t(fs->m_transforms.size());
    *transforms = fs->m_transforms.data();
    uint32_t chunkBytes = 0;
    // The size is not passed on; the caller can read it from the word after the identifier. The
    // other outputs are filled even when the chunk is absent and the result is null.
    return GrMatFileFindChunk(fs->m_binary->m_data.data(), fs->m_binary->m_data.size(), chunkId, &chunkBytes);
}
