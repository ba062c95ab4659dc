/*
 * Checks, converts and reads effect files that stay in the buffer they were loaded into. A file is
 * a header, arrays and strings joined by self-relative offsets; acceptance tests the offsets and
 * counts once, and the readers afterwards follow them with no more than assertions on the indexes.
 * Loading runs from read to accept, which tries the conversion on a scratch copy, and then to a
 * separate conversion in place. Lookups turn a key or name into an index, and the index into
 * pointers into the same buffer, so the buffer must neither move nor go away while those are in
 * use.
 */
#include "engine/model/mdlamet.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"

#include <cstring>
#include <utility>

// Only ever reached by address: the header is the buffer's first byte.
struct AmetHeader {
    uint32_t words[AMET_HEADER_BYTES / 4];
};

namespace {

// Header field positions. The words at 24, 44 and 68 hold the counts of
// the arrays that follow them (effect ids, constant names, constant values):
// the names and values carry no count of their own, and the checks need one.
constexpr size_t AT_MAGIC = 0, AT_VERSION = 4, AT_POSITION = 8, AT_FLAGS = 12, AT_EFFECT_COUNT = 16,
                 AT_EFFECT_IDS = 20, AT_RECORDS = 28, AT_MATERIAL_COUNT = 32, AT_MATERIALS = 36, AT_BINARY = 40,
                 AT_NAME_COUNT = 44, AT_NAMES = 48, AT_TEXTURE_COUNT = 52, AT_TEXTURES = 56, AT_COLOR_COUNT = 60,
                 AT_COLORS = 64, AT_VALUE_COUNT = 68, AT_VALUES = 72;
constexpr size_t RECORD_BYTES = 28;

// Copies the bytes instead of casting the pointer, so alignment does not matter here. There is no
// bounds check: the caller must know that four bytes are there.
uint32_t Get32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

const uint8_t *Base(const AmetHeader *h) {
    return reinterpret_cast<const uint8_t *>(h);
}

uint32_t Field(const AmetHeader *h, size_t at) {
    return Get32(Base(h) + at);
}

// The target of a self-relative offset field.
const uint8_t *Follow(const uint8_t *field) {
    // The offset is signed and counts from the field itself: 100 stored at byte 28 leads to byte
    // 128, and a negative value leads backwards.
    return field + int32_t(Get32(field));
}

template <typename T>
const T *FollowAs(const uint8_t *field) {
    return reinterpret_cast<const T *>(Follow(field));
}

// The checks of an accepted file: every offset the accessors follow lands
// inside the buffer with room for what it points at, and every count,
// index and type the model system uses is in range. The first failure is
// kept for the log.
class CAmetCheck {
public:
    CAmetCheck(const uint8_t *base, size_t size) : m_base(base), m_size(size) {}

    const char *Why() const { return m_why; }
    size_t Where() const { return m_where; }

    bool Fail(const char *why, size_t where) {
        // Later failures do not replace the first one. The result is a constant false, so that a
        // check can report and leave in one statement.
        if (!m_why) {
            m_why = why;
            m_where = where;
        }
        return false;
    }

    // Reads without a bounds check, so a size test or a Target call covering these four bytes has
    // to come first.
    uint32_t Word(size_t at) const { return Get32(m_base + at); }

    // Target of the offset field at `field` with `bytes` bytes behind it,
    // aligned to `align`.
    bool Target(size_t field, uint64_t bytes, uint32_t align, size_t *target) {
        if (field > m_size || m_size - field < 4)
            return Fail("offset field outside the file", field);
        // Worked in 64 bits so that no offset wraps: field 40 with offset -48 gives -8 and is
        // refused. A target equal to the file size passes, which lets an empty array sit at the
        // very end; any bytes wanted there fail below.
        int64_t t = int64_t(field) + int32_t(Word(field));
        if (t < 0 || uint64_t(t) > m_size)
            return Fail("offset outside the file", field);
        // A position in the buffer can stand for an address only because AmetAccept asserts that
        // the buffer starts on a multiple of 4.
        if (uint64_t(t) % align)
            return Fail("misaligned offset", field);
        if (bytes > m_size - uint64_t(t))
            return Fail("array runs past the end of the file", field);
        *target = size_t(t);
        return true;
    }

