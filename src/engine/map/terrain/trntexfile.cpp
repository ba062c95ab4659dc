// Tile textures: the 256 × 256 DXT3 high tile, whose four quadrants carry the
// ground's variants with corner shapes in their alpha, and the stored form a
// plain texture file is bloated into once (all mip levels, the 128 × 128 low
// tile of the sixteen corner masks and the average colour, behind a
// trailer). A file that cannot be loaded becomes opaque white.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trndxt.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Indexed by corner mask. The low two bits of a code pick a quadrant of the high tile,
// TRN_TILE_ROT takes it turned by 180 degrees, and TRN_TILE_NONE leaves the second place empty.
// The order within a row matters: the first shape is copied, the second is laid over it. Stored
// files have this table baked into their low tile, so a change here does not reach files already
// bloated.
const uint16_t tileVar[16][2] = {
    {0 | TRN_TILE_ROT, 0},             {3 | TRN_TILE_ROT, TRN_TILE_NONE}, {1, TRN_TILE_NONE},
    {0 | TRN_TILE_ROT, TRN_TILE_NONE}, {1 | TRN_TILE_ROT, TRN_TILE_NONE}, {2, TRN_TILE_NONE},
    {1 | TRN_TILE_ROT, 1},             {2, 1},                            {3, TRN_TILE_NONE},
    {3 | TRN_TILE_ROT, 3},             {2 | TRN_TILE_ROT, TRN_TILE_NONE}, {0 | TRN_TILE_ROT, 3},
    {0, TRN_TILE_NONE},                {0, 3 | TRN_TILE_ROT},             {0, 1},
    {2 | TRN_TILE_ROT, 2},
};

namespace {

constexpr uint8_t TRN_TEX_RIFF_TYPE = 7;
// Chunk ids are part of the stored files. LoadStored finds the parts by them, so files written
// with other ids would fail to load and turn white.
constexpr uint32_t CHUNK_LOW_TILE = 1;
constexpr uint32_t CHUNK_AVERAGE = 2;
constexpr uint32_t QUAD_DIM = 64;  // the high tile's level 2, whose quadrants fill a low-tile cell
constexpr uint32_t HIGH_QUAD_LEVEL = 2;
constexpr uint32_t CELL_DIM = 32;
constexpr Coord2u HIGH_DIMS{HTILE_TEXEL_CX, HTILE_TEXEL_CY};
constexpr Coord2u LOW_DIMS{LTILE_TEXEL_CX, LTILE_TEXEL_CY};

// Builds the value byte by byte, low byte first, so the address needs no alignment; the trailer
// can start at any offset.
uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendU32(TArray<uint8_t> *out, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out->AddRange(bytes, 4);
}

// The last 12 bytes are three words: offset of the chunk file, zero, tag. The size test has to
// come first, as the reads count back from the end. The offset itself is left for LoadStored to
// check.
bool HasTrailer(const uint8_t *data, uint32_t bytes) {
    return bytes >= TRN_TEX_TRAILER_BYTES && ReadU32(data + bytes - 4) == TRN_TEX_TRAILER_TAG &&
           ReadU32(data + bytes - 8) == 0;
}

std::u16string FileLabel(const char16_t *name) {
    return name ? FileNameOrIdString(name) : std::u16string();
}

uint32_t LevelBytes(Coord2u dims, uint32_t level) {
    return ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, level);
}

}  // namespace

// The caller owns the result and releases it with GrImageFree. Levels smaller than 4 × 4 still
// hold one whole block, so they are filled as well.
ImgBits TrnTexAllocFilled(Coord2u dims, uint32_t levels, const uint8_t block[TRN_DXT3_BLOCK_BYTES]) {
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT3, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        auto *p = static_cast<uint8_t *>(bits[l]);
        const uint32_t n = LevelBytes(dims, l);
        for (uint32_t i = 0; i + TRN_DXT3_BLOCK_BYTES <= n; i += TRN_DXT3_BLOCK_BYTES)
            std::memcpy(p + i, block, TRN_DXT3_BLOCK_BYTES);
    }
    return bits;
}

