/*
 * Converts 4x4 blocks of 32-bit ARGB pixels to and from DXT colour and alpha halves.
 * ImgDxtEncodeBlock codes the alpha half first, because some colour modes scale the colours by the
 * alpha the decoder will get back, and then the colour half; ImgDxtDecodeBlock unpacks colour,
 * then alpha, then undoes the scaling. Blocks whose pixels all count as opaque go to the stb_dxt
 * steps, while mixed ones are fitted and refined here in a luma and chroma space. The order of the
 * two end points selects the decoding mode, so every path that picks end points must also settle
 * their order.
 */
#include "engine/gr/img/imgdxt.h"
#include <cmath>
#include <cstdlib>
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgprec.h"

// The reference block coder codes four-colour and interpolated-alpha blocks
// closer to the source than our fit at a similar speed; we keep our own
// coder for three-colour (transparent) blocks, solid colours and as the
// other candidate for alpha.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#pragma GCC diagnostic pop

namespace {

// Luma and chroma as fixed-point numbers from 0 to 0xFFFFFF, so differences between them fit
// easily in 32 bits.
struct Ycc {
    uint32_t y;
    uint32_t cb;
    uint32_t cr;
};

inline uint32_t ChanR(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t ChanG(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t ChanB(uint32_t p) { return p & 0xFF; }
inline uint32_t ChanA(uint32_t p) { return p >> 24; }

// The luma weights sum to 65793, so white gives 65793 * 255 = 0xFFFFFF. The offset 0x7FFF80 equals
// 32896 * 255, the largest negative chroma sum; intermediate unsigned results may wrap, but the
// total lands back between 0 and 0xFFFFFF.
inline Ycc ToYcc(uint32_t r, uint32_t g, uint32_t b) {
    Ycc c;
    c.y = 13992u * r + 47053u * g + 4748u * b;
    c.cb = 32897u * b - 7540u * r - 25356u * g + 0x7FFF80u;
    c.cr = 32897u * r - 29881u * g - 3015u * b + 0x7FFF80u;
    return c;
}

inline uint32_t Rgb565(uint32_t r5, uint32_t g6, uint32_t b5) {
    return (r5 << 11) | (g6 << 5) | b5;
}

// Leaves the alpha byte 0; ImgDxtColorPalette or the alpha decoders fill it in.
inline uint32_t Widen565(uint32_t c) {
    return (ImgPrecUp5(c >> 11) << 16) | (ImgPrecUp6((c >> 5) & 63) << 8) | ImgPrecUp5(c & 31);
}

// The first argument carries the double weight, so the order of arguments matters: 255 with 0
// gives 170, and 0 with 255 gives 85.
inline uint32_t Mix3(uint32_t a, uint32_t b) {  // (2a + b + 1) / 3 per channel
    uint32_t out = 0;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= (((2 * ((a >> s) & 0xFF) + ((b >> s) & 0xFF) + 1) / 3) << s);
    return out;
}

inline uint32_t Mix2(uint32_t a, uint32_t b) {  // (a + b + 1) / 2 per channel
    uint32_t out = 0;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ((((a >> s) & 0xFF) + ((b >> s) & 0xFF) + 1) / 2) << s;
    return out;
}

inline uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// n / d for d in 1..255 and n < 2048 as one multiplication: with
// m = ceil(2^20 / d), floor(n * m / 2^20) == floor(n / d) while n * d < 2^20.
inline uint32_t DivisorInverse(uint32_t d) { return ((1u << 20) + d - 1) / d; }
// With n below 2048 and an inverse of at most 2^20, the product stays below 2^31 and cannot
// overflow.
inline uint32_t DivideBy(uint32_t n, uint32_t inverse) { return (n * inverse) >> 20; }

// The residual sums source minus palette over the opaque pixels; its sign tells the refinement
// loop which way to move an end point. The indices take two bits per pixel, pixel 0 lowest.
struct ColorChoice {
    uint64_t error;
    int32_t residual[3];  // blue, green, red
    uint32_t indices;
};

// Picks each opaque pixel's nearest palette entry by 2|dY| + |dCb| + |dCr|.
ColorChoice ImgDxtChooseIndices(uint32_t c0, uint32_t c1, const uint32_t *pixels, const Ycc *ycc,
                          const bool *opaque, bool allOpaque) {
    uint32_t pal[4];
    ImgDxtColorPalette(pal, c0 | (c1 << 16), false);
    if (c0 != c1)
        ASSERTMSG((c0 > c1) == allOpaque, "(endpoint[0] > endpoint[1]) == (!transparent)");
    Ycc palYcc[4];
    for (uint32_t k = 0; k < 4; ++k)
        palYcc[k] = ToYcc(ChanR(pal[k]), ChanG(pal[k]), ChanB(pal[k]));
    // Equal endpoints decode in three-colour mode, where index 3 may be
    // transparent: never pick it then.
    uint32_t entries = (allOpaque && c0 > c1) ? 4 : 3;
    ColorChoice out = {0, {0, 0, 0}, 0};
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        // Transparent pixels keep index 3, the transparent entry of three-colour mode, and add
        // nothing to the error or residual.
        uint32_t index = 3;
        if (opaque[i]) {
            uint32_t best = 0xFFFFFFFF;
            for (uint32_t k = 0; k < entries; ++k) {
                uint32_t d = 2 * AbsDiff(ycc[i].y, palYcc[k].y) + AbsDiff(ycc[i].cb, palYcc[k].cb) +
                             AbsDiff(ycc[i].cr, palYcc[k].cr);
                if (d < best) {
                    best = d;
                    index = k;
                }
            }
            out.error += best;
            out.residual[0] += (int32_t)ChanB(pixels[i]) - (int32_t)ChanB(pal[index]);
            out.residual[1] += (int32_t)ChanG(pixels[i]) - (int32_t)ChanG(pal[index]);
            out.residual[2] += (int32_t)ChanR(pixels[i]) - (int32_t)ChanR(pal[index]);
        }
        out.indices |= index << (2 * i);
    }
    return out;
}

// Puts the larger value first for four-colour mode and the smaller first for three-colour mode.
// Equal values cannot be ordered and are left as they are.
void OrderPair(uint32_t *c0, uint32_t *c1, bool allOpaque) {
    bool swap = allOpaque ? !(*c0 > *c1) : !(*c0 < *c1);
    if (swap && *c0 != *c1) {
        uint32_t t = *c0;
        *c0 = *c1;
        *c1 = t;
    }
}

uint32_t ClampAxis(double v) {
    // Written as a negated comparison so that NaN also becomes 0. Both limits are needed because
    // converting an out-of-range double to uint32_t is undefined.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFF;
    return (uint32_t)v;
}

// Least-squares fit of the end points along the axis of largest range.
void ImgDxtFitEndpoints(const Ycc *ycc, const bool *opaque, uint32_t *first, uint32_t *second) {
    // Needs at least one opaque pixel, since the means divide by n; ImgDxtEncodeColorBlock handles
    // fully transparent blocks before it gets here.
    uint32_t lo[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, hi[3] = {0, 0, 0};
    uint32_t n = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        if (!opaque[i])
            continue;
        ++n;
        const uint32_t v[3] = {ycc[i].y, ycc[i].cb, ycc[i].cr};
        for (uint32_t a = 0; a < 3; ++a) {
            lo[a] = ImgMin(lo[a], v[a]);
            hi[a] = ImgMax(hi[a], v[a]);
        }
    }
    // Luma counts double, as it does in the distance ImgDxtChooseIndices uses, and it wins ties.
    uint64_t range[3] = {2ull * (hi[0] - lo[0]), hi[1] - lo[1], hi[2] - lo[2]};
    uint32_t main = 0;
    if (range[1] > range[main])
        main = 1;
    if (range[2] > range[main])
        main = 2;

    uint32_t endA[3], endB[3];
    endA[main] = lo[main];
    endB[main] = hi[main];
    double sumK = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
        if (opaque[i])
            sumK += (double)(main == 0 ? ycc[i].y : main == 1 ? ycc[i].cb : ycc[i].cr);
    double mean = sumK / n;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (axis == main)
            continue;
        double var = 0, cov = 0, sumJ = 0;
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            if (!opaque[i])
                continue;
            const uint32_t v[3] = {ycc[i].y, ycc[i].cb, ycc[i].cr};
            // Only k is centred. As the centred values sum to zero, the mean of j would cancel out
            // of the covariance anyway.
            double k = (double)v[main] - mean;
            double j = (double)v[axis];
            var += k * k;
            cov += k * j;
            sumJ += j;
        }
        // If the main axis hardly varies or the line is extremely steep, the slope stays 0 and
        // both ends take this axis's mean.
        double slope = 0;
        if (var >= 1.0 && std::fabs(cov / var) <= 100.0)
            slope = cov / var;
        double intercept = (sumJ - slope * sumK) / n;
        endA[axis] = ClampAxis(slope * lo[main] + intercept);
        endB[axis] = ClampAxis(slope * hi[main] + intercept);
    }
    uint32_t r, g, b;
    ImgDxtYccToRgb(endA[0], endA[1], endA[2], &r, &g, &b);
    *first = Rgb565(r * 31 / 255, g * 63 / 255, b * 31 / 255);
    // The first end point is rounded down and this one up, which widens the segment: a red of 100
    // gives 12 for the first and 13 for the second.
    ImgDxtYccToRgb(endB[0], endB[1], endB[2], &r, &g, &b);
    *second = Rgb565((r * 31 + 254) / 255, (g * 63 + 254) / 255, (b * 31 + 254) / 255);
    // Distinct end points are needed for OrderPair to be able to choose the mode. With blue at 31,
    // adding 1 would carry into green, so the first is lowered instead.
    if (*first == *second) {
        if ((*second & 31) == 31)
            *first -= 1;
        else
            *second += 1;
    }
}

