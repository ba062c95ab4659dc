/*
 * Lays out and checks mip chains held in one heap block: level pointers first, then an optional
 * palette, then the pixels from the smallest level to the largest. Allocation clamps the level
 * count, computes the layout, takes one block and points the slots into it; a cube puts six face
 * pointers in front of six such layouts. The slot count is not stored, so resizing and validation
 * recover it from the distance between the slot array and the smallest level. The layout order is
 * therefore a contract between all of these functions.
 */
#include "engine/gr/img/imgmem.h"
#include <cstring>
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/gr/img/imgint.h"

namespace {

constexpr uint32_t PTR = sizeof(void *);
// Largest excess of the heap's reported size over the computed layout that validation still
// accepts.
constexpr uint32_t VALIDATE_SLACK = 4096;

uint32_t RoundUp(uint32_t v, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    // The mask clears the low bits, which rounds correctly for powers of two alone: 13 to a
    // multiple of 4 gives (13 + 3) & ~3 = 16.
    return (v + multiple - 1) & ~(multiple - 1);
}

uint32_t ClampLevels(Coord2u dims, uint32_t levels) {
    uint32_t full = ImgCalcLevelCount(dims);
    return (!levels || levels > full) ? full : levels;
}

uint32_t SlotsFor(uint32_t levels) {
    // Spare slots let levels be added later without a larger slot array: 3 levels get 12 slots, 9
    // levels get 14. At least one null slot follows the last level, and ImgMemAddLevels counts
    // levels by it.
    return ImgMax(levels + IMG_MEM_SPARE_SLOTS, IMG_MEM_MIN_SLOTS);
}

// Byte offset of each level from the start of the level data.
void LevelOffsets(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                  uint32_t *offsets, uint32_t *total) {
    // For a 4x4 image of 32-bit pixels with 3 levels, level 2 lands at 0 (4 bytes), level 1 at 4
    // (16 bytes) and level 0 at 20 (64 bytes), 84 bytes in total.
    uint32_t at = 0;
    for (uint32_t i = levels; i-- > 0;) {
        offsets[i] = at;
        at = RoundUp(at + ImgCalcLevelSize(bitCount, blockDims, dims, i), 4);
    }
    *total = at;
}

// Cube faces start on pointer boundaries so that their slots are aligned.
uint32_t CubeFaceBytes(uint32_t slotBytes, uint32_t dataBytes) {
    return RoundUp(slotBytes + dataBytes, PTR);
}

}  // namespace

uint32_t ImgCalcLevelCount(Coord2u dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    uint32_t m = ImgMax(dims.x, dims.y);
    uint32_t c = MathHighBitPos(m);
    // One level per halving down to 1, plus another when the bit below the top one is set: 256 and
    // 300 give 9, 384 gives 10. That extra level is 1x1, like the one before it.
    uint32_t count = c + 1;
    if (!MathIsPow2(m) && c && (m & (1u << (c - 1))))
        ++count;
    return count;
}

Coord2u ImgCalcLevelDims(Coord2u dims, uint32_t level) {
    Coord2u d;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are answered
    // directly. A side stays at 1 once it gets there: 8x2 at level 2 is 2x1.
    d.x = level >= 32 ? 1 : ImgMax(1, dims.x >> level);
    d.y = level >= 32 ? 1 : ImgMax(1, dims.y >> level);
    return d;
}

uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t level) {
    Coord2u d = ImgCalcLevelDims(dims, level);
    // Sides round up to whole blocks, so a 1x1 level at 4 bits per pixel in 4x4 blocks still takes
    // 4 * 4 * 4 / 8 = 8 bytes. The product is formed in 64 bits because the bit count can pass 32
    // bits before the division; the byte count must fit in 32.
    uint64_t w = RoundUp(d.x, blockDims.x);
    uint64_t h = RoundUp(d.y, blockDims.y);
    return (uint32_t)(w * h * bitCount / 8);
}

uint32_t ImgCalcFormatLevelSize(GrFormat format, Coord2u dims, uint32_t level) {
    Coord2u block;
    ImgFmtBlockDims(&block, format);
    return ImgCalcLevelSize(ImgFmtBitsPerPixel(format), block, dims, level);
}

