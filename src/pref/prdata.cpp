// Account and character preference blocks: u16 version, then records of
// {u8 type, u16 payload length, payload}, little-endian. Older blocks are
// upgraded stage by stage to the current version before they are read.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "base/services/bitio.h"
#include "char/cli/charclicmd.h"
#include "const/programmer/constkey.h"
#include "net/cli/gcapi.h"
#include "pref/prconst.h"
#include "pref/print.h"

namespace {
// The version words PrefDataBuild writes. PrefDataRead takes a block of exactly this version as it
// is, upgrades a lower one and refuses a higher one. The stage tables below are sized by these
// constants, so raising one without adding a stage leaves a null slot, and every block older than
// the new version is then ignored.
constexpr uint16_t ACCT_VERSION = 8;
constexpr uint16_t CHAR_VERSION = 5;
constexpr uint32_t BLOCK_GROWTH = 256;
// Size limits that PrefWriteServerLocation checks before sending; PrefDataBuild itself does not
// look at them.
constexpr uint32_t ACCT_MAX_BYTES = 2048;
constexpr uint32_t CHAR_MAX_BYTES = 256;

// ----------------------------------------------------------------- writing

void Put8(TArray<uint8_t> *out, uint32_t v) {
    out->Add(uint8_t(v));
}
void Put16(TArray<uint8_t> *out, uint32_t v) {
    out->Add(uint8_t(v));
    out->Add(uint8_t(v >> 8));
}
// Fills in a word reserved earlier with Put16(out, 0), once the count or length it stands for is
// known. The place is an index, not a pointer, so it stays right when the array grows and moves.
void Patch16(TArray<uint8_t> *out, uint32_t at, uint32_t v) {
    (*out)[at] = uint8_t(v);
    (*out)[at + 1] = uint8_t(v >> 8);
}

// Mask bytes for the highest id among the location's rows of one kind: four
// per 32-bit word, kept in one byte.
template <class NextProc, class InfoProc>
uint32_t MaskBytes(uint32_t location, NextProc next, InfoProc info) {
    bool any = false;
    uint32_t highest = 0;
    for (uint32_t i = 0; next(location, &i); ++i) {
        any = true;
        if (info(i).id > highest)
            highest = info(i).id;
    }
    // Ids count from 0, so a highest id of 40 gives 40 / 32 + 1 = 2 words, or 8 bytes. The any
    // flag separates a location without rows, which gets no mask bytes, from one whose only id is
    // 0, which gets 4.
    return any ? uint8_t(4 * (highest / 32 + 1)) : 0;
}

// Bits fill each byte from its lowest: id 10 is bit 2 of byte 1. An id past the mask is dropped.
void SetBit(uint8_t *mask, uint32_t bytes, uint32_t id) {
    if (id / 8 < bytes)
        mask[id / 8] |= uint8_t(1u << (id % 8));
}

// The mask size byte, then `masks` cleared masks of n bytes; returns where
// the first begins.
uint32_t PutMasks(TArray<uint8_t> *out, uint32_t n, uint32_t masks) {
    Put8(out, n);
    const uint32_t at = out->Count();
    out->SetCount(at + masks * n);
    memset(out->Ptr() + at, 0, masks * n);
    return at;
}

// The id must be below 8 times the mask size; callers loop within that bound over bytes already
// found to be in the block.
bool TestBit(const uint8_t *mask, uint32_t id) {
    return (mask[id / 8] >> (id % 8)) & 1;
}

// The first mask says which flags the block carries, the second holds their values. Each row gets
// its presence bit even when the flag is off, so that ReadFlags can tell a cleared flag from one
// the block does not carry and must leave alone.
void WriteFlags(uint32_t location, TArray<uint8_t> *out) {
    const uint32_t n = MaskBytes(location, PrefNextFlag, PrefGetFlagInfo);
    const uint32_t presence = PutMasks(out, n, 2);
    for (uint32_t i = 0; PrefNextFlag(location, &i); ++i) {
        const uint32_t id = PrefGetFlagInfo(i).id;
        SetBit(out->Ptr() + presence, n, id);
        if (PrefGetFlag(i))
            SetBit(out->Ptr() + presence + n, n, id);
    }
}

// Stores only the bindings that differ from the defaults, as pairs of index word and binding word.
// The count comes first but is known last, so its word is patched at the end; two changed keys
// take 2 + 2 * 4 = 10 bytes.
void WriteKeys(TArray<uint8_t> *out) {
    const uint32_t *keys = PrefGetKeys();
    const uint32_t *defaults = ConstKeyGetDefaultBindings();
    uint32_t countAt = out->Count();
    Put16(out, 0);
    uint32_t count = 0;
    for (uint32_t i = 0; i < PREF_KEYS; ++i) {
        if (keys[i] == defaults[i])
            continue;
        // Both halves of a pair go out as 16-bit words, so larger numbers would lose their upper
        // bits.
        ASSERTMSG(i <= 0xFFFF, "(keyPtr - keys) <= (word)-1");
        ASSERTMSG(keys[i] <= 0xFFFF, "*keyPtr <= (word)-1");
        Put16(out, i);
        Put16(out, keys[i]);
        ++count;
    }
    Patch16(out, countAt, count);
}

// Strings are stored without ids: ReadStrings matches them to rows by order alone. Adding,
// removing or moving a string row therefore changes how blocks already stored are understood.
void WriteStrings(uint32_t location, TArray<uint8_t> *out) {
    for (uint32_t i = 0; PrefNextString(location, &i); ++i) {
        const char16_t *text = PrefGetString(i);
        // The count byte includes the terminator, so at most 254 characters
        // fit; a longer string is shortened rather than let the count wrap.
        uint32_t chars = StrLen(text);
        if (chars > 254)
            chars = 254;
        Put8(out, chars + 1);
        for (uint32_t c = 0; c < chars; ++c)
            Put16(out, text[c]);
        Put16(out, 0);
    }
}

// Picks a field of 4, 8, 16 or 32 bits, written as 4 << code. A width is used only while its top
// bit stays clear: 7 has 3 bits and gets code 0, 8 has 4 bits and gets code 1, and 128 already
// needs code 2.
uint32_t WidthCode(uint32_t value) {
    const uint32_t bits = MathHighBitPos(value) + 1;  // 1 for 0 and 1
    return bits < 4 ? 0 : bits < 8 ? 1 : bits < 16 ? 2 : 3;
}

// Values follow the mask as one bit stream in ascending id order, while the rows come in table
// order, so they are first gathered by id and then written. The reader has only the mask to tell
// which id comes next.
void WriteValues(uint32_t location, TArray<uint8_t> *out) {
    const uint32_t n = MaskBytes(location, PrefNextValue, PrefGetValueInfo);
    const uint32_t presence = PutMasks(out, n, 1);
    // Stored forms by id, in ascending id order.
    uint32_t byId[256];
    bool present[256] = {};
    for (uint32_t i = 0; PrefNextValue(location, &i); ++i) {
        const uint32_t id = PrefGetValueInfo(i).id;
        if (id / 8 >= n)
            continue;
        SetBit(out->Ptr() + presence, n, id);
        present[id] = true;
        byId[id] = PrefGetStoredValue(i);
    }
    TArray<uint8_t> bits{BLOCK_GROWTH};
    CBitWriter writer;
    BitWriterInit(&writer);
    BitWriterAttach(&writer, &bits);
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (!present[id])
            continue;
        // Each value is its own 2-bit width code and then the field: 100 has 7 bits, so code 1 and
        // 8 bits, 10 bits in all.
        const uint32_t c = WidthCode(byId[id]);
        BitWriterWrite(&writer, 2, c);
        BitWriterWrite(&writer, 4u << c, byId[id]);
    }
    // Flushing has to come before the append, so that bits still held by the writer reach the
    // array.
    BitWriterFlush(&writer);
    out->AddArray(bits);
}