// Replaces the alpha and keeps the colour bits, so it can run after colour decoding. Multiplying
// by 17 spreads 0..15 over 0..255, with 15 giving exactly 255.
void DecodeAlpha4Into(uint32_t *pixels, const uint8_t *half) {
    uint64_t bits = ImgLoad64(half);
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | ((uint32_t)((bits >> (4 * i)) & 15) * 17 << 24);
}

void DecodeAlpha8Into(uint32_t *pixels, const uint8_t *half) {
    uint8_t values[8];
    ImgDxtAlphaPalette(values, half[0], half[1]);
    // Dropping the two end point bytes leaves 48 bits, three for each pixel, pixel 0 lowest.
    uint64_t bits = ImgLoad64(half) >> 16;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | ((uint32_t)values[(bits >> (3 * i)) & 7] << 24);
}

// Divides the colour by alpha with rounding: 64 at alpha 128 becomes 128. Lossy coding can leave a
// channel above its alpha, hence the cap at 255; alpha 0 returns the pixel unchanged.
inline uint32_t Unpremultiply(uint32_t p) {
    uint32_t a = ChanA(p);
    if (!a)
        return p;
    uint32_t out = p & 0xFF000000;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ImgMin(255, (((p >> s) & 0xFF) * 255 + a / 2) / a) << s;
    return out;
}

