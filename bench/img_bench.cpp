// Image library throughput: pixel conversions, DXT coding and mip building.
// Rates are reported in pixels per second (items_per_second).
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

namespace {

// Conversion and mip building are timed on 256 x 256 images filled from one generated ARGB8888
// picture. Convert first brings that picture into the source format untimed, then repeats only the
// step from source to destination. MipBuild converts it into level 0 once, then rebuilds the
// smaller levels on each pass. The macros at the end register one named case per format pair or
// format.
constexpr Coord2u DIMS = {256, 256};

// Owns its pixel memory through bits, which the destructor frees, so pass it by reference as
// FillArgb does. palette stays null unless the format is paletted.
struct Image {
    ImgBits bits;
    uint32_t *palette = nullptr;
    Image(GrFormat f, uint32_t levels) {
        bits = ImgMemAlloc(f, DIMS, levels, (ImgFmtClassify(f) & IMG_FMT_PALETTED) ? &palette : nullptr);
        uint32_t n = 0;
        // With levels at 0, as MipBuild passes, nothing is cleared here; the conversion and the
        // mip build write those pixels instead.
        while (n < levels && bits[n]) {
            memset(bits[n], 0, ImgCalcFormatLevelSize(f, DIMS, n));
            ++n;
        }
        // The entries are opaque and all different: entry 1 is 0xFF010203. Blue passes 255 from
        // entry 86 and carries into green, so entry 100 is 0xFF64C92C.
        if (palette)
            for (uint32_t i = 0; i < 256; ++i)
                palette[i] = 0xFF000000 | i * 0x010203;
    }
    ~Image() { ImgMemFree(bits); }
};

// Smooth, textured content with varying alpha.
void FillArgb(Image &img) {
    uint32_t *p = (uint32_t *)img.bits[0];
    uint32_t state = 1;
    for (uint32_t y = 0; y < DIMS.y; ++y)
        for (uint32_t x = 0; x < DIMS.x; ++x) {
            // The fixed starting state gives the same noise, 0 to 15, in every run.
            state = state * 214013u + 2531011u;
            uint32_t noise = (state >> 16) & 15;
            // At x = 10, y = 20 with noise 3, alpha is 15, red 13, green 23 and blue 30.
            p[y * DIMS.x + x] = ((x + y) / 2 << 24) | ((x + noise) << 16) | ((y + noise) << 8) |
                                ((x ^ y) & 0xFF);
        }
}

void Convert(benchmark::State &state, GrFormat dest, GrFormat source) {
    Image argb(GR_FORMAT_ARGB8888, 1), src(source, 1), dst(dest, 1);
    FillArgb(argb);
    // The copy relies on both images holding four bytes a pixel in the same format; other sources
    // need a real conversion.
    if (source != GR_FORMAT_ARGB8888)
        ImgBltImage(src.bits, src.palette, source, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB8888,
                    nullptr, DIMS, 1, 0, nullptr);
    else
        memcpy(src.bits[0], argb.bits[0], DIMS.x * DIMS.y * 4);
    for (auto _ : state) {
        ImgBltImage(dst.bits, dst.palette, dest, nullptr, src.bits, src.palette, source, nullptr,
                    DIMS, 1, 0, nullptr);
        // Makes the compiler treat the written pixels as used, so the conversion can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DIMS.x * DIMS.y);
}

void MipBuild(benchmark::State &state, GrFormat format) {
    Image argb(GR_FORMAT_ARGB8888, 1), img(format, 0);
    FillArgb(argb);
    ImgBltImage(img.bits, nullptr, format, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr,
                DIMS, 1, 0, nullptr);
    // 256 x 256 halves down to 1 x 1 in 9 levels.
    uint32_t levels = ImgCalcLevelCount(DIMS);
    for (auto _ : state) {
        ImgMipBuild(img.bits, format, DIMS, nullptr, 1, levels);
        benchmark::ClobberMemory();
    }
    // Pixels read from level 0 and every level after it.
    state.SetItemsProcessed(state.iterations() * DIMS.x * DIMS.y * 4 / 3);
}

}  // namespace

// The destination comes before the source, matching the order in names such as
// rgb565_from_argb8888.
#define CONVERT(name, d, s) \
    BENCHMARK_CAPTURE(Convert, name, d, s)->Unit(benchmark::kMicrosecond)
CONVERT(rgb565_from_argb8888, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888);
CONVERT(argb8888_from_rgb565, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565);
CONVERT(argb4444_from_argb8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888);
CONVERT(argb8888_from_argb4444, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444);
CONVERT(argb8888_from_xrgb8888, GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888);
CONVERT(rgb888_from_argb8888, GR_FORMAT_RGB888, GR_FORMAT_ARGB8888);
CONVERT(l8_from_argb8888, GR_FORMAT_L8, GR_FORMAT_ARGB8888);
CONVERT(a8l8_from_l8_two_pass, GR_FORMAT_A8L8, GR_FORMAT_L8);
CONVERT(p8_from_argb8888, GR_FORMAT_P8, GR_FORMAT_ARGB8888);
CONVERT(argb8888_copy, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888);
CONVERT(dxt1_encode, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888);
CONVERT(dxt1_decode, GR_FORMAT_ARGB8888, GR_FORMAT_DXT1);
CONVERT(dxt5_encode, GR_FORMAT_DXT5, GR_FORMAT_ARGB8888);
CONVERT(dxt5_decode, GR_FORMAT_ARGB8888, GR_FORMAT_DXT5);
CONVERT(rgb565_from_dxt1_fused, GR_FORMAT_RGB565, GR_FORMAT_DXT1);
CONVERT(dxt5_from_dxt1_shortcut, GR_FORMAT_DXT5, GR_FORMAT_DXT1);

#define MIP(name, f) BENCHMARK_CAPTURE(MipBuild, name, f)->Unit(benchmark::kMicrosecond)
MIP(argb8888, GR_FORMAT_ARGB8888);
MIP(argb4444, GR_FORMAT_ARGB4444);
MIP(argb1555, GR_FORMAT_ARGB1555);
MIP(rgb888, GR_FORMAT_RGB888);
MIP(rgb565, GR_FORMAT_RGB565);
MIP(xrgb1555, GR_FORMAT_XRGB1555);
MIP(a8l8, GR_FORMAT_A8L8);
MIP(a4l4, GR_FORMAT_A4L4);
MIP(l8, GR_FORMAT_L8);
MIP(dxt1, GR_FORMAT_DXT1);
MIP(dxt3, GR_FORMAT_DXT3);
MIP(dxt5, GR_FORMAT_DXT5);
MIP(dxta, GR_FORMAT_DXTA);
MIP(dxtl, GR_FORMAT_DXTL);
