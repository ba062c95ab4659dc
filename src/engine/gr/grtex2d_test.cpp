/*
 * Exercises two-dimensional textures through their handles and checks the result from two sides:
 * the texels the texture keeps itself, read by Pixel, and what the device side gets, read by
 * DriverRead or the recorded command log. Contents are mostly solid colours, so a single texel can
 * stand for a whole level or copied area. File tests hold the file workers where they need a
 * texture that is still loading, then release them and let a device read finish the job. The
 * per-frame budget, the queued and live counts and the modification limit are shared by the
 * textures of a test, so the order of creating, adjusting and closing handles is part of what is
 * checked.
 */
#include "engine/gr/grtex2d.h"

#include "base/os/exe/exefileq.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// The helpers work in ARGB8888 only; tests that need other formats allocate their images
// themselves.
class GrTex2dTest : public GrTexTest {
protected:
    // A 4-level ARGB8888 image whose level l is one colour c(l).
    static uint32_t LevelColour(uint32_t level) { return 0xFF000000u | (0x40u << (level * 4)) | level; }
    // The caller owns the returned block and must free it with GrImageFree, unless it is handed
    // over with GR_TEXTURE_TRANSFER_OWNERSHIP. The colours of levels 0 to 3 are 0xFF000040,
    // 0xFF000401, 0xFF004002 and 0xFF040003, so a level read in place of another shows up at once.
    // From level 5 on the shifted bit falls into the alpha byte, which is already 0xFF, and just
    // the low digits still tell levels apart.
    ImgBits LevelImage(Coord2u dims, uint32_t levels) {
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
        for (uint32_t l = 0; l < levels; ++l) {
            // Each level has its own texel count: for 32x32, level 3 is 4x4 and gets 16 texels.
            Coord2u d = ImgCalcLevelDims(dims, l);
            for (uint32_t i = 0; i < d.x * d.y; ++i)
                static_cast<uint32_t *>(bits[l])[i] = LevelColour(l);
        }
        return bits;
    }
    // Makes a one-colour texture that may be changed. LevelImage serves as the allocator here and
    // its colour is overwritten. One level is given without the force flag, so the texture builds
    // the smaller ones itself: a 16x16 one has five.
    HGrTexture Modifiable(Coord2u dims, uint32_t argb) {
        ImgBits bits = LevelImage(dims, 1);
        for (uint32_t i = 0; i < dims.x * dims.y; ++i)
            static_cast<uint32_t *>(bits[0])[i] = argb;
        // The block is handed over with the texture, so there is no GrImageFree here; freeing it
        // as well would release it twice.
        HGrTexture tex = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1,
                                         GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
        return tex;
    }
    // Reads one texel of the top level as the texture stores it, without going through the device
    // side. Rows are taken as tightly packed, dims.x texels each, and x and y are not checked
    // against the size. A texture without pixels gives 0, which looks the same as a transparent
    // black texel, and also fails the format check because its format is GR_FORMATS. Not usable on
    // render targets, where GrTextureGetLevel asserts.
    static uint32_t Pixel(HGrTexture tex, uint32_t x, uint32_t y) {
        void *bits;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(tex, 0, &bits, &format, &dims);
        EXPECT_EQ(format, GR_FORMAT_ARGB8888);
        return bits ? static_cast<uint32_t *>(bits)[y * dims.x + x] : 0;
    }
};

