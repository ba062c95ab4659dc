/*
 * Fills in missing mip levels by halving the level before, one at a time. ImgMipBuild finds the
 * filter object registered for the format and calls ShrinkXY, ShrinkX or ShrinkY, depending on
 * which sides still halve. Uncompressed formats then run through PixelShrink, which loads, reduces
 * and stores single pixels; block formats run through BlockShrink, which decodes, prepares,
 * reduces and encodes whole blocks. The format classes supply those steps as static functions, and
 * the reduction rules differ mainly in how alpha weighs on colour. The filters are constant
 * objects, so the pixel memory is all that changes.
 */
#include "engine/gr/img/imgmip.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgpx.h"

namespace {

// One channel of a packed pixel: shift is the position of its lowest bit, and width must stay
// below 32 for the mask in Field.
struct Chan {
    uint32_t shift;
    uint32_t width;
};

inline uint32_t Field(uint32_t v, Chan c) {
    return (v >> c.shift) & ((1u << c.width) - 1);
}

// Rounded mean of each channel.
uint32_t MeanChannels(const uint32_t *v, uint32_t n, const Chan *chans, uint32_t count) {
    // Bits outside the listed channels come out 0, so callers add alpha themselves when it is not
    // listed. Adding n / 2 rounds to nearest: 1, 2, 2, 2 gives (7 + 2) / 4 = 2. A mean cannot
    // exceed the channel's maximum, so it does not spill into the next field.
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
    // This also takes the case where all alphas are 0, so sumA is above 0 when the weighted branch
    // divides by it.
    if (equal)
        return MeanChannels(v, n, chans, count) | (Field(v[0], alpha) << alpha.shift);
    // Weighting keeps the colour of transparent pixels from bleeding in: colour 200 at alpha 255
    // with colour 0 at alpha 0 gives colour 200 * 255 / 255 = 200 and alpha 255 / 2 = 127. A plain
    // mean would have halved the colour.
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
    // Exactly one of the two is opaque here, and its value is returned whole, with no averaging.
    if (n == 2)
        return Field(v[0], alpha) ? v[0] : v[1];
    // From here one to three of four sources are opaque, so the division by opaque is defined.
    // With a single opaque source the result takes its colour but is written transparent.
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
// Entry 3 is the alpha byte; ImgMipFilterDxta passes a pointer to that entry to average alpha
// alone.
const Chan s_argb8[4] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
const Chan s_rgb4[3] = {{0, 4}, {4, 4}, {8, 4}};
const Chan s_rgb5[3] = {{0, 5}, {5, 5}, {10, 5}};
const Chan s_rgb565[3] = {{0, 5}, {5, 6}, {11, 5}};
const Chan s_lum8[1] = {{0, 8}};
const Chan s_lum4[1] = {{0, 4}};

uint32_t ReduceArgb(const uint32_t *v, uint32_t n) {
    // n is 4 when both sides halve and 2 when one does; those are the counts the shrink loops
    // produce.
    return n == 4 ? ImgMipAverage4(v[0], v[1], v[2], v[3]) : ImgMipAverage2(v[0], v[1]);
}

uint32_t ReduceDxt1Pixels(const uint32_t *v, uint32_t n) {
    bool equal = true;
    for (uint32_t i = 1; i < n; ++i)
        equal = equal && (v[i] >> 24) == (v[0] >> 24);
    // With equal alphas, averaging the alpha byte along with the colour returns it unchanged, as
    // (n * a + n / 2) / n = a. Mixed alphas go on to the opaque-only rule.
    if (equal)
        return MeanChannels(v, n, s_argb8, 4);
    return OneBitChannels(v, n, s_rgb8, 3, {24, 8});
}

template <class F>
void PixelShrink(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                 uint32_t sourcePitch, uint32_t sx, uint32_t sy) {
    // A pitch of 0 means tightly packed rows. The destination is settled first because the source
    // default may copy it.
    if (!destPitch)
        destPitch = destDims.x * F::bytes;
    // When the height alone halves, both levels are equally wide and the source takes the
    // destination pitch. Otherwise it is the tight width before halving: 8 destination pixels of 4
    // bytes with sx = 2 give 64 bytes.
    if (!sourcePitch)
        sourcePitch = sy == 2 && sx == 1 ? destPitch : destDims.x * sx * F::bytes;
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    // Holds the sx by sy source pixels under one destination pixel, row by row. Both factors are
    // at most 2, so four entries are enough.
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

// Uncompressed formats: F gives the pixel size, load/store and the rule.
template <class F>
class ImgMipPixelFilter : public ImgMipFilter {
public:
    using ImgMipFilter::ImgMipFilter;
    // F is the derived class itself, so its load, store and reduce steps are bound at compile time
    // and the virtual call happens once per level instead of once per pixel.
    void ShrinkXY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) const override {
        PixelShrink<F>(d, dp, dd, s, sp, 2, 2);
    }
    void ShrinkX(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) const override {
        PixelShrink<F>(d, dp, dd, s, sp, 2, 1);
    }
    void ShrinkY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) const override {
        PixelShrink<F>(d, dp, dd, s, sp, 1, 2);
    }
};

// Pixel access shared by formats of one size. A filter inherits it beside ImgMipPixelFilter, and
// PixelShrink reaches it through F.
struct Pixel32 {
    static constexpr uint32_t bytes = 4;
    static uint32_t Load(const uint8_t *p) { return ImgLoad32(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore32(p, v); }
};
struct Pixel16 {
    static constexpr uint32_t bytes = 2;
    static uint32_t Load(const uint8_t *p) { return ImgLoad16(p); }
    static void Store(uint8_t *p, uint32_t v) { ImgStore16(p, v); }
};
struct Pixel8 {
    static constexpr uint32_t bytes = 1;
    static uint32_t Load(const uint8_t *p) { return p[0]; }
    static void Store(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v; }
};

// ARGB8888 and XRGB8888 (the X byte weighs like alpha).
class ImgMipFilterArgb final : public ImgMipPixelFilter<ImgMipFilterArgb>, public Pixel32 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return ReduceArgb(v, n); }
};
class ImgMipFilterArgb4444 final : public ImgMipPixelFilter<ImgMipFilterArgb4444>, public Pixel16 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        // Colour takes the low 12 bits and alpha the top 4, so colour is weighted by 4-bit alpha.
        return WeightedChannels(v, n, s_rgb4, 3, {12, 4});
    }
};
class ImgMipFilterArgb1555 final : public ImgMipPixelFilter<ImgMipFilterArgb1555>, public Pixel16 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return OneBitChannels(v, n, s_rgb5, 3, {15, 1});
    }
};
class ImgMipFilterRgb888 final : public ImgMipPixelFilter<ImgMipFilterRgb888> {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static constexpr uint32_t bytes = 3;
    static uint32_t Load(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
    static void Store(uint8_t *p, uint32_t v) {
        // Three separate byte stores leave the next pixel's first byte alone, which a 32-bit store
        // would overwrite.
        p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16);
    }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_rgb8, 3); }
};
class ImgMipFilterRgb565 final : public ImgMipPixelFilter<ImgMipFilterRgb565>, public Pixel16 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return MeanChannels(v, n, s_rgb565, 3);
    }
};
// The top bit is not considered and is written 0.
class ImgMipFilterXrgb1555 final : public ImgMipPixelFilter<ImgMipFilterXrgb1555>, public Pixel16 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_rgb5, 3); }
};
class ImgMipFilterA8L8 final : public ImgMipPixelFilter<ImgMipFilterA8L8>, public Pixel16 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        // Luminance is the low byte and is weighted by alpha in the high byte.
        return WeightedChannels(v, n, s_lum8, 1, {8, 8});
    }
};
class ImgMipFilterA4L4 final : public ImgMipPixelFilter<ImgMipFilterA4L4>, public Pixel8 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        return WeightedChannels(v, n, s_lum4, 1, {4, 4});
    }
};
// AL8, L8 and A8: one byte channel.
class ImgMipFilter8 final : public ImgMipPixelFilter<ImgMipFilter8>, public Pixel8 {
public:
    using ImgMipPixelFilter::ImgMipPixelFilter;
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_lum8, 1); }
};

