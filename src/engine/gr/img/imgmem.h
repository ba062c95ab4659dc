// Image memory: one heap block holding a pointer per mip level (with spare
// slots), the palette of a paletted image, and the level data smallest first.
// "bits" is the address of the first level slot: bits[i] is level i.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

inline constexpr uint32_t MAX_LEVEL_COUNT = 13;
inline constexpr uint32_t IMG_MEM_MIN_SLOTS = 12;
inline constexpr uint32_t IMG_MEM_SPARE_SLOTS = 5;
inline constexpr uint32_t IMG_PALETTE_ENTRIES = 256;
inline constexpr uint32_t IMG_PALETTE_BYTES = 1024;
inline constexpr uint32_t IMG_CUBE_FACES = 6;

using ImgBits = void **;       // level slots of a flat image
using ImgCubeBits = void ***;  // six face pointers, each a face's level slots

uint32_t ImgCalcLevelCount(Coord2u dims);
uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t level);
uint32_t ImgCalcFormatLevelSize(GrFormat format, Coord2u dims, uint32_t level);
Coord2u ImgCalcLevelDims(Coord2u dims, uint32_t level);

void ImgMemCalcLayout(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool hasPalette, uint32_t *slotBytes,
                      uint32_t *paletteBytes, uint32_t *dataBytes);

// Points slots levels - 1 down to 0 at the levels laid out smallest first from
// firstOffset bytes into the block (each 4-aligned); nulls the spare slots.
void ImgMemSetLevelSlots(void **block, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                         uint32_t levels, uint32_t levelSlots, uint32_t firstOffset);

// levels 0 = the full chain; a larger request is cut to it. When palette is
// non-null 1024 bytes of palette are reserved and *palette points at them.
ImgBits ImgMemAllocBits(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                        uint32_t **palette);
ImgBits ImgMemAlloc(GrFormat format, Coord2u dims, uint32_t levels, uint32_t **palette);
ImgCubeBits ImgMemAllocCubeBits(uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                                uint32_t levels);
ImgCubeBits ImgMemAllocCube(GrFormat format, Coord2u dims, uint32_t levels);
void ImgMemFree(void *block);

// Re-lay a non-paletted block out for another level count; dims are those of
// the new level 0. May return a new block (the old one is then freed).
ImgBits ImgMemAddLevels(ImgBits block, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                        uint32_t levels);
ImgBits ImgMemRemoveLevel(ImgBits block, GrFormat format, Coord2u dims, uint32_t levels);

// Checks of caller-supplied memory: 1 when sound, 0 otherwise; never assert.
int ImgMemValidate(ImgBits block, GrFormat format, Coord2u dims, uint32_t levels,
                   const uint32_t *palette);
int ImgMemValidateCubeBits(ImgCubeBits block, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                           uint32_t levels);
int ImgMemValidateCube(ImgCubeBits block, GrFormat format, Coord2u dims, uint32_t levels);