namespace {

// Clearing the pointer makes a second call harmless and lets callers read a null image as not
// loaded.
void FreeImage(ImgBits *bits) {
    if (*bits) {
        GrImageFree(*bits);
        *bits = nullptr;
    }
}

// A DXT3 block turned by 180 degrees: texel i becomes texel 15 − i in both
// the 4-bit alphas and the 2-bit colour indices.
void TurnBlock(const uint8_t *from, uint8_t *to) {
    uint64_t alpha = 0, turnedAlpha = 0;
    for (int i = 7; i >= 0; --i)
        alpha = alpha << 8 | from[i];
    // Texel 1, at (1, 0), has its alpha in bits 4 to 7; it moves to bits 56 to 59, which is texel
    // 14 at (2, 3).
    for (uint32_t t = 0; t < 16; ++t)
        turnedAlpha |= ((alpha >> (4 * t)) & 0xF) << (4 * (15 - t));
    for (uint32_t i = 0; i < 8; ++i)
        to[i] = uint8_t(turnedAlpha >> (8 * i));
    // The two endpoint colours stay as they are. Only the assignment of texels to palette entries
    // moves, so the turn loses nothing, unlike decoding and compressing again.
    std::memcpy(to + 8, from + 8, 4);
    const uint32_t indices = ReadU32(from + 12);
    uint32_t turned = 0;
    for (uint32_t t = 0; t < 16; ++t)
        turned |= ((indices >> (2 * t)) & 3) << (2 * (15 - t));
    for (uint32_t i = 0; i < 4; ++i)
        to[12 + i] = uint8_t(turned >> (8 * i));
}

// The 64 × 64 level with each 32 × 32 quadrant turned in place, with its own
// mip levels down to the size of a low tile's smallest cell.
ImgBits MakeTurnedQuadrants(const void *level) {
    const Coord2u dims{QUAD_DIM, QUAD_DIM};
    ImgBits turned = GrImageAlloc(GR_FORMAT_DXT3, dims, LTILE_LEVELS, nullptr);
    const auto *from = static_cast<const uint8_t *>(level);
    auto *to = static_cast<uint8_t *>(turned[0]);
    constexpr uint32_t row = QUAD_DIM / 4, quad = CELL_DIM / 4;
    for (uint32_t by = 0; by < row; ++by)
        for (uint32_t bx = 0; bx < row; ++bx) {
            // The level is 16 blocks wide and a quadrant 8. Block (1, 9) lies in the quadrant
            // starting at (0, 8) and goes to (7 - 1, 8 + 7 - 1) = (6, 14); TurnBlock then turns
            // the texels inside it.
            const uint32_t qx = bx / quad * quad, qy = by / quad * quad;
            const uint32_t tx = qx + (quad - 1 - (bx - qx)), ty = qy + (quad - 1 - (by - qy));
            TurnBlock(from + (by * row + bx) * TRN_DXT3_BLOCK_BYTES, to + (ty * row + tx) * TRN_DXT3_BLOCK_BYTES);
        }
    // Level 0 must be complete by now, since the three smaller levels are derived from it. The
    // caller frees the image.
    GrImageBuildMips(turned, nullptr, GR_FORMAT_DXT3, dims, 1, LTILE_LEVELS, 0.0f);
    return turned;
}

// Blocks of each level re-ordered cell by cell (cell 0's rows of blocks,
// then cell 1's, ...), the order the low-detail blending reads.
void ToCellMajor(ImgBits low) {
    std::vector<uint8_t> ordered;
    for (uint32_t l = 0; l < LTILE_LEVELS; ++l) {
        // In blocks, a level is 32, 16, 8 or 4 wide and a cell 8, 4, 2 or 1. At the last level
        // both orders are the same.
        const uint32_t row = (LTILE_TEXEL_CX >> l) / 4, n = (CELL_DIM >> l) / 4;
        auto *p = static_cast<uint8_t *>(low[l]);
        ordered.clear();
        for (uint32_t k = 0; k < LTILE_CELLS; ++k)
            for (uint32_t by = 0; by < n; ++by) {
                // For cell 5 at level 0 the first source block is (1 * 8 + 0) * 32 + 1 * 8 = 264,
                // and it lands at 5 * 64 = 320.
                const uint8_t *src = p + (size_t((k / 4) * n + by) * row + (k % 4) * n) * TRN_DXT3_BLOCK_BYTES;
                ordered.insert(ordered.end(), src, src + n * TRN_DXT3_BLOCK_BYTES);
            }
        // Collected in a second buffer first, because moving blocks within the level would
        // overwrite some that are still to be read.
        std::memcpy(p, ordered.data(), ordered.size());
    }
}

// Decodes one image and keeps it only as DXT3 of the given size with at
// least `levels` levels.
bool DecodeTile(uint32_t bytes, const void *data, Coord2u dims, uint32_t levels, ImgBits *out) {
    // The output is set only on success, and a rejected image is freed here. More levels than
    // asked for are accepted. Zero bytes fail at once, which covers a trailer offset of 0.
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u got{0, 0};
    uint32_t gotLevels = 0;
    if (!bytes || !GrImageDecode(bytes, data, &bits, nullptr, &format, &got, &gotLevels))
        return false;
    if (format != GR_FORMAT_DXT3 || got.x != dims.x || got.y != dims.y || gotLevels < levels) {
        GrImageFree(bits);
        return false;
    }
    *out = bits;
    return true;
}

// The stored form: the chunk file sits between the high tile and the
// trailer. Nothing of it is trusted.
bool LoadStored(TrnTexEntry *entry, const uint8_t *data, uint32_t bytes) {
    // The caller must have made sure that the data ends in a trailer, or this read would start
    // before the buffer.
    const uint32_t offset = ReadU32(data + bytes - TRN_TEX_TRAILER_BYTES);
    // Keeps the length passed to RiffOpen from wrapping below zero. An offset equal to the limit
    // passes and leaves a chunk file of zero bytes.
    if (offset > bytes - TRN_TEX_TRAILER_BYTES)
        return false;
    HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes - TRN_TEX_TRAILER_BYTES - offset, data + offset);
    if (!riff)
        return false;
    bool ok = false;
    uint32_t lowBytes = 0;
    if (const void *low = RiffChunkLock(riff, CHUNK_LOW_TILE, &lowBytes)) {
        ok = DecodeTile(lowBytes, low, LOW_DIMS, LTILE_LEVELS, &entry->lowTile);
        RiffChunkUnlock(riff, CHUNK_LOW_TILE);
    }
    uint32_t averageBytes = 0;
    const void *average = ok ? RiffChunkLock(riff, CHUNK_AVERAGE, &averageBytes) : nullptr;
    if (average) {
        const auto *p = static_cast<const uint8_t *>(average);
        // The high tile is everything before the chunk file. It is decoded last, after the low
        // tile and a colour of exactly two bytes have been found.
        ok = averageBytes == 2 && DecodeTile(offset, data, HIGH_DIMS, HTILE_LEVELS, &entry->highTile);
        if (ok)
            entry->averageColor = uint16_t(p[0] | p[1] << 8);
        RiffChunkUnlock(riff, CHUNK_AVERAGE);
    } else {
        ok = false;
    }
    HandleClose(HandleToRec(riff));
    // The low tile may already be set when a later part fails. Freeing both keeps the rule that an
    // entry leaves here with two images or none.
    if (!ok) {
        FreeImage(&entry->lowTile);
        FreeImage(&entry->highTile);
    }
    return ok;
}

}  // namespace

