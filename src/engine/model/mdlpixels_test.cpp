// Models drawn on the OpenGL back-end: a file from the model writer with one
// geoset facing the camera on an ATEX texture, created through the archive,
// with and without an effect that adds a layer, and the placeholder column
// of a missing file. The expected pixels are worked out from the texture,
// the layers' operations and the submodel colour.
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlametwrite.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// The world's x and y are pixels (y up from the bottom row); the view looks
// along +z.
constexpr uint32_t W = 64, H = 64;
constexpr uint32_t TEX = 32;  // one texel per pixel: pixel centres are texel centres
constexpr float DEPTH = 200;
constexpr uint32_t BACKGROUND = 0xFF000000;

uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

// The first pixel off by more than the tolerance in a channel, or "".
std::string Compare(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want,
                    const std::vector<bool> &checked, int tolerance) {
    for (size_t i = 0; i < want.size(); ++i)
        for (int shift : {0, 8, 16})
            if (checked[i] && std::abs(int(Channel(got[i], shift)) - int(Channel(want[i], shift))) > tolerance) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%zu, %zu): got %08X, want %08X", i % W, i / W, got[i],
                              want[i]);
                return text;
            }
    return "";
}

class MdlPixelTest : public MdlTestGlFixture {
protected:
    MdlPixelTest() : MdlTestGlFixture(W, H, DEPTH, "ksmdlpix") {}
    std::u16string WriteModel(uint32_t id, const MdlExpGeometry &g, const std::u16string &texture) {
        return MdlTestPutModel(id, MdlTestModelFile(g, MdlExpSkeleton{}, {texture}));
    }
    // Creates the model and places its world slot 0 by the current matrix
    // of the world stack.
    HModel Place(const std::u16string &name) {
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreate(name.c_str(), at);
        m_models.push_back(h);
        HGrModel gr = ModelGetGrModel(h);
        GrModelSetTransform(gr, 0);
        GrModelSetFrustum(gr);
        return h;
    }
    std::vector<uint32_t> Draw(HModel h) {
        HGrModel gr = ModelGetGrModel(h);
        return GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { GrDeviceRenderModels(m_device, 1, &gr, 0); });
    }
};

// A quad of TEX x TEX pixels at (16, 16), facing the camera, textured with
// texel (x, y) of the image at pixel (16 + x, 16 + y) from the top left.
MdlExpGeometry FacingQuad(uint16_t layerWord) {
    // The device keeps the pixel centres of its Direct3D 9 heritage at
    // whole screen coordinates: half a pixel left and up puts them on the
    // texel centres.
    const float x0 = 15.5f, y0 = float(H) - 16 - TEX + 0.5f, x1 = x0 + TEX, y1 = y0 + TEX, z = 50;
    const float v[4][5] = {{x0, y0, z, 0, 1}, {x1, y0, z, 1, 1}, {x1, y1, z, 1, 0}, {x0, y1, z, 0, 0}};
    return MdlTestTexturedQuad(layerWord, v);
}

// The texture of the facing quad: a pattern of many colours written as an
// ATEX file at `path`. Answers its texels as the device gets them (ATEX
// holds block formats: the file is the DXT1 coding of the pattern).
std::vector<uint32_t> WritePattern(const std::u16string &path) {
    return MdlTestWriteAtex(path, TEX, [](uint32_t x, uint32_t y) {
        return 0xFF000000 | ((x * 37 + 20) & 0xFF) << 16 | ((y * 53 + 9) & 0xFF) << 8 | (((x + y) * 23) & 0xFF);
    });
}

// The frame of the facing quad whose texel t draws as shade(t).
template <class Shade>
std::vector<uint32_t> QuadFrame(const std::vector<uint32_t> &image, Shade shade) {
    std::vector<uint32_t> want(W * H, BACKGROUND);
    for (uint32_t y = 0; y < TEX; ++y)
        for (uint32_t x = 0; x < TEX; ++x) {
            uint32_t p = 0xFF000000;
            for (int shift : {0, 8, 16})
                p |= std::min(shade(Channel(image[y * TEX + x], shift), shift), 255u) << shift;
            want[(16 + y) * W + 16 + x] = p;
        }
    return want;
}