// Scales by the given alpha, rounded, and leaves the pixel's own alpha byte alone.
inline uint32_t Premultiply(uint32_t p, uint32_t a) {
    uint32_t out = p & 0xFF000000;
    for (uint32_t s = 0; s < 24; s += 8)
        out |= ((((p >> s) & 0xFF) * a + 128) / 255) << s;
    return out;
}

// The reference coder's high-quality steps for a block that is not one flat
// colour (its own flatness scan is skipped: the caller has made it): fit,
// then up to two refinements; words as the block stores them.
void ReferenceColorBlock(uint32_t *words, uint8_t *rgba) {
    unsigned short max16, min16;
    unsigned char color[4 * 4];
    uint32_t mask = 0;
    stb__OptimizeColorsBlock(rgba, &max16, &min16);
    if (max16 != min16) {
        stb__EvalColors(color, max16, min16);
        mask = stb__MatchColorsBlock(rgba, color);
    }
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t last = mask;
        if (stb__RefineBlock(rgba, &max16, &min16, mask)) {
            // Refinement has collapsed to one colour, so index 0 everywhere is as good as any
            // other.
            if (max16 == min16) {
                mask = 0;
                break;
            }
            stb__EvalColors(color, max16, min16);
            mask = stb__MatchColorsBlock(rgba, color);
        }
        // An unchanged mask means another pass would refine from the same indices.
        if (mask == last)
            break;
    }
    // Four-colour mode needs the larger word first. Flipping the low bit of each index swaps 0
    // with 1 and 2 with 3, which keeps each pixel's colour after the exchange.
    if (max16 < min16) {
        unsigned short t = min16;
        min16 = max16;
        max16 = t;
        mask ^= 0x55555555u;
    }
    words[0] = uint32_t(max16) | uint32_t(min16) << 16;
    words[1] = mask;
}

