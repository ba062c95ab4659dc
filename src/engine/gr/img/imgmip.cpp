#include "engine/gr/img/imgmip.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgpx.h"

namespace {

struct Chan {
    uint32_t shift;
    uint32_t width;
};

inline uint32_t Field(uint32_t v, Chan c) {
    return (v >> c.shift) & ((1u << c.width) - 1);
}

// Rounded mean of each channel.
uint32_t MeanChannels(const uint32_t *v, uint32_t n, const Chan *chans, uint32_t count) {
    uint32_t out = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += Field(v[i], chans[k]);
        out |= ((sum + n / 2) / n) << chans[k].shift;
    }
    return out;
}

// Equal alphas: rounded mean of the colour, alpha kept. Otherwise colour
// weighted by alpha and alpha the truncated mean.
uint32_t WeightedChannels(const uint32_t *v, uint32_t n, const Chan *chans, uint32_t count,
                          Chan alpha) {
    bool equal = true;
    uint32_t sumA = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sumA += Field(v[i], alpha);
        equal = equal && Field(v[i], alpha) == Field(v[0], alpha);
    }
    if (equal)
        return MeanChannels(v, n, chans, count) | (Field(v[0], alpha) << alpha.shift);
    uint32_t out = (sumA / n) << alpha.shift;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += Field(v[i], chans[k]) * Field(v[i], alpha);
        out |= (sum / sumA) << chans[k].shift;
    }
    return out;
}

// One-bit alpha: four sources average the opaque ones (opaque when 2 or 3
// are), two sources take the opaque one.
uint32_t OneBitChannels(const uint32_t *v, uint32_t n, const Chan *chans, uint32_t count,
                        Chan alpha) {
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < n; ++i)
        opaque += Field(v[i], alpha) ? 1 : 0;
    if (opaque == 0 || opaque == n)
        return MeanChannels(v, n, chans, count) | (Field(v[0], alpha) << alpha.shift);
    if (n == 2)
        return Field(v[0], alpha) ? v[0] : v[1];
    uint32_t out = (opaque >= 2 ? (1u << alpha.width) - 1 : 0) << alpha.shift;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (Field(v[i], alpha))
                sum += Field(v[i], chans[k]);
        out |= (sum / opaque) << chans[k].shift;
    }
    return out;
}

const Chan s_rgb8[3] = {{0, 8}, {8, 8}, {16, 8}};
const Chan s_argb8[4] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
const Chan s_rgb4[3] = {{0, 4}, {4, 4}, {8, 4}};
const Chan s_rgb5[3] = {{0, 5}, {5, 5}, {10, 5}};
const Chan s_rgb565[3] = {{0, 5}, {5, 6}, {11, 5}};
const Chan s_lum8[1] = {{0, 8}};
const Chan s_lum4[1] = {{0, 4}};

uint32_t ReduceArgb(const uint32_t *v, uint32_t n) {
    return WeightedChannels(v, n, s_rgb8, 3, {24, 8});
}

uint32_t ReduceDxt1Pixels(const uint32_t *v, uint32_t n) {
    bool equal = true;
    for (uint32_t i = 1; i < n; ++i)
        equal = equal && (v[i] >> 24) == (v[0] >> 24);
    if (equal)
        return MeanChannels(v, n, s_argb8, 4);
    uint32_t out = OneBitChannels(v, n, s_rgb8, 3, {24, 8});
    return out;
}

uint32_t MipUnpremultiply(uint32_t p) {
    uint32_t a = p >> 24;
    if (!a)
        return p;
    uint32_t out = p & 0xFF000000;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ImgMin(255, ((p >> s) & 0xFF) * 255 / a) << s;
    return out;
}

