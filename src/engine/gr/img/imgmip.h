// Mip builder: each missing level from the level above with the format's
// box filter.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

// One box filter per format family. Pitches are in bytes, 0 = packed rows
// (rows of 4x4 blocks for block formats); a zero source pitch is that of a
// source twice as wide (ShrinkXY, ShrinkX) or as wide (ShrinkY).
class ImgMipFilter {
public:
    explicit constexpr ImgMipFilter(GrFormat format) : m_format(format) {}
    constexpr virtual ~ImgMipFilter() = default;
    GrFormat Format() const { return m_format; }

    virtual void ShrinkXY(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                          uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                         uint32_t sourcePitch) const = 0;
    virtual void ShrinkY(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                         uint32_t sourcePitch) const = 0;

private:
    GrFormat m_format;
};

// ARGB8888 rule on two or four pixels: rounded mean with alpha kept when the
// alphas are equal, else colour weighted by alpha and alpha the truncated mean.
uint32_t ImgMipAverage2(uint32_t a, uint32_t b);
uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Colour divided by alpha (alpha 0 unchanged), clamped to 255.
uint32_t ImgMipUnpremultiply(uint32_t argb);

const ImgMipFilter *ImgMipFindFilter(GrFormat format);

void ImgMipBuild(ImgBits bits, GrFormat format, Coord2u dims, const uint32_t *pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested);
