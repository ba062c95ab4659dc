/*
 * Holds every record in a table for lookup by file id and in a list for use order, with a separate
 * count; FindOrLoad adds to all three and Free removes from all three, so they must change
 * together. Acquire and Get give out duplicated handles, which the caller closes apart from
 * calling Release. Release only lowers the reference count, and freeing is left to Trim and the
 * destructor.
 */
#include "ui/game/controls/gmctltexturecache.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grtex2d.h"

// Free unlinks the front record, so the loop ends; a reference still held stops it at the
// assertion.
CGmCtlTextureCache::~CGmCtlTextureCache() {
    while (!m_useOrder.empty()) {
        Record *record = m_useOrder.front();
        ASSERTMSG(!record->m_referenceCount, "!texture->m_referenceCount");
        Free(record);
    }
}

// A hit leaves the use order alone. A new record starts at the recent end with no references, and
// a null texture is cached as well, so that file is not tried again until its record is freed.
CGmCtlTextureCache::Record *CGmCtlTextureCache::FindOrLoad(uint32_t fileId) {
    const auto found = m_textureTable.find(fileId);
    if (found != m_textureTable.end())
        return found->second;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, GM_CTL_TEXTURE_LOAD_FLAGS);
    // Conversion happens only at load, so records cached earlier keep the format they had.
    if (m_hasFormat && texture) {
        HGrTexture converted = GrTextureCreateEmpty(m_format.format, {m_format.width, m_format.height}, 0,
                                                    GM_CTL_TEXTURE_LOAD_FLAGS);
        GrTextureCopy(converted, {0, 0}, texture, 0);
        GrTextureClose(texture);
        texture = converted;
    }
    auto *record = new Record{fileId, texture, 0, {}};
    m_useOrder.push_back(record);
    record->useLink = std::prev(m_useOrder.end());
    m_textureTable.emplace(fileId, record);
    ++m_textureCount;
    return record;
}

void CGmCtlTextureCache::Touch(Record *record) {
    // Splicing moves the node without reallocating it, so the stored useLink stays valid.
    m_useOrder.splice(m_useOrder.end(), m_useOrder, record->useLink);
}

void CGmCtlTextureCache::Free(Record *record) {
    if (record->texture)
        GrTextureClose(record->texture);
    // Both removals read the record, so they come before the delete.
    m_useOrder.erase(record->useLink);
    m_textureTable.erase(record->fileId);
    --m_textureCount;
    delete record;
}

void CGmCtlTextureCache::Acquire(uint32_t fileId, HGrTexture *out) {
    Record *record = FindOrLoad(fileId);
    ++record->m_referenceCount;
    if (out) {
        *out = record->texture ? GrTextureDuplicate(record->texture) : nullptr;
        Touch(record);
    }
}

void CGmCtlTextureCache::Get(uint32_t fileId, HGrTexture *out) {
    ASSERTMSG(out, "texture");
    const auto found = m_textureTable.find(fileId);
    ASSERTMSG(found != m_textureTable.end(), "texture");
    Record *record = found->second;
    ASSERTMSG(record->m_referenceCount, "texture->m_referenceCount");
    *out = record->texture ? GrTextureDuplicate(record->texture) : nullptr;
    Touch(record);
}

void CGmCtlTextureCache::Release(uint32_t fileId) {
    const auto found = m_textureTable.find(fileId);
    ASSERTMSG(found != m_textureTable.end(), "texture");
    ASSERTMSG(found->second->m_referenceCount, "texture->m_referenceCount");
    --found->second->m_referenceCount;
}

void CGmCtlTextureCache::Preload(uint32_t fileId) {
    FindOrLoad(fileId);
}

void CGmCtlTextureCache::Trim(uint32_t limit) {
    auto it = m_useOrder.begin();
    // Referenced records are passed over, so the count can stay above the limit when the walk
    // reaches the end.
    while (m_textureCount > limit && it != m_useOrder.end()) {
        // Steps on before the record is freed, because Free erases the node the iterator would
        // stand on.
        Record *record = *it++;
        if (!record->m_referenceCount)
            Free(record);
    }
}

void CGmCtlTextureCache::SetConversionFormat(const GmCtlTextureFormat *format) {
    // Null switches conversion off and resets the stored format.
    m_hasFormat = format != nullptr;
    m_format = format ? *format : GmCtlTextureFormat{};
}

int32_t CGmCtlTextureCache::GetReferenceCount(uint32_t fileId) const {
    const auto found = m_textureTable.find(fileId);
    return found == m_textureTable.end() ? -1 : int32_t(found->second->m_referenceCount);
}