// The first number is signed and the second unsigned in both widths; ReadPair widens them back the
// same way.
void PutPair(TArray<uint8_t> *out, int32_t first, int32_t second, bool compact) {
    if (compact) {
        Put8(out, uint8_t(int8_t(first)));
        Put8(out, second);
    } else {
        Put16(out, uint16_t(int16_t(first)));
        Put16(out, second);
    }
}

// One packed pair from two edge offsets: (near edge, extent) by anchor.
void MakePair(uint32_t flags, uint32_t nearFlag, uint32_t farFlag, float a, float b, int32_t *first,
              int32_t *second) {
    // The offsets are rounded to whole units here, so fractions do not survive being stored.
    const int16_t ra = int16_t(MathRound(a));
    const int16_t rb = int16_t(MathRound(b));
    // With the near flag, offsets 10 and 110 become (10, 100); with only the far flag, 110 and 10
    // also become (10, 100). With neither, the second number is the sum: -50 and 60 become (-50,
    // 10), and SplitPair gets 60 back as 10 - -50. The near flag wins if both are set.
    if (flags & nearFlag) {
        *first = ra;
        *second = int16_t(rb - ra);
    } else if (flags & farFlag) {
        *first = rb;
        *second = int16_t(ra - rb);
    } else {
        *first = ra;
        *second = int16_t(ra + rb);
    }
    // The second number is read back as unsigned, so a negative one is stored as 0.
    if (*second < 0)
        *second = 0;
    *second &= 0xFFFF;
}

