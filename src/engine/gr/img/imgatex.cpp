// ATEX / DIVU texture files: a 12-byte header and one record per mip level.
// Each level holds its 4x4 blocks squeezed by up to four block passes (runs
// of transparent, uniform-alpha or solid-colour blocks) coded in an MSB-first
// bit stream, followed by the remaining block data as plain words. DIVU
// writers also drop the border blocks of 256x256 terrain textures, which the
// reader rebuilds by mirroring.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgatexint.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"

namespace {

constexpr uint32_t ATEX_HEADER_BYTES = 12;
constexpr uint32_t ATEX_LEVEL_HEADER_BYTES = 8;
constexpr uint32_t ATEX_RUN_MAX = 18;
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;  // bits 0, 1, 30, 31
constexpr uint32_t TERRAIN_DIM = 256;
// Bounds the loop in AtexSettleSolidColor, so it ends even if the colour never comes back
// unchanged.
constexpr uint32_t SOLID_SETTLE_ROUNDS = 16;

// Indexed by format - GR_FORMAT_DXT1 when writing and searched for the same offset when reading,
// so the order must match the enum.
const char s_fourCc[8][4] = {{'D', 'X', 'T', '1'}, {'D', 'X', 'T', '2'}, {'D', 'X', 'T', '3'},
                             {'D', 'X', 'T', '4'}, {'D', 'X', 'T', '5'}, {'D', 'X', 'T', 'A'},
                             {'D', 'X', 'T', 'L'}, {'D', 'X', 'T', 'N'}};

// Tells whether a block starts with an 8-byte half that precedes or replaces the colour half. The
// range test relies on DXT2 to DXTN being consecutive enum values.
bool HasFirstHalf(GrFormat f) { return f >= GR_FORMAT_DXT2 && f <= GR_FORMAT_DXTN; }
bool HasColorHalf(GrFormat f) { return f != GR_FORMAT_DXTA; }
uint32_t BlockBytes(GrFormat f) { return (f == GR_FORMAT_DXT1 || f == GR_FORMAT_DXTA) ? 8 : 16; }
// For DXTA this yields 8, which is already past its 8-byte block, so colour data may be touched
// only where HasColorHalf holds.
uint32_t ColorOffset(GrFormat f) { return f == GR_FORMAT_DXT1 ? 0 : 8; }

// Shared by reader and writer so that both agree on which passes exist for a format. The reader
// skips a flagged pass that does not apply without consuming bits for it.
bool PassApplies(uint32_t flag, GrFormat f, Coord2u levelDims) {
    switch (flag) {
    case ATEX_LEVEL_TRANSPARENT:
        return f == GR_FORMAT_DXT1;
    case ATEX_LEVEL_ALPHA4:
        return f == GR_FORMAT_DXT2 || f == GR_FORMAT_DXT3;
    case ATEX_LEVEL_ALPHA8:
        return f == GR_FORMAT_DXT4 || f == GR_FORMAT_DXT5 || f == GR_FORMAT_DXTA || f == GR_FORMAT_DXTL;
    case ATEX_LEVEL_SOLID:
        return HasColorHalf(f);
    case ATEX_LEVEL_TERRAIN:
        return (f == GR_FORMAT_DXT2 || f == GR_FORMAT_DXT3) && levelDims.x == TERRAIN_DIM &&
               levelDims.y == TERRAIN_DIM;
    default:
        return false;
    }
}

// A 256-pixel side has 64 blocks, and masking with 31 repeats the pattern for the second half: the
// borders are blocks 0, 1, 30 to 33, 62 and 63.
bool IsTerrainBorder(uint32_t b) { return (TERRAIN_BORDERS >> (b & 31)) & 1; }

// One bit per block.
struct BlockMap {
    std::vector<uint32_t> words;
    void Reset(uint32_t blocks) { words.assign((blocks + 31) / 32, 0); }
    bool Test(uint32_t i) const { return (words[i >> 5] >> (i & 31)) & 1; }
    void Set(uint32_t i) { words[i >> 5] |= 1u << (i & 31); }
};

struct LevelGeom {
    Coord2u dims;
    uint32_t bx, by, blocks;
};

// Partial blocks count as whole ones: a 2x1 level still has bx = by = 1 and therefore one block.
LevelGeom Geom(Coord2u dims, uint32_t level) {
    LevelGeom g;
    g.dims = ImgCodecLevelDims(dims, level);
    g.bx = (g.dims.x + 3) / 4;
    g.by = (g.dims.y + 3) / 4;
    g.blocks = g.bx * g.by;
    return g;
}

uint32_t Rd32(const uint8_t *p) { return ImgRdLe32(p); }
void Wr32(uint8_t *p, uint32_t v) { ImgWrLe32(p, v); }

// Header of one level record: its size in bytes (header included) and the
// passes present. Read and written field by field.
struct AtexLevel {
    uint32_t bytes;
    uint32_t flags;
};

AtexLevel AtexLevelLoad(const uint8_t *p) { return {Rd32(p), Rd32(p + 4)}; }
void AtexLevelStore(uint8_t *p, const AtexLevel &levelInfo) {
    Wr32(p, levelInfo.bytes);
    Wr32(p + 4, levelInfo.flags);
}

// ---------------------------------------------------------------------------
// Reading

// Bit and word reader over one level's data; everything past the end reads 0.
struct LevelReader {
    const uint8_t *data;
    uint32_t bytes;
    uint64_t bitPos = 0;

