/*
 * Tests the texture sheet's packing and its copying of images. Rectangles are checked by their
 * exact coordinates, which depend on the order of the requests, and by the free texel count before
 * and after. Images are then added to a small sheet and read back from the driver to show which
 * texels were written.
 */
#include "engine/gr/grtex2d.h"

#include "engine/gr/grimage.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class GrTexSheetTest : public GrTexTest {
protected:
    static bool Same(Rect2u a, Rect2u b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }
};

TEST_F(GrTexSheetTest, GuillotineCutsPlaceAndMergeRectangles) {
    HGrTextureSheet sheet = GrTextureSheetCreate(Coord2u{256, 256});
    Rect2u r{};
    HGrTexture wide = GrTextureSheetAlloc(sheet, Coord2u{256, 16}, &r);
    EXPECT_TRUE(Same(r, Rect2u{0, 0, 256, 16}));
    // The strip at the top is taken, so the 256x240 rest is cut into a 16-row strip and 64 columns
    // are taken from that.
    HGrTexture next = GrTextureSheetAlloc(sheet, Coord2u{64, 16}, &r);
    EXPECT_TRUE(Same(r, Rect2u{0, 16, 64, 32}));
    EXPECT_EQ(GrTextureGetId(wide), GrTextureGetId(next));
    CIGrTextureSheet *ptr = GrTextureSheetFromHandle(sheet);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(ptr), 256u * 256 - 256 * 16 - 64 * 16);
    // Giving both back merges the cuts: the whole sheet fits again.
    GrTextureClose(next);
    // Closing the 64x16 rectangle could merge only up to the 256x240 rest, because this strip was
    // still used. Freeing it joins the two into the root.
    GrTextureClose(wide);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(ptr), 256u * 256);
    HGrTexture all = GrTextureSheetAlloc(sheet, Coord2u{256, 256}, &r);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    // With no texel free, both calls fail on the area test before any search.
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, Coord2u{1, 1}));
    EXPECT_EQ(GrTextureSheetAlloc(sheet, Coord2u{1, 1}, &r), nullptr);
    GrTextureClose(all);

    // A tall first rectangle cuts vertically.
    HGrTexture tall = GrTextureSheetAlloc(sheet, Coord2u{16, 256}, &r);
    EXPECT_TRUE(Same(r, Rect2u{0, 0, 16, 256}));
    HGrTexture beside = GrTextureSheetAlloc(sheet, Coord2u{240, 256}, &r);
    EXPECT_TRUE(Same(r, Rect2u{16, 0, 256, 256}));
    GrTextureClose(beside);
    GrTextureClose(tall);

    // A fit test of a large area answers without searching; a probe leaves
    // the free space as it was.
    HGrTexture corner = GrTextureSheetAlloc(sheet, Coord2u{16, 16}, &r);
    // 200x200 is over a quarter of the sheet, so the free count answers; 32x32 is below it and is
    // searched for; 256x256 needs 65536 texels while 65280 are free.
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, Coord2u{200, 200}));
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, Coord2u{32, 32}));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, Coord2u{256, 256}));
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(ptr), 256u * 256 - 256);
    // Views outliving their sheet free only their record.
    GrTextureSheetClose(sheet);
    // Runs the release callback after the sheet is gone, the path on which the record deletes
    // itself.
    GrTextureClose(corner);
}

TEST_F(GrTexSheetTest, AddedImagesLandInTheirRectangles) {
    CIGrTextureSheet *sheet = IGrTextureSheetCreate(Coord2u{64, 64}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIP_LEVELS);
    ImgBits image = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, nullptr);
    for (uint32_t i = 0; i < 256; ++i)
        static_cast<uint32_t *>(image[0])[i] = 0xFFFF0000u;
    Rect2u first{}, second{};
    CIGrTextureView *a = IGrTextureSheetAdd(sheet, Coord2u{32, 16}, image, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1,
                                            &first);
    // Same height as the first, so it takes the other half of the 64x16 strip, at x 32.
    CIGrTextureView *b = IGrTextureSheetAdd(sheet, Coord2u{32, 16}, image, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1,
                                            &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t id = GrTextureViewGetId(a);
    std::vector<uint32_t> px = DriverRead(id, 0);
    // Opaque red has every channel at its minimum or maximum, so it comes back unchanged from the
    // sheet's 4-bit channels.
    EXPECT_EQ(px[second.y0 * 64 + second.x0], 0xFFFF0000u);
    EXPECT_EQ(px[(first.y0 + 15) * 64 + first.x0 + 15], 0xFFFF0000u);
    EXPECT_EQ(px[first.y0 * 64 + first.x0 + 16], 0u);  // reserved, not written
    // An image wider than its rectangle is refused, unlike a taller one, which is clipped.
    EXPECT_DEATH(IGrTextureSheetAdd(sheet, Coord2u{8, 8}, image, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, &first),
                 "dataDims.x <= dims.x");
    GrTextureViewRelease(a);
    GrTextureViewRelease(b);
    IGrTextureSheetRelease(sheet);
    GrImageFree(image);
}

}  // namespace