// Decides whether both numbers go out as single bytes. The second is never negative after
// MakePair, so only its upper limit is tested.
bool IsCompact(int32_t first, int32_t second) {
    return second <= 254 && first >= -126 && first <= 126;
}

void WriteWindows(uint32_t location, TArray<uint8_t> *out) {
    const uint32_t n = MaskBytes(location, PrefNextWindow, PrefGetWindowInfo);
    const uint32_t presence = PutMasks(out, n, 1);
    int32_t byId[256];
    for (uint32_t i = 0; i < 256; ++i)
        byId[i] = -1;
    for (uint32_t i = 0; PrefNextWindow(location, &i); ++i) {
        PrefWindow w;
        PrefGetWindow(i, &w);
        const uint32_t id = PrefGetWindowInfo(i).id;
        // A window with both low flag bits set is left out of the mask, so the block says nothing
        // about it and a reader keeps what it has.
        if ((w.flags & 0x3) == 0x3 || id / 8 >= n)
            continue;
        SetBit(out->Ptr() + presence, n, id);
        byId[id] = int32_t(i);
    }
    // The packed windows carry no id either; they must follow in ascending id order because
    // ReadMaskedWindows walks the mask that way. byId holds the row of each id, or -1 where
    // nothing is to be written.
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (byId[id] < 0)
            continue;
        PrefWindow w;
        PrefGetWindow(uint32_t(byId[id]), &w);
        int32_t a1, a2, b1, b2;
        MakePair(w.flags, 0x4, 0x10, w.coord1, w.coord3, &a1, &a2);
        MakePair(w.flags, 0x8, 0x20, w.coord2, w.coord4, &b1, &b2);
        const bool compactA = IsCompact(a1, a2);
        const bool compactB = IsCompact(b1, b2);
        // Bit 0 stays in place and flag bits 2 to 5 move down to bits 1 to 4, leaving bits 5 and 6
        // to say which pairs are compact. Flags 0x15 give 0x01 | 0x0A = 0x0B, or 0x6B with both
        // pairs compact. Flag 0x2 is not kept.
        uint32_t packed = (w.flags & 0x1) | ((w.flags >> 1) & 0x1E);
        packed |= (compactA ? 0x20 : 0) | (compactB ? 0x40 : 0);
        Put8(out, packed);
        PutPair(out, a1, a2, compactA);
        PutPair(out, b1, b2, compactB);
    }
}

// Reserves the length word, lets proc append the payload, then patches the length. The 2 taken off
// is the length word itself: with the word at 3 and the array ending at 14, the payload is 9
// bytes.
template <class Proc>
void WriteRecord(TArray<uint8_t> *out, char type, Proc proc) {
    Put8(out, uint8_t(type));
    uint32_t lengthAt = out->Count();
    Put16(out, 0);
    proc();
    Patch16(out, lengthAt, out->Count() - lengthAt - 2);
}

// ----------------------------------------------------------------- reading

struct Cursor {
    // The unread part of a block, with p never beyond end. Each read checks what is left first and
    // on failure leaves p where it was, so callers can simply pass the false on.
    const uint8_t *p;
    const uint8_t *end;
    uint32_t Left() const { return uint32_t(end - p); }
    bool Get8(uint32_t *v) {
        if (Left() < 1)
            return false;
        *v = *p++;
        return true;
    }
    bool Get16(uint32_t *v) {
        if (Left() < 2)
            return false;
        *v = uint32_t(p[0] | (p[1] << 8));
        p += 2;
        return true;
    }
    bool Skip(uint32_t bytes) {
        if (Left() < bytes)
            return false;
        p += bytes;
        return true;
    }
};

