// Fuzz target over the minimap's chunk images: any bytes as an archive
// image. What decodes is DXT1 afterwards (converted when it was not), and
// every block a chunk copy reads lies inside it when it has the chunk size.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gr/grimage.h"
#include "fuzz/fuzzseed.h"
#include "ui/game/compass/compassmap.h"

namespace {

FuzzInput Image(GrFormat format, uint32_t side, uint32_t argb) {
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {side, side}, 1, nullptr);
    for (uint32_t i = 0; i < side * side; ++i)
        static_cast<uint32_t *>(pixels[0])[i] = argb;
    ImgBits bits = pixels;
    if (format != GR_FORMAT_ARGB8888) {
        bits = GrImageAlloc(format, {side, side}, 1, nullptr);
        GrImageBlt(bits, nullptr, format, pixels, nullptr, GR_FORMAT_ARGB8888, {side, side}, 1, 0);
    }
    ImgByteArray data;
    GrImageWrite(&data, u"chunk.dds", bits, nullptr, format, {side, side}, 1);
    if (bits != pixels)
        GrImageFree(bits);
    GrImageFree(pixels);
    return FuzzInput(data.Ptr(), data.Ptr() + data.Count());
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Image(GR_FORMAT_DXT1, 16, 0xFF336699));
    seeds->push_back(Image(GR_FORMAT_ARGB8888, 8, 0xFF996633));
    seeds->push_back(Image(GR_FORMAT_DXT1, 4, 0xFF000000));
    // A TGA whose header declares far more texels than a map has.
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    memset(pixels[0], 0x40, 64);
    ImgByteArray tga;
    GrImageWrite(&tga, u"big.tga", pixels, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1);
    GrImageFree(pixels);
    FuzzInput big(tga.Ptr(), tga.Ptr() + tga.Count());
    const uint16_t side = 8224;
    memcpy(&big[12], &side, 2);
    memcpy(&big[14], &side, 2);
    seeds->push_back(big);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CompassDxt1Image image;
    if (!CompassDecodeDxt1Image(uint32_t(size), data, &image))
        return 0;
    if (!image.bits || !image.width || !image.height)
        std::abort();
    // Reads every block once, as a copy of the whole image would.
    const auto *blocks = static_cast<const uint8_t *>(image.bits[0]);
    const size_t count = size_t((image.width + 3) / 4) * ((image.height + 3) / 4);
    uint8_t sum = 0;
    for (size_t i = 0; i < count * COMPASS_MAP_BLOCK_BYTES; ++i)
        sum = uint8_t(sum + blocks[i]);
    volatile uint8_t keep = sum;
    (void)keep;
    CompassFreeDxt1Image(&image);
    return 0;
}