// Reads texel 0 of the smallest level, which the mip chain has averaged down from the whole tile.
// Its alpha is ignored.
uint16_t TrnTexAverageColorOf(ImgBits highTile) {
    const auto *b = static_cast<const uint8_t *>(highTile[HTILE_LEVELS - 1]);
    const uint32_t c0 = uint32_t(b[8] | b[9] << 8), c1 = uint32_t(b[10] | b[11] << 8);
    const uint32_t index = b[12] & 3;
    auto widen5 = [](uint32_t v) { return v << 3 | v >> 2; };
    auto widen6 = [](uint32_t v) { return v << 2 | v >> 4; };
    const uint32_t a[3] = {widen5(c0 >> 11), widen6((c0 >> 5) & 63), widen5(c0 & 31)};
    const uint32_t z[3] = {widen5(c1 >> 11), widen6((c1 >> 5) & 63), widen5(c1 & 31)};
    uint32_t v[3];
    for (int ch = 0; ch < 3; ++ch) {
        // DXT3 colour has four palette entries whichever endpoint is larger. With c0 = 0xF800, c1
        // = 0x001F and index 2, red becomes (2 * 255 + 0 + 1) / 3 = 170 and blue (0 + 255 + 1) / 3
        // = 85.
        const uint32_t palette[4] = {a[ch], z[ch], (2 * a[ch] + z[ch] + 1) / 3, (a[ch] + 2 * z[ch] + 1) / 3};
        v[ch] = palette[index];
    }
    // Subtracting v / 32 keeps the rounding in range: 255 gives (255 - 7 + 4) / 8 = 31, where 259
    // / 8 would be 32 and spill out of the field. 170 gives 21 and 85 gives 10.
    const uint32_t r5 = (v[0] - v[0] / 32 + 4) / 8;
    const uint32_t g6 = (v[1] - v[1] / 64 + 2) / 4;
    const uint32_t b5 = (v[2] - v[2] / 32 + 4) / 8;
    return uint16_t(r5 << 11 | g6 << 5 | b5);
}