// Reads the word pairs of a 'K' record or, when not wide, the byte pairs of a 'k' record, which
// upgraded account blocks still hold. It starts from the current bindings, so keys not listed keep
// theirs.
bool ReadKeys(uint32_t location, Cursor *c, bool wide) {
    uint32_t keys[PREF_KEYS];
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    uint32_t count = 0;
    bool ok = wide ? c->Get16(&count) : c->Get8(&count);
    uint32_t read = 0;
    while (ok && read < count) {
        uint32_t index = 0, value = 0;
        ok = wide ? (c->Get16(&index) && c->Get16(&value)) : (c->Get8(&index) && c->Get8(&value));
        // The index comes from the block and is used to write into the local array, so one past
        // the table ends the record as failed.
        if (!ok || index >= PREF_KEYS) {
            ok = false;
            break;
        }
        keys[index] = value;
        ++read;
    }
    // Bindings belong to the account. In a character block the pairs are still consumed, so that
    // the next record is found, but not applied.
    if (location == PREF_LOCATION_ACCT)
        PrefSetKeysInternal(keys);
    return ok && read == count;
}

// The mask size byte n, then `masks` masks of n bytes (as PutMasks lays
// them out); false on a short block.
bool TakeMasks(Cursor *c, uint32_t masks, uint32_t *n, const uint8_t **first) {
    if (!c->Get8(n) || c->Left() < masks * *n)
        return false;
    *first = c->p;
    c->p += masks * *n;
    return true;
}

// A flag is set only if its presence bit is on, a row has the id and that row belongs to this
// location. Other bits are passed over without failing, so ids that no longer have a row do no
// harm.
bool ReadFlags(uint32_t location, Cursor *c) {
    uint32_t n;
    const uint8_t *presence;
    if (!TakeMasks(c, 2, &n, &presence))
        return false;
    const uint8_t *values = presence + n;
    for (uint32_t id = 0; id < 8 * n; ++id) {
        uint32_t pref;
        if (TestBit(presence, id) && PrefFindFlagById(id, &pref) && PrefGetFlagInfo(pref).location == location)
            PrefSetFlagInternal(pref, TestBit(values, id), false);
    }
    return true;
}

// Walks the rows in the same order as WriteStrings. A count of 0 leaves that string as it is,
// whereas an empty string is stored with count 1, for its terminator.
bool ReadStrings(uint32_t location, Cursor *c) {
    for (uint32_t i = 0; PrefNextString(location, &i); ++i) {
        uint32_t n;
        if (!c->Get8(&n))
            return false;
        if (!n)
            continue;
        if (c->Left() < 2 * n)
            return false;
        char16_t text[PREF_STRING_CHARS];
        // The copy is cut to leave room for the terminator, but the cursor below still moves by
        // the full 2 * n bytes, so the next string starts in the right place.
        uint32_t chars = n < PREF_STRING_CHARS ? n : PREF_STRING_CHARS - 1;
        for (uint32_t k = 0; k < chars; ++k)
            text[k] = char16_t(c->p[2 * k] | (c->p[2 * k + 1] << 8));
        text[chars] = 0;
        c->p += 2 * n;
        PrefSetStringInternal(i, text, false);
    }
    return true;
}

bool ReadValues(uint32_t location, Cursor *c) {
    uint32_t n;
    const uint8_t *presence;
    if (!TakeMasks(c, 1, &n, &presence))
        return false;
    if (!n)
        return true;
    CBitReader reader;
    BitReaderInit(&reader);
    BitReaderAttachBytes(&reader, c->p, c->Left());
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (!TestBit(presence, id))
            continue;
        // The value is read before its id is looked up. Even one with no matching row has to be
        // taken out of the stream, or the following values would be read from the wrong bit.
        const uint32_t code = BitReaderRead(&reader, 2);
        const uint32_t value = BitReaderRead(&reader, 4u << code);
        if (reader.overrun)
            break;
        uint32_t pref;
        if (PrefFindValueById(id, &pref) && PrefGetValueInfo(pref).location == location)
            PrefSetValueFromStored(pref, value, false);
    }
    // A stream that ends too early fails the record, though values read in full before that have
    // already been applied.
    if (reader.overrun)
        return false;
    // The bit reader works on its own position, so the cursor is moved past the bytes it used to
    // reach the next record.
    c->p += BitReaderGetBytesRead(&reader);
    return true;
}