// Block formats: decode the source blocks under each destination block,
// reduce with F::Reduce (after F::Prepare on each decoded pixel), re-encode.
template <class F>
void BlockShrink(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                 uint32_t sourcePitch, uint32_t sx, uint32_t sy) {
    const ImgDxtCoding &coding = ImgDxtCodingOf(F::format);
    const uint32_t bytes = coding.blockBytes;
    // Colour is decoded plain even when the format has a colour mode of its own; that mode comes
    // back in at encoding, through F::EncodeColor.
    const uint32_t decodeColor =
        coding.colorMode == IMG_DXT_COLOR_NONE ? IMG_DXT_COLOR_NONE : IMG_DXT_COLOR_PLAIN;
    // Partial blocks count as whole ones: 6 pixels need (6 + 3) / 4 = 2 blocks.
    const uint32_t destBlocksX = (destDims.x + 3) / 4, destBlocksY = (destDims.y + 3) / 4;
    if (!destPitch)
        destPitch = destBlocksX * bytes;
    // Pitches count bytes per row of blocks. For a destination 6 pixels wide the source is 12
    // wide, so its tight row is (12 + 3) / 4 = 3 blocks; without a horizontal halving the
    // destination pitch is reused.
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
                    // Along a halved side, source block i covers two destination pixels, so px and
                    // py are the destination position where that block begins.
                    uint32_t px = 4 * bx + 2 * i, py = 4 * by + 2 * j;
                    // A source block that would start beyond the destination's edge does not
                    // exist, so the block read before it is used again. With a destination 6 wide,
                    // bx = 1 and i = 1 give px = 6, and source block 2 stands in for the absent
                    // block 3. The null test makes the first block of each group load in any case.
                    if (!last || (px < destDims.x && py < destDims.y))
                        last = srow + j * sourcePitch + (sx * bx + i) * bytes;
                    uint32_t pixels[16];
                    ImgDxtDecodeBlock(pixels, last, coding.alphaEnc, decodeColor);
                    // Each decoded block fills its own 4x4 quarter of area; with sx or sy of 1 the
                    // other quarters stay unset and are not read below.
                    for (uint32_t y = 0; y < 4; ++y)
                        for (uint32_t x = 0; x < 4; ++x)
                            area[4 * j + y][4 * i + x] = F::Prepare(pixels[4 * y + x]);
                }
            }
            uint32_t out[16], v[4];
            // Sixteen pixels are produced even for a partial block, because the encoder takes a
            // full 4x4. Those past the edge come from the repeated source blocks.
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t n = 0;
                    for (uint32_t j = 0; j < sy; ++j)
                        for (uint32_t i = 0; i < sx; ++i)
                            v[n++] = area[sy * y + j][sx * x + i];
                    out[4 * y + x] = F::Reduce(v, n);
                }
            }
            uint32_t words[4], count;
            // The encoder reports how many words it produced, and that count decides how much is
            // stored.
            ImgDxtEncodeBlock(words, &count, out, coding.alphaEnc, F::EncodeColor());
            ImgDxtStoreWords(drow + bx * bytes, words, count);
        }
    }
}

