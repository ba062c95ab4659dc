/*
 * Checks image lists: where an image lies in its texture, which index is handed out next, and how
 * layers and page materials come about. A test opens a list over existing art or starts an empty
 * one, takes indices from it, then asks for a material or texture together with the position and
 * size in texture coordinates. Lists go through Keep so that the fixture closes them; materials
 * and textures are closed by the test.
 */
#include "engine/frame/frimglist.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"

#include <gtest/gtest.h>

namespace {

class FrameImageListTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (HFrameImageList l : m_lists)
            FrameImageListClose(l);
    }
    HFrameImageList Keep(HFrameImageList l) {
        m_lists.push_back(l);
        return l;
    }
    std::vector<HFrameImageList> m_lists;
};

TEST_F(FrameImageListTest, ImagesLieInAGridHalfATexelInside) {
    struct Case {
        const char *name;
        bool art;
        Coord2u img, pageOrArt;
        uint32_t index;
        // Both are shares of the page. 256 texels hold 8 images of 32 in a row, so index 9 is
        // column 1, row 1 and starts at (32 + 0.5) / 256; half a texel off each side leaves 31.
        FrameTexPoint pos, dims;
    } cases[] = {
        {"art of 64 images", true, {32, 32}, {256, 256}, 9, {32.5f / 256, 32.5f / 256}, {31.0f / 256, 31.0f / 256}},
        {"empty list, one image per page", false, {24, 40}, {32, 64}, 3, {0.5f / 32, 0.5f / 64}, {23.0f / 32, 39.0f / 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HFrameImageList list = Keep(c.art ? FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, c.img, c.pageOrArt,
                                                                 u"art/icons.dds", 64)
                                          : FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, c.img));
        // Indices count up from 0, so the loop takes 0, 1 and 2 and stops once 3 is handed out; an
        // index not yet taken would assert.
        while (!c.art && FrameImageListAllocIndex(list) < c.index) {
        }
        FrameTexPoint dims, pos;
        HGrMaterial material = FrameImageListGetMaterial(list, c.index, &dims, &pos);
        ASSERT_NE(material, nullptr);
        GrMaterialClose(material);
        EXPECT_FLOAT_EQ(pos.u, c.pos.u);
        EXPECT_FLOAT_EQ(pos.v, c.pos.v);
        EXPECT_FLOAT_EQ(dims.u, c.dims.u);
        EXPECT_FLOAT_EQ(dims.v, c.dims.v);
        if (!c.art) {
            EXPECT_NE(FrameImageListGetPage(list, 0, 3), nullptr);  // image 3 alone on page 3
            EXPECT_EQ(FrameImageListGetPage(list, 0, 2), nullptr);
        }
    }
}

TEST_F(FrameImageListTest, FreedIndicesComeBackLastFirst) {
    HFrameImageList list = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {16, 16}));
    for (int i = 0; i < 8; ++i)
        FrameImageListAllocIndex(list);
    // Eight calls gave 0 to 7. The last one freed, 7, comes back first, then 5, and with nothing
    // left to reuse the count goes on at 8.
    FrameImageListFreeIndex(list, 5);
    FrameImageListFreeIndex(list, 7);
    EXPECT_EQ(FrameImageListAllocIndex(list), 7u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 5u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 8u);
    FrameImageListFreeIndex(list, 2);
    FrameTexPoint d, p;
    // Index 2 was handed out but is free again, while 9 was not handed out yet; the two fail on
    // different asserts.
    EXPECT_DEATH(FrameImageListGetMaterial(list, 2, &d, &p), "index != \\*ptr");
    EXPECT_DEATH(FrameImageListGetMaterial(list, 9, &d, &p), "index < m_nextIndex");
}

TEST_F(FrameImageListTest, AnImageTextureIsAPowerOfTwoWithTheImageAtTheTopLeft) {
    HFrameImageList list = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {24, 40}));
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 0, 0);
    const uint32_t index = FrameImageListAllocIndex(list);
    FrameTexPoint dims, pos;
    HGrTexture texture = FrameImageListCreateTexture(list, index, &dims, &pos);
    Coord2u size{};
    ASSERT_TRUE(GrTextureGetDims(texture, &size));
    EXPECT_EQ(size.x, 32u);
    EXPECT_EQ(size.y, 64u);
    EXPECT_FLOAT_EQ(dims.u, 23.0f / 32);
    EXPECT_FLOAT_EQ(dims.v, 39.0f / 64);
    EXPECT_FLOAT_EQ(pos.u, 0.5f / 32);
    EXPECT_FLOAT_EQ(pos.v, 0.5f / 64);
    GrTextureClose(texture);
}

TEST_F(FrameImageListTest, ASecondLayerRemakesThePageMaterial) {
    HFrameImageList list = Keep(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {16, 16}));
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 0, 0);
    const uint32_t index = FrameImageListAllocIndex(list);
    FrameTexPoint d, p;
    // The first material stays open until after the comparison, so the second cannot land at its
    // address and look equal.
    HGrMaterial one = FrameImageListGetMaterial(list, index, &d, &p);
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture source = GrTextureCreateSolidEx(&white, 0);
    FrameImageListSetImage(list, index, source, {0, 0}, 0, 0x2);
    GrTextureClose(source);
    HGrMaterial two = FrameImageListGetMaterial(list, index, &d, &p);
    EXPECT_NE(IGrMaterialFromHandle(one), IGrMaterialFromHandle(two));
    EXPECT_NE(FrameImageListGetPage(list, 1, 0), nullptr);
    GrMaterialClose(one);
    GrMaterialClose(two);
    // The list began with one layer and was given a second; a third does not fit.
    EXPECT_DEATH(FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 0, 0), "layer < LAYERS");
}

}  // namespace
