// Mip builder: each missing level from the level above with the format's
// box filter.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

// Pitches in bytes, 0 = packed rows (rows of 4x4 blocks for block formats).
struct ImgMipFilter {
    GrFormat format;
    void (*shrinkXY)(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                     uint32_t sourcePitch);
    void (*shrinkX)(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                    uint32_t sourcePitch);
    void (*shrinkY)(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                    uint32_t sourcePitch);
};

const ImgMipFilter *ImgMipFindFilter(GrFormat format);

void ImgMipBuild(ImgBits bits, GrFormat format, Coord2u dims, const uint32_t *pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested);