TEST_F(GrTex2dTest, LevelsAreKeptBuiltAndUploadedLevelByLevel) {
    // Four levels given for 32x32 without the force flag: the chain of six,
    // levels 4 and 5 built from level 3.
    ImgBits bits = LevelImage(Coord2u{32, 32}, 4);
    // Ownership is not transferred, so the texture must hold its own copy: the block is freed
    // right after this and the colours are still expected below.
    HGrTexture tex = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{32, 32}, 4, 0);
    GrImageFree(bits);
    const uint32_t id = GrTextureGetId(tex);
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(id, dims, &levels, &flags);
    EXPECT_EQ(levels, 6u);
    // Level 3 is a uniform 4x4, so averaging it down to 2x2 and 1x1 keeps its colour; hence the
    // expected level is capped at 3. The widths run 32, 16, 8, 4, 2, 1.
    for (uint32_t level = 0; level < 6; ++level) {
        SCOPED_TRACE(level);
        Coord2u d;
        std::vector<uint32_t> px = DriverRead(id, level, &d);
        EXPECT_EQ(d.x, 32u >> level);
        for (uint32_t p : px)
            EXPECT_EQ(p, LevelColour(std::min(level, 3u)));
    }
    // Level data into a device format with its own pitch, by rectangle.
    std::vector<uint16_t> device(32 * 40, 0xABCD);
    // Half the size of the first buffer, 20 texels per row and 16 rows. Both buffers are wider
    // than their level (40 against 32, 20 against 16), so an update that took the level width for
    // the row length would land on the wrong texels. 0xABCD marks what was not written.
    std::vector<uint16_t> level1(16 * 20, 0xABCD);
    void *destLevels[2] = {device.data(), level1.data()};
    // Pitches are in bytes: 40 texels of two bytes make 80, 20 make 40.
    const uint32_t pitches[2] = {40 * 2, 20 * 2};
    // The rectangle is left, top, right, bottom with right and bottom exclusive: columns 8 to 15
    // and rows 8 to 23. On level 1 it halves to columns 4 to 7 and rows 4 to 11.
    const uint32_t pos[2] = {8, 8}, destDims[2] = {32, 32}, rect[4] = {8, 8, 16, 24};
    DdiTextureBltRect(id, destLevels, GR_FORMAT_RGB565, pos, destDims, pitches, rect, 2);
    // The expected values come from the converter itself, so the test checks placement and level
    // choice and not how a colour is rounded to 565.
    const uint16_t c0 = uint16_t(ImgFmtConvertColor(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, LevelColour(0)));
    const uint16_t c1 = uint16_t(ImgFmtConvertColor(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, LevelColour(1)));
    // First and last texel inside the rectangle, then the neighbours just above, to the right and
    // below, which must keep the marker.
    EXPECT_EQ(device[8 * 40 + 8], c0);
    EXPECT_EQ(device[23 * 40 + 15], c0);
    EXPECT_EQ(device[7 * 40 + 8], 0xABCD);
    EXPECT_EQ(device[8 * 40 + 16], 0xABCD);
    EXPECT_EQ(device[24 * 40 + 8], 0xABCD);
    // The same check on level 1, whose last written row is 11; row 12 must be untouched.
    EXPECT_EQ(level1[4 * 20 + 4], c1);
    EXPECT_EQ(level1[11 * 20 + 7], c1);
    EXPECT_EQ(level1[12 * 20 + 4], 0xABCD);
    GrTextureClose(tex);
    // An id that is gone is ignored by the rectangle update.
    DdiTextureBltRect(id, destLevels, GR_FORMAT_RGB565, pos, destDims, pitches, rect, 2);
}

TEST_F(GrTex2dTest, CreationRulesAndPlaceholderDims) {
    ImgBits bits = LevelImage(Coord2u{16, 16}, 1);
    // A side of 2 is refused by an assertion, while sides of 4 are accepted in other tests. The
    // death test runs the call in a child process, so bits is still valid here afterwards.
    EXPECT_DEATH(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{2, 8}, 1, 0),
                 "CIGrTexture2dData::CheckDimsError\\(dims\\)");
    // A cursor must be 32x32: logged, and left without a format.
    HGrTexture cursor = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, GR_TEXTURE_CURSOR);
    EXPECT_EQ(LogCount(u"Cursor dimensions must be 32x32"), 1u);
    void *level;
    GrFormat format;
    Coord2u dims;
    // Without pixels the call still answers, with the size the 4x4 placeholder would have at that
    // level: 4 halves to 2 at level 1, and at level 3 it stays at 1 instead of reaching 0.
    GrTextureGetLevel(cursor, 3, &level, &format, &dims);
    EXPECT_EQ(level, nullptr);
    EXPECT_EQ(format, GR_FORMATS);
    EXPECT_EQ(dims.x, 1u);
    GrTextureGetLevel(cursor, 1, &level, &format, &dims);
    EXPECT_EQ(dims.x, 2u);
    GrTextureClose(cursor);
    GrImageFree(bits);

    // Without alpha the target gets XRGB8888. The flags are compared as a whole, so a flag added
    // to or dropped from render target creation fails here.
    HGrTexture target = GrTextureCreateRenderTarget(Coord2u{64, 32}, false);
    uint32_t d[2], levels, flags, f, bpp;
    DdiTextureGetInfo(GrTextureGetId(target), d, &levels, &flags);
    EXPECT_EQ(d[0], 64u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(flags, DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL |
                         GR_TEXTURE_NO_MIP_LEVELS);
    ASSERT_TRUE(DdiTextureGetFormat(GrTextureGetId(target), 0, &f, &bpp));
    EXPECT_EQ(f, GR_FORMAT_XRGB8888);
    // The handle stays valid across a resize, but the id is fetched from it again for the check
    // instead of being kept from before.
    GrTextureResizeRenderTarget(target, Coord2u{128, 128}, GR_FORMAT_ARGB8888);
    DdiTextureGetInfo(GrTextureGetId(target), d, &levels, &flags);
    EXPECT_EQ(d[0], 128u);
    // The texels of a render target cannot be read through GrTextureGetLevel, and the assertion
    // names the flag that forbids it.
    EXPECT_DEATH(GrTextureGetLevel(target, 0, &level, &format, &dims), "DDI_TEXTURE_RENDER_TARGET");
    GrTextureClose(target);
}