// Layer word 0x6: the texel modulated by the constant colour, which is the
// submodel colour (effect parameter 3 by default).
constexpr uint32_t SUBMODEL_COLOUR = 0xFF66667F;
uint32_t Modulated(uint32_t texel, int shift) {
    return uint32_t(float(texel) * float(Channel(SUBMODEL_COLOUR, shift)) / 255.0f + 0.5f);
}

TEST_F(MdlPixelTest, WrittenModelDrawsItsTextureTimesTheSubmodelColour) {
    const std::string dir = m_files.Dir() + "/tex.atex";
    const std::u16string texPath(dir.begin(), dir.end());
    const std::vector<uint32_t> image = WritePattern(texPath);
    ASSERT_EQ(image.size(), size_t(TEX) * TEX);

    HModel h = Place(WriteModel(0x2001, FacingQuad(0x6), texPath));
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    MdlTestPrepareTextures(h);
    ASSERT_TRUE(ModelIsMaterialReady(h));
    EXPECT_EQ(Compare(Draw(h), QuadFrame(image, Modulated), std::vector<bool>(W * H, true), 2), "");
}

// An effect of the archive's effect table adds a layer of one of its
// colours to the model's material; removing it draws the model as before.
TEST_F(MdlPixelTest, EffectLayerAddsItsColourUntilRemoved) {
    const std::string dir = m_files.Dir() + "/tex.atex";
    const std::u16string texPath(dir.begin(), dir.end());
    const std::vector<uint32_t> image = WritePattern(texPath);
    ASSERT_EQ(image.size(), size_t(TEX) * TEX);

    // File op 1 adds the layer's texel to what the layers before made; the
    // green saturates where the pattern is bright.
    constexpr uint32_t EFFECT = 7, ADDED = 0xFF20C090;
    AmetwFile table;
    table.colors = {0xFF000000, ADDED};
    AmetwEffect effect;
    effect.id = EFFECT;
    effect.layers = {{1, AMET_TEX_COLOR, 1, 0, 0}};
    table.effects = {effect};
    const std::vector<uint8_t> bytes = AmetwWrite(table);
    MdlTestWriteStream(MODEL_EFFECT_FILE_ID, 0, bytes);
    ModelEffectsLoad(MODEL_EFFECT_FILE_ID, nullptr);
    ASSERT_NE(ModelEffectTableGet(0)->header, nullptr);

    HModel h = Place(WriteModel(0x2003, FacingQuad(0x6), texPath));
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    MdlTestPrepareTextures(h);
    ModelEffectAdd(h, EFFECT);
    EXPECT_EQ(ModelEffectKey(MODEL_FROM_HANDLE(h)), EFFECT);
    ASSERT_TRUE(ModelIsMaterialReady(h));
    const std::vector<bool> all(W * H, true);
    const auto added = [](uint32_t texel, int shift) { return Modulated(texel, shift) + Channel(ADDED, shift); };
    EXPECT_EQ(Compare(Draw(h), QuadFrame(image, added), all, 2), "");

    ModelEffectRemove(h, EFFECT);
    ASSERT_TRUE(ModelIsMaterialReady(h));
    EXPECT_EQ(Compare(Draw(h), QuadFrame(image, Modulated), all, 2), "");
}

// A file not in the archive: the column of radius 36 seen from above is a
// square standing on its corners. Placed at the middle at half size.
TEST_F(MdlPixelTest, MissingFileDrawsThePlaceholderSilhouette) {
    char16_t missing[3];
    BuildArchiveFilePath(0x2002, missing);
    const float centre[3] = {W / 2.0f, H / 2.0f, 100}, half = 0.5f;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, half);
    HModel h = Place(missing);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    EXPECT_EQ(ModelHasGeometry(h), 0u);
    const std::vector<uint32_t> got = Draw(h);

    const float r = 36.0f * half;
    std::vector<uint32_t> want(W * H, BACKGROUND);
    std::vector<bool> checked(W * H, false);
    for (uint32_t row = 0; row < H; ++row)
        for (uint32_t x = 0; x < W; ++x) {
            const float px = float(x) + 0.5f, py = float(H - row) - 0.5f;
            const float d = std::fabs(px - centre[0]) + std::fabs(py - centre[1]);
            if (std::fabs(d - r) < 1.5f)
                continue;  // the edge's own pixels go either way
            checked[row * W + x] = true;
            want[row * W + x] = d < r ? 0xFFFFFFFF : BACKGROUND;
        }
    EXPECT_EQ(Compare(got, want, checked, 2), "");
}

}  // namespace
