/*
 * Tests textures from two sides: through the handle and view calls that engine code uses, and
 * through the Ddi calls that read the same texture by its id. Each test creates its textures,
 * checks the format, size, texels or counts they report, and closes every handle it made. The
 * closing matters because the live, pending and absent counts are global, not per texture. The
 * cases cover substitute formats, a file that cannot be read yet, sharing between handles, views
 * and data, and solid colours.
 */
#include "engine/gr/grtex.h"

#include "base/rtl/rtlfile.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

class GrTexViewTest : public GrTexTest {};

TEST_F(GrTexViewTest, FormatCandidatesFollowTheSubstituteList) {
    const GrFormat A8888 = GR_FORMAT_ARGB8888, X8888 = GR_FORMAT_XRGB8888, A4444 = GR_FORMAT_ARGB4444,
                   A1555 = GR_FORMAT_ARGB1555, R888 = GR_FORMAT_RGB888, R565 = GR_FORMAT_RGB565,
                   X1555 = GR_FORMAT_XRGB1555, AL = GR_FORMAT_A8L8;
    const std::vector<GrFormat> lumList = {AL, A4444, A8888};
    const std::vector<GrFormat> noAlphaList = {R565, X1555, A1555, A4444, R888, X8888, A8888};
    const std::vector<GrFormat> dxtList = {A4444, A8888};
    // Row f belongs to format value f, so the rows must stay in the order of those values.
    // XRGB8888, for example, gets noAlphaList without itself, which leaves six entries.
    const std::vector<std::vector<GrFormat>> expected = {
        {A4444},                                       // ARGB8888
        {R565, X1555, A1555, A4444, R888, A8888},      // XRGB8888
        {A8888},                                       // ARGB4444
        {A4444, A8888},                                // ARGB1555
        {A8888, R565, X1555, A1555, A4444},            // RGB888: never XRGB8888
        {X1555, A1555, A4444, R888, X8888, A8888},     // RGB565
        {A1555, R565, A4444, R888, X8888, A8888},      // XRGB1555
        noAlphaList,                                   // R32F
        lumList,                                       // A8L8 offers itself again
        lumList,                                       // A4L4
        lumList,                                       // AL8
        {AL, R565, X1555, A1555, A4444, R888, X8888, A8888},  // L8
        {A4444, A8888},                                // A8
        {A1555, A4444, A8888},                         // P8
        {},                                            // V8U8: signed, none
        {GR_FORMAT_DXT3, A1555, A4444, A8888},         // DXT1
        dxtList, dxtList, dxtList, dxtList,            // DXT2-DXT5
        {GR_FORMAT_DXT5, A4444, A8888},                // DXTA
        noAlphaList, noAlphaList,                      // DXTL, DXTN
    };
    // Guards expected[f] below: with a format added but no row for it, the loop would read past
    // the end of the table.
    ASSERT_EQ(expected.size(), size_t(GR_FORMATS));
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        SCOPED_TRACE(f);
        // Render targets report their format without texels.
        HGrTexture tex = GrTextureCreateRenderTargetEx(Coord2u{8, 8}, f, false);
        const uint32_t id = GrTextureGetId(tex);
        std::vector<GrFormat> got;
        // 99 matches no expected answer, so a call that returns true but leaves its outputs alone
        // is caught.
        uint32_t format = 99, bits = 99;
        ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bits));
        EXPECT_EQ(format, f);
        EXPECT_EQ(bits, ImgFmtBitsPerPixel(f));
        // Index 0 was the texture's own format; from 1 on come the substitutes, until the call
        // returns false. For V8U8 the call already fails at index 1 and got stays empty.
        for (uint32_t index = 1; DdiTextureGetFormat(id, index, &format, &bits); ++index) {
            EXPECT_EQ(bits, ImgFmtBitsPerPixel(format));
            got.push_back(format);
            // Stops a list that never ends. The longest row, L8, has eight entries, so 20 leaves
            // room.
            ASSERT_LT(index, 20u);
        }
        EXPECT_EQ(got, expected[f]);
        // The failing call writes its outputs too: GR_FORMATS and 0 bits replace the last good
        // pair.
        EXPECT_EQ(format, GR_FORMATS);
        EXPECT_EQ(bits, 0u);
        GrTextureClose(tex);
    }
}

TEST_F(GrTexViewTest, TextureStillLoadingIsAFourByFourDxt1) {
    // An archive file that cannot be read yet keeps the texture pending.
    char16_t archivePath[3];
    BuildArchiveFilePath(0x1234, archivePath);
    HGrTexture tex = GrTextureCreateFromFile(archivePath, 0);
    const uint32_t id = GrTextureGetId(tex);
    uint32_t dims[2], levels, flags, format, bits;
    DdiTextureGetInfo(id, dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(dims[1], 4u);
    EXPECT_EQ(levels, 1u);
    ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bits));
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    EXPECT_EQ(bits, 4u);
    // The substitutes follow from the reported DXT1, as in the DXT1 row of the table above.
    ASSERT_TRUE(DdiTextureGetFormat(id, 1, &format, &bits));
    EXPECT_EQ(format, GR_FORMAT_DXT3);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(DdiTextureGetType(id), DDI_TEXTURE_2D);
    // The driver reads the placeholder: the all-0xFF DXT1 block is transparent.
    for (uint32_t px : DriverRead(id, 0))
        EXPECT_EQ(px >> 24, 0u);
    // Waiting for a file is not an error, so nothing about it may reach the log.
    EXPECT_EQ(LogCount(u"Texture"), 0u);
    // Waiting for a download: pending, and known to be absent.
    EXPECT_EQ(GrTextureGetPendingFileCount(), 1u);
    EXPECT_EQ(GrTextureGetAbsentFileCount(), 1u);
    EXPECT_TRUE(DdiTextureExists(id));
    EXPECT_FALSE(DdiTextureExists(0));
    // This is the only handle, so closing it ends the texture and also takes its file out of the
    // absent count.
    GrTextureClose(tex);
    EXPECT_FALSE(DdiTextureExists(id));
    EXPECT_EQ(GrTextureGetAbsentFileCount(), 0u);
}