TEST_F(GrTex2dTest, DirtyRectanglesMergeIntoOneUpdate) {
    HGrTexture dest = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{32, 32}, 0, 0);
    HGrTexture src = Modifiable(Coord2u{16, 16}, 0xFF102030u);
    const uint32_t id = GrTextureGetId(dest);
    const uint32_t device = GrDeviceGetId(m_device);
    // The driver holds a copy of the texture.
    uint32_t d[2], levels, flags;
    DdiTextureGetInfo(id, d, &levels, &flags);
    // Registers the texture as held by the device, which is what the next write is expected to
    // undo.
    DdiRecCreateObject(device, DDI_ID_TEXTURE, id);
    // The first write gives the texture its texels: every copy is dropped.
    GrTextureBlt(dest, Coord2u{0, 0}, src, Rect2u{0, 0, 8, 8}, 0, 0);
    EXPECT_FALSE(GrIdIsHeld(device, DDI_ID_TEXTURE, id));
    DdiTextureGetInfo(id, d, &levels, &flags);
    // The device has to hold the texture again, or the next writes would have no copy to update.
    // The log is then cleared so that it contains just the requests of the two writes below.
    DdiRecCreateObject(device, DDI_ID_TEXTURE, id);
    DdiRecClearLog();
    GrTextureBlt(dest, Coord2u{0, 0}, src, Rect2u{0, 0, 8, 8}, 0, 0);
    // Together with the first write, which covers 0,0 to 8,8, this one at 16,16 to 32,32 gives the
    // bounding rectangle 0,0 to 32,32. The update therefore also covers texels that neither write
    // touched.
    GrTextureBlt(dest, Coord2u{16, 16}, src, Rect2u{0, 0, 16, 16}, 0, 0);
    GrDeviceFlushQueues(m_device);
    uint32_t updates = 0;
    for (const DdiRecRequest &req : DdiRecGetLog()) {
        if (req.type != DDI_CMD_TEXTURE_UPDATE)
            continue;
        ++updates;
        // Offsets into the request are in bytes: the id at 8, then left, top, right and bottom at
        // 12, 16, 20 and 24.
        EXPECT_EQ(req.Word(8), id);
        EXPECT_EQ(req.Word(12), 0u);
        EXPECT_EQ(req.Word(16), 0u);
        EXPECT_EQ(req.Word(20), 32u);
        EXPECT_EQ(req.Word(24), 32u);
    }
    EXPECT_EQ(updates, 1u);
    EXPECT_EQ(Pixel(dest, 20, 20), 0xFF102030u);
    EXPECT_EQ(Pixel(dest, 12, 2), 0u);  // never written: zero
    GrTextureClose(src);
    GrTextureClose(dest);
}