    // Reading 0 past the end keeps a truncated stream finite: zero bits decode as a run of 17
    // blocks with value 0, so ReadRuns still advances to the last block.
    uint32_t Byte(uint64_t at) const { return at < bytes ? data[at] : 0; }
    uint32_t Word(uint64_t index) const {
        uint64_t at = index * 4;
        return Byte(at) | (Byte(at + 1) << 8) | (Byte(at + 2) << 16) | (Byte(at + 3) << 24);
    }
    // Bits are taken from the top of each little-endian word, so the first bit of the stream is
    // the high bit of byte 3, not of byte 0.
    uint32_t Bit() {
        uint64_t word = bitPos >> 5;
        uint32_t shift = 31 - uint32_t(bitPos & 31);
        ++bitPos;
        return (Word(word) >> shift) & 1;
    }
    uint32_t Bits(uint32_t n) {
        uint32_t v = 0;
        while (n--)
            v = (v << 1) | Bit();
        return v;
    }
    // Words touched so far, counting a partly used one as whole: 33 bits give 2. The raw block
    // words begin at this index.
    uint64_t StreamWords() const { return (bitPos + 31) >> 5; }
};

// Code 1 means one block, 01 means 18, and 00 with four more bits means 17 minus those bits, which
// covers 2 to 17. For example 001100 is 17 - 12 = 5. PutRun is the inverse.
uint32_t ReadRunLength(LevelReader *r) {
    if (r->Bit())
        return 1;
    if (r->Bit())
        return ATEX_RUN_MAX;
    return 17 - r->Bits(4);
}

// Prefix code: 0 is value 0, 10 is value 1 and 11 is value 2.
uint32_t ReadValue3(LevelReader *r) {
    if (!r->Bit())
        return 0;
    return r->Bit() ? 2 : 1;
}

// Runs over the blocks not marked in `map`; apply(block, value) for each.
template <typename Apply>
void ReadRuns(LevelReader *r, const BlockMap &map, uint32_t blocks, bool threeValued, Apply apply) {
    // A run counts unmarked blocks only and passes over marked ones in between. The callback may
    // mark the block it is given, even in this same map, because that block has been tested
    // already and is not visited again.
    uint32_t b = 0;
    while (b < blocks && map.Test(b))
        ++b;
    while (b < blocks) {
        uint32_t len = ReadRunLength(r);
        uint32_t value = threeValued ? ReadValue3(r) : r->Bit();
        while (len && b < blocks) {
            if (!map.Test(b)) {
                apply(b, value);
                --len;
            }
            ++b;
        }
        // Skipping marked blocks before the loop test matters at the end of a level. If only
        // marked blocks remain, the writer emitted no run for them, and reading one would shift
        // every later bit of the stream.
        while (b < blocks && map.Test(b))
            ++b;
    }
}

uint64_t Load64(const uint8_t *p) { return uint64_t(Rd32(p)) | (uint64_t(Rd32(p + 4)) << 32); }
void Store64(uint8_t *p, uint64_t v) {
    Wr32(p, uint32_t(v));
    Wr32(p + 4, uint32_t(v >> 32));
}

// Mirror a 4x4 grid of n-bit fields (rows of 4n bits) left-right and/or
// top-bottom.
uint64_t MirrorGrid(uint64_t v, uint32_t fieldBits, bool lr, bool tb) {
    // Each output field is fetched from its mirrored position. With 2-bit fields, a row holding 0,
    // 1, 2, 3 (0xE4) becomes 3, 2, 1, 0 (0x1B) under lr. Colour indices use 2-bit fields, explicit
    // alpha uses 4-bit ones.
    uint64_t out = 0;
    uint64_t fmask = (uint64_t(1) << fieldBits) - 1;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t sx = lr ? 3 - x : x, sy = tb ? 3 - y : y;
            uint64_t f = (v >> (fieldBits * (4 * sy + sx))) & fmask;
            out |= f << (fieldBits * (4 * y + x));
        }
    return out;
}