template <class F>
class ImgMipBlockFilter : public ImgMipFilter {
public:
    // The format comes from F, so block filter objects are declared without a constructor
    // argument.
    constexpr ImgMipBlockFilter() : ImgMipFilter(F::format) {}
    void ShrinkXY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) const override {
        BlockShrink<F>(d, dp, dd, s, sp, 2, 2);
    }
    void ShrinkX(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) const override {
        BlockShrink<F>(d, dp, dd, s, sp, 2, 1);
    }
    void ShrinkY(void *d, uint32_t dp, Coord2u dd, const void *s, uint32_t sp) const override {
        BlockShrink<F>(d, dp, dd, s, sp, 1, 2);
    }
};

// Decoded pixels as they come, re-encoded with the format's own colour mode.
template <GrFormat FORMAT>
struct BlockPlain {
    // These are defaults for a block filter. A derived class that declares a function of the same
    // name hides the one here, and BlockShrink picks that up because it calls through F.
    static constexpr GrFormat format = FORMAT;
    static uint32_t EncodeColor() { return ImgDxtCodingOf(FORMAT).colorMode; }
    static uint32_t Prepare(uint32_t p) { return p; }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return ReduceArgb(v, n); }
};

class ImgMipFilterDxt1 final : public ImgMipBlockFilter<ImgMipFilterDxt1>,
                               public BlockPlain<GR_FORMAT_DXT1> {
public:
    // Hides the alpha-weighted default, since mixed alphas here follow the one-bit rule.
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return ReduceDxt1Pixels(v, n); }
};
// Premultiplied formats filter straight colour.
class ImgMipFilterDxt2 final : public ImgMipBlockFilter<ImgMipFilterDxt2>,
                               public BlockPlain<GR_FORMAT_DXT2> {
public:
    // Runs on each decoded pixel before averaging, so Reduce can weight colour by alpha without
    // alpha having been applied already.
    static uint32_t Prepare(uint32_t p) { return ImgMipUnpremultiply(p); }
};
class ImgMipFilterDxt3 final : public ImgMipBlockFilter<ImgMipFilterDxt3>,
                               public BlockPlain<GR_FORMAT_DXT3> {};