TEST_F(GrTex2dTest, BudgetQueuesWorkInOrderForTheNextFrame) {
    HGrTexture tex = Modifiable(Coord2u{8, 8}, 0xFF404040u);
    HGrTexture ref = Modifiable(Coord2u{8, 8}, 0xFF404040u);
    // Spends the whole budget on another texture, so tex is still unchanged when its own requests
    // come. The identity arguments leave ref at its starting colour, which the comparison further
    // down depends on.
    for (uint32_t i = 0; i < 60; ++i)
        GrTextureAdjust(ref, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);  // identity, one unit each
    EXPECT_EQ(GrTextureGetBudgetUsed(), 60u);
    // The 61st unit and what follows wait, in request order.
    GrTextureAdjust(tex, 0.25f, 1.0f, 0.0f, 1.0f, 1.0f);
    GrTextureAdjust(tex, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Pixel(tex, 0, 0), 0xFF404040u);
    // Two adjustments wait on one texture and count as one, whereas a single waiting copy between
    // two textures counts as two in the next test.
    EXPECT_EQ(GrTextureGetQueuedCount(), 1u);
    GrTextureUpdateFrame();
    EXPECT_EQ(GrTextureGetQueuedCount(), 0u);
    // The same two at once, unlimited, give the same texels.
    GrTextureLimitModifications(false);
    GrTextureAdjust(ref, 0.25f, 1.0f, 0.0f, 1.0f, 1.0f);
    GrTextureAdjust(ref, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f);
    // Both textures started from 0xFF404040, so equal texels mean that the queue applied
    // brightness before contrast, as requested. The second check rules out that neither was
    // changed at all.
    EXPECT_EQ(Pixel(tex, 3, 3), Pixel(ref, 3, 3));
    EXPECT_NE(Pixel(tex, 3, 3), 0xFF404040u);
    GrTextureClose(ref);
    GrTextureClose(tex);
}

TEST_F(GrTex2dTest, BlitFromALoadingTextureWaitsForTheFile) {
    std::u16string path = WriteFile("src.dds", GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, 0xFF00FF00u);
    HGrTexture dest = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{16, 16}, 0, 0);
    // With the workers held the file cannot arrive early, so the source is certain to be unready
    // when the copy is requested.
    HoldFileWorkers();
    HGrTexture source = GrTextureCreateFromFile(path.c_str(), 0);
    EXPECT_FALSE(GrTextureViewIsReady(GrTextureViewFromHandle(source)));
    // The size of the source is not known yet, so the area to copy has to be settled when the copy
    // runs. The last texel, px[255], shows that the full 16x16 of the file was used and not the
    // size of the placeholder.
    GrTextureCopy(dest, Coord2u{0, 0}, source, 0);
    EXPECT_EQ(GrTextureGetQueuedCount(), 2u);
    ReleaseFileWorkers();
    // The device needs the destination: the source is read and the copy runs.
    std::vector<uint32_t> px = DriverRead(GrTextureGetId(dest), 0);
    EXPECT_EQ(px[0], 0xFF00FF00u);
    EXPECT_EQ(px[255], 0xFF00FF00u);
    EXPECT_EQ(GrTextureGetQueuedCount(), 0u);
    GrTextureClose(source);
    GrTextureClose(dest);
}

// Copies queued behind a loading source keep their sources alive after the
// callers close them, and the last of them goes only once its copy is done.
TEST_F(GrTex2dTest, QueuedCopiesFromClosedSourcesRunWhenTheFileArrives) {
    std::u16string path = WriteFile("late.dds", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0xFF00FF00u);
    HGrTexture dest = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{16, 16}, 0, 0);
    // Taken after dest was made, so a return to this number at the end means that both sources are
    // gone.
    const uint32_t live = GrTextureGetLiveCount();
    HoldFileWorkers();
    HGrTexture loading = GrTextureCreateFromFile(path.c_str(), 0);
    HGrTexture made = Modifiable(Coord2u{8, 8}, 0xFFFF0000u);
    GrTextureCopy(dest, Coord2u{0, 0}, loading, 0);
    // This source is ready at once, but its copy has to stay behind the one that waits for the
    // file, because changes to a texture run in request order.
    GrTextureCopy(dest, Coord2u{8, 8}, made, 0);
    GrTextureClose(loading);
    GrTextureClose(made);
    ReleaseFileWorkers();
    std::vector<uint32_t> px = DriverRead(GrTextureGetId(dest), 0);
    EXPECT_EQ(px[0], 0xFF00FF00u);
    // Index 16 * 8 + 8 is the texel at 8,8, the first one the second copy writes.
    EXPECT_EQ(px[16 * 8 + 8], 0xFFFF0000u);
    EXPECT_EQ(GrTextureGetQueuedCount(), 0u);
    EXPECT_EQ(GrTextureGetLiveCount(), live);
    GrTextureClose(dest);
}

