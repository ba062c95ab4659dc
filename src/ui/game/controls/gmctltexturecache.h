// A reference-counted cache of archive textures keyed by file id. Records
// stay cached when their last reference goes; only a trim (least recently
// used first) or the cache's end frees them, so icons that come and go
// with the windows are loaded once.
#pragma once
#include <cstdint>
#include <list>
#include <unordered_map>

#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"

// Every loaded texture is copied into a new one of this format and size.
struct GmCtlTextureFormat {
    GrFormat format;
    uint32_t width;
    uint32_t height;
};

inline constexpr uint32_t GM_CTL_TEXTURE_LOAD_FLAGS = 48;

class CGmCtlTextureCache {
public:
    CGmCtlTextureCache() = default;
    // Asserts that no record is referenced; frees them all.
    ~CGmCtlTextureCache();
    CGmCtlTextureCache(const CGmCtlTextureCache &) = delete;
    CGmCtlTextureCache &operator=(const CGmCtlTextureCache &) = delete;

    // Finds or loads the record and adds a reference; with out, a new
    // handle of the texture and the record becomes the most recently used.
    void Acquire(uint32_t fileId, HGrTexture *out);
    // The record must exist and be referenced.
    void Get(uint32_t fileId, HGrTexture *out);
    void Release(uint32_t fileId);
    // Finds or loads without a reference.
    void Preload(uint32_t fileId);
    // Frees unreferenced records from the least recently used end until
    // limit remain or none is left to free.
    void Trim(uint32_t limit);
    void SetConversionFormat(const GmCtlTextureFormat *format);

    uint32_t GetCount() const { return m_textureCount; }
    // -1 when the file is not cached (tests).
    int32_t GetReferenceCount(uint32_t fileId) const;
    // File ids from least to most recently used (tests).
    template <class F>
    void EnumUseOrder(F &&f) const {
        for (const Record *record : m_useOrder)
            f(record->fileId);
    }
    bool HasConversionFormat() const { return m_hasFormat; }
    GmCtlTextureFormat GetConversionFormat() const { return m_format; }

private:
    struct Record {
        uint32_t fileId;
        HGrTexture texture;
        uint32_t m_referenceCount;
        std::list<Record *>::iterator useLink;
    };
    Record *FindOrLoad(uint32_t fileId);
    void Touch(Record *record);
    void Free(Record *record);

    std::unordered_map<uint32_t, Record *> m_textureTable;
    std::list<Record *> m_useOrder;  // least recently used at the front
    uint32_t m_textureCount = 0;
    bool m_hasFormat = false;
    GmCtlTextureFormat m_format{};
};
