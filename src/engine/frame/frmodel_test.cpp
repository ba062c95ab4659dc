/*
 * Checks the geometry built for frame models. One test draws a solid quad and compares pixels; the
 * others read vertex data back or count art loads. Those others hand their models to a shared
 * fixture, which closes them, flushes the art cache and resets the load count afterwards, so
 * cached art from one test does not change the counts of the next.
 */
#include "engine/frame/frmodel.h"

#include "engine/frame/testsupport/frgl.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtrans.h"

#include <gtest/gtest.h>
#include <array>
#include <cstring>

namespace {

TEST_F(FrGlTest, SolidQuadReachesThePixels) {
    const uint32_t red = 0xFFFF0000;
    HGrMaterial material = GrMaterialCreateSolid(&red, 0x3E0, 0);
    HGrModel model = FrameModelQuad({8, 8, 24, 16}, {0, 0}, {1, 1}, material);
    // The picture is drawn after this close, so the test relies on the model keeping the material
    // alive by itself.
    GrMaterialClose(material);
    const std::vector<uint32_t> pixels = Draw({model});
    HandleClose(HandleToRec(model));
    ExpectPicture(pixels, FrGlPicture(BLACK, {{8, 8, 24, 16, red}}));
}

}  // namespace

namespace {

// Vertices {x, y, z, u, v} of a content model.
std::vector<std::array<float, 5>> Vertices(HGrModel model) {
    GrIdObject *geometry = IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
    uint32_t count = 0, fvf = 0;
    const void *data = nullptr;
    GrGeosetGetVertexData(IGrIdObjectGetId(geometry), &count, &data, &fvf);
    // The copy below takes five floats, 20 bytes, per vertex, so with another vertex format the
    // values read back would mean nothing.
    EXPECT_EQ(fvf, 0x101u);
    std::vector<std::array<float, 5>> out(count);
    std::memcpy(out.data(), data, count * sizeof(out[0]));
    return out;
}

class FrameModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (HGrModel m : m_models)
            HandleClose(HandleToRec(m));
        FrameFlushArtCache();
        // Reading the load count also resets it, so the next test starts from zero.
        FrameModelArtLoads();
    }
    HGrModel Keep(HGrModel m) {
        m_models.push_back(m);
        return m;
    }
    std::vector<HGrModel> m_models;
};

TEST_F(FrameModelTest, QuadsPutThePicturesTopLeftAtTheTopLeftCorner) {
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateSolid(&white, 0x3E0, 0);
    auto quad = Vertices(Keep(FrameModelQuad({0, 0, 1, 1}, {0, 0}, {1, 1}, material)));
    GrMaterialClose(material);
    // Vertex 2 is the top-left (x0, y1) with (uL, vT).
    EXPECT_EQ(quad[2], (std::array<float, 5>{0, 1, 0, 0, 0}));
    EXPECT_EQ(quad[1], (std::array<float, 5>{1, 0, 0, 1, 1}));
    EXPECT_EQ(IGrModelGetTag(IGrModelFromHandle(m_models[0])), FRAME_MODEL_TAG);

    auto art = Vertices(Keep(FrameModelArtQuad({0, 0, 16, 16}, u"art/cut.dds", {64, 32}, {16, 0}, {16, 16}, 0, 0)));
    // Texture coordinates sit half a texel inside the cut. It starts at pixel 16 and is 16 wide in
    // art 64 wide, which gives 16.5/64 and 31.5/64.
    EXPECT_FLOAT_EQ(art[0][3], 16.5f / 64);   // uL
    EXPECT_FLOAT_EQ(art[1][3], 31.5f / 64);   // uR
    EXPECT_FLOAT_EQ(art[2][4], 0.5f / 32);    // vT at the top
    EXPECT_FLOAT_EQ(art[0][4], 15.5f / 32);   // vB at the bottom
}

TEST_F(FrameModelTest, NineGridBordersShareASmallRectangle) {
    struct Case {
        FrameRect rect;
        float inner0, inner1;
    } cases[] = {
        {{0, 0, 15, 40}, 7.5f, 7.5f},   // borders 10 + 10 in 15: both at the middle
        {{0, 0, 100, 40}, 10, 90},      // room enough: the borders keep their size
        {{0, 0, 12, 40}, 6, 6},
    };
    for (const Case &c : cases) {
        auto v = Vertices(Keep(FrameModelNineGrid(c.rect, {10, 10, 10, 10}, u"art/grid.dds", {64, 64}, 0, 0)));
        // Four rows of four vertices, bottom row first: 0 to 3 run from left to right, and 15
        // belongs to the top row.
        ASSERT_EQ(v.size(), 16u);
        EXPECT_FLOAT_EQ(v[1][0], c.inner0);
        EXPECT_FLOAT_EQ(v[2][0], c.inner1);
        EXPECT_FLOAT_EQ(v[0][3], 0.5f / 64);
        EXPECT_FLOAT_EQ(v[3][3], 1 - 0.5f / 64);
    }
    // Bottom row of vertices takes the bottom of the art.
    auto v = Vertices(m_models.back());
    EXPECT_GT(v[0][4], v[15][4]);
}

TEST_F(FrameModelTest, OutlineRepeatsItsPatternEvery32Units) {
    auto v = Vertices(Keep(FrameModelOutline({0, 0, 64, 16}, 0xFFFF0000, 0x0F0F0F0F)));
    ASSERT_EQ(v.size(), 8u);
    // The texture coordinate is the edge length over 32, so 64 units give 2 repeats and 16 units
    // give half of one.
    EXPECT_FLOAT_EQ(v[1][3], 2.0f);  // bottom edge: 64 units
    EXPECT_FLOAT_EQ(v[5][3], 0.5f);  // left edge: 16 units
}

TEST_F(FrameModelTest, ArtFilesLoadOnceUntilTheCacheIsFlushed) {
    FrameModelArtLoads();
    Keep(FrameModelArtQuad({0, 0, 8, 8}, u"art/Shared.dds", {8, 8}, {0, 0}, {8, 8}, 0, 0));
    Keep(FrameModelArtQuad({0, 0, 8, 8}, u"ART/shared.DDS", {8, 8}, {0, 0}, {8, 8}, 0, 0));
    // The two names differ only in letter case and must share one cache entry. This read resets
    // the count, so the load after the flush shows up as 1 again, not 2.
    EXPECT_EQ(FrameModelArtLoads(), 1u);
    FrameFlushArtCache();
    Keep(FrameModelArtQuad({0, 0, 8, 8}, u"art/shared.dds", {8, 8}, {0, 0}, {8, 8}, 0, 0));
    EXPECT_EQ(FrameModelArtLoads(), 1u);
}

}  // namespace