TEST_F(GrTex2dTest, BadBlitsAndLevelRemovalsAreLoggedAndIgnored) {
    HGrTexture dest = Modifiable(Coord2u{16, 16}, 0xFF111111u);
    HGrTexture src = Modifiable(Coord2u{8, 8}, 0xFF222222u);
    // The source is 8 wide and the rectangle starts at column 9, so nothing is left after
    // clamping.
    GrTextureBlt(dest, Coord2u{0, 0}, src, Rect2u{9, 0, 12, 4}, 0, 0);
    EXPECT_EQ(LogCount(u"ProcessBlt(): Rectangle entirely outside bounds"), 1u);
    // An 8x8 source has levels 0 to 3 (8, 4, 2, 1), so an offset of 4 is one past the end.
    GrTextureBlt(dest, Coord2u{0, 0}, src, Rect2u{0, 0, 4, 4}, 4, 0);
    EXPECT_EQ(LogCount(u"ProcessBlt(): Level offset beyond available level data"), 1u);
    EXPECT_EQ(Pixel(dest, 0, 0), 0xFF111111u);
    // A clamped blit near the edge writes only what fits.
    GrTextureBlt(dest, Coord2u{12, 12}, src, Rect2u{0, 0, 8, 8}, 0, 0);
    EXPECT_EQ(Pixel(dest, 15, 15), 0xFF222222u);
    EXPECT_EQ(Pixel(dest, 11, 11), 0xFF111111u);

    // No converter blends the alpha of an ARGB8888 picture into DXT5.
    HGrTexture dxt5 = GrTextureCreateEmpty(GR_FORMAT_DXT5, Coord2u{8, 8}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureBlt(dxt5, Coord2u{0, 0}, src, Rect2u{0, 0, 8, 8}, 0, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(LogCount(u"ProcessBlt(): No blit from format"), 1u);
    GrTextureClose(dxt5);

    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{4, 8}, 0, nullptr);
    HGrTexture narrow = GrTextureCreate(dxt, GR_FORMAT_DXT1, Coord2u{4, 8}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(dxt);
    // Removing the top of a 4x8 texture would leave it 2 wide, under the smallest side a texture
    // may have, so the request is refused although smaller levels exist.
    GrTextureRemoveLevel(narrow, true);
    EXPECT_EQ(LogCount(u"ProcessRemoveLevel(): Attempted to remove last level"), 1u);
    // A removable level halves the texture.
    GrTextureRemoveLevel(dest, true);
    uint32_t d[2], levels, flags;
    DdiTextureGetInfo(GrTextureGetId(dest), d, &levels, &flags);
    // The 16x16 chain of five loses its top: 8x8 with four levels remains.
    EXPECT_EQ(d[0], 8u);
    EXPECT_EQ(levels, 4u);
    GrTextureClose(narrow);
    GrTextureClose(src);
    GrTextureClose(dest);
}

TEST_F(GrTex2dTest, FilesAreSharedByNameAndMipChoice) {
    std::u16string path = WriteFile("tex.dds", GR_FORMAT_DXT1, Coord2u{32, 32}, 1, 0xFFFF0000u);
    HGrTexture a = GrTextureCreateFromFile(path.c_str(), 0);
    HGrTexture b = GrTextureCreateFromFile(path.c_str(), 0);
    HGrTexture single = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_EQ(GrTextureGetId(a), GrTextureGetId(b));
    EXPECT_NE(GrTextureGetId(a), GrTextureGetId(single));
    // Three handles but two sets of data: a and b share one, and the different mip choice gives
    // single its own.
    EXPECT_EQ(GrTextureGetLiveCount(), 2u);
    uint32_t d[2], levels, flags;
    // Asking for the level count needs the contents of the file, so the count is right without
    // waiting for the workers first. The file has one level, and the other five are built from it.
    DdiTextureGetInfo(GrTextureGetId(a), d, &levels, &flags);
    EXPECT_EQ(levels, 6u);
    DdiTextureGetInfo(GrTextureGetId(single), d, &levels, &flags);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(DriverRead(GrTextureGetId(a), 5)[0], 0xFFFF0000u);
    // A modifying request gets its own view of the shared texture, and its
    // first change gives it a private copy.
    HGrTexture mod = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_EQ(GrTextureGetId(mod), GrTextureGetId(a));
    // Counted from here so that exactly one copy is charged to the first change. The shared data
    // that a and b show must keep its red.
    const uint32_t copies = GrTextureCopyCount();
    GrTextureAdjust(mod, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(GrTextureCopyCount(), copies + 1);
    EXPECT_NE(GrTextureGetId(mod), GrTextureGetId(a));
    EXPECT_EQ(DriverRead(GrTextureGetId(a), 0)[0], 0xFFFF0000u);
    for (HGrTexture t : {a, b, single, mod})
        GrTextureClose(t);
}

// A separate sharing key: the file is opened by its name as given, and other
// names under the same key share its data.
TEST_F(GrTex2dTest, FilesSharedByKeyOpenTheirOwnName) {
    std::u16string path = WriteFile("Tex.dds", GR_FORMAT_DXT1, Coord2u{8, 8}, 1, 0xFF00FF00u);
    HGrTexture a = GrTextureCreateFromFileEx(path.c_str(), u"shared-key", 0);
    // Nothing was written under this name. The key matches that of a, so the data opened from a's
    // path is reused and this file is never looked for; the check for "not found" below would
    // catch an attempt to open it.
    HGrTexture b = GrTextureCreateFromFileEx(Path("elsewhere.dds").c_str(), u"shared-key", 0);
    // The same file as a, but shared by its name instead of the key, so it gets data of its own.
    HGrTexture plain = GrTextureCreateFromFile(path.c_str(), 0);
    EXPECT_EQ(GrTextureGetId(a), GrTextureGetId(b));
    EXPECT_NE(GrTextureGetId(a), GrTextureGetId(plain));
    EXPECT_EQ(DriverRead(GrTextureGetId(b), 0)[0], 0xFF00FF00u);
    EXPECT_EQ(LogCount(u"not found"), 0u);
    for (HGrTexture t : {a, b, plain})
        GrTextureClose(t);
}

TEST_F(GrTex2dTest, UnusableFilesShowThePlaceholderAndNeverCrash) {
    // 200 bytes is longer than the 128 bytes of a DDS signature and header, so the file fails for
    // its contents and not for being short. The first byte is 11 and not the letter D.
    std::vector<uint8_t> junk(200);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 37 + 11);
    struct Case {
        std::u16string path;
        const char16_t *message;
    } const cases[] = {
        {WriteFile("small.dds", GR_FORMAT_ARGB8888, Coord2u{2, 2}, 1, 0xFF0000FFu), u"dimensions too small"},
        {WriteFile("odd.dds", GR_FORMAT_ARGB8888, Coord2u{8, 6}, 1, 0xFF0000FFu), u"dimensions not a power of two"},
        {WriteBytes("junk.dds", junk), u"format unrecognized"},
        {Path("missing.dds"), u"file not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        HGrTexture tex = GrTextureCreateFromFile(c.path.c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
        const uint32_t id = GrTextureGetId(tex);
        uint32_t d[2], levels, flags, format, bpp;
        // Needs the file, so its failure is settled by the time of the checks: the 4x4 DXT1
        // placeholder is described, and the reason has been logged exactly once.
        DdiTextureGetInfo(id, d, &levels, &flags);
        EXPECT_EQ(d[0], 4u);
        ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bpp));
        EXPECT_EQ(format, GR_FORMAT_DXT1);
        EXPECT_EQ(LogCount(std::u16string(u"Texture '") + c.path + u"' " + c.message), 1u);
        // An invalid texture ignores modifications.
        GrTextureAdjust(tex, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
        // The placeholder is still transparent after the brightness request.
        EXPECT_EQ(DriverRead(id, 0)[0] >> 24, 0u);
        GrTextureClose(tex);
    }
}


TEST_F(GrTex2dTest, DimsAreKnownOnceTheFileIsReadAndStayWhenTexelsDrop) {
    std::u16string path = WriteFile("dims.dds", GR_FORMAT_ARGB8888, Coord2u{32, 8}, 1, 0xFF0000FFu);
    HoldFileWorkers();
    HGrTexture tex = GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE);
    // Preset to a value the file does not have, to show that a failing call leaves the output
    // alone.
    Coord2u dims{7, 7};
    EXPECT_FALSE(GrTextureGetDims(tex, &dims));
    EXPECT_EQ(dims.x, 7u);
    ReleaseFileWorkers();
    const uint32_t id = GrTextureGetId(tex);
    // The device read brings the file in; from here on the size is known.
    EXPECT_EQ(DriverRead(id, 0)[0], 0xFF0000FFu);
    ASSERT_TRUE(GrTextureGetDims(tex, &dims));
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 8u);
    DdiTextureUploaded(id);
    // Cleared first, so that the answer after the texels were dropped cannot be the one left over
    // from the earlier call.
    dims = {};
    ASSERT_TRUE(GrTextureGetDims(tex, &dims));
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 8u);
    // A texture made from pixels knows its size at once.
    HGrTexture made = Modifiable(Coord2u{4, 16}, 0xFF000000u);
    ASSERT_TRUE(GrTextureGetDims(made, &dims));
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 16u);
    GrTextureClose(made);
    GrTextureClose(tex);
}

