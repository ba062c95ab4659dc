// Blit registry and drivers: every pixel conversion goes through one
// registered converter per (destination, source, flags) triple, or a chain of
// two through ARGB8888.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

inline constexpr uint32_t GR_BLT_BLEND = 0x1;
inline constexpr uint32_t GR_BLT_PRESERVE_DEST_ALPHA = 0x2;
inline constexpr uint32_t GR_BLT_PRESERVE_DEST_RGB = 0x4;
inline constexpr uint32_t IMG_BLT_FLAG_VALUES = 6;  // converters exist for flags 0-5

// Converts a region of dims pixels (whole 4x4 blocks for block formats).
// Pitches are bytes from one row (of blocks) to the next.
using ImgBltConvertProc = void (*)(void *dest, const uint32_t *destPalette,
                                   const uint8_t *destInverse, uint32_t destPitch,
                                   const void *source, const uint32_t *sourcePalette,
                                   uint32_t sourcePitch, const Coord2u *dims);

struct ImgBltConverter {
    ImgBltConvertProc convert;
    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t flags;
};

struct ImgBltKey {
    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t flags;
};

// Blend table [4-bit alpha][8-bit value] and explicit-alpha expansion.
extern const uint32_t (&g_alphaBlendTable)[16][256];
extern const uint32_t (&g_alphaExpandTable)[16];

// Asserts the constant tables (precision and alpha); runs once at start-up.
void ImgBltCheckTables();

uint32_t ImgBltConverterCount();
const ImgBltConverter *ImgBltConverterAt(uint32_t index);
const ImgBltConverter *ImgBltFind(const ImgBltKey &key);
// Whether ImgBltPick finds a route (direct or through ARGB8888) for the pair.
bool ImgBltCanPick(GrFormat destFormat, GrFormat sourceFormat, uint32_t bltFlags, bool palettesEqual);
void ImgBltPick(GrFormat destFormat, GrFormat sourceFormat, uint32_t bltFlags, bool palettesEqual,
                const ImgBltConverter **passOne, const ImgBltConverter **passTwo);

void ImgBltCalcPitches(GrFormat format, uint32_t width, uint32_t levels, uint32_t *pitches);

void ImgBlt(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat, Coord2u destPos,
            Coord2u destDims, const uint32_t *destPitches, ImgBits sourceBits,
            const uint32_t *sourcePalette, GrFormat sourceFormat, Rect2u sourceRect,
            Coord2u sourceDims, const uint32_t *sourcePitches, uint32_t levels, uint32_t bltFlags,
            uint32_t *passes);

void ImgBltImage(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat,
                 const uint32_t *destPitches, ImgBits sourceBits, const uint32_t *sourcePalette,
                 GrFormat sourceFormat, const uint32_t *sourcePitches, Coord2u dims,
                 uint32_t levels, uint32_t bltFlags, uint32_t *passes);

void ImgBltRebuildRect(ImgBits destBits, GrFormat destFormat, Coord2u destDims,
                       const uint32_t *destPitches, Coord2u destBlockDims, uint32_t destBlockBytes,
                       Rect2u rect, uint32_t level);