bool ReadPair(Cursor *c, bool compact, int32_t *first, int32_t *second) {
    uint32_t a, b;
    if (compact) {
        if (!c->Get8(&a) || !c->Get8(&b))
            return false;
        *first = int8_t(a);
    } else {
        if (!c->Get16(&a) || !c->Get16(&b))
            return false;
        *first = int16_t(a);
    }
    *second = int32_t(b);
    return true;
}

// Edge offsets from a packed pair.
void SplitPair(uint32_t flags, uint32_t nearFlag, uint32_t farFlag, int32_t first, int32_t second, float *a,
               float *b) {
    // The inverse of MakePair, testing the flags in the same order: (10, 100) gives 10 and 110
    // with the near flag, 110 and 10 with only the far flag. The two must be changed together.
    if (flags & nearFlag) {
        *a = float(first);
        *b = float(first + second);
    } else if (flags & farFlag) {
        *b = float(first);
        *a = float(first + second);
    } else {
        *a = float(first);
        *b = float(second - first);
    }
}

bool ReadPackedWindow(Cursor *c, PrefWindow *w) {
    uint32_t f;
    if (!c->Get8(&f))
        return false;
    int32_t a1, a2, b1, b2;
    if (!ReadPair(c, f & 0x20, &a1, &a2) || !ReadPair(c, f & 0x40, &b1, &b2))
        return false;
    // Undoes the packing of WriteWindows: 0x6B gives 0x01 | (0x0A << 1) = 0x15. The compact bits
    // are used up by ReadPair and do not reach the window's flags.
    w->flags = (f & 0x1) | ((f & 0x1E) << 1);
    SplitPair(w->flags, 0x4, 0x10, a1, a2, &w->coord1, &w->coord3);
    SplitPair(w->flags, 0x8, 0x20, b1, b2, &w->coord2, &w->coord4);
    return true;
}

// A presence mask of n bytes, then the packed window of each id set in it:
// take(id, where its bytes begin, window) for each. False on a short block.
template <class Take> bool ReadMaskedWindows(Cursor *c, uint32_t n, Take take) {
    if (c->Left() < n)
        return false;
    const uint8_t *presence = c->p;
    c->p += n;
    for (uint32_t id = 0; id < 8 * n; ++id) {
        if (!TestBit(presence, id))
            continue;
        // Kept from before the window is read, so that take can reach the packed bytes between
        // here and the cursor; AcctStage3 copies them unchanged this way.
        const uint8_t *start = c->p;
        PrefWindow w;
        if (!ReadPackedWindow(c, &w))
            return false;
        take(id, start, w);
    }
    return true;
}

bool ReadWindows(uint32_t location, Cursor *c) {
    uint32_t n;
    return c->Get8(&n) && ReadMaskedWindows(c, n, [location](uint32_t id, const uint8_t *, const PrefWindow &w) {
               uint32_t pref;
               if (PrefFindWindowById(id, &pref) && PrefGetWindowInfo(pref).location == location)
                   PrefSetWindowInternal(pref, w, false);
           });
}

// ---------------------------------------------------------------- upgrades

using UpgradeStage = bool (*)(Cursor *in, TArray<uint8_t> *out);

bool CopyBytes(Cursor *in, uint32_t bytes, TArray<uint8_t> *out) {
    if (in->Left() < bytes)
        return false;
    out->AddRange(in->p, bytes);
    in->p += bytes;
    return true;
}

// The version word of a stage's input; its output gets the next one.
bool StageHeader(Cursor *in, uint32_t version, TArray<uint8_t> *out) {
    uint32_t v;
    if (!in->Get16(&v) || v != version)
        return false;
    Put16(out, version + 1);
    return true;
}

// The count is of pairs of single bytes, the older key layout, hence 2 * count bytes.
bool CopyCountedPairs(Cursor *in, TArray<uint8_t> *out) {
    uint32_t count;
    if (!in->Get8(&count))
        return false;
    Put8(out, count);
    return CopyBytes(in, 2 * count, out);
}