TEST_F(GrTex2dTest, UploadedTexelsAreDroppedAndReadBackFromTheFile) {
    std::u16string path = WriteFile("drop.dds", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0x80FF8000u);
    HGrTexture tex = GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE);
    const uint32_t id = GrTextureGetId(tex);
    EXPECT_EQ(DriverRead(id, 0)[0], 0x80FF8000u);
    DdiTextureUploaded(id);
    // Still described as what it is, and its texels come back on demand.
    uint32_t format, bpp;
    ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bpp));
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    // The texels were dropped by DdiTextureUploaded, so sampling has to bring them back from the
    // file; 0x80 is the alpha of the colour written.
    EXPECT_EQ(GrTextureSampleAlpha(tex, ImgUv{0.5f, 0.5f}, 0), 0x80u);
    EXPECT_EQ(DriverRead(id, 3)[0], 0x80FF8000u);
    // A modifiable texture cannot drop its texels.
    HGrTexture mod = Modifiable(Coord2u{8, 8}, 0xFF000000u);
    // This texture lacks the transfer flag and was made from pixels, with no file to read them
    // back from, so dropping them is an assertion failure.
    EXPECT_DEATH(DdiTextureUploaded(GrTextureGetId(mod)), "DDI_TEXTURE_TRANSFER_DEVICE");
    GrTextureClose(mod);
    GrTextureClose(tex);
}

