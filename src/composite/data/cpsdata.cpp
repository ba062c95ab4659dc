#include "composite/data/cpsdata.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/programmer/constchar.h"
#include "const/tool/compositewalk.h"

namespace {

struct CompositeTypeRow {
    uint16_t count[COMPOSITE_PROFESSIONS][COMPOSITE_PART_TYPES];
    // 32 bits: a pool of more than 65535 ids would otherwise hand out the
    // wrong list.
    uint32_t start[COMPOSITE_PROFESSIONS][COMPOSITE_PART_TYPES];
};

constexpr uint32_t FILE_ID_RESERVED_BIT = 0x80000000u;
constexpr uint32_t FILE_ID_MAX_PATH = 4;

// Bit 0: the slot has a half-resolution variant (the textures).
constexpr uint8_t s_fileFlags[COMPOSITE_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

TArray<CompositeTypeRow> s_type;
TArray<uint16_t> s_ids;
TArray<CompositeDataEntry> s_items;
// Set by a parse step that meets data the walker cannot see is wrong.
bool s_parseFailed;

uint32_t ReadU16(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void CompositeDataFree() {
    s_type.Free();
    s_ids.Free();
    s_items.Free();
}

const void *CompositeDataReadFileId(CompositeWalk *walk, const uint8_t *end) {
    if (end - walk->cursor < 4)
        return nullptr;
    const uint8_t *id = walk->cursor;
    walk->cursor += 4;
    return id;
}

void CompositeDataOnRowCount(uint32_t count, uint32_t, uint32_t) {
    s_type.SetCountExact(count);
    for (uint32_t i = 0; i < count; ++i)
        s_type[i] = CompositeTypeRow{};
}

void CompositeDataOnList(uint32_t race, uint32_t profession, uint32_t type, uint32_t length, const uint8_t *ids,
                         uint32_t, uint32_t) {
    if (race >= s_type.Count() || profession >= COMPOSITE_PROFESSIONS || type >= COMPOSITE_PART_TYPES) {
        s_parseFailed = true;
        return;
    }
    const uint32_t start = s_ids.Count();
    s_ids.ReserveExtra(length);
    for (uint32_t i = 0; i < length; ++i)
        s_ids.Add(uint16_t(ReadU16(ids + 2 * i)));
    CompositeTypeRow &row = s_type[race];
    row.start[profession][type] = start;
    row.count[profession][type] = uint16_t(length);
}

void CompositeDataOnEntry(uint32_t word, uint32_t, uint32_t) {
    CompositeDataEntry *entry = s_items.New();
    *entry = CompositeDataEntry{};
    entry->word = word;
}

void CompositeDataOnFile(const void *fileId, uint32_t bit, uint32_t, uint32_t) {
    // One of the eleven slot bits, once per entry.
    if (!s_items.Count() || !bit || (bit & (bit - 1)) || (bit & ~COMPOSITE_WORD_FILE_MASK)) {
        s_parseFailed = true;
        return;
    }
    uint32_t slot = 0;
    while (!(bit & (1u << slot)))
        ++slot;
    CompositeDataEntry &entry = s_items[s_items.Count() - 1];
    if (entry.file[slot]) {
        s_parseFailed = true;
        return;
    }
    // 0 marks an absent slot, bit 31 the cache's half-resolution keys, and
    // no archive holds ids from FILE_ID_MAX on: such an id is damage.
    const uint32_t id = ReadU32(static_cast<const uint8_t *>(fileId));
    if (!id || (id & 0x80000000u) || id >= FILE_ID_MAX) {
        s_parseFailed = true;
        return;
    }
    entry.file[slot] = id;
}

bool CompositeDataParseBytes(const void *data, uint32_t bytes) {
    CompositeDataFree();
    s_parseFailed = false;
    CompositeWalk walk{static_cast<const uint8_t *>(data),
                       bytes,
                       CompositeDataReadFileId,
                       CompositeDataOnRowCount,
                       CompositeDataOnEntry,
                       CompositeDataOnFile,
                       CompositeDataOnList,
                       0,
                       0};
    if (!data || !CompositeDataWalk(walk) || s_parseFailed) {
        CompositeDataFree();
        return false;
    }
    return true;
}

bool CompositeDataLoad(uint32_t fileId) {
    CompositeDataFree();
    HFile file = FileOpenById(fileId, FILE_OPEN_READ, nullptr);
    if (!file) {
        LogMsgA(3, "Failed to open composite data file %#08x", fileId);
        return false;
    }
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    if (!data) {
        LogMsgA(3, "Failed to read composite data file %#08x", fileId);
        FileClose(file);
        return false;
    }
    const bool parsed = CompositeDataParseBytes(data, bytes);
    FileUnlock(file, data);
    FileClose(file);
    if (!parsed) {
        // Deleted and committed at once, so the file client fetches it again
        // even if this session ends early; composites build placeholders.
        LogMsgA(3, "Failed to parse composite data file (corrupt) %#08x", fileId);
        FileDelete(nullptr, fileId);
        ArchiveSetAutoCommit(nullptr, true);
        return false;
    }
    return true;
}

uint32_t CompositeDataGetRowCount() {
    return s_type.Count();
}

const uint16_t *CompositeDataGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t *count) {
    ASSERTMSG(count, "count");
    *count = 0;
    // The profession comes from the appearance word the server sends.
    if (profession >= COMPOSITE_PROFESSIONS || type >= COMPOSITE_PART_TYPES || race >= s_type.Count())
        return nullptr;
    const CompositeTypeRow *row = &s_type[race];
    if (!row->count[profession][type]) {
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        uint32_t fallback = chapter ? chapter - 1 : 0;
        if (fallback >= s_type.Count())
            fallback = 0;
        row = &s_type[fallback];
    }
    *count = row->count[profession][type];
    if (!*count)
        return nullptr;
    return &s_ids[row->start[profession][type]];
}

const CompositeDataEntry *CompositeDataGetEntry(uint32_t id) {
    // Ids come from the file's lists and from item data the server sends.
    if (!id || id >= s_items.Count())
        return nullptr;
    return &s_items[id];
}

const CompositeDataEntry *CompositeDataGetEntries(uint32_t *count) {
    ASSERTMSG(count, "count");
    *count = s_items.Count();
    return s_items.Count() ? s_items.Ptr() : nullptr;
}

bool CompositeDataBuildPath(uint32_t fileId, char16_t *path, uint32_t pathLength) {
    ASSERTMSG(path, "path");
    ASSERTMSG(pathLength >= FILE_ID_MAX_PATH, "pathLength >= FILE_ID_MAX_PATH");
    path[0] = 0;
    // File ids come from the data file.
    if (!fileId || (fileId & FILE_ID_RESERVED_BIT) || fileId >= FILE_ID_MAX)
        return false;
    BuildArchiveFilePath(fileId, path);
    return true;
}

bool CompositeDataHasLowRes(uint32_t slot) {
    ASSERTMSG(slot < COMPOSITE_FILE_SLOTS, "slot < arrsize(s_fileFlags)");
    return s_fileFlags[slot] & 1;
}

bool CompositeDataIsFileMissing(uint32_t) {
    return false;
}