// Stages of blocks made of flag ('f') and key ('k') records only: the key
// pairs are copied, the flags rewritten by `flags`.
bool FlagsKeysStage(Cursor *in, uint32_t version, TArray<uint8_t> *out, bool (*flags)(Cursor *, TArray<uint8_t> *)) {
    if (!StageHeader(in, version, out))
        return false;
    uint32_t type;
    // Running out of bytes at a record boundary is the normal end.
    while (in->Get8(&type)) {
        Put8(out, type);
        if (type == 'f') {
            if (!flags(in, out))
                return false;
        } else if (type == 'k') {
            if (!CopyCountedPairs(in, out))
                return false;
        } else {
            // Records of these versions have no length word, so an unknown type cannot be stepped
            // over and the upgrade fails.
            return false;
        }
    }
    return true;
}

bool AcctStage1(Cursor *in, TArray<uint8_t> *out) {
    return FlagsKeysStage(in, 1, out, [](Cursor *in, TArray<uint8_t> *out) {
        uint32_t bits;
        if (!in->Get16(&bits))
            return false;
        Put16(out, 0x0078);
        // Turns the single flag word into a presence word for bits 3 to 6 and a value word. Bits 3
        // to 5 are copied and bit 6 is inverted: 0x48 becomes 0x08, and 0 becomes 0x40.
        Put16(out, (bits & 0x38) | (~bits & 0x40));
        return true;
    });
}

// Puts the mask size in front of the two flag words, which thereby become two masks of 2 bytes,
// the form TakeMasks expects.
bool AcctStage2(Cursor *in, TArray<uint8_t> *out) {
    return FlagsKeysStage(in, 2, out, [](Cursor *in, TArray<uint8_t> *out) {
        Put8(out, 2);
        return CopyBytes(in, 4, out);
    });
}

// Gives each record the length word that PrefDataRead expects. The payloads are copied, and their
// sizes have to be worked out by type because the input has no lengths.
bool AcctStage3(Cursor *in, TArray<uint8_t> *out) {
    if (!StageHeader(in, 3, out))
        return false;
    uint32_t type;
    while (in->Get8(&type)) {
        Put8(out, type);
        uint32_t lengthAt = out->Count();
        Put16(out, 0);
        uint32_t n;
        if (!in->Get8(&n))
            return false;
        Put8(out, n);
        // In all three kinds n counts 2-byte units: two masks of n bytes, n pairs of key bytes, or
        // n characters.
        if (type == 'f' || type == 'k' || type == 's') {
            if (!CopyBytes(in, 2 * n, out))
                return false;
        } else if (type == 'w') {
            // The mask and windows as they stand, but the first flag of
            // rows 44 to 72 cleared.
            if (in->Left() < n)
                return false;
            out->AddRange(in->p, n);
            const bool ok = ReadMaskedWindows(in, n, [in, out](uint32_t id, const uint8_t *start, const PrefWindow &) {
                const uint32_t at = out->Count();
                out->AddRange(start, uint32_t(in->p - start));
                uint32_t row;
                if (PrefFindWindowById(id, &row) && row >= 44 && row <= 72)
                    (*out)[at] &= uint8_t(~0x1);
            });
            if (!ok)
                return false;
        } else {
            return false;
        }
        Patch16(out, lengthAt, out->Count() - lengthAt - 2);
    }
    return true;
}

// For versions whose layout equals the next one's: only the version word changes. What did change
// in the meaning of windows is handled by ResetUpgradedWindows after reading.
template <uint32_t VERSION>
bool CopyStage(Cursor *in, TArray<uint8_t> *out) {
    if (!StageHeader(in, VERSION, out))
        return false;
    return CopyBytes(in, in->Left(), out);
}

// The input here has no records: one byte of flags, then key pairs to the end. Flag bits 0 to 2
// move to bits 3 to 5, so 5 becomes 0x28.
bool CharStage2(Cursor *in, TArray<uint8_t> *out) {
    uint32_t b;
    if (!StageHeader(in, 2, out) || !in->Get8(&b))
        return false;
    // What remains must be whole pairs, and their number must fit the count byte written below.
    if (in->Left() % 2 || in->Left() / 2 > 0xFF)
        return false;
    Put8(out, 'f');
    Put16(out, ((b & 1) ? 0x8 : 0) | ((b & 2) ? 0x10 : 0) | ((b & 4) ? 0x20 : 0));
    if (uint32_t pairs = in->Left() / 2) {
        Put8(out, 'k');
        Put8(out, pairs);
        CopyBytes(in, 2 * pairs, out);
    }
    return true;
}