class ImgMipFilterDxt4 final : public ImgMipBlockFilter<ImgMipFilterDxt4>,
                               public BlockPlain<GR_FORMAT_DXT4> {
public:
    static uint32_t Prepare(uint32_t p) { return ImgMipUnpremultiply(p); }
};
class ImgMipFilterDxt5 final : public ImgMipBlockFilter<ImgMipFilterDxt5>,
                               public BlockPlain<GR_FORMAT_DXT5> {};
class ImgMipFilterDxta final : public ImgMipBlockFilter<ImgMipFilterDxta>,
                               public BlockPlain<GR_FORMAT_DXTA> {
public:
    static uint32_t Reduce(const uint32_t *v, uint32_t n) {
        // Averages the alpha byte alone; the colour bits handed to the encoder are 0.
        return MeanChannels(v, n, s_argb8 + 3, 1);
    }
};
// The stored channels are filtered as they are, without the luminance
// scaling, and written back plain.
class ImgMipFilterDxtl final : public ImgMipBlockFilter<ImgMipFilterDxtl>,
                               public BlockPlain<GR_FORMAT_DXTL> {
public:
    static uint32_t EncodeColor() { return IMG_DXT_COLOR_PLAIN; }
    static uint32_t Reduce(const uint32_t *v, uint32_t n) { return MeanChannels(v, n, s_argb8, 4); }
};

// The registry: one static object per registered format, constant-initialised
// so that it is usable before any dynamic initialiser runs.
constinit const ImgMipFilterArgb s_mipArgb8888(GR_FORMAT_ARGB8888), s_mipXrgb8888(GR_FORMAT_XRGB8888);
constinit const ImgMipFilterArgb4444 s_mipArgb4444(GR_FORMAT_ARGB4444);
constinit const ImgMipFilterArgb1555 s_mipArgb1555(GR_FORMAT_ARGB1555);
constinit const ImgMipFilterRgb888 s_mipRgb888(GR_FORMAT_RGB888);
constinit const ImgMipFilterRgb565 s_mipRgb565(GR_FORMAT_RGB565);
constinit const ImgMipFilterXrgb1555 s_mipXrgb1555(GR_FORMAT_XRGB1555);
constinit const ImgMipFilterA8L8 s_mipA8L8(GR_FORMAT_A8L8);
constinit const ImgMipFilterA4L4 s_mipA4L4(GR_FORMAT_A4L4);
constinit const ImgMipFilter8 s_mipAl8(GR_FORMAT_AL8), s_mipL8(GR_FORMAT_L8), s_mipA8(GR_FORMAT_A8);
constinit const ImgMipFilterDxt1 s_mipDxt1;
constinit const ImgMipFilterDxt2 s_mipDxt2;
constinit const ImgMipFilterDxt3 s_mipDxt3;
constinit const ImgMipFilterDxt4 s_mipDxt4;
constinit const ImgMipFilterDxt5 s_mipDxt5;
constinit const ImgMipFilterDxta s_mipDxta;
constinit const ImgMipFilterDxtl s_mipDxtl;

