/*
 * Builds a composite data file in memory and tells where its fields land. SetList and the add
 * methods only collect; Bytes then writes a row count of one byte, each list as a 16-bit count
 * with 16-bit ids, and each entry as a 32-bit word with 32-bit file ids. ListOffset and
 * EntryOffset add up the same sizes, so a change to that layout has to be made in them too.
 */
#include "composite/write/cpsdatawrite.h"

#include "base/os/exe/errdump/ederror.h"
#include "composite/data/cpsdata.h"

namespace {
constexpr uint32_t LISTS_PER_ROW = COMPOSITE_PROFESSIONS * COMPOSITE_PART_TYPES;

void Put16(CpsBytes *out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void Put32(CpsBytes *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

CCpsDataWriter::CCpsDataWriter(uint32_t rows) : m_rows(rows), m_lists(rows * LISTS_PER_ROW) {
    // The row count is stored in a single byte.
    ASSERTMSG(rows < 256, "rows");
    AddEntry(0);
}

void CCpsDataWriter::SetList(uint32_t race, uint32_t profession, uint32_t type, std::vector<uint16_t> ids) {
    ASSERTMSG(race < m_rows && profession < COMPOSITE_PROFESSIONS && type < COMPOSITE_PART_TYPES, "list");
    m_lists[(race * COMPOSITE_PROFESSIONS + profession) * COMPOSITE_PART_TYPES + type] = std::move(ids);
}

uint32_t CCpsDataWriter::AddEntry(uint32_t flags, std::initializer_list<CpsDataFile> files) {
    ASSERTMSG(!(flags & COMPOSITE_WORD_FILE_MASK), "flags");
    // Files may be given in any order but are stored by rising slot, as the presence bits run.
    // Slots 5 and 0 give the bits 0x21 and the id of slot 0 first. A slot given twice keeps the
    // later id.
    uint32_t ids[COMPOSITE_FILE_SLOTS] = {};
    uint32_t word = flags;
    for (const CpsDataFile &f : files) {
        ASSERTMSG(f.slot < COMPOSITE_FILE_SLOTS, "slot");
        word |= 1u << f.slot;
        ids[f.slot] = f.fileId;
    }
    Entry e{word, {}};
    for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        if (word & (1u << slot))
            e.files.push_back(ids[slot]);
    m_entries.push_back(std::move(e));
    return uint32_t(m_entries.size() - 1);
}

// Nothing is checked, so the presence bits and the number of ids may disagree.
uint32_t CCpsDataWriter::AddRawEntry(uint32_t word, std::vector<uint32_t> fileIds) {
    m_entries.push_back(Entry{word, std::move(fileIds)});
    return uint32_t(m_entries.size() - 1);
}

CpsBytes CCpsDataWriter::Bytes() const {
    CpsBytes out;
    out.push_back(uint8_t(m_rows));
    for (const std::vector<uint16_t> &list : m_lists) {
        Put16(&out, uint32_t(list.size()));
        for (uint16_t id : list)
            Put16(&out, id);
    }
    for (const Entry &e : m_entries) {
        Put32(&out, e.word);
        for (uint32_t id : e.files)
            Put32(&out, id);
    }
    out.insert(out.end(), m_trailing, 0xEE);
    return out;
}

uint32_t CCpsDataWriter::ListOffset(uint32_t race, uint32_t profession, uint32_t type) const {
    const uint32_t index = (race * COMPOSITE_PROFESSIONS + profession) * COMPOSITE_PART_TYPES + type;
    // Starts after the row count byte. An empty list takes 2 bytes, so with empty lists before it
    // the fourth list is at 1 + 3 * 2 = 7.
    uint32_t offset = 1;
    for (uint32_t i = 0; i < index; ++i)
        offset += 2 + 2 * uint32_t(m_lists[i].size());
    return offset;
}

uint32_t CCpsDataWriter::EntryOffset(uint32_t id) const {
    // Entries begin where the last list ends. Without rows there is no last list and m_rows - 1
    // would wrap, so they begin right after the row count.
    uint32_t offset = m_rows ? ListOffset(m_rows - 1, COMPOSITE_PROFESSIONS - 1, COMPOSITE_PART_TYPES - 1) +
                                   2 + 2 * uint32_t(m_lists.back().size())
                             : 1;
    for (uint32_t i = 0; i < id; ++i)
        offset += 4 + 4 * uint32_t(m_entries[i].files.size());
    return offset;
}

