// Writes composite data files: the race rows' type lists, then the entries
// with their file ids, byte-exact and little-endian. Offsets of the count
// fields let tests raise them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

using CpsBytes = std::vector<uint8_t>;

struct CpsDataFile {
    uint32_t slot;  // 0-10
    uint32_t fileId;
};

class CCpsDataWriter {
public:
    // Rows of the type table; every list starts empty. Entry 0 (the
    // placeholder) is added with no files.
    explicit CCpsDataWriter(uint32_t rows);

    void SetList(uint32_t race, uint32_t profession, uint32_t type, std::vector<uint16_t> ids);
    // Adds an entry whose word holds `flags` (bits 11-31) and a presence bit
    // for each file; returns its composite id.
    uint32_t AddEntry(uint32_t flags, std::initializer_list<CpsDataFile> files = {});
    // An entry word written as given, followed by these file ids as given.
    uint32_t AddRawEntry(uint32_t word, std::vector<uint32_t> fileIds);
    void AddTrailingBytes(uint32_t count) { m_trailing = count; }

    CpsBytes Bytes() const;
    // Offsets in Bytes(): the list's count field; the entry's word.
    uint32_t ListOffset(uint32_t race, uint32_t profession, uint32_t type) const;
    uint32_t EntryOffset(uint32_t id) const;

private:
    struct Entry {
        uint32_t word;
        std::vector<uint32_t> files;
    };
    uint32_t m_rows;
    std::vector<std::vector<uint16_t>> m_lists;  // row, profession, type
    std::vector<Entry> m_entries;
    uint32_t m_trailing = 0;
};