// The one flag word serves as both presence and value. Set flags arrive as set, while clear ones
// count as absent and leave the preference untouched.
bool CharStage3(Cursor *in, TArray<uint8_t> *out) {
    return FlagsKeysStage(in, 3, out, [](Cursor *in, TArray<uint8_t> *out) {
        uint32_t bits;
        if (!in->Get16(&bits))
            return false;
        Put16(out, bits);
        Put16(out, bits);
        return true;
    });
}

// Only the flags are carried over, as a record with a length: 1 size byte and two masks of 2 bytes
// make 5. Keys and windows are dropped, yet still parsed, because without a length that is the
// only way to find the next record.
bool CharStage4(Cursor *in, TArray<uint8_t> *out) {
    if (!StageHeader(in, 4, out))
        return false;
    uint32_t type;
    while (in->Get8(&type)) {
        if (type == 'f') {
            uint32_t presence, values;
            if (!in->Get16(&presence) || !in->Get16(&values))
                return false;
            Put8(out, 'f');
            Put16(out, 5);
            Put8(out, 2);
            Put16(out, presence);
            Put16(out, values);
        } else if (type == 'k') {
            uint32_t count;
            if (!in->Get8(&count) || !in->Skip(2 * count))
                return false;
        } else if (type == 'w') {
            uint32_t count;
            if (!in->Get8(&count))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t id;
                PrefWindow w;
                if (!in->Get8(&id) || !ReadPackedWindow(in, &w))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Indexed by the version a stage reads, so the order matters: entry v turns version v into v + 1.
// A null entry means blocks of that version cannot be upgraded, which here holds for account
// version 0 and character versions 0 and 1.
const UpgradeStage s_acctStages[ACCT_VERSION] = {
    nullptr, AcctStage1, AcctStage2, AcctStage3, CopyStage<4>, CopyStage<5>, CopyStage<6>, CopyStage<7>,
};
const UpgradeStage s_charStages[CHAR_VERSION] = {nullptr, nullptr, CharStage2, CharStage3, CharStage4};

// Runs stage v for v = from .. to - 1; returns the version reached.
uint32_t RunUpgrades(const uint8_t *data, uint32_t bytes, uint32_t from, uint32_t to, const UpgradeStage *stages,
                     TArray<uint8_t> *out) {
    // The stages need separate input and output, so each result is copied back to work before the
    // next one runs. When a stage is null or fails, its partial output is discarded and out
    // receives the last complete version.
    TArray<uint8_t> work{BLOCK_GROWTH};
    work.AddRange(data, bytes);
    uint32_t version = from;
    for (; version < to; ++version) {
        if (!stages[version])
            break;
        out->Clear();
        Cursor in{work.Ptr(), work.Ptr() + work.Count()};
        if (!stages[version](&in, out))
            break;
        work.Clear();
        work.AddArray(*out);
    }
    out->Clear();
    out->AddArray(work);
    return version;
}

// Windows whose meaning changed after an account block version.
void ResetUpgradedWindows(uint32_t oldVersion) {
    // The version is matched exactly against the one the block arrived with, not the one it was
    // upgraded to, so a current block resets nothing. The count says how many of the two row slots
    // are used, since 0 could itself be a row.
    static const struct {
        uint32_t version;
        uint32_t rows[2];
        uint32_t count;
    } s_resets[] = {{4, {18, 56}, 2}, {5, {7, 0}, 1}, {6, {73, 0}, 1}, {7, {55, 0}, 1}};
    for (const auto &r : s_resets) {
        if (r.version != oldVersion)
            continue;
        for (uint32_t i = 0; i < r.count; ++i) {
            PrefWindow w;
            PrefGetWindowDefault(r.rows[i], &w);
            PrefSetWindowInternal(r.rows[i], w, false);
        }
    }
}
}  // namespace

// Replaces whatever the array held with a block of the current version. Key bindings go only into
// the account block; the other records are written for both locations.
void PrefDataBuild(uint32_t location, TArray<uint8_t> *block) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    block->Clear();
    block->SetChunk(BLOCK_GROWTH);
    Put16(block, location == PREF_LOCATION_ACCT ? ACCT_VERSION : CHAR_VERSION);
    WriteRecord(block, 'f', [&] { WriteFlags(location, block); });
    if (location == PREF_LOCATION_ACCT)
        WriteRecord(block, 'K', [&] { WriteKeys(block); });
    WriteRecord(block, 's', [&] { WriteStrings(location, block); });
    WriteRecord(block, 'v', [&] { WriteValues(location, block); });
    WriteRecord(block, 'w', [&] { WriteWindows(location, block); });
}

// For the account the result is that of GcApiSetAuthData; the character path has no result to pass
// on and returns true.
bool PrefWriteServerLocation(uint32_t location) {
    TArray<uint8_t> block{BLOCK_GROWTH};
    PrefDataBuild(location, &block);
    if (location == PREF_LOCATION_ACCT) {
        ASSERTMSG(block.Count() <= ACCT_MAX_BYTES, "bytes <= ACCT_MAX_BYTES");
        return GcApiSetAuthData(block.Count(), block.Ptr());
    }
    ASSERTMSG(block.Count() <= CHAR_MAX_BYTES, "bytes <= sizeof(message.data)");
    CharCliSendCharPrefs(block.Count(), block.Ptr());
    return true;
}

// Returns the version reached, so a caller has to compare it with the one it wants: a failed stage
// gives a lower number. Fewer than 2 bytes give 0 and leave out untouched, and a newer block is
// copied as it stands.
uint32_t PrefDataUpgrade(uint32_t location, uint32_t bytes, const void *data, TArray<uint8_t> *out) {
    const bool acct = location == PREF_LOCATION_ACCT;
    const uint8_t *block = static_cast<const uint8_t *>(data);
    if (bytes < 2)
        return 0;
    return RunUpgrades(block, bytes, uint32_t(block[0] | (block[1] << 8)), acct ? ACCT_VERSION : CHAR_VERSION,
                       acct ? s_acctStages : s_charStages, out);
}

// Upgrades the block if needed, then applies its records one by one to the preferences. Blocks
// refused before the record loop change nothing.
void PrefDataRead(uint32_t location, uint32_t bytes, const void *data) {
    uint32_t current;
    const UpgradeStage *stages;
    switch (location) {
    case PREF_LOCATION_ACCT:
        current = ACCT_VERSION;
        stages = s_acctStages;
        break;
    case PREF_LOCATION_CHAR:
        current = CHAR_VERSION;
        stages = s_charStages;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'location'");
        return;
    }
    if (!data || bytes < 2)
        return;
    const uint8_t *block = static_cast<const uint8_t *>(data);
    const uint32_t version = uint32_t(block[0] | (block[1] << 8));
    if (version > current)
        return;
    // Declared outside the branch because block points into it until the last record has been
    // read.
    TArray<uint8_t> upgraded{BLOCK_GROWTH};
    if (version < current) {
        if (RunUpgrades(block, bytes, version, current, stages, &upgraded) != current)
            return;
        ASSERTMSG(upgraded.Count() >= 2, "filteredVersionPtr");
        ASSERTMSG(uint32_t(upgraded[0] | (upgraded[1] << 8)) == current, "*filteredVersionPtr == version");
        block = upgraded.Ptr();
        bytes = upgraded.Count();
    }

    Cursor c{block + 2, block + bytes};
    while (c.Left() >= 1) {
        uint32_t type, length;
        // The length is used only to step over types not handled below; the known readers move the
        // cursor by what they consume.
        if (!c.Get8(&type) || !c.Get16(&length))
            return;
        bool ok = true;
        switch (type) {
        case 'K':
            ok = ReadKeys(location, &c, true);
            break;
        case 'k':
            ok = ReadKeys(location, &c, false);
            break;
        case 'f':
            ok = ReadFlags(location, &c);
            break;
        case 's':
            ok = ReadStrings(location, &c);
            break;
        case 'v':
            ok = ReadValues(location, &c);
            break;
        case 'w':
            ok = ReadWindows(location, &c);
            break;
        default:
            ok = c.Skip(length);
            break;
        }
        // Records already read stay applied, but the rest of the block and the window reset below
        // are skipped.
        if (!ok)
            return;
    }
    // This has to follow the records, or the window record would overwrite the defaults it
    // restores.
    if (location == PREF_LOCATION_ACCT)
        ResetUpgradedWindows(version);
}
