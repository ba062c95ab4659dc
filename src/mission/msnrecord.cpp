/*
 * Reads and writes a little-endian character record whose layout depends on the version in its
 * first two bytes. Unpack runs an older record through one converter per version step until it has
 * the version 6 layout, then spreads the fields over the words of MissionCliRecord. Pack writes
 * version 6 directly. In each layout the entry count is the byte at 32, and it is checked against
 * both the limit and the size before entries are copied.
 */
#include "mission/msnrecord.h"

#include <cstring>

#include "base/services/filterchain.h"

namespace {

// Version 3 entries start right after the count byte; later versions have four more bytes at 33 to
// 36 before them.
constexpr uint32_t V3_ENTRIES_AT = 33;

uint32_t Rd16(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Rd32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Wr16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Wr32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The header of versions 4-6 (37 bytes) with the version replaced.
void CopyHeader(const uint8_t *in, uint32_t version, uint8_t *out) {
    memcpy(out, in, MISSION_RECORD_HEADER_BYTES);
    Wr16(out, version);
}

bool Convert3To4(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
    const uint8_t *in = static_cast<const uint8_t *>(data);
    // A version 3 record of 33 bytes with no entries is refused too, since more than 36 bytes are
    // asked for whatever the count.
    if (bytes <= 36 || Rd16(in) != 3)
        return false;
    uint32_t n = in[32];
    // The count is bounded first, which keeps 4 * n small. Two entries need 33 + 8 = 41 bytes.
    if (n > MISSION_RECORD_ENTRIES || bytes < V3_ENTRIES_AT + 4 * n)
        return false;
    out->SetCount(MISSION_RECORD_HEADER_BYTES + 4 * n);
    uint8_t *o = out->Ptr();
    memcpy(o, in, 33);
    Wr16(o, 4);
    // The bit field at 28 is built new here: bits 20 to 23 of the word at 8 choose the value of
    // its low four bits, 2 for 7 or 8 and 1 for the rest. A word of 8 << 20 gives 2.
    uint32_t kind = (Rd32(in + 8) >> 20) & 0xF;
    Wr32(o + 28, kind == 7 || kind == 8 ? 2 : 1);
    Wr32(o + 33, 0);
    memcpy(o + MISSION_RECORD_HEADER_BYTES, in + V3_ENTRIES_AT, 4 * n);
    return true;
}

bool Convert4To5(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
    const uint8_t *in = static_cast<const uint8_t *>(data);
    if (bytes < MISSION_RECORD_HEADER_BYTES || Rd16(in) != 4)
        return false;
    uint32_t n = in[32];
    if (n > MISSION_RECORD_ENTRIES || bytes < MISSION_RECORD_HEADER_BYTES + 4 * n)
        return false;
    out->SetCount(MISSION_RECORD_HEADER_BYTES + 4 * n);
    uint8_t *o = out->Ptr();
    CopyHeader(in, 5, o);
    // Keeps the 14 bits that version 4 uses and sets bit 14, so records from versions 3 and 4
    // unpack with words[27] as 1.
    Wr32(o + 28, (Rd32(in + 28) & 0x3FFF) | 0x4000);
    memcpy(o + MISSION_RECORD_HEADER_BYTES, in + MISSION_RECORD_HEADER_BYTES, 4 * n);
    return true;
}

bool Convert5To6(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
    const uint8_t *in = static_cast<const uint8_t *>(data);
    if (bytes < MISSION_RECORD_HEADER_BYTES || Rd16(in) != 5)
        return false;
    uint32_t n = in[32];
    if (n > MISSION_RECORD_ENTRIES || bytes < MISSION_RECORD_HEADER_BYTES + 4 * n)
        return false;
    out->SetCount(MISSION_RECORD_HEADER_BYTES + 5 * n);
    uint8_t *o = out->Ptr();
    CopyHeader(in, 6, o);
    // Bits 15 and up are dropped; bit 14 passes through as it came.
    Wr32(o + 28, Rd32(in + 28) & 0x7FFF);
    for (uint32_t i = 0; i < n; ++i) {
        // Entries grow from four to five bytes, so they are copied one at a time and the new byte
        // is zero. Two entries take the record from 45 to 47 bytes.
        memcpy(o + MISSION_RECORD_HEADER_BYTES + 5 * i, in + MISSION_RECORD_HEADER_BYTES + 4 * i, 4);
        o[MISSION_RECORD_HEADER_BYTES + 5 * i + 4] = 0;
    }
    return true;
}

// Stage i turns version i into version i + 1.
const FilterStageProc s_stages[MISSION_RECORD_VERSION] = {nullptr, nullptr, nullptr, Convert3To4, Convert4To5,
                                                          Convert5To6};

}  // namespace

// Appends to out and keeps what is already there. A count above five is written as five, and
// values wider than their field lose their upper bits.
void MissionCliRecordPack(const MissionCliRecord &record, std::vector<uint8_t> *out) {
    const uint32_t *w = record.words;
    uint32_t n = w[6] < MISSION_RECORD_ENTRIES ? w[6] : MISSION_RECORD_ENTRIES;
    size_t at = out->size();
    out->resize(at + MISSION_RECORD_HEADER_BYTES + 5 * n);
    // Taken after the resize, which may move the buffer.
    uint8_t *o = out->data() + at;
    Wr16(o, MISSION_RECORD_VERSION);
    Wr16(o + 2, w[23]);
    Wr32(o + 4, w[24]);
    Wr32(o + 8, w[0]);
    for (int i = 0; i < 4; ++i)
        Wr32(o + 12 + 4 * i, w[2 + i]);
    // Five fields share this word: four bits at 0, five at 4, one at 9, four at 10 and one at 14.
    // The values 3, 17, 1, 9 and 0 give 0x2713. Unpack must use the same shifts and masks.
    Wr32(o + 28, (w[1] & 0xF) | (w[22] & 0x1F) << 4 | (w[25] & 1) << 9 | (w[26] & 0xF) << 10 | (w[27] & 1) << 14);
    o[32] = uint8_t(n);
    Wr32(o + 33, 0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *e = o + MISSION_RECORD_HEADER_BYTES + 5 * i;
        Wr16(e, w[7 + i]);
        Wr16(e + 2, w[12 + i]);
        e[4] = uint8_t(w[17 + i]);
    }
}

bool MissionCliRecordUnpack(uint32_t bytes, const void *data, MissionCliRecord *out, uint32_t *error) {
    // The zeroed form and the error are set before any check, so each early return below already
    // leaves the failure result.
    memset(out, 0, sizeof(*out));
    *error = 1;
    if (bytes < 2 || !data)
        return false;
    uint32_t version = Rd16(static_cast<const uint8_t *>(data));
    if (version > MISSION_RECORD_VERSION || version < 3)
        return false;
    TArray<uint8_t> converted;
    // A converter that refuses its input keeps the chain from reaching version 6, and the record
    // fails as a whole.
    if (FilterChainRun(bytes, data, version, MISSION_RECORD_VERSION, s_stages, nullptr, &converted) !=
        MISSION_RECORD_VERSION)
        return false;
    const uint8_t *in = converted.Ptr();
    uint32_t size = converted.Count();
    if (size < MISSION_RECORD_HEADER_BYTES)
        return false;
    // Checked again because a record that arrives as version 6 has gone through no converter.
    uint32_t n = in[32];
    if (n > MISSION_RECORD_ENTRIES || size < MISSION_RECORD_HEADER_BYTES + 5 * n)
        return false;
    uint32_t *w = out->words;
    uint32_t bits = Rd32(in + 28);
    w[0] = Rd32(in + 8);
    w[1] = bits & 0xF;
    for (int i = 0; i < 4; ++i)
        w[2 + i] = Rd32(in + 12 + 4 * i);
    w[6] = n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *e = in + MISSION_RECORD_HEADER_BYTES + 5 * i;
        // Entry i is split over three runs of five words: entry 1 fills words 8, 13 and 18. Words
        // of entries beyond n stay zero.
        w[7 + i] = Rd16(e);
        w[12 + i] = Rd16(e + 2);
        w[17 + i] = e[4];
    }
    w[22] = (bits >> 4) & 0x1F;
    w[23] = Rd16(in + 2);
    w[24] = Rd32(in + 4);
    w[25] = (bits >> 9) & 1;
    w[26] = (bits >> 10) & 0xF;
    w[27] = (bits >> 14) & 1;
    *error = 0;
    return true;
}