// Fills the border blocks from inner blocks of the same level, which must already be decoded. It
// suits only DXT2 and DXT3, whose first half is a plain grid of 4-bit alphas.
void AtexRebuildTerrainBorders(uint8_t *level, GrFormat f, const LevelGeom &g) {
    uint32_t bb = BlockBytes(f);
    for (uint32_t by = 0; by < g.by; ++by)
        for (uint32_t bx = 0; bx < g.bx; ++bx) {
            bool col = IsTerrainBorder(bx), row = IsTerrainBorder(by);
            if (!col && !row)
                continue;
            // Flipping the low two bits reflects a border block onto its inner partner: 0 takes 3,
            // 1 takes 2, 30 takes 29 and 31 takes 28. A source is never itself a border block, so
            // the visiting order does not matter. Corners are reflected both ways at once.
            uint32_t sx = col ? bx ^ 3 : bx, sy = row ? by ^ 3 : by;
            const uint8_t *src = level + (size_t(sy) * g.bx + sx) * bb;
            uint8_t *dst = level + (size_t(by) * g.bx + bx) * bb;
            Store64(dst, MirrorGrid(Load64(src), 4, col, row));
            uint32_t co = ColorOffset(f);
            // The endpoints hold no positions and are copied as they are; only the index grid is
            // mirrored.
            Wr32(dst + co, Rd32(src + co));
            Wr32(dst + co + 4, uint32_t(MirrorGrid(Rd32(src + co + 4), 2, col, row)));
        }
}

// Decodes one record into out, which must hold g.blocks whole blocks. The record must have passed
// ImgAtexDetect, or the size subtraction below could wrap. All passes share one bit stream, so
// their order here has to equal the order in AtexWriter::Level. A set bit in firstMap or colorMap
// means that this half of the block is settled and has no raw words.
void ReadLevel(const uint8_t *rec, GrFormat f, const LevelGeom &g, uint8_t *out, BlockMap *firstMap,
               BlockMap *colorMap) {
    const AtexLevel levelInfo = AtexLevelLoad(rec);
    const uint32_t flags = levelInfo.flags;
    LevelReader r{rec + ATEX_LEVEL_HEADER_BYTES, levelInfo.bytes - ATEX_LEVEL_HEADER_BYTES};
    firstMap->Reset(g.blocks);
    colorMap->Reset(g.blocks);
    const uint32_t bb = BlockBytes(f);
    const uint32_t co = ColorOffset(f);
    auto block = [&](uint32_t b) { return out + size_t(b) * bb; };

    bool terrain = (flags & ATEX_LEVEL_TERRAIN) && PassApplies(ATEX_LEVEL_TERRAIN, f, g.dims);
    // Border blocks are marked in both maps up front, so neither the passes nor the raw words
    // account for them until the rebuild at the end.
    if (terrain) {
        for (uint32_t by = 0; by < g.by; ++by)
            for (uint32_t bx = 0; bx < g.bx; ++bx)
                if (IsTerrainBorder(bx) || IsTerrainBorder(by)) {
                    firstMap->Set(by * g.bx + bx);
                    colorMap->Set(by * g.bx + bx);
                }
    }
    if ((flags & ATEX_LEVEL_TRANSPARENT) && PassApplies(ATEX_LEVEL_TRANSPARENT, f, g.dims)) {
        ReadRuns(&r, *colorMap, g.blocks, false, [&](uint32_t b, uint32_t v) {
            if (!v)
                return;
            // The first endpoint 0xFFFE is below the second, 0xFFFF, which selects three-colour
            // mode, where index 3 in every pixel means transparent. The block's former endpoints
            // are not recovered.
            Wr32(block(b) + co, 0xFFFFFFFE);
            Wr32(block(b) + co + 4, 0xFFFFFFFF);
            firstMap->Set(b);
            colorMap->Set(b);
        });
    }
    if ((flags & ATEX_LEVEL_ALPHA4) && PassApplies(ATEX_LEVEL_ALPHA4, f, g.dims)) {
        // The shared alpha comes before the runs. A run value of 1 stands for alpha 0 and 2 for
        // this alpha; the multiplication copies it to eight nibbles, so 0xA becomes 0xAAAAAAAA.
        uint32_t bestAlpha = r.Bits(4);
        ReadRuns(&r, *colorMap, g.blocks, true, [&](uint32_t b, uint32_t v) {
            if (!v)
                return;
            uint32_t w = v == 1 ? 0 : bestAlpha * 0x11111111u;
            Wr32(block(b), w);
            Wr32(block(b) + 4, w);
            firstMap->Set(b);
        });
    }
    if ((flags & ATEX_LEVEL_ALPHA8) && PassApplies(ATEX_LEVEL_ALPHA8, f, g.dims)) {
        uint32_t bestAlpha = r.Bits(8);
        // The runs go by colorMap although firstMap is what gets marked. For formats with alpha
        // both maps are still equal at this point, and leaving colorMap alone keeps these blocks
        // available to the solid-colour pass.
        ReadRuns(&r, *colorMap, g.blocks, true, [&](uint32_t b, uint32_t v) {
            if (!v)
                return;
            // Both endpoints get the same alpha and all indices are 0: 0x80 gives the word 0x8080
            // followed by zeros.
            Wr32(block(b), v == 1 ? 0 : bestAlpha * 0x101u);
            Wr32(block(b) + 4, 0);
            firstMap->Set(b);
        });
    }
    if ((flags & ATEX_LEVEL_SOLID) && PassApplies(ATEX_LEVEL_SOLID, f, g.dims)) {
        // One 24-bit colour serves the whole level; each block flagged by the runs receives the
        // same two words built from it.
        uint32_t rgb = r.Bits(24);
        uint32_t solid[2];
        ImgCodecSolidBlock(solid, 0xFF000000 | rgb, f == GR_FORMAT_DXT1);
        ReadRuns(&r, *colorMap, g.blocks, false, [&](uint32_t b, uint32_t v) {
            if (!v)
                return;
            Wr32(block(b) + co, solid[0]);
            Wr32(block(b) + co + 4, solid[1]);
            colorMap->Set(b);
        });
    }

    // Raw words start at the next whole word after the bit stream. If no pass consumed bits, that
    // is the first data word of the record.
    uint64_t w = flags ? r.StreamWords() : 0;
    if (HasFirstHalf(f))
        for (uint32_t b = 0; b < g.blocks; ++b)
            if (!firstMap->Test(b)) {
                Wr32(block(b), r.Word(w++));
                Wr32(block(b) + 4, r.Word(w++));
            }
    // Colour words are not stored block by block: first come the endpoint words of all unmarked
    // blocks, then their index words.
    if (HasColorHalf(f)) {
        for (uint32_t b = 0; b < g.blocks; ++b)
            if (!colorMap->Test(b))
                Wr32(block(b) + co, r.Word(w++));
        for (uint32_t b = 0; b < g.blocks; ++b)
            if (!colorMap->Test(b))
                Wr32(block(b) + co + 4, r.Word(w++));
    }
    // Has to come last, since the mirrored copies are taken from blocks that the raw words above
    // may have filled.
    if (terrain)
        AtexRebuildTerrainBorders(out, f, g);
}

