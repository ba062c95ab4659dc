/*
 * Flips images in place, level by level. ImgFlip turns the format into a kind, finds the function
 * for that kind and pair of flags in s_flippers, and runs it on the levels. Pixel kinds swap whole
 * pixels; block kinds swap whole blocks and permute the index fields inside them, leaving the end
 * points alone. A block level longer than one block whose flipped side ends in a partial block
 * cannot be done this way, so it is decoded to ARGB8888, flipped and encoded again. The sub-block
 * functions apply the same permutation to a single block.
 */
#include "engine/gr/img/imgflip.h"
#include <cstring>
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgint.h"

namespace {

// These share one number space with bits per pixel (8, 16, 24, 32) in ImgFlipper::kind, so a new
// block kind must not take one of those values.
constexpr uint32_t KIND_DXT1 = 0, KIND_DXT3 = 1, KIND_DXT5 = 2, KIND_DXTA = 3;

// Pixels of one level, any size; fx mirrors, fy flips.
template <uint32_t BYTES, bool FX, bool FY> void FlipPixels(void *data, Coord2u dims, uint32_t pitch) {
    // Each branch walks half of the pixels and swaps each with its partner. Walking all of them
    // would swap every pair twice and restore the image. The cast to size_t keeps row offsets from
    // wrapping at 32 bits in large images.
    uint8_t *base = (uint8_t *)data;
    uint8_t tmp[BYTES];
    auto swap = [&](uint8_t *a, uint8_t *b) {
        memcpy(tmp, a, BYTES);
        memcpy(a, b, BYTES);
        memcpy(b, tmp, BYTES);
    };
    if (FX && !FY) {
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t *row = base + (size_t)y * pitch;
            // With an odd width the middle pixel is its own partner, and dims.x / 2 leaves it out.
            for (uint32_t x = 0; x < dims.x / 2; ++x)
                swap(row + x * BYTES, row + (dims.x - 1 - x) * BYTES);
        }
    } else if (FY && !FX) {
        for (uint32_t y = 0; y < dims.y / 2; ++y) {
            uint8_t *a = base + (size_t)y * pitch, *b = base + (size_t)(dims.y - 1 - y) * pitch;
            for (uint32_t x = 0; x < dims.x; ++x)
                swap(a + x * BYTES, b + x * BYTES);
        }
    } else {
        // A half turn pairs each row with the opposite row read backwards. In a 3 x 3 image row 0
        // trades places with row 2 reversed, and the middle row is left for the step below.
        for (uint32_t y = 0; y < dims.y / 2; ++y) {
            uint8_t *a = base + (size_t)y * pitch, *b = base + (size_t)(dims.y - 1 - y) * pitch;
            for (uint32_t x = 0; x < dims.x; ++x)
                swap(a + x * BYTES, b + (dims.x - 1 - x) * BYTES);
        }
        // The middle row of an odd height is its own partner, so it is mirrored within itself.
        if (dims.y & 1) {
            uint8_t *row = base + (size_t)(dims.y / 2) * pitch;
            for (uint32_t x = 0; x < dims.x / 2; ++x)
                swap(row + x * BYTES, row + (dims.x - 1 - x) * BYTES);
        }
    }
}

// Permutes the per-pixel fields of one 8-byte half: bitsPer bits per pixel
// from bit offset, row y at offset + 4y * bitsPer. Only the w x h corner moves.
void PermuteHalf(uint8_t *half, uint32_t offset, uint32_t bitsPer, uint32_t w, uint32_t h, bool fx,
                 bool fy) {
    // Reads come from v and writes go to out, so a field already overwritten is never read again.
    // Starting out as a copy of v keeps the end points and the fields beyond the w x h corner.
    // Mirroring a 3 wide row of 2-bit fields at offset 32 moves pixel 0 from bit 32 to bit 36,
    // leaves pixel 1 at 34, and does not touch pixel 3 at 38.
    uint64_t v = ImgLoad64(half);
    uint64_t mask = (1ull << bitsPer) - 1;
    uint64_t out = v;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t from = offset + (4 * y + x) * bitsPer;
            uint32_t tx = fx ? w - 1 - x : x, ty = fy ? h - 1 - y : y;
            uint32_t to = offset + (4 * ty + tx) * bitsPer;
            out &= ~(mask << to);
            out |= ((v >> from) & mask) << to;
        }
    }
    ImgStore64(half, out);
}

uint32_t KindBlockBytes(uint32_t kind) {
    return (kind == KIND_DXT1 || kind == KIND_DXTA) ? 8 : 16;
}

