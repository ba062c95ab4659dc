// Converters without blit flags between uncompressed formats, and the
// identity copies of every format.
#include <cstring>
#include "base/rtl/rtlmem.h"
#include "engine/gr/img/imgcvt.h"
#include "engine/gr/img/imgpx.h"

void ImgCvtCopyRows(void *dest, uint32_t destPitch, const void *source, uint32_t sourcePitch,
                    uint32_t rowBytes, uint32_t rows) {
    if (!rowBytes || !rows)
        return;
    // When neither side has padding, the rows form one run and a single copy does. The cast keeps
    // the product from wrapping in 32 bits. Otherwise each row is copied alone, leaving the
    // destination's padding bytes untouched.
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        MemCopy(dest, source, (size_t)rowBytes * rows);
        return;
    }
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < rows; ++y, d += destPitch, s += sourcePitch)
        MemCopy(d, s, rowBytes);
}

void ImgCvtCopyBlocks(IMG_CVT_ARGS, uint32_t blockBytes) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    // Partial blocks at the right and bottom edges count as whole ones, and the pitches step from
    // one row of blocks to the next. A 10x6 image with 8-byte blocks has 3x2 blocks, copied as 2
    // rows of 24 bytes.
    uint32_t blocksX = (dims->x + 3) / 4, blocksY = (dims->y + 3) / 4;
    ImgCvtCopyRows(dest, destPitch, source, sourcePitch, blocksX * blockBytes, blocksY);
}

namespace {

// Identity copies ignore the palettes, so P8 pixels keep their index values unchanged.
template <uint32_t BYTES> void CopyPixels(IMG_CVT_ARGS) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    ImgCvtCopyRows(dest, destPitch, source, sourcePitch, dims->x * BYTES, dims->y);
}

template <uint32_t BLOCK_BYTES> void CopyBlocks(IMG_CVT_ARGS) {
    ImgCvtCopyBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette,
                     sourcePitch, dims, BLOCK_BYTES);
}

// Reads each pixel through the source format's ImgPx and writes it through the destination's. The
// source palette goes to every Read and destInverse to every Write, whether or not the formats are
// paletted. Positions restart from the pitch on each row, so row padding is skipped.
template <GrFormat D, GrFormat S> void Convert(IMG_CVT_ARGS) {
    (void)destPalette;
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims->y; ++y, d += destPitch, s += sourcePitch) {
        uint8_t *dp = d;
        const uint8_t *sp = s;
        for (uint32_t x = 0; x < dims->x; ++x, dp += ImgPx<D>::bytes, sp += ImgPx<S>::bytes)
            ImgPx<D>::Write(dp, ImgPx<S>::Read(sp, sourcePalette), destInverse);
    }
}

// In all three macros the destination format comes before the source.
#define CVT(d, s) {Convert<d, s>, d, s, 0}
#define COPY(f, n) {CopyPixels<n>, f, f, 0}
// Here n is the size of a 4x4 block, while in COPY it is the size of one pixel; a wrong value
// copies too little or runs past the row.
#define COPYB(f, n) {CopyBlocks<n>, f, f, 0}

}  // namespace

// Apart from a few shortcuts, conversions have ARGB8888 on one side. RGB565 to ARGB4444, for
// instance, has no entry, but both legs through ARGB8888 do. R32F can only be copied or expanded,
// and block formats only copied.
const ImgBltConverter g_imgCvtPlain[] = {
    // Identity copies.
    COPY(GR_FORMAT_ARGB8888, 4), COPY(GR_FORMAT_XRGB8888, 4), COPY(GR_FORMAT_ARGB4444, 2),
    COPY(GR_FORMAT_ARGB1555, 2), COPY(GR_FORMAT_RGB888, 3), COPY(GR_FORMAT_RGB565, 2),
    COPY(GR_FORMAT_XRGB1555, 2), COPY(GR_FORMAT_R32F, 4), COPY(GR_FORMAT_A8L8, 2),
    COPY(GR_FORMAT_A4L4, 1), COPY(GR_FORMAT_AL8, 1), COPY(GR_FORMAT_L8, 1), COPY(GR_FORMAT_A8, 1),
    COPY(GR_FORMAT_P8, 1), COPY(GR_FORMAT_V8U8, 2), COPYB(GR_FORMAT_DXT1, 8),
    COPYB(GR_FORMAT_DXT2, 16), COPYB(GR_FORMAT_DXT3, 16), COPYB(GR_FORMAT_DXT4, 16),
    COPYB(GR_FORMAT_DXT5, 16), COPYB(GR_FORMAT_DXTA, 8), COPYB(GR_FORMAT_DXTL, 16),
    COPYB(GR_FORMAT_DXTN, 16),
    // Expansions to ARGB8888.
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444),
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_RGB888),
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB1555),
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_A8L8), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_A4L4),
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_AL8), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_L8),
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_A8), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_R32F),
    CVT(GR_FORMAT_ARGB8888, GR_FORMAT_P8), CVT(GR_FORMAT_ARGB8888, GR_FORMAT_V8U8),
    // Reductions from ARGB8888.
    CVT(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888), CVT(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888),
    CVT(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888), CVT(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888),
    CVT(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888), CVT(GR_FORMAT_XRGB1555, GR_FORMAT_ARGB8888),
    CVT(GR_FORMAT_A8L8, GR_FORMAT_ARGB8888), CVT(GR_FORMAT_A4L4, GR_FORMAT_ARGB8888),
    CVT(GR_FORMAT_AL8, GR_FORMAT_ARGB8888), CVT(GR_FORMAT_L8, GR_FORMAT_ARGB8888),
    CVT(GR_FORMAT_A8, GR_FORMAT_ARGB8888), CVT(GR_FORMAT_P8, GR_FORMAT_ARGB8888),
    CVT(GR_FORMAT_V8U8, GR_FORMAT_ARGB8888),
    // Shortcuts.
    CVT(GR_FORMAT_RGB888, GR_FORMAT_P8), CVT(GR_FORMAT_RGB565, GR_FORMAT_L8),
    CVT(GR_FORMAT_ARGB4444, GR_FORMAT_A8),
};
// Taken from the array itself, so it follows when entries are added or removed.
const uint32_t g_imgCvtPlainCount = sizeof(g_imgCvtPlain) / sizeof(g_imgCvtPlain[0]);
