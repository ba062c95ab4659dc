/*
 * Loads name lists into owned memory and keeps copies of file sections in heap blocks. A load
 * first clears the list and fills it only once every name has been found, so a failed load leaves
 * it empty. The names point into the list's own text, not into the chunk. MdlStore cuts small
 * parts from a shared block and keeps every block until Clear.
 */
#include "engine/model/mdlfile.h"

#include "base/services/strblock.h"

void MdlNameListClear(MdlNameList *list) {
    list->count = 0;
    list->names.clear();
    list->names.shrink_to_fit();
    list->text.clear();
    list->text.shrink_to_fit();
}

bool MdlNameListLoad(MdlNameList *list, const void *data, uint32_t bytes) {
    MdlNameListClear(list);
    if (!data || bytes < 4)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    const uint32_t count = MdlRead32(p);
    // Chunk bytes are not aligned for 16-bit reads: walk an aligned copy.
    std::vector<char16_t> text((bytes - 4) / 2);
    if (!text.empty())
        std::memcpy(text.data(), p + 4, text.size() * 2);
    // Every name takes at least its terminator.
    if (count > text.size())
        return false;
    std::vector<const char16_t *> names;
    names.reserve(count);
    const char16_t *cursor = text.data();
    const char16_t *end = text.data() + text.size();
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t *name = StrBlockNext(&cursor, end);
        if (!name)
            return false;
        names.push_back(name);
    }
    list->count = count;
    list->names = std::move(names);  // the pointers stay valid: the buffer moves with the vector
    list->text = std::move(text);
    return true;
}

bool MdlNameListLoadChunk(MdlNameList *list, HRiff riff, uint32_t id) {
    uint32_t bytes = 0;
    const void *data = RiffChunkLock(riff, id, &bytes);
    if (!data) {
        MdlNameListClear(list);
        return false;
    }
    const bool ok = MdlNameListLoad(list, data, bytes);
    // The list owns its text by now, so the chunk is unlocked whether or not the load succeeded.
    RiffChunkUnlock(riff, id);
    return ok;
}

uint8_t *MdlStore::Put(const void *source, uint64_t size) {
    // Rounds up to a multiple of 4, so 5 bytes take 8 and the next part starts aligned.
    const size_t need = size_t((size + 3) & ~uint64_t(3));
    uint8_t *p;
    if (need > BLOCK_BYTES / 4) {
        // Large parts get a block of their own; the current block stays open.
        m_blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(need ? need : 4));
        p = m_blocks.back().get();
    } else {
        // The null test serves a zero-size part in an empty store, which would otherwise get a
        // null pointer.
        if (need > m_left || !m_free) {
            m_blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(BLOCK_BYTES));
            m_free = m_blocks.back().get();
            m_left = BLOCK_BYTES;
        }
        p = m_free;
        m_free += need;
        m_left -= need;
    }
    if (source && size)
        std::memcpy(p, source, size_t(size));
    else if (size)
        std::memset(p, 0, size_t(size));
    return p;
}

// Every pointer Put returned dies here.
void MdlStore::Clear() {
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_free = nullptr;
    m_left = 0;
}
