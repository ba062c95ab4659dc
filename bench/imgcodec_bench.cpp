// Image file codecs: decoding a 1024x1024 image per format (megapixels per
// second), ATEX writing with mip completion, and JPEG writing beside a plain
// libjpeg-turbo call on the same pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "engine/gr/img/imgcodec.h"

namespace {

// Each decode benchmark writes a generated image to memory with one codec, then times detecting
// and reading that file back through function pointers. The ATEX benchmarks time the writing side
// instead, with a full chain or with one level to be completed. The two JPEG benchmarks share a
// single static picture, so their rates and file sizes can be compared directly. The generated
// content comes from one running random state.
constexpr uint32_t SIDE = 1024;
// Counts level 0 only, about 1.05 megapixels, so the rates of the full-chain benchmarks leave out
// the smaller levels.
constexpr double MEGAPIXELS = double(SIDE) * SIDE / 1e6;

// The levels vectors own the pixels and ptrs points into them, with one extra null entry at the
// end. Moving an Image keeps these pointers valid because the vectors' storage moves along; a
// copy's pointers would still refer to the original's pixels.
struct Image {
    GrFormat format;
    Coord2u dims;
    std::vector<std::vector<uint8_t>> levels;
    std::vector<void *> ptrs;
    uint32_t palette[256];

    Image(GrFormat f, Coord2u d, uint32_t count) : format(f), dims(d), levels(count), ptrs(count + 1) {
        for (uint32_t l = 0; l < count; ++l) {
            levels[l].resize(size_t(ImgCodecLevelSize(f, d, l)));
            ptrs[l] = levels[l].data();
        }
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | (i * 0x010203u);
    }
    const void *const *Bits() const { return const_cast<const void *const *>(ptrs.data()); }
};

// Shared by all fills and not reset between them, so an image's exact bytes depend on which
// benchmarks ran earlier.
uint32_t s_seed = 1;
uint32_t Rand() {
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7FFF;
}

// Smooth gradients with a little noise and flat patches: roughly what
// textures and screenshots hold, so run-length coders see runs.
void FillPicture(Image *img) {
    uint32_t bpp = ImgCodecFmtBpp(img->format) / 8;
    for (uint32_t l = 0; l < img->levels.size(); ++l) {
        Coord2u d = ImgCodecLevelDims(img->dims, l);
        uint8_t *p = img->levels[l].data();
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x) {
                // Tiles of 64 x 64 pixels are flat when their column and row numbers add up to a
                // multiple of 3, such as (0, 0) and (1, 2). Their rows give run-length coders long
                // repeats.
                bool flat = ((x / 64) + (y / 64)) % 3 == 0;
                for (uint32_t c = 0; c < bpp; ++c)
                    *p++ = flat ? uint8_t(40 * c) : uint8_t((x * (c + 1) + y * (3 - c) + (Rand() & 3)) >> 2);
            }
    }
}

// Block images: a third solid colour blocks, the rest varied.
void FillBlocks(Image *img) {
    // DXT1 and DXTA blocks take 8 bytes, the others 16. In a 16-byte block the colour half follows
    // 8 bytes of alpha, hence the offset co.
    uint32_t bb = (img->format == GR_FORMAT_DXT1 || img->format == GR_FORMAT_DXTA) ? 8 : 16;
    uint32_t co = img->format == GR_FORMAT_DXT1 ? 0 : 8;
    for (auto &level : img->levels)
        for (size_t b = 0; b + bb <= level.size(); b += bb) {
            uint8_t *blk = level.data() + b;
            for (uint32_t i = 0; i < bb; ++i)
                blk[i] = uint8_t(Rand());
            // Writes the little-endian endpoints 0x841F and 0x841E, then zero indices, so all 16
            // pixels take the first endpoint. The first being the larger keeps a DXT1 block in its
            // opaque four-colour mode.
            if (Rand() % 3 == 0) {
                blk[co] = 0x1F;
                blk[co + 1] = 0x84;
                blk[co + 2] = 0x1E;
                blk[co + 3] = 0x84;
                memset(blk + co + 4, 0, 4);
            }
        }
}