// Index fields start after the end points: bit 32 in a colour half, bit 16 in an interpolated
// alpha half, bit 0 in explicit alpha, which has none. The end points keep their order, and with
// it the palette mode. In 16-byte blocks both halves take the same permutation, otherwise alpha
// would part from its colour.
void PermuteBlock(uint8_t *block, uint32_t kind, uint32_t w, uint32_t h, bool fx, bool fy) {
    switch (kind) {
    case KIND_DXT1: PermuteHalf(block, 32, 2, w, h, fx, fy); break;
    case KIND_DXT3:
        PermuteHalf(block, 0, 4, w, h, fx, fy);
        PermuteHalf(block + 8, 32, 2, w, h, fx, fy);
        break;
    case KIND_DXT5:
        PermuteHalf(block, 16, 3, w, h, fx, fy);
        PermuteHalf(block + 8, 32, 2, w, h, fx, fy);
        break;
    case KIND_DXTA: PermuteHalf(block, 16, 3, w, h, fx, fy); break;
    }
}

// Flips the dims corner of one block; other pixels keep their indices. A flip along a side of 1
// changes nothing, so the call returns early when no requested flip has an effect.
void SubBlock(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY, uint32_t kind) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERTMSG(dims.x <= DXT_BLOCK_CX, "dims.x <= DXT_BLOCK_CX");
    ASSERTMSG(dims.y <= DXT_BLOCK_CY, "dims.y <= DXT_BLOCK_CY");
    if ((!flipX || dims.x == 1) && (!flipY || dims.y == 1))
        return;
    PermuteBlock((uint8_t *)block, kind, dims.x, dims.y, flipX, flipY);
}

// Whole block levels: blocks move, indices are permuted inside every block.
// A flipped side must be a multiple of 4 or lie inside one block.
template <uint32_t KIND, bool FX, bool FY> void FlipBlocks(void *data, Coord2u dims, uint32_t pitch) {
    // Swapping blocks moves the padding of a partial last block as well. Mirroring a 6 wide level
    // would bring its two padding columns to the front, inside the image. Below 4 there is a
    // single block and only its used corner is mirrored. The side that is not flipped may have any
    // size.
    if (FX)
        ASSERTMSG(!(dims.x % DXT_BLOCK_CX) || dims.x < DXT_BLOCK_CX, "!(dims.x % DXT_BLOCK_CX)");
    if (FY)
        ASSERTMSG(!(dims.y % DXT_BLOCK_CY) || dims.y < DXT_BLOCK_CY, "!(dims.y % DXT_BLOCK_CY)");
    const uint32_t bytes = KindBlockBytes(KIND);
    const uint32_t nbx = (dims.x + 3) / 4, nby = (dims.y + 3) / 4;
    const uint32_t w = ImgMin(dims.x, 4), h = ImgMin(dims.y, 4);
    uint8_t *base = (uint8_t *)data;
    // Two independent steps: pixels change places inside every block here, then the blocks change
    // places below.
    for (uint32_t by = 0; by < nby; ++by)
        for (uint32_t bx = 0; bx < nbx; ++bx)
            PermuteBlock(base + (size_t)by * pitch + bx * bytes, KIND, w, h, FX, FY);
    // 16 bytes hold the largest block; the 8-byte kinds use half of it.
    uint8_t tmp[16];
    auto swap = [&](uint8_t *a, uint8_t *b) {
        memcpy(tmp, a, bytes);
        memcpy(a, b, bytes);
        memcpy(b, tmp, bytes);
    };
    // When both flags are set, the mirror pass followed by the flip pass carries each block to the
    // opposite corner. A middle column or row of blocks stays where it is, already permuted.
    if (FX)
        for (uint32_t by = 0; by < nby; ++by)
            for (uint32_t bx = 0; bx < nbx / 2; ++bx)
                swap(base + (size_t)by * pitch + bx * bytes,
                     base + (size_t)by * pitch + (nbx - 1 - bx) * bytes);
    if (FY)
        for (uint32_t by = 0; by < nby / 2; ++by)
            for (uint32_t bx = 0; bx < nbx; ++bx)
                swap(base + (size_t)by * pitch + bx * bytes,
                     base + (size_t)(nby - 1 - by) * pitch + bx * bytes);
}

// b is bits per pixel, the kind used for lookup, while FlipPixels takes bytes, hence b / 8.
#define PIXF(b) {b, 1, 0, FlipPixels<b / 8, true, false>}, {b, 0, 1, FlipPixels<b / 8, false, true>}, \
                {b, 1, 1, FlipPixels<b / 8, true, true>}
#define BLKF(k) {k, 1, 0, FlipBlocks<k, true, false>}, {k, 0, 1, FlipBlocks<k, false, true>}, \
                {k, 1, 1, FlipBlocks<k, true, true>}

// Three rows per kind. There is none with both flags 0, since ImgFlip returns before the lookup in
// that case.
const ImgFlipper s_flippers[] = {
    PIXF(8), PIXF(16), PIXF(24), PIXF(32),
    BLKF(KIND_DXT1), BLKF(KIND_DXT3), BLKF(KIND_DXT5), BLKF(KIND_DXTA),
};