    // Arrays of a damaged file may all share one place, so that a short file
    // names many entries: the checks stop after a budget of examined items.
    // A file without shared arrays holds at most one item per 20 bytes.
    bool Spend(uint64_t items, size_t where) {
        // Compared before subtracting, since the budget is unsigned and would wrap. Spending adds
        // up over all effects and materials of one pass.
        if (items > m_budget)
            return Fail("too many entries for the file's size", where);
        m_budget -= items;
        return true;
    }

    // The 64-bit count keeps the product from wrapping: 0x40000000 words are 0x100000000 bytes,
    // which in 32 bits would be 0.
    bool Words(size_t field, uint64_t count, size_t *target) { return Target(field, count * 4, 4, target); }

    bool WideString(size_t field) {
        size_t t;
        if (!Target(field, 0, 2, &t))
            return false;
        // Each step needs two whole bytes, so an odd last byte is not read as half a character,
        // and a target at the very end of the file fails as unterminated.
        for (; m_size - t >= 2; t += 2)
            if (m_base[t] == 0 && m_base[t + 1] == 0)
                return true;
        return Fail("unterminated wide string", field);
    }

    bool NarrowString(size_t field) {
        size_t t;
        if (!Target(field, 0, 1, &t))
            return false;
        if (!memchr(m_base + t, 0, m_size - t))
            return Fail("unterminated constant name", field);
        return true;
    }

    // Every field of an array of `count` offsets to strings.
    bool WideList(size_t field, uint32_t count) {
        size_t list;
        if (!Words(field, count, &list))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!WideString(list + 4 * i))
                return false;
        return true;
    }

private:
    const uint8_t *m_base;
    size_t m_size;
    const char *m_why = nullptr;
    size_t m_where = 0;
    // Computed from m_size, so it must stay declared after it. A 1000-byte file may spend 1048576
    // + 4000 = 1052576 items.
    uint64_t m_budget = (uint64_t(1) << 20) + 4 * uint64_t(m_size);
};

// Checks one effect's record, whose 28 bytes the caller has already placed inside the file: flags
// at 0, the layer count at 4, and from 8 to 24 the offsets of five arrays with one word per layer.
bool CheckLayered(CAmetCheck *c, size_t record, uint32_t textures, uint32_t colors) {
    uint32_t layers = c->Word(record + 4);
    if (!c->Spend(layers, record + 4))
        return false;
    size_t ops, types, indexes, flags, sources;
    if (!c->Words(record + 8, layers, &ops) || !c->Words(record + 12, layers, &types) ||
        !c->Words(record + 16, layers, &indexes) || !c->Words(record + 20, layers, &flags) ||
        !c->Words(record + 24, layers, &sources))
        return false;
    for (uint32_t l = 0; l < layers; ++l) {
        uint32_t type = c->Word(types + 4 * l), index = c->Word(indexes + 4 * l);
        if (type == AMET_TEX_COLOR && index >= colors)
            return c->Fail("layer colour index out of range", indexes + 4 * l);
        if (type == AMET_TEX_TABLE && index >= textures)
            return c->Fail("layer texture index out of range", indexes + 4 * l);
        if (type > AMET_TEX_NONE)
            return c->Fail("unknown layer texture type", types + 4 * l);
        // The cast makes the word signed: 0xFFFFFFFC is -4 and is refused, while -3 to -1 and
        // everything from 0 up pass.
        if (int32_t(c->Word(sources + 4 * l)) < -3)
            return c->Fail("unknown coordinate source", sources + 4 * l);
    }
    return true;
}