// The live count follows texture data, not handles or views: two handles on the solid texture
// still count as one.
TEST_F(GrTexViewTest, ViewsShareDataAndReleaseIt) {
    const uint32_t red = 0xFFFF0000u;
    HGrTexture solid = GrTextureCreateSolid(&red);
    // Not modifiable: the duplicate is a handle on the same view.
    HGrTexture dup = GrTextureDuplicate(solid);
    EXPECT_EQ(GrTextureViewFromHandle(dup), GrTextureViewFromHandle(solid));
    // Modifiable: a new view on the same data.
    HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{8, 8}, 0, 0);
    HGrTexture emptyDup = GrTextureDuplicate(empty);
    EXPECT_NE(GrTextureViewFromHandle(emptyDup), GrTextureViewFromHandle(empty));
    // The id belongs to the data, so two views on the same data report the same one.
    EXPECT_EQ(GrTextureGetId(emptyDup), GrTextureGetId(empty));

    // A callback runs with its context before the view lets go of its data.
    struct Seen {
        uint32_t calls = 0;
        uint32_t liveAtCall = 0;
    } seen;
    CIGrTextureView *view = GrTextureViewCreate(GrTextureDataFromHandle(empty), false);
    // The only reference taken on this view; the release below drops it, which ends the view and
    // runs the callback.
    GrTextureViewAddRef(view);
    GrTextureViewSetCallback(
        view,
        [](CIGrTextureView *, void *context) {
            auto *s = static_cast<Seen *>(context);
            ++s->calls;
            s->liveAtCall = GrTextureGetLiveCount();
        },
        &seen);
    GrTextureViewRelease(view);
    EXPECT_EQ(seen.calls, 1u);
    // The two are the solid and the empty data. Both still have open handles here.
    EXPECT_EQ(seen.liveAtCall, 2u);
    // Without a callback the view still releases its ownership.
    GrTextureClose(empty);
    GrTextureClose(emptyDup);
    // Only the solid data is left, which also shows that the view released above gave up its
    // ownership of the empty data.
    EXPECT_EQ(GrTextureGetLiveCount(), 1u);
    GrTextureClose(dup);
    GrTextureClose(solid);
}

TEST_F(GrTexViewTest, SolidColoursPickTheirBlock) {
    struct Case {
        uint32_t argb;
        GrFormat format;
    } const cases[] = {{0x00123456u, GR_FORMAT_DXT1}, {0xFF00FF00u, GR_FORMAT_DXT1}, {0x80FF0000u, GR_FORMAT_DXT5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argb);
        uint8_t block[16];
        EXPECT_EQ(GrSolidBlockEncode(c.argb, block), c.format);
        if (!(c.argb >> 24)) {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(block[i], 0xFF);
        }
        if (c.format == GR_FORMAT_DXT5) {
            // Bytes 0 and 1 of a DXT5 block are its alpha end points, and the next six hold the
            // texel indices. With all indices 0 each texel takes the first end point, 0x80.
            EXPECT_EQ(block[0], 0x80);
            EXPECT_EQ(block[1], 0x80);
            for (int i = 2; i < 8; ++i)
                EXPECT_EQ(block[i], 0);
        }
        HGrTexture tex = GrTextureCreateSolidEx(&c.argb, 0);
        const uint32_t id = GrTextureGetId(tex);
        uint32_t dims[2], levels, flags;
        DdiTextureGetInfo(id, dims, &levels, &flags);
        // A full chain from 4x4: 4x4, 2x2 and 1x1.
        EXPECT_EQ(levels, 3u);
        for (uint32_t level = 0; level < 3; ++level) {
            std::vector<uint32_t> px = DriverRead(id, level);
            // A transparent colour is the transparent all-0xFF block.
            if (c.argb >> 24) {
                // Pure red and pure green survive the 5:6:5 end points of a DXT block exactly, so
                // no tolerance is needed. Other colours might need one.
                EXPECT_EQ(px[0] & 0xFFFFFFu, c.argb & 0xFFFFFFu) << level;
            }
            EXPECT_NEAR(int(px[0] >> 24), int(c.argb >> 24), 1) << level;
        }
        GrTextureClose(tex);
    }
    const uint32_t blue = 0xFF0000FFu;
    HGrTextureCube cube = GrTextureCubeCreateSolid(&blue, 0);
    const uint32_t cubeId = GrTextureGetId(reinterpret_cast<HGrTexture>(cube));
    EXPECT_EQ(DdiTextureGetType(cubeId), DDI_TEXTURE_CUBE);
    uint32_t px[16] = {};
    // Face 5 is the last of the six. The pitch is in bytes: four texels of four bytes make 16, so
    // px[15] is the last texel of the 4x4 level.
    DdiTextureCubeBlt(cubeId, 5, px, GR_FORMAT_ARGB8888, 16, 0);
    EXPECT_EQ(px[15], blue);
    GrTextureCubeClose(cube);
}

}  // namespace
