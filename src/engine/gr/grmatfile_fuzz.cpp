// Fuzz target over material files: any bytes are made a material on the
// recording driver, as a model's material data is; the material answers
// its draw information, its passes and its device block without ending the
// process, and the device block it hands out can be read to its end.
#include <cstdlib>
#include <vector>

#include "engine/gr/grddi.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/testsupport/grmatfilebuild.h"
#include "engine/gr/testsupport/grtextest.h"
#include "fuzz/fuzzseed.h"

namespace {

volatile uint32_t s_sink;

class Fixture : public GrTexTest {
public:
    void Start() {
        SetUp();
        // Nothing reads the fixture's log here: lines would pile up.
        LogQueueDestroy(m_log);
        m_log = nullptr;
    }
    void TestBody() override {}
};

HGrTexture *Textures() {
    static HGrTexture s_textures[3];
    static Fixture *s_fixture = new Fixture;  // kept for the whole run
    static bool s_made = [] {
        s_fixture->Start();
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t argb = 0xFF000000u | (i + 1);
            s_textures[i] = GrTextureCreateSolid(&argb);
        }
        return true;
    }();
    (void)s_made;
    return s_textures;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    GrTestMatFile plain;
    seeds->push_back(plain.Build());
    GrTestMatFile f;
    f.textureCount = 2;
    f.texTransformRange = 1;
    f.sortCode = 4;
    f.fileFlags = 0x80 | 0x2;
    f.masks[1] = 0x3;
    f.layers = {{0, 0, 0, 0x400, 0}, {3, 1, -1, 0x1 | 0x4, 1}, {15, -2, -1, 0x100000, 1}};
    seeds->push_back(f.Build());
    GrTestMatFile bare;
    bare.withParams = false;
    bare.version = 3;
    bare.deviceBlock.clear();
    seeds->push_back(bare.Build());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Callers hand over data they hold; an empty block is theirs to refuse.
    if (size == 0 || size > (1u << 16))
        return 0;
    HGrTexture *textures = Textures();
    // An exact-size copy: reads past the image show up in the sanitizer.
    std::vector<uint8_t> image(data, data + size);
    const int32_t transforms[2] = {0, -1};
    const uint32_t textureCount = uint32_t(size % 4);
    HGrMaterial handle = GrMaterialCreateFromData(uint32_t(image.size()), image.data(), textureCount, textures,
                                                  uint32_t(size % 3), transforms, 0);
    if (!handle)
        return 0;
    CIGrMaterial *m = IGrMaterialFromHandle(handle);
    GrMaterialIsValid(m);
    GrMaterialGetTexArrayRange(m);
    GrMaterialGetTexTransformRange(m);
    GrMaterialDrawInfo info{};
    GrMaterialGetDrawInfo(m, &info);
    uint32_t counts[8] = {}, flags = 0, last = 0;
    DdiStageDef stages[8 * 8];
    for (uint32_t pass = 0; pass < 8 && !last; ++pass) {
        if (!GrShaderGetPass(info.shaderId, pass, counts, stages, &flags, &last))
            break;
    }
    uint32_t transformCount = 0;
    const int32_t *shaderTransforms = nullptr;
    const auto *chunk = static_cast<const uint8_t *>(
        DdiShaderGetFileChunk(info.shaderId, GR_MATFILE_CHUNK_DX9S, &flags, &transformCount, &shaderTransforms));
    if (chunk) {
        const uint32_t bytes = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 |
                               uint32_t(chunk[7]) << 24;
        for (uint32_t i = 0; i < bytes; ++i)
            s_sink = s_sink + chunk[8 + i];  // the whole block is the material's to read
    }
    for (uint32_t i = 0; shaderTransforms && i < transformCount; ++i)
        s_sink = s_sink + uint32_t(shaderTransforms[i]);
    GrMaterialClose(handle);
    return 0;
}