// Checks one entry of an effect's material table, which the caller has placed inside the file.
// With file ids the first word is a plain number and any value passes; otherwise it is the offset
// of a path that must end inside the file.
bool CheckBinary(CAmetCheck *c, size_t entry, bool ids, uint32_t textures, uint32_t names, uint32_t values) {
    if (!ids && !c->WideString(entry))
        return false;
    uint32_t texCount = c->Word(entry + 4), constCount = c->Word(entry + 16);
    // Added in 64 bits, because two 32-bit counts can sum past 32 bits and come out small.
    if (!c->Spend(uint64_t(texCount) + constCount, entry))
        return false;
    size_t types, indexes, nameIndexes, constTypes, valueIndexes;
    if (!c->Words(entry + 8, texCount, &types) || !c->Words(entry + 12, texCount, &indexes) ||
        !c->Words(entry + 20, constCount, &nameIndexes) || !c->Words(entry + 24, constCount, &constTypes) ||
        !c->Words(entry + 28, constCount, &valueIndexes))
        return false;
    for (uint32_t t = 0; t < texCount; ++t) {
        uint32_t type = c->Word(types + 4 * t);
        if (type != AMET_TEX_TABLE && type != AMET_TEX_MODEL_LAYER)
            return c->Fail("unknown binary texture type", types + 4 * t);
        // The model's own layers are counted by the model: checked where used.
        if (type == AMET_TEX_TABLE && c->Word(indexes + 4 * t) >= textures)
            return c->Fail("binary texture index out of range", indexes + 4 * t);
    }
    for (uint32_t q = 0; q < constCount; ++q) {
        if (c->Word(nameIndexes + 4 * q) >= names)
            return c->Fail("constant name index out of range", nameIndexes + 4 * q);
        uint32_t type = c->Word(constTypes + 4 * q);
        if (type != AMET_CONST_FIXED && type != AMET_CONST_ANIMATED)
            return c->Fail("unknown constant type", constTypes + 4 * q);
        // Animated constants count from the binary material's first one: checked where used.
        if (type == AMET_CONST_FIXED && c->Word(valueIndexes + 4 * q) >= values)
            return c->Fail("constant value index out of range", valueIndexes + 4 * q);
    }
    return true;
}

bool CheckFile(CAmetCheck *c, size_t size) {
    // More than 12 bytes are enough for the three words read next. The full header length is
    // tested before any field beyond them is read.
    if (size <= 12)
        return c->Fail("shorter than its header", 0);
    if (c->Word(AT_MAGIC) != AMET_MAGIC)
        return c->Fail("not an effect file", AT_MAGIC);
    if (c->Word(AT_VERSION) != AMET_VERSION)
        return c->Fail("unknown version", AT_VERSION);
    if (c->Word(AT_POSITION) >= size)
        return c->Fail("byte position outside the file", AT_POSITION);
    if (size < AMET_HEADER_BYTES)
        return c->Fail("shorter than its header", 0);
    const bool ids = c->Word(AT_FLAGS) & AMET_FLAG_FILE_IDS;
    const uint32_t effects = c->Word(AT_EFFECT_COUNT), keys = c->Word(AT_MATERIAL_COUNT),
                   names = c->Word(AT_NAME_COUNT), textures = c->Word(AT_TEXTURE_COUNT),
                   colors = c->Word(AT_COLOR_COUNT), values = c->Word(AT_VALUE_COUNT);
    size_t at;
    // The targets are not kept: these arrays hold plain words that lead nowhere, so having room
    // for them is enough. A constant value takes four words, hence 16 bytes.
    if (!c->Words(AT_EFFECT_IDS, effects, &at) || !c->Words(AT_COLORS, colors, &at) ||
        !c->Target(AT_VALUES, uint64_t(values) * 16, 4, &at))
        return false;
    // The flag decides what the texture and material arrays hold: ids, which only need room, or
    // offsets to strings, each of which is followed to its end.
    if (ids ? !c->Words(AT_TEXTURES, textures, &at) : !c->WideList(AT_TEXTURES, textures))
        return false;
    if (ids ? !c->Words(AT_MATERIALS, keys, &at) : !c->WideList(AT_MATERIALS, keys))
        return false;
    size_t nameList;
    if (!c->Words(AT_NAMES, names, &nameList))
        return false;
    for (uint32_t n = 0; n < names; ++n)
        if (!c->NarrowString(nameList + 4 * n))
            return false;
    size_t records, tables;
    if (!c->Words(AT_RECORDS, effects, &records) || !c->Words(AT_BINARY, effects, &tables))
        return false;
    // Every effect has one record and one table, and the table has an entry for every material
    // key. The entries walked are therefore effects times keys, which is why the keys are spent
    // again for each effect.
    for (uint32_t e = 0; e < effects; ++e) {
        size_t record, table;
        if (!c->Target(records + 4 * e, RECORD_BYTES, 4, &record) || !CheckLayered(c, record, textures, colors))
            return false;
        if (!c->Target(tables + 4 * e, uint64_t(keys) * AMET_BINARY_ENTRY_BYTES, 4, &table) ||
            !c->Spend(keys, tables + 4 * e))
            return false;
        for (uint32_t k = 0; k < keys; ++k)
            if (!CheckBinary(c, table + size_t(k) * AMET_BINARY_ENTRY_BYTES, ids, textures, names, values))
                return false;
    }
    return true;
}