// Four-colour block of opaque pixels. Equal end points from the reference
// coder would decode as a three-colour block, where index 3 is transparent:
// a flat colour then takes our single-colour table (distinct end points),
// anything else index 0 everywhere (all entries are the same colour).
void EncodeFourColor(uint32_t *endpoints, uint32_t *indices, const uint32_t *pixels) {
    // R, G, B, 255 in memory order, built as whole words: the coder reads
    // pixels as words, and words assembled from byte stores stall the loads.
    alignas(16) uint32_t rgba[DXT_BLOCK_PIXELS];
    const uint32_t first = pixels[0];
    uint32_t differ = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        uint32_t p = pixels[i];
        // Alpha is left out, so pixels that differ in alpha alone still count as a flat colour.
        differ |= (p ^ first) & 0xFFFFFF;
        rgba[i] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) | 0xFF000000u;
    }
    uint32_t words[2];
    if (!differ) {
        // The reference coder's own flat-colour tables, without its scan.
        uint32_t r = ChanR(pixels[0]), g = ChanG(pixels[0]), b = ChanB(pixels[0]);
        uint32_t hi = (uint32_t)stb__OMatch5[r][0] << 11 | (uint32_t)stb__OMatch6[g][0] << 5 | stb__OMatch5[b][0];
        uint32_t lo = (uint32_t)stb__OMatch5[r][1] << 11 | (uint32_t)stb__OMatch6[g][1] << 5 | stb__OMatch5[b][1];
        // Index 2 for each pixel, the mix of two parts first and one part second end point. A swap
        // below turns it into index 3, the same mix seen from the other end.
        words[1] = 0xAAAAAAAAu;
        if (hi < lo) {
            uint32_t t = hi;
            hi = lo;
            lo = t;
            words[1] ^= 0x55555555u;
        }
        words[0] = hi | lo << 16;
    } else {
        ReferenceColorBlock(words, reinterpret_cast<uint8_t *>(rgba));
    }
    if ((words[0] & 0xFFFF) == words[0] >> 16) {
        if (!differ)
            ImgDxtEncodeSolidBlock(words, pixels[0], false);
        else
            words[1] = 0;
    }
    *endpoints = words[0];
    *indices = words[1];
}

// Squared alpha error of an interpolated half against the pixels.
uint32_t Alpha8Error(const uint32_t *words, const uint32_t *pixels) {
    uint8_t values[8];
    ImgDxtAlphaPalette(values, words[0] & 0xFF, (words[0] >> 8) & 0xFF);
    uint64_t bits = ((uint64_t)words[1] << 32 | words[0]) >> 16;
    // At most 16 * 255 * 255 = 1040400, well within 32 bits.
    uint32_t error = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        int32_t d = (int32_t)values[(bits >> (3 * i)) & 7] - (int32_t)ChanA(pixels[i]);
        error += (uint32_t)(d * d);
    }
    return error;
}

// Interpolated alpha: the reference's eight-value fit, or for blocks holding
// 0 or 255 also our coder (which has the six-value mode that keeps both
// exact), whichever is closer.
void EncodeAlphaBest(uint32_t *words, const uint32_t *pixels) {
    uint8_t alpha[DXT_BLOCK_PIXELS], block[8];
    bool extreme = false;
    uint32_t differ = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        alpha[i] = (uint8_t)ChanA(pixels[i]);
        extreme |= alpha[i] == 0 || alpha[i] == 255;
        differ |= alpha[i] ^ alpha[0];
    }
    // A uniform block is stored exactly and skips both fits.
    if (!differ) {
        ImgDxtSolidAlphaBlock(words, alpha[0]);
        return;
    }
    stb_compress_bc4_block(block, alpha);
    words[0] = ImgLoad32(block);
    words[1] = ImgLoad32(block + 4);
    // Without a 0 or 255 the exact extremes of six-value mode bring no gain, so the first result
    // stands.
    if (!extreme)
        return;
    uint32_t ours[2];
    ImgDxtEncodeAlpha8(ours, pixels);
    // Both candidates are decoded through the same palette code, and ours wins a tie.
    if (Alpha8Error(ours, pixels) <= Alpha8Error(words, pixels)) {
        words[0] = ours[0];
        words[1] = ours[1];
    }
}

}  // namespace

// Undoes ToYcc. Inputs and weights each carry a factor of 2^16, so the shift by 32 brings the
// result back to 0..255; luma alone reaches about 2^40, hence 64 bits. Fitted points can lie
// outside the RGB range and are clamped.
void ImgDxtYccToRgb(uint32_t y, uint32_t cb, uint32_t cr, uint32_t *r, uint32_t *g, uint32_t *b) {
    int64_t Y = (int64_t)y * 65536, Cb = cb, Cr = cr;
    int64_t vr = (Y + Cr * 103197 - 0xC98E600000LL) >> 32;
    int64_t vg = (Y - Cb * 12272 - Cr * 30688 + 0x53E8400000LL) >> 32;
    int64_t vb = (Y + Cb * 121613 - 0xED86500000LL) >> 32;
    *r = (uint32_t)(vr < 0 ? 0 : vr > 255 ? 255 : vr);
    *g = (uint32_t)(vg < 0 ? 0 : vg > 255 ? 255 : vg);
    *b = (uint32_t)(vb < 0 ? 0 : vb > 255 ? 255 : vb);
}