bool FormatFromFourCc(const uint8_t *p, GrFormat *format) {
    for (uint32_t i = 0; i < 8; ++i)
        if (memcmp(p, s_fourCc[i], 4) == 0) {
            *format = static_cast<GrFormat>(GR_FORMAT_DXT1 + i);
            return true;
        }
    return false;
}

}  // namespace

// Validates the header and walks the whole chain of records before reporting anything. The output
// pointers may be null and are written only on success. The smallest accepted input is 20 bytes, a
// file header plus one level header.
bool ImgAtexDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (!p || bytes < 20)
        return false;
    uint32_t magic = Rd32(p);
    if (magic != ATEX_MAGIC && magic != DIVU_MAGIC)
        return false;
    GrFormat f;
    if (!FormatFromFourCc(p + 4, &f))
        return false;
    Coord2u d = {ImgRdLe16(p + 8), ImgRdLe16(p + 10)};
    // Zero dims would reach image allocation, which needs non-zero sides.
    if (!d.x || !d.y || d.x > IMG_CODEC_MAX_SIDE || d.y > IMG_CODEC_MAX_SIDE)
        return false;
    uint32_t offset = ATEX_HEADER_BYTES, n = 0;
    // Ends at the end of the data or after the 1x1 level, whichever comes first: 256x64 allows at
    // most 9 levels. Bytes left after the last possible level are ignored.
    while (offset != bytes && ((d.x >> n) || (d.y >> n))) {
        // A record header cut by the end of the data is a broken file.
        if (bytes - offset < ATEX_LEVEL_HEADER_BYTES)
            return false;
        AtexLevel levelInfo = AtexLevelLoad(p + offset);
        // Comparing with the bytes remaining, rather than adding to offset, cannot overflow.
        // Demanding more than a bare header also keeps the data size computed in ReadLevel above
        // zero.
        if (levelInfo.bytes <= ATEX_LEVEL_HEADER_BYTES || levelInfo.bytes > bytes - offset ||
            levelInfo.flags >= 32)
            return false;
        offset += levelInfo.bytes;
        ++n;
    }
    if (!n)
        return false;
    if (format)
        *format = f;
    if (dims)
        *dims = d;
    if (levels)
        *levels = n;
    return true;
}

