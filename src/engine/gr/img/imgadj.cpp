/*
 * Applies a 3x4 colour matrix in place to the mip levels of an image. Callers start from
 * ImgAdjustMatrixInit and add steps, each of which goes through ImgAdjustCompose and takes effect
 * after the earlier ones. ImgAdjustApply then converts the floats to 16.16 fixed point, looks up
 * the routine for the format in s_adjusters and runs it on each level. Row and column 0 stand for
 * blue, 1 for green and 2 for red, with column 3 an offset in 0..255 units. Alpha is not adjusted;
 * block formats are changed through their endpoints or by decoding and encoding again.
 */
#include "engine/gr/img/imgadj.h"
#include <cmath>
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgpx.h"

namespace {

inline uint32_t Row(const ImgAdjustFixedMatrix &m, uint32_t r, uint32_t b, uint32_t g, uint32_t red) {
    // Unsigned arithmetic lets partial sums wrap without harm, but the final sum must lie within
    // -32768..32767 or the clamp sees the wrong sign. Clamping to 0xFFFFFF makes the shifted
    // result at most 255.
    int32_t t = (int32_t)((uint32_t)m.m[r][0] * b + (uint32_t)m.m[r][1] * g +
                          (uint32_t)m.m[r][2] * red + (uint32_t)m.m[r][3]);
    if (t > 0xFFFFFF)
        t = 0xFFFFFF;
    if (t < 0)
        t = 0;
    return (uint32_t)t >> 16;
}

// Adjusts the colour bytes of an ARGB8888 word; the top byte stays.
inline uint32_t AdjustArgb(const ImgAdjustFixedMatrix &m, uint32_t c) {
    uint32_t b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    return (c & 0xFF000000) | (Row(m, 2, b, g, r) << 16) | (Row(m, 1, b, g, r) << 8) |
           Row(m, 0, b, g, r);
}

inline uint32_t AdjustGrey(const ImgAdjustFixedMatrix &m, uint32_t l) {
    uint32_t b = Row(m, 0, l, l, l), g = Row(m, 1, l, l, l), r = Row(m, 2, l, l, l);
    // The weights add up to 65793, slightly above 65536, so that truncation loses nothing: equal
    // channels come back unchanged, and 255 * 65793 = 0xFFFFFF still gives 255.
    return (14443u * r + 46649u * g + 4701u * b) >> 16;
}

// Walks packed pixels through an ImgPx accessor pair: widen, adjust, narrow.
template <GrFormat F, uint32_t KEEP_MASK> void AdjustPacked(void *pixels, Coord2u dims,
                                                           const ImgAdjustFixedMatrix &m) {
    uint8_t *p = (uint8_t *)pixels;
    for (uint32_t i = 0; i < dims.x * dims.y; ++i, p += ImgPx<F>::bytes) {
        // The alpha bits are saved before Write and put back after it, so they survive bit for
        // bit. A nonzero KEEP_MASK needs a two-byte format.
        uint32_t keep = ImgPx<F>::bytes == 2 ? ImgLoad16(p) & KEEP_MASK : 0;
        ImgPx<F>::Write(p, AdjustArgb(m, ImgPx<F>::Read(p, nullptr)), nullptr);
        if (KEEP_MASK)
            ImgStore16(p, (ImgLoad16(p) & ~KEEP_MASK) | keep);
    }
}

void Adjust32(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    uint8_t *p = (uint8_t *)pixels;
    for (uint32_t i = 0; i < dims.x * dims.y; ++i, p += 4)
        ImgStore32(p, AdjustArgb(m, ImgLoad32(p)));
}

void AdjustA8L8(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    uint8_t *p = (uint8_t *)pixels;
    // Byte 0 is the luminance; the alpha in byte 1 is skipped.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i, p += 2)
        p[0] = (uint8_t)AdjustGrey(m, p[0]);
}

void AdjustA4L4(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    uint8_t *p = (uint8_t *)pixels;
    // The low four bits are widened to eight for the matrix and narrowed again; the alpha in the
    // high four is kept.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i, ++p)
        p[0] = (uint8_t)((p[0] & 0xF0) | ImgPrecDn4(AdjustGrey(m, ImgPrecUp4(p[0] & 15))));
}

void Adjust8(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    uint8_t *p = (uint8_t *)pixels;
    for (uint32_t i = 0; i < dims.x * dims.y; ++i, ++p)
        p[0] = (uint8_t)AdjustGrey(m, p[0]);
}

inline uint32_t Adjust565(const ImgAdjustFixedMatrix &m, uint32_t c) {
    uint8_t tmp[2];
    ImgStore16(tmp, c);
    uint32_t argb = AdjustArgb(m, ImgPx<GR_FORMAT_RGB565>::Read(tmp, nullptr));
    return ImgTo565(argb);
}

uint32_t BlockCount(Coord2u dims) {
    // Partial blocks count as whole ones: 5x3 pixels take 2 blocks.
    return ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
}

void AdjustDxt1(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    uint8_t *b = (uint8_t *)pixels;
    for (uint32_t n = BlockCount(dims); n--; b += 8) {
        uint32_t c0 = ImgLoad16(b), c1 = ImgLoad16(b + 2), idx = ImgLoad32(b + 4);
        uint32_t n0 = Adjust565(m, c0), n1 = Adjust565(m, c1);
        // The order of the endpoints selects the block mode, so it must survive the adjustment.
        // With c0 > c1 there are four colours, and a swap has to exchange indices 0 with 1 and 2
        // with 3: the index byte 0xE4 becomes 0xB1.
        if (c0 > c1) {
            if (n0 < n1) {
                uint32_t t = n0;
                n0 = n1;
                n1 = t;
                idx ^= 0x55555555;
            } else if (n0 == n1) {
                // Equal endpoints select the three-colour mode, where index 3 would turn
                // transparent. Both endpoints are the same colour, so index 0 serves every texel.
                idx = 0;
            }
        } else if (n0 >= n1) {
            uint32_t t = n0;
            n0 = n1;
            n1 = t;
            // Exchange indices 0 and 1; 2 and 3 stay.
            uint32_t low01 = ~(idx >> 1) & 0x55555555;
            // The mask has a bit only where the high index bit is clear. For 0xE4, holding 0, 1,
            // 2, 3, it is 0x05 and gives 0xE1, holding 1, 0, 2, 3; the midpoint and the
            // transparent entry stay.
            idx ^= low01;
        }
        ImgStore16(b, n0);
        ImgStore16(b + 2, n1);
        ImgStore32(b + 4, idx);
    }
}

void AdjustDxt16(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    // Skips the eight alpha bytes at the front of each 16-byte block. The endpoints are still kept
    // in descending order, with the indices following a swap.
    uint8_t *b = (uint8_t *)pixels + 8;
    for (uint32_t n = BlockCount(dims); n--; b += 16) {
        uint32_t n0 = Adjust565(m, ImgLoad16(b)), n1 = Adjust565(m, ImgLoad16(b + 2));
        uint32_t idx = ImgLoad32(b + 4);
        if (n0 < n1) {
            uint32_t t = n0;
            n0 = n1;
            n1 = t;
            idx ^= 0x55555555;
        } else if (n0 == n1) {
            idx = 0;
        }
        ImgStore16(b, n0);
        ImgStore16(b + 2, n1);
        ImgStore32(b + 4, idx);
    }
}

void AdjustDxtl(void *pixels, Coord2u dims, const ImgAdjustFixedMatrix &m) {
    uint8_t *b = (uint8_t *)pixels;
    uint32_t px[16], words[4], count;
    for (uint32_t n = BlockCount(dims); n--; b += 4 * count) {
        ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMSCALE);
        for (uint32_t i = 0; i < 16; ++i)
            px[i] = AdjustArgb(m, px[i]);
        // The encoder reports the block size in words, and the loop advances by it, so count is
        // set before its first use.
        ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMSCALE);
        ImgDxtStoreWords(b, words, count);
    }
}

