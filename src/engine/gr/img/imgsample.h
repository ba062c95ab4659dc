// Texel sampling of DXT5 alpha and unpacking of two 7-bit alpha masks.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

struct ImgUv {
    float x;
    float y;
};

uint32_t ImgSampleDxt5Alpha(const void *bits, GrFormat format, Coord2u dims, ImgUv uv);

// variant 1: lower half of the alpha range to full; variant 0: upper half.
struct ImgUnpacker {
    GrFormat format;
    uint32_t variant;
    void (*unpack)(void *pixels, Coord2u dims);
};

const ImgUnpacker *ImgUnpackFind(GrFormat format, uint32_t variant);
void ImgUnpack(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t variant);