// Texture operations of the file's codes (the blend codes of model files).
constexpr uint32_t s_texOps[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};

// File layer bits and the graphics layer flags they become.
constexpr uint32_t s_layerBits[][2] = {
    {0x1, 0x1},       {0x2, 0x2},         {0x4, 0x8},       {0x8, 0x20},      {0x10, 0x200000}, {0x20, 0x40000},
    {0x40, 0x800},    {0x80, 0x80},       {0x100, 0x100},   {0x200, 0x200},   {0x400, 0x400},   {0x800, 0x10},
    {0x1000, 0x40},   {0x2000, 0x4000},   {0x4000, 0x8000}, {0x8000, 0x20000}, {0x10000, 0x80000},
};

// The file's codes become the graphics core's. The words to convert are
// gathered before any is written: arrays of a damaged file may overlap one
// another or the fields that locate them.
void ConvertWords(uint8_t *base) {
    // Effects can share an array. Since each new value is worked out from the word as it was
    // loaded, a shared word gets the same result twice: code 1 becomes 3, where converting effect
    // by effect in place would carry it on to 5.
    const uint32_t effects = Get32(base + AT_EFFECT_COUNT);
    const uint8_t *records = Follow(base + AT_RECORDS);
    std::vector<std::pair<uint8_t *, uint32_t>> words;
    for (uint32_t e = 0; e < effects; ++e) {
        const uint8_t *r = Follow(records + 4 * e);
        const uint32_t layers = Get32(r + 4);
        // Follow yields const pointers; adding the distance to the writable base gives writable
        // ones to the same bytes.
        uint8_t *ops = base + (Follow(r + 8) - base), *flags = base + (Follow(r + 20) - base);
        for (uint32_t l = 0; l < layers; ++l) {
            words.emplace_back(ops + 4 * l, AmetConvertTexOp(Get32(ops + 4 * l)));
            words.emplace_back(flags + 4 * l, AmetConvertLayerFlags(Get32(flags + 4 * l)));
        }
        // Coordinate sources -1..-3 and sets stay; lower ones were refused.
    }
    for (const auto &w : words)
        memcpy(w.first, &w.second, 4);
}

}  // namespace