const ImgAdjuster s_adjusters[] = {
    {GR_FORMAT_ARGB8888, Adjust32},
    {GR_FORMAT_XRGB8888, Adjust32},
    {GR_FORMAT_ARGB4444, AdjustPacked<GR_FORMAT_ARGB4444, 0xF000>},
    {GR_FORMAT_ARGB1555, AdjustPacked<GR_FORMAT_ARGB1555, 0x8000>},
    {GR_FORMAT_RGB888, AdjustPacked<GR_FORMAT_RGB888, 0>},
    {GR_FORMAT_RGB565, AdjustPacked<GR_FORMAT_RGB565, 0>},
    {GR_FORMAT_XRGB1555, AdjustPacked<GR_FORMAT_XRGB1555, 0>},
    {GR_FORMAT_A8L8, AdjustA8L8},
    {GR_FORMAT_A4L4, AdjustA4L4},
    {GR_FORMAT_AL8, Adjust8},
    {GR_FORMAT_L8, Adjust8},
    {GR_FORMAT_DXT1, AdjustDxt1},
    {GR_FORMAT_DXT2, AdjustDxt16},
    {GR_FORMAT_DXT3, AdjustDxt16},
    {GR_FORMAT_DXT4, AdjustDxt16},
    {GR_FORMAT_DXT5, AdjustDxt16},
    {GR_FORMAT_DXTL, AdjustDxtl},
};

}  // namespace

