// Fuzz target over cube texture files: the input (after a byte choosing
// whether the texture keeps its mip chain) is a DDS file read as a cube
// texture. A file that is damaged or declares faces no cube can have leaves
// the placeholder; either way every face and level the texture describes
// reads, and closing it releases it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

// A cube file of `format` written by our DDS writer: one face written, its
// bytes repeated for the other five and the cube's face flags set.
FuzzInput Cube(GrFormat format, Coord2u dims, uint32_t levels, uint8_t flags) {
    ImgBits face = GrImageAlloc(format, dims, levels, nullptr);
    ImgByteArray out;
    if (!ImgDdsWrite(face, nullptr, format, dims, levels, &out))
        abort();
    GrImageFree(face);
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    const size_t faceBytes = file.size() - 128;
    for (size_t i = 0; i < faceBytes; ++i)
        file[128 + i] = uint8_t(i * 7);
    for (uint32_t f = 1; f < 6; ++f)
        file.insert(file.end(), file.begin() + 128, file.begin() + 128 + long(faceBytes));
    ImgWrLe32(&file[112], 0x200 | 0xFC00);
    FuzzInput in{flags};
    in.insert(in.end(), file.begin(), file.end());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Cube(GR_FORMAT_DXT1, {4, 4}, 1, 0));
    seeds->push_back(Cube(GR_FORMAT_DXT1, {16, 16}, 5, 1));
    seeds->push_back(Cube(GR_FORMAT_ARGB8888, {8, 8}, 4, 0));
    seeds->push_back(Cube(GR_FORMAT_DXT5, {8, 8}, 1, 1));
    // Faces too small and not a power of two.
    seeds->push_back(Cube(GR_FORMAT_ARGB8888, {2, 2}, 1, 0));
    seeds->push_back(Cube(GR_FORMAT_ARGB8888, {8, 6}, 1, 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    char16_t path[600];
    FuzzScratchWrite("kscubefuzz", "cube.dds", data + 1, size - 1, path, 600);
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    const uint32_t live = GrTextureCubeGetLiveCount();
    HGrTextureCube cube = GrTextureCubeCreateFromFile(path, (data[0] & 1) ? GR_TEXTURE_NO_MIP_LEVELS : 0);
    const uint32_t id = GrTextureCubeViewFromHandle(cube)->m_data->m_id;
    // Describing the texture finishes its load.
    uint32_t dims[2] = {}, levels = 0, flags = 0;
    DdiTextureGetInfo(id, dims, &levels, &flags);
    if (!dims[0] || !dims[1] || !levels || levels > 32)
        abort();
    if (uint64_t(dims[0]) * dims[1] <= (1u << 20)) {
        std::vector<uint32_t> px(size_t(dims[0]) * dims[1]);
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t level = 0; level < levels; ++level) {
                const uint32_t w = std::max(1u, dims[0] >> level);
                DdiTextureCubeBlt(id, face, px.data(), GR_FORMAT_ARGB8888, 4 * w, level);
            }
        }
    }
    GrTextureCubeClose(cube);
    if (GrTextureCubeGetLiveCount() != live)
        abort();
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
