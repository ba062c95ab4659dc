// Temporary stand-ins for what the texture and binary-material modules call
// of the material-set, effect and file-record modules; removed when those
// modules join.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t s_variant = 0;
HGrTexture s_textures[9] = {};
HGrMaterial s_fallback = nullptr;

const uint8_t *Bytes(const AmetHeader *h) {
    return reinterpret_cast<const uint8_t *>(h);
}

// Copies the four bytes out, so the field may lie at an unaligned address.
uint32_t Word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Offsets in the record are signed and count from the field that holds them, not from the header:
// a field at byte 20 holding 100 leads to byte 120.
const uint8_t *Follow(const uint8_t *field) {
    return field + int32_t(Word(field));
}

// The difference is tested before the terminator, so a string that is a prefix of the other sorts
// first, and 0 means both ended together.
int CompareNoCase(const char16_t *a, const char16_t *b) {
    for (;; ++a, ++b) {
        const char16_t x = CharToLower(*a), y = CharToLower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

}  // namespace

void ModelSetMaterialVariant(uint32_t variant) {
    s_variant = variant;
}

uint32_t ModelGetMaterialVariant() {
    return s_variant;
}

void ModelMtlInitBuiltins() {
    // Entry 0 is padding that lets the texture number index the table directly; the loop starts at
    // 1 and s_textures[0] stays null.
    static constexpr uint32_t COLORS[9] = {0,          0x00000000, 0xFF300000, 0xFFFF0000, 0xFF00FF00,
                                           0xFFFFFFFF, 0x60FF0000, 0x6000FF00, 0x600000FF};
    for (uint32_t i = 1; i < 9; ++i)
        s_textures[i] = GrTextureCreateSolid(&COLORS[i]);
    const uint32_t op = 0, flags = 0x400062;
    const int32_t source = 0, transform = 0;
    // Needs the loop above to have run, because the fallback material is built on texture 5.
    s_fallback = GrMaterialCreate(1, &s_textures[5], &op, &flags, &source, &transform, 0x80, 0);
}

void ModelMtlCloseBuiltins() {
    // Taken down in the reverse order of creation: the material first, then the textures it was
    // built from.
    GrMaterialClose(s_fallback);
    s_fallback = nullptr;
    for (HGrTexture &t : s_textures) {
        if (t)
            GrTextureClose(t);
        t = nullptr;
    }
}

// Returns the shared handle itself. A caller that will close its texture has to duplicate this one
// first, as ModelMtlCloseBuiltins closes it too.
HGrTexture ModelMtlBuiltinTexture(uint32_t number) {
    ASSERT(number >= 1 && number <= 8 && s_textures[number]);
    return s_textures[number];
}

HGrMaterial ModelMtlBuiltinMaterial(char letter) {
    ASSERT(letter == 'E' && s_fallback);
    return s_fallback;
}

HGrTexture ModelMtlLayerTexture(uint32_t texSlot, uint32_t blitSlot, const HGrTexture *baseTexs, uint32_t baseTexCount,
                                const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]) {
    // Drops bit 0x80, which marks a cube texture and is not part of the index: 0x85 gives 5. An
    // index past the names draws with builtin texture 2.
    const uint32_t index = texSlot & 0x7F;
    if (index >= baseTexCount)
        return ModelMtlBuiltinTexture(2);
    // A filled blit slot wins over the base texture. The mask removes bit 0x20, so 0x22 means slot
    // 2; a slot number out of range or an empty slot falls through to the base texture.
    if ((blitSlot & 0x1F) < MODEL_NUM_TEX_BLITIDS && blitTexs[blitSlot & 0x1F])
        return blitTexs[blitSlot & 0x1F];
    ASSERTMSG(baseTexs[index], "baseTexs[texPathIndex]");
    return baseTexs[index];
}

const char16_t *ModelEffectArtRoot() {
    // The result may point into this one buffer, which the next call writes again.
    static char16_t root[260];
    const char *env = std::getenv("ArtRoot");
    if (!env)
        return u"C:\\art\\";
    OsPathFromNative(root, env, 260);
    return root;
}

std::u16string MdlPrintableName(const char16_t *fileName) {
    const uint32_t id = ExtractArchiveFileId(fileName, nullptr);
    if (!id)
        return fileName;
    char16_t text[16];
    StrPrintf(text, 16, u"%#08x", id);
    return text;
}

uint32_t AmetFlags(const AmetHeader *h) {
    return Word(Bytes(h) + 12);
}

int32_t AmetFindEffect(const AmetHeader *h, uint32_t key) {
    const uint8_t *ids = Follow(Bytes(h) + 20);
    // The halving needs the ids sorted ascending as unsigned values. An empty table gives hi = -1,
    // so the loop is skipped and -1 returned.
    int32_t lo = 0, hi = int32_t(Word(Bytes(h) + 16)) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint32_t v = Word(ids + 4 * mid);
        if (v == key)
            return mid;
        if (v < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Reads the key table as plain file ids, whereas AmetFindMaterialName reads the same table as
// offsets to strings; which one fits depends on how the record stores its files.
int32_t AmetFindMaterialId(const AmetHeader *h, uint32_t fileId) {
    const uint8_t *keys = Follow(Bytes(h) + 36);
    for (uint32_t i = 0, n = Word(Bytes(h) + 32); i < n; ++i)
        if (Word(keys + 4 * i) == fileId)
            return int32_t(i);
    return -1;
}

int32_t AmetFindMaterialName(const AmetHeader *h, const char16_t *name) {
    const uint8_t *keys = Follow(Bytes(h) + 36);
    for (uint32_t i = 0, n = Word(Bytes(h) + 32); i < n; ++i) {
        const auto *key = reinterpret_cast<const char16_t *>(Follow(keys + 4 * i));
        // The first name that matches apart from case ends the search. It yields its index when
        // the spelling is identical and -1 otherwise, without looking at later names.
        if (!CompareNoCase(key, name))
            return StrCmp(key, name) ? -1 : int32_t(i);
    }
    return -1;
}

// Two steps: the field at byte 40 leads to a table with one offset per effect, and that offset
// leads to the effect's array of fixed-size entries. Both indexes must be in range, since nothing
// here checks them.
const uint8_t *AmetBinaryEntryAt(const AmetHeader *h, uint32_t effectIndex, uint32_t materialKey) {
    const uint8_t *tables = Follow(Bytes(h) + 40);
    return Follow(tables + 4 * effectIndex) + AMET_BINARY_ENTRY_BYTES * materialKey;
}

// Sets either fileId or path, depending on the header flag. The pointers lead into the record
// itself, so its memory must outlive the decoded entry.
AmetBinaryEntry AmetDecodeBinaryEntry(const AmetHeader *h, const uint8_t *entry) {
    AmetBinaryEntry e;
    e.entry = entry;
    if (AmetFlags(h) & AMET_FLAG_FILE_IDS)
        e.fileId = Word(entry);
    else
        e.path = reinterpret_cast<const char16_t *>(Follow(entry));
    e.texCount = Word(entry + 4);
    e.texTypes = reinterpret_cast<const uint32_t *>(Follow(entry + 8));
    e.texIndexes = reinterpret_cast<const uint32_t *>(Follow(entry + 12));
    e.constCount = Word(entry + 16);
    e.constNames = reinterpret_cast<const uint32_t *>(Follow(entry + 20));
    e.constTypes = reinterpret_cast<const uint32_t *>(Follow(entry + 24));
    e.valueIndexes = reinterpret_cast<const uint32_t *>(Follow(entry + 28));
    return e;
}