// Uncompressed pixel formats.
struct FmtArgb {
    static constexpr uint32_t bytes = 4;
    static uint32_t Load(const uint8_t *p) { return ImgLoad32(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore32(p, v); }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return ReduceArgb(v, n); }
};
struct Fmt4444 {
    static constexpr uint32_t bytes = 2;
    static uint32_t Load(const uint8_t *p) { return ImgLoad16(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore16(p, v); }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return WeightedChannels(v, n, s_rgb4, 3, {12, 4});
    }
};
struct Fmt1555 {
    static constexpr uint32_t bytes = 2;
    static uint32_t Load(const uint8_t *p) { return ImgLoad16(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore16(p, v); }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return OneBitChannels(v, n, s_rgb5, 3, {15, 1});
    }
};
struct Fmt888 {
    static constexpr uint32_t bytes = 3;
    static uint32_t Load(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
    static void Store(uint8_t *p, uint32_t v) {
        p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16);
    }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_rgb8, 3); }
};
struct Fmt565 {
    static constexpr uint32_t bytes = 2;
    static uint32_t Load(const uint8_t *p) { return ImgLoad16(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore16(p, v); }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return MeanChannels(v, n, s_rgb565, 3);
    }
};
struct FmtX1555 {
    static constexpr uint32_t bytes = 2;
    static uint32_t Load(const uint8_t *p) { return ImgLoad16(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore16(p, v); }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_rgb5, 3); }
};
struct FmtA8L8 {
    static constexpr uint32_t bytes = 2;
    static uint32_t Load(const uint8_t *p) { return ImgLoad16(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore16(p, v); }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return WeightedChannels(v, n, s_lum8, 1, {8, 8});
    }
};
struct FmtA4L4 {
    static constexpr uint32_t bytes = 1;
    static uint32_t Load(const uint8_t *p) { return p[0]; }
    static void Store(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v; }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return WeightedChannels(v, n, s_lum4, 1, {4, 4});
    }
};
struct Fmt8 {
    static constexpr uint32_t bytes = 1;
    static uint32_t Load(const uint8_t *p) { return p[0]; }
    static void Store(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v; }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_lum8, 1); }
};

template <class F>
void PixelShrink(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                 uint32_t sourcePitch, uint32_t sx, uint32_t sy) {
    if (!destPitch)
        destPitch = destDims.x * F::bytes;
    if (!sourcePitch)
        sourcePitch = destDims.x * sx * F::bytes;
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    uint32_t v[4];
    for (uint32_t y = 0; y < destDims.y; ++y, d += destPitch, s += sy * sourcePitch) {
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const uint8_t *p = s + sx * x * F::bytes;
            uint32_t n = 0;
            for (uint32_t j = 0; j < sy; ++j)
                for (uint32_t i = 0; i < sx; ++i)
                    v[n++] = F::Load(p + j * sourcePitch + i * F::bytes);
            F::Store(d + x * F::bytes, F::Reduce(v, n));
        }
    }
}

template <class F>
void PixelShrinkXY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) {
    PixelShrink<F>(d, dp, dd, s, sp, 2, 2);
}
template <class F>
void PixelShrinkX(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) {
    PixelShrink<F>(d, dp, dd, s, sp, 2, 1);
}
template <class F>
void PixelShrinkY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) {
    if (!sp)
        sp = dp ? dp : dd.x * F::bytes;
    PixelShrink<F>(d, dp, dd, s, sp, 1, 2);
}

// Block formats: decode the source blocks under each destination block,
// reduce, re-encode.
enum DxtRule { RULE_DXT1, RULE_ARGB, RULE_PREMULT, RULE_ALPHA, RULE_MEAN4 };

template <GrFormat FORMAT>
void BlockShrink(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                 uint32_t sourcePitch, uint32_t sx, uint32_t sy) {
    const ImgDxtCoding &coding = ImgDxtCodingOf(FORMAT);
    const uint32_t bytes = coding.blockBytes;
    const DxtRule rule = FORMAT == GR_FORMAT_DXT1   ? RULE_DXT1
                         : FORMAT == GR_FORMAT_DXTA ? RULE_ALPHA
                         : FORMAT == GR_FORMAT_DXTL ? RULE_MEAN4
                         : (FORMAT == GR_FORMAT_DXT2 || FORMAT == GR_FORMAT_DXT4) ? RULE_PREMULT
                                                                                 : RULE_ARGB;
    const uint32_t decodeColor =
        coding.colorMode == IMG_DXT_COLOR_NONE ? IMG_DXT_COLOR_NONE : IMG_DXT_COLOR_PLAIN;
    const uint32_t encodeColor =
        FORMAT == GR_FORMAT_DXTL ? IMG_DXT_COLOR_PLAIN : coding.colorMode;
    const uint32_t destBlocksX = (destDims.x + 3) / 4, destBlocksY = (destDims.y + 3) / 4;
    if (!destPitch)
        destPitch = destBlocksX * bytes;
    if (!sourcePitch)
        sourcePitch = sx == 2 ? ((destDims.x * 2 + 3) / 4) * bytes : destPitch;

    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    uint32_t area[8][8];  // [y][x] source pixels under one destination block
    for (uint32_t by = 0; by < destBlocksY; ++by, drow += destPitch, srow += sy * sourcePitch) {
        for (uint32_t bx = 0; bx < destBlocksX; ++bx) {
            const uint8_t *last = nullptr;
            for (uint32_t j = 0; j < sy; ++j) {
                for (uint32_t i = 0; i < sx; ++i) {
                    uint32_t px = 4 * bx + 2 * i, py = 4 * by + 2 * j;
                    if (!last || (px < destDims.x && py < destDims.y))
                        last = srow + j * sourcePitch + (sx * bx + i) * bytes;
                    uint32_t pixels[16];
                    ImgDxtDecodeBlock(pixels, last, coding.alphaEnc, decodeColor);
                    for (uint32_t y = 0; y < 4; ++y)
                        for (uint32_t x = 0; x < 4; ++x) {
                            uint32_t p = pixels[4 * y + x];
                            if (rule == RULE_PREMULT)
                                p = MipUnpremultiply(p);
                            area[4 * j + y][4 * i + x] = p;
                        }
                }
            }
            uint32_t out[16], v[4];
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t n = 0;
                    for (uint32_t j = 0; j < sy; ++j)
                        for (uint32_t i = 0; i < sx; ++i)
                            v[n++] = area[sy * y + j][sx * x + i];
                    uint32_t r;
                    switch (rule) {
                    case RULE_DXT1: r = ReduceDxt1Pixels(v, n); break;
                    case RULE_ALPHA: r = MeanChannels(v, n, s_argb8 + 3, 1); break;
                    case RULE_MEAN4: r = MeanChannels(v, n, s_argb8, 4); break;
                    default: r = ReduceArgb(v, n); break;
                    }
                    out[4 * y + x] = r;
                }
            }
            uint32_t words[4], count;
            ImgDxtEncodeBlock(words, &count, out, coding.alphaEnc, encodeColor);
            ImgDxtStoreWords(drow + bx * bytes, words, count);
        }
    }
}