// Formats that differ only in what their values mean, such as DXT2 and DXT3, share a kind, because
// only the position of the fields matters for a flip.
uint32_t FlipKind(GrFormat format) {
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return ImgFmtBitsPerPixel(format);
    switch (format) {
    case GR_FORMAT_DXT1: return KIND_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: return KIND_DXT3;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
    case GR_FORMAT_DXTN: return KIND_DXT5;  // data blocks move like DXT5 blocks
    case GR_FORMAT_DXTA: return KIND_DXTA;
    default: ErrAssert("No valid case for switch variable 'format'", __FILE__, __LINE__);
    }
}

// Tells whether the level can be flipped without decoding. Only flipped sides count: a 7 x 8 level
// fails with flipX but passes with flipY alone, and a 3 wide level passes because it lies inside
// one block.
bool FlipsWhole(bool compressed, Coord2u d, uint32_t flipX, uint32_t flipY) {
    if (!compressed)
        return true;
    bool xOk = !flipX || !(d.x % DXT_BLOCK_CX) || d.x < DXT_BLOCK_CX;
    bool yOk = !flipY || !(d.y % DXT_BLOCK_CY) || d.y < DXT_BLOCK_CY;
    return xOk && yOk;
}

}  // namespace

// Flags are compared for equality, so they must be exactly 0 or 1. Returns null if no row matches.
const ImgFlipper *ImgFlipFind(const ImgFlipKey &key) {
    for (const ImgFlipper &f : s_flippers)
        if (f.kind == key.kind && f.flipX == key.flipX && f.flipY == key.flipY)
            return &f;
    return nullptr;
}

void ImgFlipSubBlockDxt1(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY) {
    SubBlock(block, dims, flipX, flipY, KIND_DXT1);
}
void ImgFlipSubBlockDxt3(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY) {
    SubBlock(block, dims, flipX, flipY, KIND_DXT3);
}
void ImgFlipSubBlockDxt5(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY) {
    SubBlock(block, dims, flipX, flipY, KIND_DXT5);
}
void ImgFlipSubBlockDxtA(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY) {
    SubBlock(block, dims, flipX, flipY, KIND_DXTA);
}

void ImgFlip(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flipX,
             uint32_t flipY) {
    // Callers may pass any nonzero value, but the table holds only 0 and 1.
    flipX = flipX ? 1 : 0;
    flipY = flipY ? 1 : 0;
    if (!flipX && !flipY)
        return;
    const ImgFlipper *fullFlip = ImgFlipFind({FlipKind(format), flipX, flipY});
    ASSERT(fullFlip);
    const bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    uint32_t pitches[32];
    // Must come before the pitches are computed, as the array has room for 32 levels.
    ASSERT(levels <= 32);
    ImgBltCalcPitches(format, dims.x, levels, pitches);

    // Runs up to the first level that needs decoding, so an image without such a level never
    // allocates the buffer.
    uint32_t level = 0;
    for (; level < levels; ++level) {
        Coord2u d = ImgCalcLevelDims(dims, level);
        if (!FlipsWhole(compressed, d, flipX, flipY))
            break;
        fullFlip->flip(bits[level], d, pitches[level]);
    }
    if (level == levels)
        return;

    // Block levels whose flipped side is neither a multiple of a block nor
    // inside one (odd-sized images) are decoded, flipped and re-encoded.
    Coord2u d = ImgCalcLevelDims(dims, level);
    // Sized for the first level that needs it at 4 bytes per pixel. Later levels are no larger, so
    // one buffer serves them all.
    uint32_t *buffer = (uint32_t *)MemAlloc((size_t)d.x * d.y * 4, 0, __FILE__, __LINE__);
    const ImgFlipper *bufferedFlip = ImgFlipFind({32, flipX, flipY});
    ASSERT(bufferedFlip);
    // Continues at the level that stopped the first loop. Smaller levels may flip whole again, for
    // instance a 3 wide level after a 7 wide one, and then avoid the loss of a re-encode.
    for (; level < levels; ++level) {
        d = ImgCalcLevelDims(dims, level);
        if (FlipsWhole(compressed, d, flipX, flipY)) {
            fullFlip->flip(bits[level], d, pitches[level]);
            continue;
        }
        // One-element arrays make this single level look like a whole image to ImgBltImage. The
        // first call decodes into the buffer, and the second encodes the flipped pixels back over
        // the level.
        void *bufSlot[1] = {buffer};
        void *levelSlot[1] = {bits[level]};
        uint32_t bufPitch = d.x * 4;
        ImgBltImage(bufSlot, nullptr, GR_FORMAT_ARGB8888, &bufPitch, levelSlot, nullptr, format,
                    &pitches[level], d, 1, 0, nullptr);
        bufferedFlip->flip(buffer, d, bufPitch);
        ImgBltImage(levelSlot, nullptr, format, &pitches[level], bufSlot, nullptr,
                    GR_FORMAT_ARGB8888, &bufPitch, d, 1, 0, nullptr);
    }
    MemFree(buffer);
}