// Yields a header only if the file passes both before and after conversion; otherwise the header
// stays null. The caller's buffer is left unconverted, so AmetConvert still has to be run on the
// header.
bool AmetAccept(const std::vector<uint8_t> &buffer, const AmetHeader **header) {
    ASSERTMSG(header, "data");
    *header = nullptr;
    ASSERT(reinterpret_cast<uintptr_t>(buffer.data()) % 4 == 0);
    CAmetCheck check(buffer.data(), buffer.size());
    if (!CheckFile(&check, buffer.size())) {
        LogMsgA(2, "Effect file refused: %s (byte %zu)", check.Why(), check.Where());
        return false;
    }
    // The file is converted where it lies: what the conversion makes of it
    // must pass the same checks.
    std::vector<uint8_t> converted(buffer);
    // Overlapping arrays can make a converted word land on an offset or a count, and the second
    // pass looks for that. It needs a new checker, because the first has already used up part of
    // its budget.
    ConvertWords(converted.data());
    CAmetCheck again(converted.data(), converted.size());
    if (!CheckFile(&again, converted.size())) {
        LogMsgA(2, "Effect file refused: converted, %s (byte %zu)", again.Why(), again.Where());
        return false;
    }
    *header = reinterpret_cast<const AmetHeader *>(buffer.data());
    return true;
}

bool AmetRead(const char16_t *path, std::vector<uint8_t> *buffer, const AmetHeader **header) {
    ASSERTMSG(path, "filename");
    ASSERTMSG(buffer, "dataBuffer");
    ASSERTMSG(header, "data");
    *header = nullptr;
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED, nullptr);
    if (!file) {
        LogMsgA(2, "Effect file refused: cannot be opened");
        return false;
    }
    uint32_t bytes = 0;
    const auto *data = static_cast<const uint8_t *>(FileLock(file, &bytes));
    // The bytes are appended, while AmetAccept starts at the buffer's first byte, so the buffer
    // has to arrive empty. If the lock yields no data, an empty buffer goes on and is refused as
    // shorter than its header.
    if (data)
        buffer->insert(buffer->end(), data, data + bytes);
    FileUnlock(file, data);
    FileClose(file);
    return AmetAccept(*buffer, header);
}

// The file's code is the position in the table: 4 becomes 7. Codes from 13 up have no place in it
// and become 0.
uint32_t AmetConvertTexOp(uint32_t fileCode) {
    return fileCode < std::size(s_texOps) ? s_texOps[fileCode] : 0;
}

// Translates bit by bit, dropping file bits the table does not list, and then removes combinations
// that may not remain.
uint32_t AmetConvertLayerFlags(uint32_t fileFlags) {
    uint32_t f = 0;
    for (const auto &bit : s_layerBits)
        if (fileFlags & bit[0])
            f |= bit[1];
    // The pairs 0x1 with 0x2, 0x8 with 0x20 and 0x10 with 0x40 cancel when both are set. This has
    // to come before the last two tests, which depend on what is left: file flags 0xD become 0x29,
    // lose 0x28, and then lose 0x1 too, giving 0.
    if ((f & 0x3) == 0x3)
        f &= ~0x3u;
    if ((f & 0x28) == 0x28)
        f &= ~0x28u;
    if ((f & 0x50) == 0x50)
        f &= ~0x50u;
    // A bit of 0x3 and a bit of 0x78 survive only together: file flags 0x5 become 0x9 and stay,
    // while 0x4 alone becomes 0x8 and is cleared. Bits outside 0x7B are not affected.
    if (!(f & 0x3))
        f &= ~0x78u;
    if (!(f & 0x78))
        f &= ~0x3u;
    return f;
}

// Writes through the const header into the caller's buffer. It must run exactly once, after
// AmetAccept: a second run would take graphics codes for file codes and turn a 3 into 5.
void AmetConvert(const AmetHeader *h) {
    ASSERT(h);
    // The table owns its buffer: the file is converted where it lies.
    ConvertWords(const_cast<uint8_t *>(Base(h)));
}

uint32_t AmetFlags(const AmetHeader *h) {
    return Field(h, AT_FLAGS);
}

uint32_t AmetEffectCount(const AmetHeader *h) {
    return Field(h, AT_EFFECT_COUNT);
}

