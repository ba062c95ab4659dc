// Fixture helpers for the image library core tests: deterministic pixels,
// image blocks converted through the registry, comparison by expansion.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

// Next returns the whole state, whose low bits are weak: bit 0 simply alternates. ImgCoreFill
// therefore folds two shifted draws into each pixel.
struct ImgCoreRandom {
    uint32_t state;
    uint32_t Next() {
        state = state * 214013u + 2531011u;
        return state;
    }
};

// A block that frees itself.
struct ImgCoreImage {
    ImgBits bits = nullptr;
    uint32_t *palette = nullptr;
    GrFormat format = 0;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;

    // The requested count l only goes to the allocator; levels is then counted from the non-null
    // pointers, up to 32, so it tells how many levels really exist. The level bytes start at zero,
    // but a palette is not cleared here.
    ImgCoreImage(GrFormat f, Coord2u d, uint32_t l) : format(f), dims(d) {
        bool paletted = ImgFmtClassify(f) & IMG_FMT_PALETTED;
        // The allocator gets a palette slot only for paletted formats; for others palette stays
        // null.
        bits = ImgMemAlloc(f, d, l, paletted ? &palette : nullptr);
        levels = 0;
        while (levels < 32 && bits[levels])
            ++levels;
        for (uint32_t i = 0; i < levels; ++i)
            memset(bits[i], 0, ImgCalcFormatLevelSize(f, d, i));
    }
    ~ImgCoreImage() { ImgMemFree(bits); }
    // The destructor frees the block through bits, so a copy would free the same block twice.
    ImgCoreImage(const ImgCoreImage &) = delete;
    ImgCoreImage &operator=(const ImgCoreImage &) = delete;

    uint32_t LevelBytes(uint32_t level) const { return ImgCalcFormatLevelSize(format, dims, level); }
    std::vector<uint8_t> Bytes(uint32_t level) const {
        const uint8_t *p = (const uint8_t *)bits[level];
        return std::vector<uint8_t>(p, p + LevelBytes(level));
    }
    // A plain cast, meaningful only when format is GR_FORMAT_ARGB8888; both fill helpers write
    // through it and so need such an image.
    uint32_t *Argb(uint32_t level) { return (uint32_t *)bits[level]; }
};

// Random ARGB8888 pixels in every level; alphaMode 0 random, 1 opaque.
inline void ImgCoreFill(ImgCoreImage &img, uint32_t seed, int alphaMode = 0) {
    ImgCoreRandom r{seed};
    for (uint32_t i = 0; i < img.levels; ++i) {
        Coord2u d = ImgCalcLevelDims(img.dims, i);
        uint32_t *p = img.Argb(i);
        for (uint32_t k = 0; k < d.x * d.y; ++k) {
            uint32_t v = (r.Next() >> 8) ^ (r.Next() << 16);
            p[k] = alphaMode == 1 ? (v | 0xFF000000) : v;
        }
    }
}

// Smooth opaque gradients, the kind of content block coders are made for.
inline void ImgCoreFillSmooth(ImgCoreImage &img, uint32_t seed) {
    for (uint32_t i = 0; i < img.levels; ++i) {
        Coord2u d = ImgCalcLevelDims(img.dims, i);
        uint32_t *p = img.Argb(i);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x) {
                // Triangle wave with period 510, so gradients turn round instead of jumping: 255
                // gives 255, 256 gives 254, 300 gives 210 and 510 is back at 0.
                auto wave = [](uint32_t v) { v %= 510; return v < 256 ? v : 510 - v; };
                uint32_t r = wave(x * 9 + seed * 13), g = wave(y * 7 + seed * 5),
                         b = wave((x + y) * 5 + seed);
                p[y * d.x + x] = 0xFF000000 | (r << 16) | (g << 8) | b;
            }
    }
}

// Dims and level count come from source, so dest must have the same dims and at least as many
// levels.
inline void ImgCoreConvert(ImgCoreImage &dest, const ImgCoreImage &source, uint32_t flags = 0,
                           uint32_t *passes = nullptr) {
    ImgBltImage(dest.bits, dest.palette, dest.format, nullptr, source.bits, source.palette,
                source.format, nullptr, source.dims, source.levels, flags, passes);
}

// Every level expanded to ARGB8888, concatenated.
inline std::vector<uint32_t> ImgCoreExpand(const ImgCoreImage &img) {
    // Images of different formats become comparable once both are expanded this way. Level 0 comes
    // first in the result, without padding between levels.
    ImgCoreImage argb(GR_FORMAT_ARGB8888, img.dims, img.levels);
    ImgCoreConvert(argb, img);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < img.levels; ++i) {
        Coord2u d = ImgCalcLevelDims(img.dims, i);
        out.insert(out.end(), argb.Argb(i), argb.Argb(i) + d.x * d.y);
    }
    return out;
}
