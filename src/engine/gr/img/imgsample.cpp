/*
 * Splits two values that share one alpha channel and samples the alpha of DXT5 images. The
 * unpackers are kept in a table keyed by format and variant; ImgUnpack looks one up and runs it in
 * place over each mip level. Since the pixels are overwritten, a level must be unpacked only once:
 * an alpha of 100 becomes 200 in the low variant, and a second pass would turn it into 255.
 */
#include "engine/gr/img/imgsample.h"
#include <cmath>
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgint.h"

namespace {

// The lower half of the alpha range carries the low value and the upper half the high one, so one
// of them is always at its limit: 100 unpacks to low 200 and high 0, 200 to low 255 and high 144.
inline uint32_t UnpackLow(uint32_t a) { return a < 128 ? 2 * a : 255; }
inline uint32_t UnpackHigh(uint32_t a) { return a >= 128 ? 2 * (a - 128) : 0; }

template <uint32_t VARIANT> void UnpackArgb(void *pixels, Coord2u dims) {
    uint8_t *p = (uint8_t *)pixels;
    for (size_t i = 0; i < (size_t)dims.x * dims.y; ++i, p += 4)
        p[3] = (uint8_t)(VARIANT ? UnpackLow(p[3]) : UnpackHigh(p[3]));
}

template <uint32_t VARIANT> void UnpackDxt5(void *pixels, Coord2u dims) {
    uint8_t *b = (uint8_t *)pixels;
    // Partial blocks at the edges count as whole ones: 5x5 pixels take 2 * 2 blocks.
    size_t blocks = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t n = 0; n < blocks; ++n, b += 16) {
        if (!b[0])
            continue;
        uint32_t px[16] = {};
        ImgDxtDecodeAlpha8(px, b);
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t a = px[i] >> 24;
            px[i] = (VARIANT ? UnpackLow(a) : UnpackHigh(a)) << 24;
        }
        uint32_t words[2];
        // The new values need not lie on the block's old ramp, so end values and indices are
        // encoded afresh. Only the first 8 bytes are replaced; the colour half stays as it was.
        ImgDxtEncodeAlpha8(words, px);
        ImgStore32(b, words[0]);
        ImgStore32(b + 4, words[1]);
    }
}

const ImgUnpacker s_unpackers[] = {
    {GR_FORMAT_ARGB8888, 1, UnpackArgb<1>},
    {GR_FORMAT_ARGB8888, 0, UnpackArgb<0>},
    {GR_FORMAT_DXT5, 1, UnpackDxt5<1>},
    {GR_FORMAT_DXT5, 0, UnpackDxt5<0>},
};

}  // namespace

uint32_t ImgSampleDxt5Alpha(const void *bits, GrFormat format, Coord2u dims, ImgUv uv) {
    ASSERTMSG(bits, "bits");
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    // Scaling by the size minus one maps 1.0 to the last pixel instead of one past it. There is no
    // filtering: in a width of 8, 0.5 gives 3.5 and picks pixel 3.
    uint32_t x = (uint32_t)std::floor(uv.x * (float)(dims.x - 1));
    uint32_t y = (uint32_t)std::floor(uv.y * (float)(dims.y - 1));
    uint32_t blocksX = (dims.x + 3) / 4;
    const uint8_t *block = (const uint8_t *)bits + 16 * ((size_t)x / 4 + (size_t)(y / 4) * blocksX);
    // Drops the two end-value bytes and leaves 48 bits, 3 per pixel, row by row. The pixel at
    // column 2, row 1 of its block starts at bit 3 * 6 = 18.
    uint64_t indices = ImgLoad64(block) >> 16;
    uint32_t index = (uint32_t)(indices >> (3 * (4 * (y % 4) + (x % 4)))) & 7;
    uint8_t values[8];
    ImgDxtAlphaPalette(values, block[0], block[1]);
    return values[index];
}

const ImgUnpacker *ImgUnpackFind(GrFormat format, uint32_t variant) {
    for (const ImgUnpacker &u : s_unpackers)
        if (u.format == format && u.variant == variant)
            return &u;
    // Null tells the caller that the pair is unsupported; ImgUnpack treats that as an error and
    // asserts.
    return nullptr;
}

void ImgUnpack(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t variant) {
    const ImgUnpacker *unpack = ImgUnpackFind(format, variant);
    ASSERT(unpack);
    for (uint32_t level = 0; level < levels; ++level)
        unpack->unpack(bits[level], ImgCalcLevelDims(dims, level));
}
