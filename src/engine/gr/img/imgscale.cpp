/*
 * Resizes packed 32-bit ARGB images with a cubic filter of 4 by 4 taps. An exact halving between
 * power-of-two sizes takes a path with one fixed set of weights; other sizes take a path that
 * works out weights for each row and column. Both gather sixteen taps with their weights and hand
 * them to one shared step that makes the pixel.
 */
#include "engine/gr/img/imgscale.h"
#include <cmath>
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgint.h"

namespace {

struct Weights {
    float w[4];  // taps at -1, 0, +1, +2
};

inline float B0(float t, float a) { return 2 * a * t * t - a * t * t * t - a * t; }
inline float B1(float t, float a) { return (2 - a) * t * t * t + (a - 3) * t * t + 1; }
inline float B2(float t, float a) { return a * t + (3 - 2 * a) * t * t + (a - 2) * t * t * t; }
inline float B3(float t, float a) { return a * t * t * t - a * t * t; }

// The four weights sum to 1 whatever a is, so a flat area keeps its value. At t = 0 they are 0, 1,
// 0, 0 and the source pixel comes through unchanged.
inline Weights Kernel(float t, float a) {
    return {{B0(t, a), B1(t, a), B2(t, a), B3(t, a)}};
}

inline uint32_t RoundByte(float v) {
    // Negated so that NaN also gives 0. The range is settled before the cast, which is undefined
    // for values that do not fit.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint32_t)(v + 0.5f);
}

inline float Clamp255(float v) {
    return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
}

// Sixteen taps with their weights to one pixel: alpha, then colour weighted
// by alpha unless the result is fully opaque or fully transparent.
uint32_t Combine(const uint32_t *taps, const float *weights) {
    float a = 0.0f;
    for (uint32_t i = 0; i < 16; ++i)
        a += weights[i] * (float)(taps[i] >> 24);
    float A = Clamp255(a);
    uint32_t alpha = RoundByte(A);
    float c[3] = {0.0f, 0.0f, 0.0f};
    // Weighting by alpha keeps clear taps from tinting the result: red 200 at alpha 255 and red 0
    // at alpha 0, half weight each, give 25500 / 127.5 = 200. A is at least 0.5 here, so the
    // division never meets zero.
    bool weighted = alpha != 0 && alpha != 255;
    for (uint32_t i = 0; i < 16; ++i) {
        float ta = weighted ? (float)(taps[i] >> 24) : 1.0f;
        for (uint32_t k = 0; k < 3; ++k)
            c[k] += weights[i] * ta * (float)((taps[i] >> (8 * k)) & 0xFF);
    }
    uint32_t out = alpha << 24;
    for (uint32_t k = 0; k < 3; ++k)
        out |= RoundByte(weighted ? c[k] / A : c[k]) << (8 * k);
    return out;
}

}  // namespace

void ImgScaleBicubicGeneral(uint32_t *dest, Coord2u destDims, const uint32_t *source,
                            Coord2u sourceDims, float sharpness) {
    const float invW = 1.0f / (float)destDims.x, invH = 1.0f / (float)destDims.y;
    for (uint32_t y = 0; y < destDims.y; ++y) {
        // Maps pixel centres: going from 8 rows to 4, row 0 lands at 0.5 * 8 / 4 - 0.5 = 0.5,
        // halfway between source rows 0 and 1.
        float sy = invH * (((float)y + 0.5f) * (float)sourceDims.y) - 0.5f;
        float fb = std::floor(sy);
        int32_t b = (int32_t)fb;
        Weights wy = Kernel(sy - fb, sharpness);
        uint32_t rows[4];
        for (int32_t j = 0; j < 4; ++j)
            rows[j] = (uint32_t)(b - 1 + j) % sourceDims.y;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            float sx = (((float)x + 0.5f) * (float)sourceDims.x) * invW - 0.5f;
            float ff = std::floor(sx);
            int32_t f = (int32_t)ff;
            Weights wx = Kernel(sx - ff, sharpness);
            uint32_t taps[16];
            float weights[16];
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i) {
                    uint32_t col = (uint32_t)(f - 1 + (int32_t)i) % sourceDims.x;
                    taps[4 * j + i] = source[(size_t)rows[j] * sourceDims.x + col];
                    weights[4 * j + i] = wy.w[j] * wx.w[i];
                }
            dest[(size_t)y * destDims.x + x] = Combine(taps, weights);
        }
    }
}

void ImgScaleBicubicHalf(uint32_t *dest, Coord2u destDims, const uint32_t *source,
                         Coord2u sourceDims, float sharpness) {
    // Halving puts each sample midway between two source pixels, so t is always 0.5. Sharpness 0.5
    // gives b = 0.5625 and e = -0.0625, and the four taps sum to 1.
    const float b = (sharpness + 4.0f) / 8.0f, e = -sharpness / 8.0f;
    ASSERTMSG(std::fabs(b - B2(0.5f, sharpness)) < 1e-6f, "b12 == B2(0.5f, sharpness)");
    ASSERTMSG(std::fabs(e - B3(0.5f, sharpness)) < 1e-6f, "b03 == B3(0.5f, sharpness)");
    const float w1[4] = {e, b, b, e};
    float weights[16];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i)
            weights[4 * j + i] = w1[j] * w1[i];
    // The masks wrap only if the source sides are powers of two. At y = 0, j = 0 the index
    // underflows to 0xFFFFFFFF and the mask turns it into the last row.
    const uint32_t maskX = sourceDims.x - 1, maskY = sourceDims.y - 1;
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const uint32_t *rows[4];
        for (uint32_t j = 0; j < 4; ++j)
            rows[j] = source + (size_t)((2 * y + j - 1) & maskY) * sourceDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            uint32_t taps[16];
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i)
                    taps[4 * j + i] = rows[j][(2 * x + i - 1) & maskX];
            dest[(size_t)y * destDims.x + x] = Combine(taps, weights);
        }
    }
}

void ImgScaleBicubic(uint32_t *dest, Coord2u destDims, const uint32_t *source, Coord2u sourceDims,
                     float sharpness) {
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    if (MathIsPow2(destDims.x) && MathIsPow2(destDims.y) && sourceDims.x == 2 * destDims.x &&
        sourceDims.y == 2 * destDims.y)
        ImgScaleBicubicHalf(dest, destDims, source, sourceDims, sharpness);
    else
        ImgScaleBicubicGeneral(dest, destDims, source, sourceDims, sharpness);
}