// Detection is repeated here, so the caller's format and dims must match the file exactly. Asking
// for fewer levels than the file has is allowed, asking for more or for none fails. Each
// bits[level] must have room for that level's full block data.
bool ImgAtexRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                 void *const *bits, uint32_t *palette) {
    ASSERT(!palette);
    ASSERT(bits);
    GrFormat f;
    Coord2u d;
    uint32_t n;
    if (!ImgAtexDetect(data, bytes, &f, &d, &n) || f != format || d.x != dims.x || d.y != dims.y ||
        levels > n || !levels)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    BlockMap firstMap, colorMap;
    uint32_t offset = ATEX_HEADER_BYTES;
    for (uint32_t level = 0; level < levels; ++level) {
        ReadLevel(p + offset, f, Geom(d, level), static_cast<uint8_t *>(bits[level]), &firstMap, &colorMap);
        // Records lie back to back, so the size of one gives the start of the next.
        offset += AtexLevelLoad(p + offset).bytes;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// MSB-first bit writer over output words.
struct BitWriter {
    uint8_t *next;
    uint32_t buffer = 0;
    uint32_t freeBits = 32;

    // Writes the low n bits of value, highest first: Put(5, 3) emits 1, 0, 1. A full word is
    // stored at once.
    void Put(uint32_t value, uint32_t n) {
        while (n--) {
            buffer |= ((value >> n) & 1) << (freeBits - 1);
            if (--freeBits == 0)
                Flush();
        }
    }
    // Stores a partial word with zeros in its unused low bits. With nothing pending it writes
    // nothing, which matches the rounding in LevelReader::StreamWords.
    void Flush() {
        if (freeBits == 32)
            return;
        Wr32(next, buffer);
        next += 4;
        buffer = 0;
        freeBits = 32;
    }
};

// Must agree with the lengths PutRun emits, because the choice to keep a pass rests on these
// numbers.
uint32_t RunCodeBits(uint32_t len) { return len == 1 ? 1 : len == ATEX_RUN_MAX ? 2 : 6; }

void PutRun(BitWriter *w, uint32_t len, uint32_t value, bool threeValued) {
    if (len == 1)
        w->Put(1, 1);
    else if (len == ATEX_RUN_MAX)
        w->Put(1, 2);
    else
        w->Put(17 - len, 6);  // "00" then 4 bits
    if (!threeValued)
        w->Put(value, 1);
    else if (!value)
        w->Put(0, 1);
    else
        w->Put(value == 1 ? 2 : 3, 2);
}

// Candidate values of one pass, in block order (value 0 = keep raw).
struct PassPlan {
    // Parallel lists: values[i] belongs to blocks[i]. Marked blocks are left out, so neighbours
    // here may be apart in the level, just as ReadRuns skips over them.
    std::vector<uint32_t> blocks;
    std::vector<uint8_t> values;

    template <typename Fn>
    void ForEachRun(Fn fn) const {
        // Cuts the values into runs of equal entries, at most 18 long: 40 equal values give 18, 18
        // and 4. Cost and the actual output both go through here, so they see the same runs.
        size_t i = 0;
        while (i < values.size()) {
            uint32_t v = values[i], len = 1;
            while (i + len < values.size() && values[i + len] == v && len < ATEX_RUN_MAX)
                ++len;
            fn(len, v);
            i += len;
        }
    }
    uint64_t Cost(uint32_t headerBits, bool threeValued) const {
        uint64_t cost = headerBits;
        ForEachRun([&](uint32_t len, uint32_t v) {
            cost += RunCodeBits(len) + (threeValued ? (v ? 2 : 1) : 1);
        });
        return cost;
    }
    // Bits saved by the pass: each block with a non-zero value no longer stores one 8-byte half.
    uint64_t Gain() const {
        uint64_t n = 0;
        for (uint8_t v : values)
            n += v != 0;
        return 64 * n;
    }
};

// Most frequent non-zero alpha among uniform candidates; the first to take
// the lead keeps it on ties.
uint32_t BestAlpha(const std::vector<int> &alphas, uint32_t range) {
    // Entries of -1 (not uniform) and 0 are skipped, since alpha 0 has a run value of its own. The
    // result is 0 if nothing else is found. For 5, 9, 9, 5 it is 9, which reaches a count of two
    // first.
    std::vector<uint32_t> counts(range, 0);
    uint32_t best = 0, bestCount = 0;
    for (int a : alphas) {
        if (a <= 0)
            continue;
        if (++counts[a] > bestCount) {
            bestCount = counts[a];
            best = uint32_t(a);
        }
    }
    return best;
}

struct AtexWriter {
    GrFormat f;
    uint32_t magic;
    BlockMap firstMap, colorMap;

    bool WritePass(BitWriter *bw, PassPlan &plan, uint32_t headerBits, uint32_t header, bool threeValued,
                   uint32_t flag, uint32_t *flags) {
        // Declining a pass leaves stream and flags untouched, and the caller then must not mark
        // any block. After a true result it must mark each block with a non-zero value, because
        // the reader will do the same.
        if (plan.blocks.empty())
            return false;
        if (plan.Cost(headerBits, threeValued) >= plan.Gain())
            return false;
        *flags |= flag;
        if (headerBits)
            bw->Put(header, headerBits);
        plan.ForEachRun([&](uint32_t len, uint32_t v) { PutRun(bw, len, v, threeValued); });
        return true;
    }

    // Encodes one level at rec and sets *end to the byte after it. The maps are members only to
    // reuse their storage between levels; both are cleared here. Planning a pass needs the marks
    // of the passes before it, so the sequence is fixed: borders, transparent, alpha, solid
    // colour, raw words.
    void Level(const uint8_t *src, const LevelGeom &g, uint32_t level, uint8_t *rec, uint8_t **end) {
        firstMap.Reset(g.blocks);
        colorMap.Reset(g.blocks);
        const uint32_t bb = BlockBytes(f), co = ColorOffset(f);
        auto block = [&](uint32_t b) { return src + size_t(b) * bb; };
        uint32_t flags = 0;
        BitWriter bw{rec + ATEX_LEVEL_HEADER_BYTES};

        // Only the top level drops its borders, and their own content is lost: the reader replaces
        // it with mirrored inner blocks.
        if (magic == DIVU_MAGIC && level == 0 && PassApplies(ATEX_LEVEL_TERRAIN, f, g.dims)) {
            flags |= ATEX_LEVEL_TERRAIN;
            for (uint32_t by = 0; by < g.by; ++by)
                for (uint32_t bx = 0; bx < g.bx; ++bx)
                    if (IsTerrainBorder(bx) || IsTerrainBorder(by)) {
                        firstMap.Set(by * g.bx + bx);
                        colorMap.Set(by * g.bx + bx);
                    }
        }
        if (f == GR_FORMAT_DXT1) {
            PassPlan plan;
            for (uint32_t b = 0; b < g.blocks; ++b)
                if (!colorMap.Test(b)) {
                    uint32_t cw = Rd32(block(b) + co), iw = Rd32(block(b) + co + 4);
                    plan.blocks.push_back(b);
                    // Index 3 everywhere is transparent only in three-colour mode, which includes
                    // equal endpoints, hence >= here.
                    plan.values.push_back(iw == 0xFFFFFFFF && (cw >> 16) >= (cw & 0xFFFF));
                }
            if (WritePass(&bw, plan, 0, 0, false, ATEX_LEVEL_TRANSPARENT, &flags))
                for (size_t i = 0; i < plan.blocks.size(); ++i)
                    if (plan.values[i]) {
                        firstMap.Set(plan.blocks[i]);
                        colorMap.Set(plan.blocks[i]);
                    }
        }
        bool alpha4 = PassApplies(ATEX_LEVEL_ALPHA4, f, g.dims);
        bool alpha8 = PassApplies(ATEX_LEVEL_ALPHA8, f, g.dims);
        if (alpha4 || alpha8) {
            PassPlan plan;
            std::vector<int> alphas;
            for (uint32_t b = 0; b < g.blocks; ++b)
                if (!colorMap.Test(b)) {
                    plan.blocks.push_back(b);
                    alphas.push_back(alpha4 ? AtexUniformAlpha4(block(b)) : AtexUniformAlpha8(block(b)));
                }
            uint32_t bestAlpha = BestAlpha(alphas, alpha4 ? 16 : 256);
            ASSERT(bestAlpha <= (alpha4 ? 0x0Fu : 0xFFu));
            // Alpha 0 maps to 1, the most frequent other alpha to 2, and anything else, including
            // the -1 of non-uniform blocks, to 0 for raw storage.
            for (int a : alphas)
                plan.values.push_back(a == 0 ? 1 : (bestAlpha && a == int(bestAlpha)) ? 2 : 0);
            if (WritePass(&bw, plan, alpha4 ? 4 : 8, bestAlpha, true, alpha4 ? ATEX_LEVEL_ALPHA4 : ATEX_LEVEL_ALPHA8,
                          &flags))
                for (size_t i = 0; i < plan.blocks.size(); ++i)
                    if (plan.values[i])
                        firstMap.Set(plan.blocks[i]);
        }
        if (HasColorHalf(f)) {
            PassPlan plan;
            std::vector<uint32_t> colors;  // per candidate: RGB, or ~0 when not solid
            std::vector<uint32_t> solid;
            for (uint32_t b = 0; b < g.blocks; ++b)
                if (!colorMap.Test(b)) {
                    uint32_t argb;
                    bool ok = AtexSolidColor(block(b) + co, &argb);
                    plan.blocks.push_back(b);
                    // The marker ~0u lies outside the 24-bit range, so it can never equal the
                    // chosen colour.
                    colors.push_back(ok ? (argb & 0xFFFFFF) : ~0u);
                    if (ok)
                        solid.push_back(argb & 0xFFFFFF);
                }
            if (!solid.empty()) {
                // Sorting puts equal colours side by side for counting. The strict comparison
                // below lets the smallest colour win a tie.
                std::sort(solid.begin(), solid.end());
                uint32_t best = solid[0], bestCount = 0;
                for (size_t i = 0; i < solid.size();) {
                    size_t j = i;
                    while (j < solid.size() && solid[j] == solid[i])
                        ++j;
                    if (j - i > bestCount) {
                        bestCount = uint32_t(j - i);
                        best = solid[i];
                    }
                    i = j;
                }
                for (uint32_t c : colors)
                    plan.values.push_back(c == best);
                // The header carries the settled colour rather than best, so that the value stored
                // agrees with what the rebuilt block decodes to once it has settled.
                uint32_t settled = AtexSettleSolidColor(best, f == GR_FORMAT_DXT1);
                if (WritePass(&bw, plan, 24, settled, false, ATEX_LEVEL_SOLID, &flags))
                    for (size_t i = 0; i < plan.blocks.size(); ++i)
                        if (plan.values[i])
                            colorMap.Set(plan.blocks[i]);
            }
        }
        // Pads the stream to a word boundary, where the reader expects the raw words to begin.
        bw.Flush();
        uint8_t *w = bw.next;
        if (HasFirstHalf(f))
            for (uint32_t b = 0; b < g.blocks; ++b)
                if (!firstMap.Test(b)) {
                    memcpy(w, block(b), 8);
                    w += 8;
                }
        if (HasColorHalf(f)) {
            for (uint32_t b = 0; b < g.blocks; ++b)
                if (!colorMap.Test(b)) {
                    memcpy(w, block(b) + co, 4);
                    w += 4;
                }
            for (uint32_t b = 0; b < g.blocks; ++b)
                if (!colorMap.Test(b)) {
                    memcpy(w, block(b) + co + 4, 4);
                    w += 4;
                }
        }
        AtexLevel levelInfo = {uint32_t(w - rec), flags};
        // Holds because each accepted pass costs fewer bits than it saves and the savings are
        // multiples of 64, so even after padding to 32 bits the record is no larger than the raw
        // level plus its header.
        ASSERT(levelInfo.bytes <= ATEX_LEVEL_HEADER_BYTES + ImgCodecLevelSize(f, {g.dims.x, g.dims.y}, 0));
        AtexLevelStore(rec, levelInfo);
        *end = w;
    }
};

}  // namespace

// Returns the alpha, 0 to 15, shared by all pixels of an explicit 4-bit alpha half, or -1. Eight
// bytes of 0x77 give 7.
int AtexUniformAlpha4(const uint8_t *half) {
    // Uniform only when all sixteen nibbles agree: a block whose bytes agree
    // but whose two nibbles differ would otherwise come back altered.
    uint8_t b = half[0];
    if ((b & 0x0F) != (b >> 4))
        return -1;
    for (int i = 1; i < 8; ++i)
        if (half[i] != b)
            return -1;
    return b & 0x0F;
}

bool AtexIsUniformAlphaBlock(const uint8_t *half) {
    // The 48 index bits are one 24-bit pattern (eight equal indices) twice.
    uint32_t lo = half[2] | (half[3] << 8) | (half[4] << 16);
    uint32_t hi = half[5] | (half[6] << 8) | (half[7] << 16);
    // The factor has a one in every third bit, so it repeats a 3-bit index eight times: index 5
    // gives 0xB6DB6D.
    return lo == hi && lo == (lo & 7) * 0x249249u;
}

// Endpoint order selects the palette. With a0 > a1 the six middle values are sevenths: 200, 100
// and index 2 give 1303 / 7 = 186. Otherwise there are four fifths, so 100, 200 and index 2 give
// 602 / 5 = 120, and indices 6 and 7 are fixed at 0 and 255.
uint32_t AtexUniformAlphaValue(uint32_t a0, uint32_t a1, uint32_t index) {
    if (index == 0)
        return a0;
    if (index == 1)
        return a1;
    if (a0 > a1)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index == 6)
        return 0;
    if (index == 7)
        return 255;
    return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
}

