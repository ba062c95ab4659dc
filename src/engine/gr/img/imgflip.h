// Mirrors (flipX), flips (flipY) and half turns of every level, in place.
// Block levels move whole blocks and permute indices without decoding.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

// Kinds: 0 DXT1, 1 DXT2/DXT3, 2 DXT4/DXT5/DXTL/DXTN, 3 DXTA; else bits per pixel.
struct ImgFlipper {
    uint32_t kind;
    uint32_t flipX;
    uint32_t flipY;
    void (*flip)(void *data, Coord2u dims, uint32_t pitch);
};

struct ImgFlipKey {
    uint32_t kind;
    uint32_t flipX;
    uint32_t flipY;
};

const ImgFlipper *ImgFlipFind(const ImgFlipKey &key);
void ImgFlip(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flipX,
             uint32_t flipY);

// Flips inside one block of a level smaller than a block.
void ImgFlipSubBlockDxt1(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY);
void ImgFlipSubBlockDxt3(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY);
void ImgFlipSubBlockDxt5(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY);
void ImgFlipSubBlockDxtA(void *block, Coord2u dims, uint32_t flipX, uint32_t flipY);