// ImgMipFindFilter searches this table, so a new format needs an entry here as well as an object
// above.
const ImgMipFilter *const s_filters[] = {
    &s_mipArgb8888, &s_mipXrgb8888, &s_mipArgb4444, &s_mipArgb1555, &s_mipRgb888,
    &s_mipRgb565,   &s_mipXrgb1555, &s_mipA8L8,     &s_mipA4L4,     &s_mipAl8,
    &s_mipL8,       &s_mipA8,       &s_mipDxt1,     &s_mipDxt2,     &s_mipDxt3,
    &s_mipDxt4,     &s_mipDxt5,     &s_mipDxta,     &s_mipDxtl,
};

}  // namespace

uint32_t ImgMipAverage2(uint32_t a, uint32_t b) {
    const uint32_t v[2] = {a, b};
    // Alpha weighting applies to the two pixels: 0xFF0000C8 with 0x00000000 gives 0x7F0000C8,
    // keeping the blue value and halving the alpha.
    return WeightedChannels(v, 2, s_rgb8, 3, {24, 8});
}

uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t v[4] = {a, b, c, d};
    return WeightedChannels(v, 4, s_rgb8, 3, {24, 8});
}

uint32_t ImgMipUnpremultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    // Zero alpha has no inverse, so the pixel is returned as it came and the division is avoided.
    if (!a)
        return argb;
    uint32_t out = argb & 0xFF000000;
    // Undoes the multiplication by alpha in each colour byte: 64 at alpha 128 becomes 64 * 255 /
    // 128 = 127. A byte larger than alpha would pass 255, as 200 at alpha 128 gives 398, so the
    // cap keeps it out of the next channel.
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ImgMin(255, ((argb >> s) & 0xFF) * 255 / a) << s;
    return out;
}

const ImgMipFilter *ImgMipFindFilter(GrFormat format) {
    // Gives null for a format with no registered filter; ImgMipBuild asserts that it gets one.
    for (const ImgMipFilter *f : s_filters)
        if (f->Format() == format)
            return f;
    return nullptr;
}

void ImgMipBuild(ImgBits bits, GrFormat format, Coord2u dims, const uint32_t *pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const ImgMipFilter *shrink = ImgMipFindFilter(format);
    ASSERT(shrink);
    // Levels must be built in rising order, as each reads the one before, which may have been
    // written in the previous pass. Memory for bits[level] must already exist. An 8x2 image goes
    // to 4x1 by ShrinkXY, then to 2x1 and 1x1 by ShrinkX.
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        Coord2u prevDims = ImgCalcLevelDims(dims, level - 1);
        // A side must be even or already 1, because the filters take whole pairs and an odd side
        // would leave its last row or column out.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        Coord2u nextDims = {ImgMax(1, prevDims.x / 2), ImgMax(1, prevDims.y / 2)};
        // pitches is indexed by level like bits; without it the filters get 0 and work out tight
        // rows.
        uint32_t destPitch = pitches ? pitches[level] : 0;
        uint32_t sourcePitch = pitches ? pitches[level - 1] : 0;
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->ShrinkXY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
            else
                shrink->ShrinkX(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        } else {
            // The width is already 1, so the height has to shrink. After 1x1 neither side can, so
            // levelsRequested must not go beyond that level.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        }
    }
}