void ImgMemCalcLayout(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool hasPalette, uint32_t *slotBytes,
                      uint32_t *paletteBytes, uint32_t *dataBytes) {
    ASSERT(levelSlots > levels);
    uint32_t offsets[32];
    ASSERT(levels <= 32);
    *slotBytes = levelSlots * PTR;
    *paletteBytes = hasPalette ? IMG_PALETTE_BYTES : 0;
    LevelOffsets(bitCount, blockDims, dims, levels, offsets, dataBytes);
}

void ImgMemSetLevelSlots(void **block, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                         uint32_t levels, uint32_t levelSlots, uint32_t firstOffset) {
    ASSERT(levelSlots > levels);
    uint8_t *base = (uint8_t *)block;
    uint32_t at = firstOffset;
    // Same walk as LevelOffsets from another start. The two agree while firstOffset is a multiple
    // of 4, which the slot array and the 1024-byte palette both preserve.
    for (uint32_t i = levels; i-- > 0;) {
        block[i] = base + at;
        at = RoundUp(at + ImgCalcLevelSize(bitCount, blockDims, dims, i), 4);
    }
    for (uint32_t i = levels; i < levelSlots; ++i)
        block[i] = nullptr;
}

ImgBits ImgMemAllocBits(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                        uint32_t **palette) {
    ASSERTMSG(MathIsPow2(blockDims.x), "MathIsPow2(blockSize.x)");
    ASSERTMSG(MathIsPow2(blockDims.y), "MathIsPow2(blockSize.y)");
    levels = ClampLevels(dims, levels);
    ASSERT(levels);
    uint32_t levelSlots = SlotsFor(levels);
    uint32_t slotBytes, paletteBytes, dataBytes;
    ImgMemCalcLayout(bitCount, blockDims, dims, levels, levelSlots, palette != nullptr,
                     &slotBytes, &paletteBytes, &dataBytes);
    // One allocation carries slots, palette and pixels, so a single free releases them together.
    // The 4x4 image with 3 levels and 8-byte pointers takes 96 + 84 = 180 bytes, with level 2 at
    // 96, level 1 at 100 and level 0 at 116.
    uint8_t *block = (uint8_t *)MemAlloc((size_t)slotBytes + paletteBytes + dataBytes, 0,
                                         __FILE__, __LINE__);
    if (palette)
        *palette = (uint32_t *)(block + slotBytes);
    ImgMemSetLevelSlots((void **)block, bitCount, blockDims, dims, levels, levelSlots,
                        slotBytes + paletteBytes);
    return (ImgBits)block;
}

ImgBits ImgMemAlloc(GrFormat format, Coord2u dims, uint32_t levels, uint32_t **palette) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        *palette = nullptr;
        // Clearing the local pointer also makes ImgMemAllocBits reserve no palette space.
        palette = nullptr;
    }
    Coord2u block;
    ImgFmtBlockDims(&block, format);
    return ImgMemAllocBits(ImgFmtBitsPerPixel(format), block, dims, levels, palette);
}

ImgCubeBits ImgMemAllocCubeBits(uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                                uint32_t levels) {
    ASSERTMSG(MathIsPow2(blockDims.x), "MathIsPow2(blockSize.x)");
    ASSERTMSG(MathIsPow2(blockDims.y), "MathIsPow2(blockSize.y)");
    levels = ClampLevels(dims, levels);
    ASSERT(levels);
    uint32_t levelSlots = SlotsFor(levels);
    uint32_t slotBytes, paletteBytes, dataBytes, offsets[32];
    ImgMemCalcLayout(bitCount, blockDims, dims, levels, levelSlots, false, &slotBytes,
                     &paletteBytes, &dataBytes);
    ASSERT(!paletteBytes);
    LevelOffsets(bitCount, blockDims, dims, levels, offsets, &dataBytes);
    uint32_t faceBytes = CubeFaceBytes(slotBytes, dataBytes);
    // Six face pointers come first, then six faces of equal size, each with its own slots and
    // pixels. With 8-byte pointers and 184-byte faces, face 0 starts at 48 and face 1 at 232.
    uint8_t *block = (uint8_t *)MemAlloc((size_t)IMG_CUBE_FACES * (PTR + faceBytes), 0,
                                         __FILE__, __LINE__);
    void ***faces = (void ***)block;
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f) {
        uint8_t *face = block + IMG_CUBE_FACES * PTR + (size_t)f * faceBytes;
        faces[f] = (void **)face;
        ImgMemSetLevelSlots((void **)face, bitCount, blockDims, dims, levels, levelSlots, slotBytes);
    }
    return faces;
}

