// Converter tables of the blit registry (internal to the image library).
#pragma once
#include <cstdint>
#include "engine/gr/img/imgblt.h"

extern const ImgBltConverter g_imgCvtPlain[];
extern const uint32_t g_imgCvtPlainCount;
extern const ImgBltConverter g_imgCvtBlock[];
extern const uint32_t g_imgCvtBlockCount;
extern const ImgBltConverter g_imgCvtBlend[];
extern const uint32_t g_imgCvtBlendCount;

// Region walk helpers shared by the converter files.
#define IMG_CVT_ARGS                                                                        \
    void *dest, const uint32_t *destPalette, const uint8_t *destInverse, uint32_t destPitch, \
        const void *source, const uint32_t *sourcePalette, uint32_t sourcePitch,             \
        const Coord2u *dims

// Identity copy of rowBytes x rows between two pitched regions.
void ImgCvtCopyRows(void *dest, uint32_t destPitch, const void *source, uint32_t sourcePitch,
                    uint32_t rowBytes, uint32_t rows);
// Identity copy of a block format region.
void ImgCvtCopyBlocks(IMG_CVT_ARGS, uint32_t blockBytes);
