// Fuzz target over files that may carry an interface image in chunk 4003:
// any bytes either give no image, a bad one, or an image the graphics core
// would take (dimensions and levels checked, every level readable).
#include <cstdlib>
#include <vector>

#include "composite/cpsicon.h"
#include "composite/testsupport/cpstesticons.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexfile.h"
#include "engine/model/mdlfile.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const CpsIconBytes image = CpsTestIconImage(4, 0xFF336699u);
    seeds->push_back(CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk(image)));
    seeds->push_back(CpsTestIconChunkFile(MDL_FILE_TYPE_UI_IMPOSTOR, CpsTestIconChunk(image, 24)));
    seeds->push_back(CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk({1, 2, 3})));
    seeds->push_back(image);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CompositeUiImage image{};
    const CompositeUiImageResult result = CompositeUiImageDecode(data, uint32_t(size), &image);
    if (result != COMPOSITE_UI_IMAGE_DECODED) {
        if (image.bits)
            abort();
        return 0;
    }
    if (!image.bits || !image.levels || GrTextureCheckDimsError(image.dims))
        abort();
    volatile uint8_t sink = 0;
    for (uint32_t level = 0; level < image.levels; ++level) {
        const uint32_t bytes = ImgCalcFormatLevelSize(image.format, image.dims, level);
        const auto *p = static_cast<const uint8_t *>(image.bits[level]);
        for (uint32_t i = 0; i < bytes; ++i)
            sink = sink ^ p[i];
    }
    GrImageFree(image.bits);
    return 0;
}