bool TrnTexWriteAverageColor(HRiff chunkFile, ImgBits highTile) {
    ASSERT(highTile);
    const uint16_t colour = TrnTexAverageColorOf(highTile);
    TArray<uint8_t> *data = RiffChunkBeginWrite(chunkFile, CHUNK_AVERAGE);
    const uint8_t bytes[2] = {uint8_t(colour), uint8_t(colour >> 8)};
    data->AddRange(bytes, 2);
    RiffChunkEndWrite(chunkFile, CHUNK_AVERAGE);
    return true;
}

bool TrnTexWriteLowTile(HRiff chunkFile, ImgBits highTile) {
    ASSERT(highTile);
    const Coord2u quadDims{QUAD_DIM, QUAD_DIM};
    // Skipping two level pointers makes the 64 × 64 level act as level 0. This is a view into
    // highTile and must not be freed. Levels 2 to 5 of the high tile have to be filled before the
    // call.
    ImgBits plain = highTile + HIGH_QUAD_LEVEL;
    ImgBits turned = MakeTurnedQuadrants(plain[0]);
    ImgBits low = GrImageAlloc(GR_FORMAT_DXT3, LOW_DIMS, LTILE_LEVELS, nullptr);
    for (uint32_t k = 0; k < LTILE_CELLS; ++k) {
        const Coord2u cell{(k % 4) * CELL_DIM, (k / 4) * CELL_DIM};
        for (uint32_t e = 0; e < 2; ++e) {
            const uint16_t code = tileVar[k][e];
            if (code == TRN_TILE_NONE)
                continue;
            const uint32_t q = code & 3;
            const Rect2u rect{(q & 1) * CELL_DIM, (q >> 1) * CELL_DIM, (q & 1) * CELL_DIM + CELL_DIM,
                              (q >> 1) * CELL_DIM + CELL_DIM};
            // The second shape is laid over the first by its alpha.
            GrImageBltRect(low, nullptr, GR_FORMAT_DXT3, cell, LOW_DIMS, (code & TRN_TILE_ROT) ? turned : plain,
                           nullptr, GR_FORMAT_DXT3, rect, quadDims, LTILE_LEVELS, e ? 1 : 0);
        }
    }
    GrImageFree(turned);
    // Has to follow the blits, which address the image in ordinary block rows. The written DDS
    // keeps the cell order, and LoadStored takes it over without sorting again.
    ToCellMajor(low);
    TArray<uint8_t> dds;
    const bool ok = GrImageWrite(&dds, u"lowtile.dds", low, nullptr, GR_FORMAT_DXT3, LOW_DIMS, LTILE_LEVELS);
    GrImageFree(low);
    if (!ok)
        return false;
    TArray<uint8_t> *data = RiffChunkBeginWrite(chunkFile, CHUNK_LOW_TILE);
    data->AddRange(dds.Ptr(), dds.Count());
    RiffChunkEndWrite(chunkFile, CHUNK_LOW_TILE);
    return true;
}

// Appends to out only after every part has succeeded, so a return of 0 leaves out untouched. What
// out held before stays in front.
uint32_t TrnTexBloatFile(uint32_t bytes, const void *data, TArray<uint8_t> *out) {
    ASSERT(out);
    if (!bytes || !data)
        return 0;
    ImgBits decoded = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    if (!GrImageDecode(bytes, data, &decoded, nullptr, &format, &dims, &levels))
        return 0;
    if (format != GR_FORMAT_DXT3 || dims.x != HTILE_TEXEL_CX || dims.y != HTILE_TEXEL_CY || !levels) {
        GrImageFree(decoded);
        return 0;
    }
    ImgBits high = GrImageAlloc(GR_FORMAT_DXT3, HIGH_DIMS, HTILE_LEVELS, nullptr);
    // Levels the file brings are kept as they are, and the rest are built from them: a file with
    // one level has all but the first generated.
    const uint32_t provided = levels < HTILE_LEVELS ? levels : HTILE_LEVELS;
    for (uint32_t l = 0; l < provided; ++l)
        std::memcpy(high[l], decoded[l], LevelBytes(HIGH_DIMS, l));
    GrImageFree(decoded);
    GrImageBuildMips(high, nullptr, GR_FORMAT_DXT3, HIGH_DIMS, provided, HTILE_LEVELS, 0.0f);

    TArray<uint8_t> file;
    bool ok = GrImageWrite(&file, u"hightile.divu", high, nullptr, GR_FORMAT_DXT3, HIGH_DIMS, HTILE_LEVELS);
    // Taken before the chunk file is appended, so it is both the size of the high image and the
    // position where the chunk file starts.
    const uint32_t offset = file.Count();
    if (ok) {
        HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
        ok = TrnTexWriteLowTile(riff, high) && TrnTexWriteAverageColor(riff, high);
        if (ok)
            RiffSerialize(riff, &file);
        HandleClose(HandleToRec(riff));
    }
    GrImageFree(high);
    if (!ok)
        return 0;
    AppendU32(&file, offset);
    AppendU32(&file, 0);
    AppendU32(&file, TRN_TEX_TRAILER_TAG);
    out->AddRange(file.Ptr(), file.Count());
    return 1;
}