// Expands packed end points, the first in the low half, to four colours. With dxt1 false the alpha
// bytes stay 0 for the alpha half to fill; with it true all entries are opaque, except entry 3
// when the first end point is not larger.
void ImgDxtColorPalette(uint32_t *palette, uint32_t endpoints, bool dxt1) {
    uint32_t c0 = endpoints & 0xFFFF, c1 = endpoints >> 16;
    uint32_t w0 = Widen565(c0), w1 = Widen565(c1);
    palette[0] = w0;
    palette[1] = w1;
    if (c0 > c1) {
        palette[2] = Mix3(w0, w1);
        palette[3] = Mix3(w1, w0);
    } else {
        palette[2] = palette[3] = Mix2(w0, w1);
    }
    if (dxt1) {
        for (uint32_t k = 0; k < 4; ++k)
            palette[k] |= 0xFF000000;
        if (c0 <= c1)
            palette[3] &= 0xFFFFFF;
    }
}

void ImgDxtAlphaPalette(uint8_t *values, uint32_t a0, uint32_t a1) {
    values[0] = (uint8_t)a0;
    values[1] = (uint8_t)a1;
    // The order of the end points picks the mode. For 200 and 60, entry 2 is (6 * 200 + 60 + 3) /
    // 7 = 180 and entry 7 is 80. Otherwise four steps lie between the ends, and entries 6 and 7
    // are fixed at 0 and 255.
    if (a0 > a1) {
        for (uint32_t k = 2; k < 8; ++k)
            values[k] = (uint8_t)(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    } else {
        for (uint32_t k = 2; k < 6; ++k)
            values[k] = (uint8_t)(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
}

void ImgDxtEncodeAlpha4(uint32_t *words, const uint32_t *pixels) {
    uint64_t bits = 0;
    // Rounds to the nearest of 16 levels: 128 becomes 8, which decodes to 136.
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
        bits |= (uint64_t)((ChanA(pixels[i]) * 15 + 128) / 255) << (4 * i);
    words[0] = (uint32_t)bits;
    words[1] = (uint32_t)(bits >> 32);
}

void ImgDxtDecodeAlpha4(uint32_t *pixels, const void *half) {
    DecodeAlpha4Into(pixels, (const uint8_t *)half);
}

void ImgDxtEncodeAlpha8(uint32_t *words, const uint32_t *pixels) {
    // Maps a position counted upwards from the lowest value to the code that decodes to it. In
    // eight-value mode the lowest is a1, code 1, and the highest a0, code 0; the second table
    // serves the six-value mode, where a0 is the lower end.
    static const uint32_t remapTable[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    static const uint32_t remapSix[6] = {0, 2, 3, 4, 5, 1};
    // lo and hi leave out 0 and 255, which six-value mode stores exactly, while mn and mx cover
    // all pixels.
    uint32_t lo = 255, hi = 0, mn = 255, mx = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        uint32_t a = ChanA(pixels[i]);
        if (a && a < lo)
            lo = a;
        if (a < 255 && a > hi)
            hi = a;
        mn = ImgMin(mn, a);
        mx = ImgMax(mx, a);
    }
    uint32_t a0, a1;
    uint64_t bits = 0;
    // Compares step sizes: eight-value mode is taken when a seventh of the full range is no
    // coarser than a fifth of the inner range. Alphas of 0 and 100 to 200 give 700 against 1000
    // and so use six values. Requiring lo < hi also keeps span from being 0.
    if (lo < hi && 7 * (hi - lo) >= 5 * (mx - mn)) {
        a0 = mx;
        a1 = mn;
        uint32_t span = mx - mn;
        uint32_t inverse = DivisorInverse(span);
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t p = ChanA(pixels[i]);
            // span / 14 is half a step, so this rounds to the nearest. The numerator is at most
            // (18 + 255) * 7 = 1911, inside the limit of DivideBy.
            uint32_t index = DivideBy((span / 14 + p - mn) * 7, inverse);
            ASSERTMSG(index < 8, "index < arrsize(remapTable)");
            bits |= (uint64_t)remapTable[index] << (3 * i);
        }
    } else {
        // Guarantees a0 < a1, which selects six-value mode and avoids a zero divisor. A block of
        // just 0 and 255 has lo 255 and hi 0, giving end points 254 and 255 that no pixel uses.
        uint32_t e = lo > 253 ? 254 : lo;
        uint32_t f = ImgMax(e + 1, hi);
        a0 = e;
        a1 = f;
        uint32_t inverse = DivisorInverse(f - e);
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t p = ChanA(pixels[i]);
            uint32_t code;
            if (p == 0) {
                code = 6;
            } else if (p == 255) {
                code = 7;
            } else {
                uint32_t index = DivideBy(((f - e) / 10 + p - e) * 5, inverse);
                ASSERTMSG(index <= 5, "index <= 5");
                code = remapSix[index];
            }
            bits |= (uint64_t)code << (3 * i);
        }
    }
    uint64_t half = a0 | (a1 << 8) | (bits << 16);
    words[0] = (uint32_t)half;
    words[1] = (uint32_t)(half >> 32);
}

void ImgDxtDecodeAlpha8(uint32_t *pixels, const void *half) {
    DecodeAlpha8Into(pixels, (const uint8_t *)half);
}

// Runs this file's own coder alone, whereas ImgDxtEncodeBlock goes through EncodeAlphaBest and may
// keep the stb_dxt result.
void ImgDxtEncodeAlphaBlock(uint32_t *words, const uint32_t *pixels) {
    ImgDxtEncodeAlpha8(words, pixels);
}

// Equal end points decode in six-value mode, where index 0 is still the first end point, so every
// pixel gets alpha exactly.
void ImgDxtSolidAlphaBlock(uint32_t *words, uint32_t alpha) {
    ASSERT(alpha <= 0xff);
    words[0] = alpha | (alpha << 8);
    words[1] = 0;
}

// Pixels with alpha below the threshold become transparent. If none is, the block is coded in four
// colours; if all are, it needs no fit; a mixture goes through the fit and refinement below.
void ImgDxtEncodeColorBlock(uint32_t *endpoints, uint32_t *indices, const uint32_t *pixels,
                            uint32_t alphaThreshold) {
    // Every alpha reaches the threshold: at once for threshold 0, and for
    // thresholds up to 128 when every alpha has its top bit.
    uint32_t all = 0xFFFFFFFF;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
        all &= pixels[i];
    bool reached = alphaThreshold == 0 || (alphaThreshold <= 128 && (all & 0x80000000u));
    if (!reached) {
        uint32_t minAlpha = 255;
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            minAlpha = ImgMin(minAlpha, ChanA(pixels[i]));
        reached = minAlpha >= alphaThreshold;
    }
    if (reached) {
        EncodeFourColor(endpoints, indices, pixels);
        return;
    }
    bool opaque[DXT_BLOCK_PIXELS];
    uint32_t nOpaque = 0;
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        opaque[i] = ChanA(pixels[i]) >= alphaThreshold;
        nOpaque += opaque[i];
    }
    if (!nOpaque) {
        uint32_t c = Rgb565(ImgPrecDn5(ChanR(pixels[0])), ImgPrecDn6(ChanG(pixels[0])),
                            ImgPrecDn5(ChanB(pixels[0])));
        // Three-colour mode needs the first word smaller, so the end points are c - 1 and c, or 0
        // and 1 for black; index 3 then makes each pixel transparent.
        uint32_t c0 = c ? c - 1 : 0, c1 = c ? c : 1;
        *endpoints = c0 | (c1 << 16);
        *indices = 0xFFFFFFFF;
        return;
    }
    bool allOpaque = nOpaque == DXT_BLOCK_PIXELS;
    if (allOpaque) {
        EncodeFourColor(endpoints, indices, pixels);
        return;
    }
    Ycc ycc[DXT_BLOCK_PIXELS];
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
        ycc[i] = ToYcc(ChanR(pixels[i]), ChanG(pixels[i]), ChanB(pixels[i]));

    uint32_t c0, c1;
    ImgDxtFitEndpoints(ycc, opaque, &c0, &c1);
    OrderPair(&c0, &c1, allOpaque);
    ColorChoice best = ImgDxtChooseIndices(c0, c1, pixels, ycc, opaque, allOpaque);
    // An average error of 2^19 per opaque pixel, about four grey levels, as one level moves the
    // doubled luma by 2 * 65793.
    const uint64_t goodEnough = (uint64_t)nOpaque << 19;

    // One unit of blue, green and red in 5:6:5, in the same order as the residuals.
    static const uint32_t steps[3] = {0x1, 0x20, 0x800};
    static const uint32_t fields[3] = {0x1F, 0x7E0, 0xF800};
    uint32_t move = 0;
    // The six moves are each channel at each end point. A move that helps is repeated and one that
    // fails gives way to the next, without going back. Each accepted trial lowers the error, so
    // the loop must end.
    while (best.error >= goodEnough && move < 6) {
        uint32_t channel = move / 2;
        bool second = move & 1;
        uint32_t e = second ? c1 : c0;
        uint32_t field = e & fields[channel];
        // The mask keeps a step inside its field: blue 31 plus 1 wraps to 0 and does not carry
        // into green. Such a trial survives only if it lowers the error.
        field = (best.residual[channel] > 0 ? field + steps[channel] : field - steps[channel]) &
                fields[channel];
        e = (e & ~fields[channel]) | field;
        uint32_t n0 = second ? c0 : e, n1 = second ? e : c1;
        OrderPair(&n0, &n1, allOpaque);
        ColorChoice trial = ImgDxtChooseIndices(n0, n1, pixels, ycc, opaque, allOpaque);
        if (trial.error < best.error) {
            best = trial;
            c0 = n0;
            c1 = n1;
        } else {
            ++move;
        }
    }
    *endpoints = c0 | (c1 << 16);
    *indices = best.indices;
}