// Returns the decoded alpha, not the stored bytes, so blocks with different endpoints and indices
// count as equal when their pixels are.
int AtexUniformAlpha8(const uint8_t *half) {
    if (!AtexIsUniformAlphaBlock(half))
        return -1;
    return int(AtexUniformAlphaValue(half[0], half[1], half[2] & 7u));
}

bool AtexBlockColor(const uint8_t *colorHalf, uint32_t index, uint32_t *argb) {
    uint32_t cw = Rd32(colorHalf);
    uint32_t c0 = cw & 0xFFFF, c1 = cw >> 16;
    auto expand = [](uint32_t c, uint32_t ch[3]) {
        uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        // Repeating the top bits in the low ones maps the full range exactly: 31 becomes 248 + 7 =
        // 255, and 63 in green becomes 252 + 3 = 255.
        ch[0] = 8 * r + r / 4;
        ch[1] = 4 * g + g / 16;
        ch[2] = 8 * b + b / 4;
    };
    uint32_t e0[3], e1[3], out[3];
    expand(c0, e0);
    expand(c1, e1);
    uint32_t alpha = 255;
    for (int c = 0; c < 3; ++c) {
        switch (index) {
        case 0:
            out[c] = e0[c];
            break;
        case 1:
            out[c] = e1[c];
            break;
        case 2:
            // The added 1 rounds the result. Endpoints 255 and 0 give 170 in four-colour mode and
            // 128 in three-colour mode.
            out[c] = c0 > c1 ? (2 * e0[c] + e1[c] + 1) / 3 : (e0[c] + e1[c] + 1) / 2;
            break;
        default:
            if (c0 > c1) {
                out[c] = (e0[c] + 2 * e1[c] + 1) / 3;
            } else {
                out[c] = 0;
                alpha = 0;
            }
            break;
        }
    }
    *argb = (alpha << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
    // False means the index is the transparent one; *argb is then 0 but still written.
    return alpha == 255;
}

// Succeeds only if all sixteen indices agree and the colour they pick is opaque. With mixed
// indices *argb is left unwritten.
bool AtexSolidColor(const uint8_t *colorHalf, uint32_t *argb) {
    uint32_t iw = Rd32(colorHalf + 4);
    uint32_t index;
    switch (iw) {
    case 0x00000000: index = 0; break;
    case 0x55555555: index = 1; break;
    case 0xAAAAAAAA: index = 2; break;
    case 0xFFFFFFFF: index = 3; break;
    default: return false;
    }
    return AtexBlockColor(colorHalf, index, argb);
}

// Encodes and decodes the colour until it comes back unchanged. Such a colour survives another
// read and write without drifting. If the rounds run out, the last decoded colour is returned.
uint32_t AtexSettleSolidColor(uint32_t rgb, bool threeColorAllowed) {
    uint32_t c = rgb & 0xFFFFFF;
    for (uint32_t round = 0; round < SOLID_SETTLE_ROUNDS; ++round) {
        uint32_t words[2];
        ImgCodecSolidBlock(words, 0xFF000000 | c, threeColorAllowed);
        uint8_t half[8];
        Wr32(half, words[0]);
        Wr32(half + 4, words[1]);
        uint32_t argb;
        AtexSolidColor(half, &argb);
        uint32_t next = argb & 0xFFFFFF;
        if (next == c)
            break;
        c = next;
    }
    return c;
}

bool ImgAtexWrite(const void *const *bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t magic,
                  ImgByteArray *out) {
    ASSERT(bits && out);
    ASSERT(magic == ATEX_MAGIC || magic == DIVU_MAGIC);
    // Each side is stored in two header bytes, so 65535 is the largest that fits.
    if (format >= GR_FORMATS || !ImgCodecFmtIsBlock(format) || dims.x >= 65536 || dims.y >= 65536 ||
        !dims.x || !dims.y || !levels)
        return false;
    // Adds up the size with no pass used, which is the most Level can need, so it can write
    // without bounds checks. The sum is 64-bit so that the test against the 32-bit limit works.
    uint64_t reserve = ATEX_HEADER_BYTES;
    for (uint32_t l = 0; l < levels; ++l)
        reserve += ATEX_LEVEL_HEADER_BYTES + ImgCodecLevelSize(format, dims, l);
    if (reserve > 0xFFFFFFFFu)
        return false;
    std::vector<uint8_t> file(size_t(reserve), 0);
    uint8_t *p = file.data();
    Wr32(p, magic);
    memcpy(p + 4, s_fourCc[format - GR_FORMAT_DXT1], 4);
    ImgWrLe16(p + 8, dims.x);
    ImgWrLe16(p + 10, dims.y);
    AtexWriter w{format, magic, {}, {}};
    uint8_t *pos = p + ATEX_HEADER_BYTES;
    // Each call moves pos to the end of the record it wrote, where the next level starts; the
    // buffer is then cut to the part used.
    for (uint32_t l = 0; l < levels; ++l)
        w.Level(static_cast<const uint8_t *>(bits[l]), Geom(dims, l), l, pos, &pos);
    file.resize(size_t(pos - p));
    return ImgOutSet(out, file);
}

bool ImgAtexWriteAtex(const void *const *bits, const uint32_t *, GrFormat format, Coord2u dims, uint32_t levels,
                      ImgByteArray *out) {
    return ImgAtexWrite(bits, format, dims, levels, ATEX_MAGIC, out);
}

// The unnamed argument is ignored. The output differs from ImgAtexWriteAtex in the magic and in
// the dropped borders of 256x256 DXT2 and DXT3 textures.
bool ImgAtexWriteDivu(const void *const *bits, const uint32_t *, GrFormat format, Coord2u dims, uint32_t levels,
                      ImgByteArray *out) {
    return ImgAtexWrite(bits, format, dims, levels, DIVU_MAGIC, out);
}