ImgCubeBits ImgMemAllocCube(GrFormat format, Coord2u dims, uint32_t levels) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    Coord2u block;
    ImgFmtBlockDims(&block, format);
    return ImgMemAllocCubeBits(ImgFmtBitsPerPixel(format), block, dims, levels);
}

void ImgMemFree(void *block) {
    MemFree(block);
}

ImgBits ImgMemAddLevels(ImgBits block, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                        uint32_t levels) {
    ASSERTMSG(MathIsPow2(blockDims.x), "MathIsPow2(blockSize.x)");
    ASSERTMSG(MathIsPow2(blockDims.y), "MathIsPow2(blockSize.y)");
    uint32_t n = ClampLevels(dims, levels);
    ASSERT(n);
    uint32_t p = 0;
    // The existing levels end at the first null slot, so the spare slots must be null for this
    // count to be right.
    while (p < 32 && block[p])
        ++p;
    ASSERTMSG(p, "prevLevels");
    if (n == p)
        return block;

    // Without a palette the smallest level starts right after the slots, so its distance from the
    // block gives the slot count. Palette bytes would be miscounted as slots.
    uint32_t levelSlots = (uint32_t)(((uint8_t *)block[p - 1] - (uint8_t *)block) / PTR);
    uint32_t offsets[32], dataBytes;
    if (levelSlots > n) {
        LevelOffsets(bitCount, blockDims, dims, n, offsets, &dataBytes);
        size_t total = (size_t)levelSlots * PTR + dataBytes;
        // The pixels need no move here: with the smallest level first, the kept levels keep their
        // offsets, and larger ones are added or dropped at the end. This relies on dims continuing
        // the existing chain. On null the old block is still read by the copy below.
        void *same = MemRealloc(block, total, MEM_FLAG_INPLACE, __FILE__, __LINE__);
        if (same) {
            ImgMemSetLevelSlots(block, bitCount, blockDims, dims, n, levelSlots, levelSlots * PTR);
            return block;
        }
    }

    ImgBits fresh = ImgMemAllocBits(bitCount, blockDims, dims, n, nullptr);
    if (n > p) {
        // Old levels become the smallest of the new chain: going from 3 to 5, old level 0 becomes
        // level 2, and new levels 0 and 1 are left for the caller to fill.
        for (uint32_t i = n - p; i < n; ++i)
            memcpy(fresh[i], block[i - (n - p)],
                   ImgCalcLevelSize(bitCount, blockDims, dims, i));
    } else {
        // The largest levels are dropped: going from 3 to 2, old level 1 becomes level 0.
        for (uint32_t i = 0; i < n; ++i)
            memcpy(fresh[i], block[i + (p - n)],
                   ImgCalcLevelSize(bitCount, blockDims, dims, i));
    }
    MemFree(block);
    return fresh;
}

// levels is the count wanted afterwards, not the number to drop; 0 asks for the full chain of
// dims.
ImgBits ImgMemRemoveLevel(ImgBits block, GrFormat format, Coord2u dims, uint32_t levels) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    Coord2u blockDims;
    ImgFmtBlockDims(&blockDims, format);
    return ImgMemAddLevels(block, ImgFmtBitsPerPixel(format), blockDims, dims, levels);
}