// Writes two words for an alpha half and two for a colour half, alpha first, and sets wordCount to
// the total. The pixels are working storage: the scaling modes overwrite the caller's array.
void ImgDxtEncodeBlock(uint32_t *words, uint32_t *wordCount, uint32_t *pixels, uint32_t alphaEnc,
                       uint32_t colorMode) {
    ASSERTMSG(alphaEnc <= IMG_DXT_ALPHA_INTERP, "No valid case for switch variable 'alphaEnc'");
    // The incoming alpha is discarded; the brightest channel takes its place and becomes the scale
    // for the colours.
    if (colorMode == IMG_DXT_COLOR_LUMSCALE) {
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t p = pixels[i];
            uint32_t m = ImgMax(ChanR(p), ImgMax(ChanG(p), ChanB(p)));
            pixels[i] = (p & 0xFFFFFF) | (m << 24);
        }
    }
    uint32_t count = 0;
    uint8_t half[8];
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT) {
        ImgDxtEncodeAlpha4(words, pixels);
        count = 2;
    } else if (alphaEnc == IMG_DXT_ALPHA_INTERP) {
        EncodeAlphaBest(words, pixels);
        count = 2;
    }
    if (colorMode == IMG_DXT_COLOR_NONE) {
        *wordCount = count;
        return;
    }
    // Reads the coded alpha back so the colours are scaled by the value the decoder will use. With
    // the original alpha, the rounding of the alpha half would show up as a colour error.
    if (count && (colorMode == IMG_DXT_COLOR_PREMULT || colorMode == IMG_DXT_COLOR_LUMSCALE)) {
        ImgStore32(half, words[0]);
        ImgStore32(half + 4, words[1]);
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            DecodeAlpha4Into(pixels, half);
        else
            DecodeAlpha8Into(pixels, half);
    }
    if (colorMode == IMG_DXT_COLOR_PREMULT) {
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = Premultiply(pixels[i], ChanA(pixels[i]));
    } else if (colorMode == IMG_DXT_COLOR_LUMSCALE) {
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = ChanA(pixels[i]);
            pixels[i] = a ? Unpremultiply(pixels[i]) : pixels[i] & 0xFF000000;
        }
    }
    // Threshold 0 makes every pixel opaque, so blocks with their own alpha half get four-colour
    // coding; without one, alpha below 128 becomes transparent.
    uint32_t threshold = alphaEnc == IMG_DXT_ALPHA_1BIT ? 128 : 0;
    ImgDxtEncodeColorBlock(&words[count], &words[count + 1], pixels, threshold);
    *wordCount = count + 2;
}