TEST_F(GrTex2dTest, AlphaIsSampledPerLevel) {
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT5, Coord2u{8, 8}, 0, nullptr);
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, nullptr);
    // The left four columns get alpha 0x20 and the right four 0xE0. The edge falls between the 4x4
    // blocks of DXT5, so each block has a single alpha value and compression adds little error.
    for (uint32_t i = 0; i < 64; ++i)
        static_cast<uint32_t *>(argb[0])[i] = (i % 8 < 4 ? 0x20000000u : 0xE0000000u) | 0x00FFFFFF;
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0);
    for (GrFormat format : {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888}) {
        SCOPED_TRACE(format);
        HGrTexture tex = GrTextureCreate(format == GR_FORMAT_DXT5 ? dxt : argb, format, Coord2u{8, 8}, 1, 0);
        EXPECT_NEAR(int(GrTextureSampleAlpha(tex, ImgUv{0.0f, 0.0f}, 0)), 0x20, 2);
        EXPECT_NEAR(int(GrTextureSampleAlpha(tex, ImgUv{1.0f, 1.0f}, 0)), 0xE0, 2);
        // Levels past the chain sample the last one (the mean).
        EXPECT_NEAR(int(GrTextureSampleAlpha(tex, ImgUv{0.5f, 0.5f}, 9)), 0x80, 4);
        GrTextureClose(tex);
    }
    GrImageFree(dxt);
    GrImageFree(argb);
}