namespace {

// Checks the slots of one flat layout whose slot array starts at slots and
// whose level data starts dataStart bytes after it.
bool CheckSlots(void **slots, uint32_t levelSlots, uint32_t dataStart, const uint32_t *offsets,
                uint32_t n) {
    uint8_t *base = (uint8_t *)slots + dataStart;
    for (uint32_t i = 0; i < levelSlots; ++i) {
        void *want = i < n ? base + offsets[i] : nullptr;
        if (slots[i] != want)
            return false;
    }
    return true;
}

}  // namespace

int ImgMemValidate(ImgBits block, GrFormat format, Coord2u dims, uint32_t levels,
                   const uint32_t *palette) {
    if (!block || format >= GR_FORMATS || !dims.x || !dims.y)
        return 0;
    uint32_t n = ClampLevels(dims, levels);
    uint32_t paletteBytes =
        ((ImgFmtClassify(format) & IMG_FMT_PALETTED) && palette) ? IMG_PALETTE_BYTES : 0;
    size_t heap = MemSize(block);
    // The heap block must have room for n slots and one null before block[n - 1] is read.
    if (heap <= (size_t)(n + 1) * PTR)
        return 0;
    // With the palette taken off, this distance is the size of the slot array. If it is not a
    // multiple of the pointer size, the division cuts it and CheckSlots then finds the addresses
    // different.
    intptr_t last = (uint8_t *)block[n - 1] - (uint8_t *)block - (intptr_t)paletteBytes;
    if (last <= 0 || (size_t)last > heap)
        return 0;
    uint32_t levelSlots = (uint32_t)((size_t)last / PTR);
    if (levelSlots <= n || (size_t)levelSlots * PTR > heap)
        return 0;
    Coord2u blockDims;
    ImgFmtBlockDims(&blockDims, format);
    uint32_t offsets[32], dataBytes;
    LevelOffsets(ImgFmtBitsPerPixel(format), blockDims, dims, n, offsets, &dataBytes);
    size_t expected = (size_t)levelSlots * PTR + paletteBytes + dataBytes;
    if (heap < expected || heap > expected + VALIDATE_SLACK)
        return 0;
    return CheckSlots(block, levelSlots, levelSlots * PTR + paletteBytes, offsets, n) ? 1 : 0;
}

int ImgMemValidateCubeBits(ImgCubeBits block, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                           uint32_t levels) {
    if (!block || !dims.x || !dims.y || !MathIsPow2(blockDims.x) || !MathIsPow2(blockDims.y))
        return 0;
    uint32_t n = ClampLevels(dims, levels);
    size_t heap = MemSize(block);
    if (heap <= (size_t)(n + 7) * PTR)
        return 0;
    uint8_t *face0 = (uint8_t *)block + IMG_CUBE_FACES * PTR;
    // The first face pointer is confirmed before it is followed to read that face's slots.
    if ((uint8_t *)block[0] != face0)
        return 0;
    intptr_t last = (uint8_t *)block[0][n - 1] - face0;
    if (last <= 0 || (size_t)last > heap)
        return 0;
    uint32_t levelSlots = (uint32_t)((size_t)last / PTR);
    if (levelSlots <= n)
        return 0;
    uint32_t offsets[32], dataBytes;
    LevelOffsets(bitCount, blockDims, dims, n, offsets, &dataBytes);
    uint32_t faceBytes = CubeFaceBytes(levelSlots * PTR, dataBytes);
    size_t expected = (size_t)IMG_CUBE_FACES * (faceBytes + PTR);
    if (heap < expected || heap > expected + VALIDATE_SLACK)
        return 0;
    // The size test above places all six faces inside the heap block before their slots are read.
    // Each face must use the slot count found in face 0.
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f) {
        void **face = (void **)(face0 + (size_t)f * faceBytes);
        if (block[f] != face)
            return 0;
        if (!CheckSlots(face, levelSlots, levelSlots * PTR, offsets, n))
            return 0;
    }
    return 1;
}

int ImgMemValidateCube(ImgCubeBits block, GrFormat format, Coord2u dims, uint32_t levels) {
    if (format >= GR_FORMATS)
        return 0;
    Coord2u blockDims;
    ImgFmtBlockDims(&blockDims, format);
    return ImgMemValidateCubeBits(block, ImgFmtBitsPerPixel(format), blockDims, dims, levels);
}