void ImgDxtDecodeBlock(uint32_t *pixels, const void *block, uint32_t alphaEnc, uint32_t colorMode) {
    const uint8_t *bytes = (const uint8_t *)block;
    const uint8_t *color;
    switch (alphaEnc) {
    case IMG_DXT_ALPHA_1BIT: color = bytes; break;
    case IMG_DXT_ALPHA_EXPLICIT:
    case IMG_DXT_ALPHA_INTERP: color = bytes + 8; break;
    default: ErrAssert("No valid case for switch variable 'alphaEnc'", __FILE__, __LINE__);
    }
    if (colorMode == IMG_DXT_COLOR_NONE) {
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = 0;
    } else {
        uint32_t pal[4];
        // Transparency through index 3 applies only when there is no separate alpha half.
        ImgDxtColorPalette(pal, ImgLoad32(color), alphaEnc == IMG_DXT_ALPHA_1BIT);
        uint32_t indices = ImgLoad32(color + 4);
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = pal[(indices >> (2 * i)) & 3];
    }
    // Alpha must follow colour, because the colour loop overwrites whole pixels, and must precede
    // the scaling, which reads it.
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
        DecodeAlpha4Into(pixels, bytes);
    else if (alphaEnc == IMG_DXT_ALPHA_INTERP)
        DecodeAlpha8Into(pixels, bytes);
    if (colorMode == IMG_DXT_COLOR_PREMULT) {
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = Unpremultiply(pixels[i]);
    } else if (colorMode == IMG_DXT_COLOR_LUMSCALE) {
        // The alpha was a brightness scale, not coverage, so it is multiplied in and the result
        // made opaque.
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = Premultiply(pixels[i], ChanA(pixels[i])) | 0xFF000000;
    }
}