template <GrFormat F>
void BlockShrinkXY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) {
    BlockShrink<F>(d, dp, dd, s, sp, 2, 2);
}
template <GrFormat F>
void BlockShrinkX(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) {
    BlockShrink<F>(d, dp, dd, s, sp, 2, 1);
}
template <GrFormat F>
void BlockShrinkY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) {
    BlockShrink<F>(d, dp, dd, s, sp, 1, 2);
}

#define PIX(f, cls) {f, PixelShrinkXY<cls>, PixelShrinkX<cls>, PixelShrinkY<cls>}
#define BLK(f) {f, BlockShrinkXY<f>, BlockShrinkX<f>, BlockShrinkY<f>}

const ImgMipFilter s_filters[] = {
    PIX(GR_FORMAT_ARGB8888, FmtArgb), PIX(GR_FORMAT_XRGB8888, FmtArgb),
    PIX(GR_FORMAT_ARGB4444, Fmt4444), PIX(GR_FORMAT_ARGB1555, Fmt1555),
    PIX(GR_FORMAT_RGB888, Fmt888),    PIX(GR_FORMAT_RGB565, Fmt565),
    PIX(GR_FORMAT_XRGB1555, FmtX1555), PIX(GR_FORMAT_A8L8, FmtA8L8),
    PIX(GR_FORMAT_A4L4, FmtA4L4),     PIX(GR_FORMAT_AL8, Fmt8),
    PIX(GR_FORMAT_L8, Fmt8),          PIX(GR_FORMAT_A8, Fmt8),
    BLK(GR_FORMAT_DXT1),              BLK(GR_FORMAT_DXT2),
    BLK(GR_FORMAT_DXT3),              BLK(GR_FORMAT_DXT4),
    BLK(GR_FORMAT_DXT5),              BLK(GR_FORMAT_DXTA),
    BLK(GR_FORMAT_DXTL),
};

}  // namespace

const ImgMipFilter *ImgMipFindFilter(GrFormat format) {
    for (const ImgMipFilter &f : s_filters)
        if (f.format == format)
            return &f;
    return nullptr;
}

void ImgMipBuild(ImgBits bits, GrFormat format, Coord2u dims, const uint32_t *pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const ImgMipFilter *shrink = ImgMipFindFilter(format);
    ASSERT(shrink);
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        Coord2u prevDims = ImgCalcLevelDims(dims, level - 1);
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        Coord2u nextDims = {ImgMax(1, prevDims.x / 2), ImgMax(1, prevDims.y / 2)};
        uint32_t destPitch = pitches ? pitches[level] : 0;
        uint32_t sourcePitch = pitches ? pitches[level - 1] : 0;
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->shrinkXY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
            else
                shrink->shrinkX(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        } else {
            ASSERT(prevDims.y > nextDims.y);
            shrink->shrinkY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        }
    }
}