using Writer = bool (*)(const void *const *, const uint32_t *, GrFormat, Coord2u, uint32_t, ImgByteArray *);
using Detect = bool (*)(const void *, uint32_t, GrFormat *, Coord2u *, uint32_t *);
using Read = bool (*)(const void *, uint32_t, GrFormat, Coord2u, uint32_t, void *const *, uint32_t *);

// Drops the sixth argument of ImgDdsDetect so that it fits the Detect pointer type.
bool DdsDetectFlat(const void *d, uint32_t n, GrFormat *f, Coord2u *dims, uint32_t *l) {
    return ImgDdsDetect(d, n, f, dims, l, nullptr);
}

// The writer, detector and reader must belong to the same file type. Encoding and both allocations
// happen before the loop, so only detection and reading are timed.
void DecodeBench(benchmark::State &state, Writer writer, Detect detect, Read read, GrFormat format,
                 uint32_t levels) {
    Image src(format, {SIDE, SIDE}, levels);
    // Relies on the block formats being numbered from GR_FORMAT_DXT1 upwards, after the plain
    // ones.
    if (format >= GR_FORMAT_DXT1)
        FillBlocks(&src);
    else
        FillPicture(&src);
    ImgByteArray file;
    if (!writer(src.Bits(), src.palette, format, src.dims, levels, &file)) {
        state.SkipWithError("write failed");
        return;
    }
    // Sized from the requested format, while the read below goes by what detect reports, so the
    // two must agree on format, size and level count.
    Image out(format, src.dims, levels);
    for (auto _ : state) {
        GrFormat f;
        Coord2u d;
        uint32_t l;
        // read runs only after a successful detect, since f, d and l have no values before that. A
        // palette is passed for P8 alone.
        bool ok = detect(file.Ptr(), file.Count(), &f, &d, &l) &&
                  read(file.Ptr(), file.Count(), f, d, l, out.ptrs.data(), f == GR_FORMAT_P8 ? out.palette : nullptr);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["Mpx/s"] = benchmark::Counter(MEGAPIXELS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kb"] = double(file.Count()) / 1024;
}

void BM_DecodeAtexDxt1(benchmark::State &s) { DecodeBench(s, ImgAtexWriteAtex, ImgAtexDetect, ImgAtexRead, GR_FORMAT_DXT1, 1); }
void BM_DecodeAtexDxt5(benchmark::State &s) { DecodeBench(s, ImgAtexWriteAtex, ImgAtexDetect, ImgAtexRead, GR_FORMAT_DXT5, 1); }
void BM_DecodeDdsDxt5(benchmark::State &s) { DecodeBench(s, ImgDdsWrite, DdsDetectFlat, ImgDdsRead, GR_FORMAT_DXT5, 1); }
void BM_DecodeDdsArgb(benchmark::State &s) { DecodeBench(s, ImgDdsWrite, DdsDetectFlat, ImgDdsRead, GR_FORMAT_ARGB8888, 1); }
void BM_DecodeBmpRgb(benchmark::State &s) { DecodeBench(s, ImgBmpWriteBmp, ImgBmpDetect, ImgBmpRead, GR_FORMAT_RGB888, 1); }
// P8 has one byte a pixel, so the flat tiles become runs of index 0 for the run-length writer.
void BM_DecodeBmpRle8(benchmark::State &s) { DecodeBench(s, ImgBmpWriteRle, ImgBmpDetect, ImgBmpRead, GR_FORMAT_P8, 1); }
void BM_DecodeTgaArgb(benchmark::State &s) { DecodeBench(s, ImgTgaWrite, ImgTgaDetect, ImgTgaRead, GR_FORMAT_ARGB8888, 1); }
void BM_DecodePcxRgb(benchmark::State &s) { DecodeBench(s, ImgPcxWrite, ImgPcxDetect, ImgPcxRead, GR_FORMAT_RGB888, 1); }
void BM_DecodeDcxRgb(benchmark::State &s) { DecodeBench(s, ImgDcxWrite, ImgDcxDetect, ImgDcxRead, GR_FORMAT_RGB888, 1); }
void BM_DecodePsdArgb(benchmark::State &s) { DecodeBench(s, ImgPsdWrite, ImgPsdDetect, ImgPsdRead, GR_FORMAT_ARGB8888, 1); }

BENCHMARK(BM_DecodeAtexDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAtexDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDdsDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDdsArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmpRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmpRle8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTgaArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePcxRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDcxRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePsdArgb)->Unit(benchmark::kMillisecond);

void BM_AtexWriteFullChain(benchmark::State &state) {
    // 11 levels is the full chain from 1024 down to 1. FillBlocks fills each level on its own, so
    // the smaller ones are not reductions of level 0.
    Image src(GR_FORMAT_DXT5, {SIDE, SIDE}, 11);
    FillBlocks(&src);
    ImgByteArray file;
    for (auto _ : state)
        benchmark::DoNotOptimize(ImgAtexWriteAtex(src.Bits(), nullptr, GR_FORMAT_DXT5, src.dims, 11, &file));
    state.counters["Mpx/s"] = benchmark::Counter(MEGAPIXELS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AtexWriteFullChain)->Unit(benchmark::kMillisecond);

// A single-level ATEX file completed to its full chain and written back.
void BM_AtexBloat(benchmark::State &state) {
    Image src(GR_FORMAT_DXT1, {SIDE, SIDE}, 1);
    FillBlocks(&src);
    ImgByteArray single;
    // The one-level input is written once; the loop reads it again on each pass and leaves it
    // unchanged.
    ImgAtexWriteAtex(src.Bits(), nullptr, GR_FORMAT_DXT1, src.dims, 1, &single);
    ImgByteArray out;
    for (auto _ : state)
        if (!ImgAtexBloat(single.Count(), single.Ptr(), &out, nullptr))
            state.SkipWithError("bloat failed");
    state.counters["Mpx/s"] = benchmark::Counter(MEGAPIXELS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AtexBloat)->Unit(benchmark::kMillisecond);

// Built on the first call and kept, so later calls cost nothing and both JPEG benchmarks encode
// identical pixels.
Image &Screenshot() {
    static Image s_img = [] {
        Image img(GR_FORMAT_XRGB8888, {SIDE, SIDE}, 1);
        FillPicture(&img);
        return img;
    }();
    return s_img;
}

void BM_JpegWrite(benchmark::State &state) {
    Image &img = Screenshot();
    ImgByteArray out;
    for (auto _ : state)
        benchmark::DoNotOptimize(ImgJpegWrite(img.Bits(), nullptr, GR_FORMAT_XRGB8888, img.dims, 1, &out));
    state.counters["Mpx/s"] = benchmark::Counter(MEGAPIXELS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kb"] = double(out.Count()) / 1024;
}
BENCHMARK(BM_JpegWrite)->Unit(benchmark::kMillisecond);

// The same pixels through libjpeg-turbo's own memory destination.
void BM_JpegPlainLibjpeg(benchmark::State &state) {
    Image &img = Screenshot();
    // Declared outside the loop so the last pass's size is still there for the file_kb counter.
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error manager has to be set before jpeg_create_compress, which may already report
        // errors through it.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        // A null pointer and zero size make libjpeg allocate the output buffer itself. It then
        // belongs to the caller, which is why each pass ends with free.
        unsigned char *mem = nullptr;
        size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = SIDE;
        c.image_height = SIDE;
        c.input_components = 4;
        // A libjpeg-turbo colour space: blue, green, red and an ignored byte, matching XRGB8888 in
        // little-endian memory. It must be set before jpeg_set_defaults, which picks the JPEG
        // colour space from it.
        c.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&c);
        // Comes after jpeg_set_defaults, which would otherwise put the default quality back.
        jpeg_set_quality(&c, 95, TRUE);
        jpeg_start_compress(&c, TRUE);
        // The library advances next_scanline as it accepts rows; each row starts 4096 bytes after
        // the last.
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = static_cast<uint8_t *>(img.ptrs[0]) + size_t(c.next_scanline) * SIDE * 4;
            jpeg_write_scanlines(&c, &row, 1);
        }
        // Finishing flushes the remaining output and stores the final mem and size, so neither may
        // be used earlier.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        free(mem);
    }
    state.counters["Mpx/s"] = benchmark::Counter(MEGAPIXELS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_kb"] = double(size) / 1024;
}
BENCHMARK(BM_JpegPlainLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