// Codes one colour as two end points and one shared index. Per channel it finds the two
// neighbouring levels around the value and the value's position between them in twelfths, then
// averages these into a single position. Without allowThreeColor the end points come out distinct
// and in four-colour order.
void ImgDxtEncodeSolidBlock(uint32_t *words, uint32_t argb, bool allowThreeColor) {
    const uint32_t v[3] = {ChanR(argb), ChanG(argb), ChanB(argb)};
    const uint32_t bits[3] = {5, 6, 5};
    uint32_t first[3], second[3];
    int32_t t[3];
    for (uint32_t c = 0; c < 3; ++c) {
        int32_t lo, L, H;
        int32_t x = (int32_t)v[c];
        if (bits[c] == 5) {
            // The highest 5-bit level whose 8-bit expansion does not exceed x: for 103 it is 12,
            // with L = 99 and H = 107, so t = 4 * 12 / 8 = 6.
            lo = (x - (x >> 5)) >> 3;
            L = 8 * lo + lo / 4;
            H = 8 * (lo + 1) + (lo + 1) / 4;
        } else {
            lo = (x - (x >> 6)) >> 2;
            L = 4 * lo + lo / 16;
            H = 4 * (lo + 1) + (lo + 1) / 16;
        }
        t[c] = (x - L) * 12 / (H - L);
        if (t[c] < 2) {
            first[c] = lo, second[c] = lo;
        } else if (t[c] < 6) {
            first[c] = lo, second[c] = lo + 1;
        } else if (t[c] <= 9) {
            first[c] = lo + 1, second[c] = lo;
        } else {
            first[c] = lo + 1, second[c] = lo + 1;
        }
        uint32_t cap = (1u << bits[c]) - 1;
        first[c] = ImgMin(first[c], cap);
        second[c] = ImgMin(second[c], cap);
    }
    uint32_t e0 = Rgb565(first[0], first[1], first[2]);
    uint32_t e1 = Rgb565(second[0], second[1], second[2]);
    int32_t n = 0, sum = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        if (first[c] == second[c])
            continue;
        ++n;
        bool firstIsLo = first[c] < second[c];
        // Measures from the first end point towards the second, so channels running in opposite
        // directions can be averaged together.
        sum += firstIsLo ? t[c] : 12 - t[c];
    }
    int32_t s = n ? (n / 2 + sum) / n : 0;
    // Positions 5 and 6 lie near the midpoint, which three-colour mode has as index 2. Grey 103
    // lands on 6, and the middle of 107 and 99 rounds to exactly 103.
    bool three = allowThreeColor && (n == 0 || s == 5 || s == 6);
    // The colour is representable as it stands, but equal end points would decode in three-colour
    // mode. The unused end is moved by one and s points at the untouched one; 0xFFFF cannot be
    // raised, so there the first is lowered.
    if (n == 0 && !three) {
        if (e1 == 0xFFFF) {
            e0 -= 1;
            s = 12;
        } else {
            e1 += 1;
            s = 0;
        }
    }
    bool swap = three ? e0 > e1 : e0 <= e1;
    if (swap) {
        uint32_t tmp = e0;
        e0 = e1;
        e1 = tmp;
        // Swapping the ends reverses the direction in which the position is measured.
        s = 12 - s;
    }
    // Indices 0, 2, 3 and 1 sit at 0, 4, 8 and 12 twelfths from the first end point; the limits
    // pick the nearest.
    uint32_t index;
    if (three)
        index = 2;
    else if (s < 2)
        index = 0;
    else if (s <= 5)
        index = 2;
    else if (s <= 9)
        index = 3;
    else
        index = 1;
    words[0] = e0 | (e1 << 16);
    // Repeats the two-bit index for all 16 pixels: 2 gives 0xAAAAAAAA.
    words[1] = index * 0x55555555u;
}
