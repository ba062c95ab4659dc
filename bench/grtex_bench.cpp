// Textures from file bytes to the driver: a 1024x1024 DXT5 file with its mip
// chain decoded, made a texture, described and uploaded level by level
// through the driver callbacks (kept as DXT5, or converted to ARGB8888 for
// a device without block formats); and packing 1,000 small images into a
// texture sheet.
#include "base/rtl/rtlprop.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgcodec.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// An in-memory DDS file is built once, then each timed pass decodes it, wraps the pixels in a
// texture, queries that texture by id and copies its levels into a buffer standing for device
// memory. The two device benchmarks differ only in the format they request. The sheet benchmark is
// separate: it creates a sheet, adds images from four prepared sources, and releases the views and
// the sheet within each pass.
constexpr Coord2u TEX_DIMS{1024, 1024};
constexpr uint32_t SHEET_IMAGES = 1000;

std::vector<uint8_t> MakeDxt5File() {
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, TEX_DIMS, 1, nullptr);
    auto *px = static_cast<uint32_t *>(argb[0]);
    // Each channel wraps at 256. At x = 300, y = 5 the alpha is 41, red 44, green 5 and blue 49.
    for (uint32_t y = 0; y < TEX_DIMS.y; ++y)
        for (uint32_t x = 0; x < TEX_DIMS.x; ++x)
            px[y * TEX_DIMS.x + x] = ((x ^ y) & 0xFF) << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF);
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT5, TEX_DIMS, 0, nullptr);
    // Only level 0 is converted from the ARGB picture. It has to be in place before
    // GrImageBuildMips, which makes the smaller levels from it.
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, TEX_DIMS, 1, 0);
    GrImageBuildMips(dxt, nullptr, GR_FORMAT_DXT5, TEX_DIMS, 1, 0, 0.5f);
    ImgByteArray file;
    GrImageWrite(&file, u"t.dds", dxt, nullptr, GR_FORMAT_DXT5, TEX_DIMS, 0);
    GrImageFree(dxt);
    GrImageFree(argb);
    // The bytes are copied out because the ImgByteArray ends with this function.
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

void FileToDevice(benchmark::State &state, GrFormat deviceFormat) {
    const std::vector<uint8_t> file = MakeDxt5File();
    // Four bytes a pixel at full size is the largest level in either format. Every level is
    // written from the start of this buffer, over the one before.
    std::vector<uint8_t> device(size_t(TEX_DIMS.x) * TEX_DIMS.y * 4);
    for (auto _ : state) {
        ImgBits bits = nullptr;
        GrFormat format;
        Coord2u dims;
        uint32_t levels = 0;
        if (!GrImageDecode(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels)) {
            state.SkipWithError("decode failed");
            return;
        }
        // The texture takes over the decoded pixels, so the loop doesn't free bits itself;
        // GrTextureClose ends each pass.
        HGrTexture tex = GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        const uint32_t id = GrTextureGetId(tex);
        uint32_t d[2], count, flags, chosen, bpp;
        DdiTextureGetInfo(id, d, &count, &flags);
        DdiTextureGetFormat(id, 0, &chosen, &bpp);
        // Whatever format the query reports, the copies below use the one being measured.
        if (deviceFormat != chosen)
            chosen = deviceFormat;
        for (uint32_t level = 0; level < count; ++level) {
            const Coord2u ld = ImgCalcLevelDims(Coord2u{d[0], d[1]}, level);
            // A DXT5 pitch covers a row of 4x4 blocks at 16 bytes each: 1024 pixels give 256 * 16
            // = 4096. A level 2 pixels wide divides to 0 blocks and is raised to 1, since it still
            // fills a block.
            const uint32_t pitch = chosen == GR_FORMAT_DXT5 ? std::max(1u, ld.x / 4) * 16 : ld.x * 4;
            DdiTextureBlt(id, device.data(), chosen, pitch, level);
        }
        benchmark::DoNotOptimize(device.data());
        GrTextureClose(tex);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["textures_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GrTextureFileToDeviceDxt5(benchmark::State &state) {
    FileToDevice(state, GR_FORMAT_DXT5);
}
BENCHMARK(BM_GrTextureFileToDeviceDxt5)->Unit(benchmark::kMillisecond);

void BM_GrTextureFileToDeviceArgb(benchmark::State &state) {
    FileToDevice(state, GR_FORMAT_ARGB8888);
}
BENCHMARK(BM_GrTextureFileToDeviceArgb)->Unit(benchmark::kMillisecond);

void BM_GrTextureSheetPack1000(benchmark::State &state) {
    // Mixed glyph-like sizes: 8x8 to 32x16.
    const Coord2u sizes[4] = {{8, 8}, {16, 8}, {16, 16}, {32, 16}};
    std::vector<ImgBits> images;
    for (const Coord2u &s : sizes) {
        ImgBits img = GrImageAlloc(GR_FORMAT_ARGB8888, s, 1, nullptr);
        for (uint32_t i = 0; i < s.x * s.y; ++i)
            static_cast<uint32_t *>(img[0])[i] = 0xFF000000u | i;
        images.push_back(img);
    }
    std::vector<CIGrTextureView *> views(SHEET_IMAGES);
    uint32_t placed = 0;
    for (auto _ : state) {
        // The images cover 250 * (64 + 128 + 256 + 512) = 240,000 pixels of the sheet's 524,288.
        CIGrTextureSheet *sheet = IGrTextureSheetCreate(Coord2u{1024, 512}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIP_LEVELS);
        placed = 0;
        for (uint32_t i = 0; i < SHEET_IMAGES; ++i) {
            const Coord2u s = sizes[i % 4];
            Rect2u rect;
            views[i] = IGrTextureSheetAdd(sheet, s, images[i % 4], GR_FORMAT_ARGB8888, s, 1, &rect);
            placed += views[i] != nullptr;
        }
        // Views go back before their sheet is released, and images that found no room left a null
        // here.
        for (CIGrTextureView *view : views)
            if (view)
                GrTextureViewRelease(view);
        IGrTextureSheetRelease(sheet);
    }
    // placed restarts on each pass, so this checks the last one.
    if (placed != SHEET_IMAGES)
        state.SkipWithError("images did not fit");
    state.SetItemsProcessed(int64_t(state.iterations()) * SHEET_IMAGES);
    for (ImgBits img : images)
        GrImageFree(img);
}
BENCHMARK(BM_GrTextureSheetPack1000)->Unit(benchmark::kMicrosecond);

}  // namespace