// Binary search over the range from lo up to but not including hi; the ids have to ascend. With
// ids 10, 20, 30 and key 30 the first middle is 1, lo moves to 2, and 2 is returned. A file
// without effects gives -1 at once.
int32_t AmetFindEffect(const AmetHeader *h, uint32_t key) {
    const uint32_t *ids = FollowAs<uint32_t>(Base(h) + AT_EFFECT_IDS);
    uint32_t lo = 0, hi = AmetEffectCount(h);
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (ids[mid] == key)
            return int32_t(mid);
        if (ids[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Gives a view and copies no arrays: each pointer leads to layerCount words in the buffer. texOps
// and layerFlags show file codes until AmetConvert has run and graphics codes afterwards.
AmetLayered AmetGetLayered(const AmetHeader *h, uint32_t effectIndex) {
    ASSERT(effectIndex < AmetEffectCount(h));
    const uint8_t *records = Follow(Base(h) + AT_RECORDS);
    const uint8_t *r = Follow(records + 4 * effectIndex);
    AmetLayered l;
    l.record = r;
    l.flags = Get32(r);
    l.layerCount = Get32(r + 4);
    l.texOps = FollowAs<uint32_t>(r + 8);
    l.texTypes = FollowAs<uint32_t>(r + 12);
    l.texIndexes = FollowAs<uint32_t>(r + 16);
    l.layerFlags = FollowAs<uint32_t>(r + 20);
    l.coordSources = FollowAs<int32_t>(r + 24);
    return l;
}

uint32_t AmetMaterialKeyCount(const AmetHeader *h) {
    return Field(h, AT_MATERIAL_COUNT);
}

// The result is the key's index, as AmetBinaryEntryAt expects it, not the id. In a file keyed by
// names the same array holds string offsets, so the answer is -1 without a search.
int32_t AmetFindMaterialId(const AmetHeader *h, uint32_t fileId) {
    if (!(AmetFlags(h) & AMET_FLAG_FILE_IDS))
        return -1;
    const uint32_t *keys = FollowAs<uint32_t>(Base(h) + AT_MATERIALS);
    uint32_t lo = 0, hi = AmetMaterialKeyCount(h);
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (keys[mid] == fileId)
            return int32_t(mid);
        if (keys[mid] < fileId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

namespace {

// Folds only A to Z and ignores the locale, so the order the name search relies on does not change
// between machines.
char16_t LowerAZ(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Strings of the file may sit at odd-of-four positions: read them by bytes.
char16_t WideAt(const uint8_t *s, size_t i) {
    return char16_t(s[2 * i] | s[2 * i + 1] << 8);
}

// Orders by the first differing character, with the terminator counting as 0, so a string comes
// before its longer forms. Both strings must be terminated; WideString has checked this for the
// ones in the file.
int CompareNoCase(const uint8_t *fileString, const char16_t *name) {
    for (size_t i = 0;; ++i) {
        char16_t a = LowerAZ(WideAt(fileString, i)), b = LowerAZ(name[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (!a)
            return 0;
    }
}

}  // namespace

// Searches without regard to case, then demands an exact match: Wood reaches the key wood and
// still gives -1. Files keyed by ids give -1 at once.
int32_t AmetFindMaterialName(const AmetHeader *h, const char16_t *name) {
    ASSERT(name);
    if (AmetFlags(h) & AMET_FLAG_FILE_IDS)
        return -1;
    const uint8_t *keys = Follow(Base(h) + AT_MATERIALS);
    uint32_t lo = 0, hi = AmetMaterialKeyCount(h);
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int cmp = CompareNoCase(Follow(keys + 4 * mid), name);
        if (cmp == 0) {
            // The keys are stored in lower case; the name must match them exactly.
            const uint8_t *key = Follow(keys + 4 * mid);
            for (size_t i = 0;; ++i) {
                if (WideAt(key, i) != name[i])
                    return -1;
                // Both strings agree up to this character, so a zero in the name is the end of the
                // key as well.
                if (!name[i])
                    return int32_t(mid);
            }
        }
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The effect's word in the list leads to its own table, and the material key then counts entries
// in that table. Both arguments are indexes from the lookups, not ids.
const uint8_t *AmetBinaryEntryAt(const AmetHeader *h, uint32_t effectIndex, uint32_t materialKey) {
    ASSERT(effectIndex < AmetEffectCount(h));
    ASSERT(materialKey < AmetMaterialKeyCount(h));
    const uint8_t *tables = Follow(Base(h) + AT_BINARY);
    return Follow(tables + 4 * effectIndex) + size_t(materialKey) * AMET_BINARY_ENTRY_BYTES;
}

// Sets either the id or the path, by the same flag that CheckBinary went by. Name indexes belong
// to AmetConstName; value indexes fit AmetConstValue only for constants of type AMET_CONST_FIXED.
AmetBinaryEntry AmetDecodeBinaryEntry(const AmetHeader *h, const uint8_t *entry) {
    ASSERT(entry);
    AmetBinaryEntry b;
    b.entry = entry;
    if (AmetFlags(h) & AMET_FLAG_FILE_IDS)
        b.fileId = Get32(entry);
    else
        b.path = FollowAs<char16_t>(entry);
    b.texCount = Get32(entry + 4);
    b.texTypes = FollowAs<uint32_t>(entry + 8);
    b.texIndexes = FollowAs<uint32_t>(entry + 12);
    b.constCount = Get32(entry + 16);
    b.constNames = FollowAs<uint32_t>(entry + 20);
    b.constTypes = FollowAs<uint32_t>(entry + 24);
    b.valueIndexes = FollowAs<uint32_t>(entry + 28);
    return b;
}

const char *AmetConstName(const AmetHeader *h, uint32_t nameIndex) {
    ASSERT(nameIndex < Field(h, AT_NAME_COUNT));
    const uint8_t *names = Follow(Base(h) + AT_NAMES);
    return FollowAs<char>(names + 4 * nameIndex);
}

const uint32_t *AmetConstValue(const AmetHeader *h, uint32_t valueIndex) {
    ASSERT(valueIndex < Field(h, AT_VALUE_COUNT));
    // A constant is four words long: index 3 starts 12 words, or 48 bytes, into the array.
    return FollowAs<uint32_t>(Base(h) + AT_VALUES) + 4 * size_t(valueIndex);
}

uint32_t AmetTextureCount(const AmetHeader *h) {
    return Field(h, AT_TEXTURE_COUNT);
}

// Valid only for files with ids. AmetTexturePath serves the others, where the same array holds
// string offsets.
uint32_t AmetTextureFileId(const AmetHeader *h, uint32_t index) {
    ASSERT(index < AmetTextureCount(h));
    ASSERT(AmetFlags(h) & AMET_FLAG_FILE_IDS);
    return FollowAs<uint32_t>(Base(h) + AT_TEXTURES)[index];
}

const char16_t *AmetTexturePath(const AmetHeader *h, uint32_t index) {
    ASSERT(index < AmetTextureCount(h));
    ASSERT(!(AmetFlags(h) & AMET_FLAG_FILE_IDS));
    const uint8_t *list = Follow(Base(h) + AT_TEXTURES);
    // The offset counts from its own place in the list, so the address of that word is passed on,
    // not its value.
    return FollowAs<char16_t>(list + 4 * index);
}

uint32_t AmetColorCount(const AmetHeader *h) {
    return Field(h, AT_COLOR_COUNT);
}

// Layers of type AMET_TEX_COLOR index this array, and CheckLayered has compared their indexes with
// the same count.
uint32_t AmetColor(const AmetHeader *h, uint32_t index) {
    ASSERT(index < AmetColorCount(h));
    return FollowAs<uint32_t>(Base(h) + AT_COLORS)[index];
}