TEST_F(GrTex2dTest, FormatsWithoutABoxFilterStillGetTheirLevels) {
    for (GrFormat format : {GR_FORMAT_V8U8, GR_FORMAT_DXTN}) {
        SCOPED_TRACE(format);
        // Written byte by byte: not every format converts from ARGB8888.
        ImgBits bits = GrImageAlloc(format, Coord2u{16, 16}, 1, nullptr);
        // With the same byte everywhere, a level made by any sensible reduction still shows 0x41.
        std::memset(bits[0], 0x41, ImgCalcFormatLevelSize(format, Coord2u{16, 16}, 0));
        std::u16string path = Path("one.dds");
        ASSERT_TRUE(GrImageWriteFile(path.c_str(), bits, nullptr, format, Coord2u{16, 16}, 1));
        GrImageFree(bits);
        ExeFileTaskDrain();
        HGrTexture tex = GrTextureCreateFromFile(path.c_str(), 0);
        uint32_t d[2], levels, flags;
        DdiTextureGetInfo(GrTextureGetId(tex), d, &levels, &flags);
        EXPECT_EQ(d[0], 16u);
        EXPECT_EQ(levels, 5u);
        void *level;
        GrFormat got;
        Coord2u dims;
        GrTextureGetLevel(tex, 4, &level, &got, &dims);
        EXPECT_EQ(got, format);
        // A V8U8 texel has two bytes, so the second one of the 1x1 level can be checked. For the
        // other format the test asks just for the format of its last level.
        if (format == GR_FORMAT_V8U8) {
            EXPECT_EQ(static_cast<uint8_t *>(level)[1], 0x41);
        }
        // One level only: the decoded block is copied, not adopted.
        HGrTexture single = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_NO_MIP_LEVELS);
        DdiTextureGetInfo(GrTextureGetId(single), d, &levels, &flags);
        EXPECT_EQ(levels, 1u);
        GrTextureGetLevel(single, 0, &level, &got, &dims);
        EXPECT_EQ(got, format);
        EXPECT_EQ(static_cast<uint8_t *>(level)[0], 0x41);
        // Both handles must be closed before the next round. It writes another format under the
        // same name, and a texture still alive would be shared by that name instead of the new
        // file being read.
        GrTextureClose(single);
        GrTextureClose(tex);
    }
}


TEST_F(GrTex2dTest, QueuedWorkFollowsCopiesAndDiesWithItsTarget) {
    HGrTexture tex = Modifiable(Coord2u{8, 8}, 0xFF404040u);
    HGrTexture spent = Modifiable(Coord2u{8, 8}, 0xFF404040u);
    // Uses up the budget on a texture that plays no other part, so the change to tex has to wait.
    for (uint32_t i = 0; i < 60; ++i)
        GrTextureAdjust(spent, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);  // one unit each
    GrTextureAdjust(tex, 0.25f, 1.0f, 0.0f, 1.0f, 1.0f);
    // A second handle shares the data until it changes it: its private copy
    // waits for the queued change and then takes its own.
    HGrTexture dup = GrTextureDuplicate(tex);
    // The copy cannot be taken from tex yet, since the brightness change is still due there. dup
    // gets its new id at once but is not ready until the frame update has run both.
    GrTextureAdjust(dup, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f);
    EXPECT_NE(GrTextureGetId(dup), GrTextureGetId(tex));
    EXPECT_FALSE(GrTextureViewIsReady(GrTextureViewFromHandle(dup)));
    GrTextureUpdateFrame();
    EXPECT_EQ(GrTextureGetQueuedCount(), 0u);
    GrTextureLimitModifications(false);
    HGrTexture ref = Modifiable(Coord2u{8, 8}, 0xFF404040u);
    GrTextureAdjust(ref, 0.25f, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Pixel(tex, 1, 1), Pixel(ref, 1, 1));
    // ref goes through the same steps in turn: brightness alone must match tex, and brightness
    // followed by contrast must match dup.
    GrTextureAdjust(ref, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Pixel(dup, 1, 1), Pixel(ref, 1, 1));

    // Work queued on a texture whose last handle goes is dropped, and the
    // source it held is released with it.
    GrTextureLimitModifications(true);
    // The frame update may have left part of the budget used, so this fills it up to 60 instead of
    // making a fixed number of calls; surplus calls would queue on spent and upset the count
    // below.
    while (GrTextureGetBudgetUsed() < 60)
        GrTextureAdjust(spent, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    // Counts as two: the waiting destination and ref, the source it holds.
    GrTextureBlt(tex, Coord2u{0, 0}, ref, Rect2u{0, 0, 8, 8}, 0, GR_BLT_BLEND);
    EXPECT_EQ(GrTextureGetQueuedCount(), 2u);
    // dup has its own data by now, so this is the last handle on that of tex and the waiting blit
    // goes with it. ref is still open through its own handle and is closed below.
    GrTextureClose(tex);
    EXPECT_EQ(GrTextureGetQueuedCount(), 0u);
    for (HGrTexture t : {dup, spent, ref})
        GrTextureClose(t);
}

}  // namespace