// Frees what the entry holds first, so it also works on an entry that was loaded before.
void TrnTexMakeSolid(TrnTexEntry *entry) {
    ASSERT(entry);
    FreeImage(&entry->lowTile);
    FreeImage(&entry->highTile);
    entry->lowTile = TrnTexAllocFilled(LOW_DIMS, LTILE_LEVELS, TRN_WHITE_DXT3_BLOCK);
    entry->highTile = TrnTexAllocFilled(HIGH_DIMS, HTILE_LEVELS, TRN_WHITE_DXT3_BLOCK);
    entry->averageColor = 0xFFFF;
}

bool TrnTexLoadData(TrnTexEntry *entry, uint32_t bytes, const void *data, TArray<uint8_t> *bloated) {
    ASSERT(entry);
    ASSERT(bloated);
    FreeImage(&entry->lowTile);
    FreeImage(&entry->highTile);
    const auto *p = static_cast<const uint8_t *>(data);
    // A file with a trailer is judged by its stored form alone; if that is damaged, there is no
    // second try as a plain image. bloated stays empty on this path, which tells TrnTexFileLoad
    // that nothing needs writing.
    if (p && HasTrailer(p, bytes))
        return LoadStored(entry, p, bytes);
    LogMsg(1, u"Bloating terrain texture: '%s'", FileLabel(entry->name).c_str());
    const uint32_t start = bloated->Count();
    if (!p || !TrnTexBloatFile(bytes, p, bloated))
        return false;
    // Loads through the stored form even right after making it, so the first load goes the same
    // way as later ones. start skips whatever the caller's array already held.
    return LoadStored(entry, bloated->Ptr() + start, bloated->Count() - start);
}

uint32_t TrnTexFileLoad(TrnTexEntry *entry, HFile file, bool writable) {
    ASSERT(entry);
    bool ok = false;
    if (file) {
        uint32_t bytes = 0;
        const void *data = FileLock(file, &bytes);
        TArray<uint8_t> bloated;
        ok = TrnTexLoadData(entry, data ? bytes : 0, data, &bloated);
        if (data)
            FileUnlock(file, data);
        // Bloated once per load: the stored form was used from memory,
        // whether or not it can be written back (a read-only file would
        // otherwise be found plain again and again).
        if (ok && bloated.Count() && writable && !FileWrite(file, bloated.Ptr(), bloated.Count()))
            LogMsg(2, u"Terrain texture '%s' could not be written back.", FileLabel(entry->name).c_str());
    }
    if (!ok)
        TrnTexMakeSolid(entry);
    return ok ? 1 : 0;
}

// Returns null only when the entry cannot be allocated. A null file or a failed load still gives a
// usable white entry. The file is not closed here.
TrnTexEntry *TrnTexEntryCreate(const char16_t *name, HFile file, bool writable) {
    ASSERT(name);
    auto *entry = new (std::nothrow) TrnTexEntry;
    if (!entry)
        return nullptr;
    entry->name = StrDup(name);
    // Shares the string with name, so TrnTexEntryDestroy frees it once, through name.
    entry->m_str = entry->name;
    if (!TrnTexFileLoad(entry, file, writable))
        LogMsg(2, u"Terrain texture '%s' failed to load.Solid texture substituted.", FileLabel(name).c_str());
    return entry;
}

TrnTexEntry *TrnTexEntryCreateSolid() {
    auto *entry = new (std::nothrow) TrnTexEntry;
    if (!entry)
        return nullptr;
    entry->name = StrDup(u"SolidWhite");
    entry->m_str = entry->name;
    TrnTexMakeSolid(entry);
    return entry;
}

void TrnTexEntryDestroy(TrnTexEntry *entry) {
    if (!entry)
        return;
    // Must come before the delete, or the table would keep a link into freed memory.
    if (entry->hashLink.IsLinked())
        entry->hashLink.Unlink();
    FreeImage(&entry->lowTile);
    FreeImage(&entry->highTile);
    if (entry->name)
        MemFree(entry->name);
    delete entry;
}
