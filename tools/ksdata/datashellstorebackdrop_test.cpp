// A store backdrop as packed, drawn on the OpenGL back-end over a plain
// colour at the model alphas the store gives it: none shows the colour
// alone, full shows the scene's own texel, and the store's faint 0.4 mixes
// the two by that share.
#include "ksdata/datashellstorebackdrop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t BACKGROUND = 0xFF3050A0;

int Channel(uint32_t c, int shift) {
    return int((c >> shift) & 0xFF);
}

uint32_t Mix(uint32_t texel, uint32_t under, uint32_t alpha) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t((Channel(texel, shift) * int(alpha) + Channel(under, shift) * int(255 - alpha) + 127) / 255)
               << shift;
    return out;
}

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(got, shift) - Channel(want, shift)) > 4)
            return false;
    return true;
}

class DataStoreBackdropPixelTest : public MdlTestGlFixture {
protected:
    DataStoreBackdropPixelTest() : MdlTestGlFixture(W, H, 200, "ksbackdrop") {}
};

TEST_F(DataStoreBackdropPixelTest, ModelAlphaFadesTheSceneOverWhatLiesBehind) {
    std::vector<DataFile> files;
    DataStoreBackdropFiles(&files);
    for (const DataFile &f : files)
        MdlTestWriteStream(f.fileId, f.stream, f.bytes);
    // A scene whose texels around its middle are one colour, so that the
    // middle pixel's texel does not depend on filtering or orientation.
    uint32_t scene = DATA_STORE_BACKDROPS, texel = 0;
    for (uint32_t i = 0; i < DATA_STORE_BACKDROPS && scene == DATA_STORE_BACKDROPS; ++i) {
        const DataImage picture = DataStoreBackdropPicture(i);
        const uint32_t cx = picture.width / 2, cy = picture.height / 2;
        const uint32_t middle = picture.pixels[cy * picture.width + cx];
        bool plain = true;
        for (uint32_t y = cy - 4; y <= cy + 4; ++y)
            for (uint32_t x = cx - 4; x <= cx + 4; ++x)
                plain &= picture.pixels[y * picture.width + x] == middle;
        if (plain) {
            scene = i;
            texel = middle;
        }
    }
    ASSERT_LT(scene, DATA_STORE_BACKDROPS) << "no scene is plain around its middle";
    ASSERT_NE(texel & 0xFFFFFF, BACKGROUND & 0xFFFFFF);

    // The plane stands across x = 60 facing the store's camera: the view
    // looks along +z with x and y in pixels, so the plane's y runs along the
    // screen, its -z up it and its x into the depth, a unit a pixel.
    const float row0[4] = {0, -1, 0, W / 2.0f}, row1[4] = {0, 0, -1, H / 2.0f}, row2[4] = {1, 0, 0, 40};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreate(MdlTestArchivePath(DATA_STORE_BACKDROP_MODELS[scene]).c_str(), at);
    m_models.push_back(h);
    HGrModel gr = ModelGetGrModel(h);
    GrModelSetTransform(gr, 0);
    GrModelSetFrustum(gr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    MdlTestPrepareTextures(h);
    ASSERT_TRUE(ModelIsMaterialReady(h));

    for (const uint32_t alpha : {0u, 102u, 255u}) {
        SCOPED_TRACE(alpha);
        GrModelSetAlpha(gr, uint8_t(alpha));
        const std::vector<uint32_t> frame = MdlTestDrawList(m_device, W, H, BACKGROUND, 1, &gr);
        const uint32_t want = Mix(texel, BACKGROUND, alpha);
        for (const uint32_t y : {H / 2 - 2, H / 2 + 1})
            for (const uint32_t x : {W / 2 - 2, W / 2 + 1}) {
                const uint32_t got = frame[y * W + x];
                EXPECT_TRUE(Near(got, want)) << "pixel (" << x << ", " << y << ") is " << std::hex << got
                                             << ", want " << want;
            }
    }
}

}  // namespace
