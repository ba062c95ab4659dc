// Bicubic resampling of ARGB8888 images (rows packed), wrapping at the edges.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

void ImgScaleBicubic(uint32_t *dest, Coord2u destDims, const uint32_t *source, Coord2u sourceDims,
                     float sharpness);
void ImgScaleBicubicGeneral(uint32_t *dest, Coord2u destDims, const uint32_t *source,
                            Coord2u sourceDims, float sharpness);
void ImgScaleBicubicHalf(uint32_t *dest, Coord2u destDims, const uint32_t *source,
                         Coord2u sourceDims, float sharpness);