const ImgAdjuster *ImgAdjustFind(GrFormat format) {
    for (const ImgAdjuster &a : s_adjusters)
        if (a.format == format)
            return &a;
    // Null means the format has no adjuster; ImgAdjustApply asserts on that.
    return nullptr;
}

void ImgAdjustMatrixInit(ImgAdjustMatrix *matrix) {
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            matrix->m[r][c] = r == c ? 1.0f : 0.0f;
}

void ImgAdjustCompose(const ImgAdjustMatrix &step, ImgAdjustMatrix *matrix) {
    // Computes step x matrix with an implied last row of 0, 0, 0, 1. A separate result is needed
    // because each element reads several old ones. An earlier offset of 10 followed by a scale of
    // 2 becomes 20.
    ImgAdjustMatrix out;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < 3; ++k)
                sum += step.m[r][k] * matrix->m[k][c];
            out.m[r][c] = c == 3 ? sum + step.m[r][3] : sum;
        }
    }
    *matrix = out;
}

void ImgAdjustBrightnessContrastRgb(float brightness0, float brightness1, float brightness2,
                                    float contrast, ImgAdjustMatrix *matrix) {
    const float b[3] = {brightness0, brightness1, brightness2};
    ImgAdjustMatrix step = {};
    for (uint32_t r = 0; r < 3; ++r) {
        step.m[r][r] = contrast;
        // Contrast pivots on 128: with brightness 0 and contrast 2 the offset is -128, so 128
        // stays and 100 becomes 72. Brightness 0.5 adds 128.
        step.m[r][3] = (2.0f * b[r] + 1.0f - contrast) * 128.0f;
    }
    ImgAdjustCompose(step, matrix);
}

void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix *matrix) {
    ImgAdjustBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjustChannelScale(float scale0, float scale1, float scale2, ImgAdjustMatrix *matrix) {
    ImgAdjustMatrix step = {};
    step.m[0][0] = scale0;
    step.m[1][1] = scale1;
    step.m[2][2] = scale2;
    ImgAdjustCompose(step, matrix);
}

void ImgAdjustHueSaturation(float angle, float saturation, float intensity,
                            ImgAdjustMatrix *matrix) {
    const float s2 = 0.707107f, s6 = 0.408248f, s6b = 0.816497f, s3 = 0.577350f;
    // Rotates colours so that the third axis is the grey diagonal. The rows are orthonormal, so
    // the transpose b undoes it.
    const ImgAdjustMatrix a = {{{s2, 0.0f, -s2, 0.0f}, {-s6, s6b, -s6, 0.0f}, {s3, s3, s3, 0.0f}}};
    ImgAdjustMatrix b = {};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            b.m[r][c] = a.m[c][r];
    // The angle is in radians and turns colours about the grey axis. Saturation 0 with intensity 1
    // leaves the channel average: 30, 60, 90 all become 60.
    float sc = saturation * std::cos(angle), ss = saturation * std::sin(angle);
    const ImgAdjustMatrix rot = {{{sc, ss, 0.0f, 0.0f}, {-ss, sc, 0.0f, 0.0f},
                                  {0.0f, 0.0f, intensity, 0.0f}}};
    ImgAdjustCompose(a, matrix);
    ImgAdjustCompose(rot, matrix);
    ImgAdjustCompose(b, matrix);
}

void ImgAdjustApply(ImgBits bits, GrFormat format, Coord2u dims, uint32_t levels,
                    const ImgAdjustMatrix *matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const ImgAdjuster *adj = ImgAdjustFind(format);
    ASSERT(adj);
    // 1.0 becomes 65536, and fractions beyond that are cut towards zero. Coefficients must stay
    // within the 16.16 range, below 32768 in size.
    ImgAdjustFixedMatrix fixed;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            fixed.m[r][c] = (int32_t)(matrix->m[r][c] * 65536.0f);
    for (uint32_t level = 0; level < levels; ++level)
        adj->adjust(bits[level], ImgCalcLevelDims(dims, level), fixed);
}
