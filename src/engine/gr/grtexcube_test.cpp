/*
 * Tests cube textures from creation to close, through caller bits and through DDS files written
 * here. The fixture gives each face its own solid colour, so one texel read back tells which face
 * was loaded and whether its mip levels were built. The file tests hold the file workers to see
 * the placeholder, then finish the load by pumping frames or by asking for the texture's info.
 * Texture ids show which handles share one texture, and log counts show what was reported.
 */
#include "engine/gr/grtexcube.h"

#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class GrTexCubeTest : public GrTexTest {
protected:
    // A DXT1 cube file whose face f is the solid colour FaceColour(f).
    std::u16string CubeFile(const char *name, Coord2u dims, uint32_t levels) {
        // The writer makes one face with its levels; that length is then used as the stride for
        // six faces behind the same 128-byte header. An 8x8 face of one level is four 8-byte
        // blocks, so the file grows from 160 to 320 bytes.
        ImgBits face = GrImageAlloc(GR_FORMAT_DXT1, dims, levels, nullptr);
        ImgByteArray out;
        EXPECT_TRUE(ImgDdsWrite(face, nullptr, GR_FORMAT_DXT1, dims, levels, &out));
        GrImageFree(face);
        std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
        const size_t faceBytes = file.size() - 128;
        file.resize(128 + 6 * faceBytes);
        for (uint32_t f = 0; f < 6; ++f) {
            uint32_t block[2];
            // One block repeated over every level keeps each level the same solid colour.
            ImgCodecSolidBlock(block, FaceColour(f), true);
            for (size_t b = 0; b < faceBytes / 8; ++b)
                std::memcpy(&file[128 + f * faceBytes + 8 * b], block, 8);
        }
        // The writer made a flat image, so the header must be marked as a cube with all six faces
        // present.
        ImgWrLe32(&file[112], 0x200 | 0xFC00);
        return WriteBytes(name, file);
    }
    // Colours a DXT1 block holds exactly.
    static uint32_t FaceColour(uint32_t face) {
        // Face 2 starts as 0xFF009020. Blue rises by 0x10 per face, two steps of a 5-bit channel,
        // so no two faces become equal after the trip through RGB565.
        const uint32_t c = 0xFF000000u | (0x30u * (face + 1)) << 8 | 0x10u * face;
        return ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565,
                                  ImgFmtConvertColor(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, c));
    }
    // The buffer holds 4x4 texels at 16 bytes a row, so the level asked for must be no larger than
    // that.
    static uint32_t Read(uint32_t id, uint32_t face, uint32_t level) {
        uint32_t px[16] = {};
        DdiTextureCubeBlt(id, face, px, GR_FORMAT_ARGB8888, 16, level);
        return px[0];
    }
    // Two handles with equal ids show the same texture.
    static uint32_t Id(HGrTextureCube cube) { return GrTextureCubeViewFromHandle(cube)->m_data->m_id; }
};

TEST_F(GrTexCubeTest, CallerBitsKeepOrBuildTheirLevels) {
    ImgCubeBits bits = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1);
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(bits[f][0])[i] = FaceColour(f);
    // Handed over but laid out for fewer levels than the texture keeps:
    // copied and freed (the sanitizer checks the free).
    HGrTextureCube full = GrTextureCubeCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    uint32_t d[2], levels, flags;
    DdiTextureGetInfo(Id(full), d, &levels, &flags);
    EXPECT_EQ(levels, 3u);
    // Level 2 is the 1x1 end of the chain 4, 2, 1. It was not in the caller's bits, and averaging
    // a solid colour leaves it unchanged.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(Read(Id(full), f, 2), FaceColour(f));
    GrTextureCubeClose(full);

    bits = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1);
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(bits[f][0])[i] = FaceColour(f);
    // Without the transfer flag the bits stay the caller's, so the test frees them itself, after
    // the close.
    HGrTextureCube single = GrTextureCubeCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    DdiTextureGetInfo(Id(single), d, &levels, &flags);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(Read(Id(single), 3, 0), FaceColour(3));
    EXPECT_DEATH(Read(Id(single), 3, 1), "level < m_levels");
    GrTextureCubeClose(single);
    GrImageFree(bits);
}

TEST_F(GrTexCubeTest, FilesSharedByKeyOpenTheirOwnName) {
    std::u16string path = CubeFile("Env.dds", Coord2u{4, 4}, 1);
    HGrTextureCube a = GrTextureCubeCreateFromFileEx(path.c_str(), u"env-key", 0);
    // This name has no file behind it. The key matches the first texture, so the name is not
    // opened and nothing is logged as missing.
    HGrTextureCube b = GrTextureCubeCreateFromFileEx(Path("elsewhere.dds").c_str(), u"env-key", 0);
    EXPECT_EQ(Id(a), Id(b));
    // Describing the texture finishes its load.
    uint32_t d[2], levels, flags;
    DdiTextureGetInfo(Id(b), d, &levels, &flags);
    EXPECT_EQ(GrTextureCubeGetPendingCount(), 0u);
    EXPECT_EQ(Read(Id(b), 2, 0), FaceColour(2));
    EXPECT_EQ(LogCount(u"not found"), 0u);
    GrTextureCubeClose(a);
    GrTextureCubeClose(b);
}

TEST_F(GrTexCubeTest, FilesLoadInTheBackgroundAndAreShared) {
    std::u16string path = CubeFile("env.dds", Coord2u{8, 8}, 1);
    HoldFileWorkers();
    HGrTextureCube a = GrTextureCubeCreateFromFile(path.c_str(), 0);
    HGrTextureCube b = GrTextureCubeCreateFromFile(path.c_str(), 0);
    // The flags take part in the sharing: the same name without mip levels gets a texture of its
    // own, so three handles make two live textures.
    HGrTextureCube single = GrTextureCubeCreateFromFile(path.c_str(), GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_EQ(Id(a), Id(b));
    EXPECT_NE(Id(a), Id(single));
    EXPECT_EQ(GrTextureCubeGetLiveCount(), 2u);
    // Still loading: level 3 is a 1x1 piece of the placeholder.
    EXPECT_EQ(Read(Id(a), 0, 3) >> 24, 0u);
    ReleaseFileWorkers();
    // The pump retries an entry only every 10 frames.
    for (int frame = 0; frame < 10; ++frame)
        GrTextureCubeLoadPump();
    EXPECT_EQ(GrTextureCubeGetPendingCount(), 0u);
    // The file has one level, so level 3 of the 8x8 faces (8, 4, 2, 1) must have been built during
    // the load.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(Read(Id(a), f, 3), FaceColour(f));
    // Describing a texture whose file is open finishes the load at once.
    HoldFileWorkers();
    std::u16string other = CubeFile("other.dds", Coord2u{4, 4}, 1);
    ReleaseFileWorkers();
    HoldFileWorkers();
    HGrTextureCube c = GrTextureCubeCreateFromFile(other.c_str(), 0);
    ReleaseFileWorkers();
    uint32_t d[2], levels, flags;
    // No frame is pumped for this texture; the call itself has to complete the load, or the
    // placeholder's texels would be read below.
    DdiTextureGetInfo(Id(c), d, &levels, &flags);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(Read(Id(c), 5, 0), FaceColour(5));
    for (HGrTextureCube t : {a, b, single, c})
        GrTextureCubeClose(t);
}

TEST_F(GrTexCubeTest, UnusableFilesShowThePlaceholderOnce) {
    struct Case {
        std::u16string path;
        const char16_t *message;
    } const cases[] = {
        {Path("none.dds"), u"file not found"},
        {CubeFile("small.dds", Coord2u{2, 2}, 1), u"dimensions too small"},
        {CubeFile("odd.dds", Coord2u{8, 6}, 1), u"dimensions not a power of two"},
        {WriteFile("flat.dds", GR_FORMAT_DXT1, Coord2u{8, 8}, 1, 0xFFFFFFFFu), u"format unrecognized"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        HGrTextureCube cube = GrTextureCubeCreateFromFile(c.path.c_str(), 0);
        uint32_t d[2], levels, flags;
        DdiTextureGetInfo(Id(cube), d, &levels, &flags);
        // The placeholder is 4x4 with three levels and zero alpha, while the file colours are
        // opaque, so alpha alone tells them apart.
        EXPECT_EQ(d[0], 4u);
        EXPECT_EQ(levels, 3u);
        EXPECT_EQ(Read(Id(cube), 2, 0) >> 24, 0u);
        // The first count allows one message for this path, whatever it says; the second requires
        // that one to be the expected reason.
        EXPECT_EQ(LogCount(std::u16string(u"Cube texture '") + c.path + u"'"), 1u);
        EXPECT_EQ(LogCount(std::u16string(u"Cube texture '") + c.path + u"' " + c.message), 1u);
        GrTextureCubeClose(cube);
    }
    // The cursor flag is refused by an assertion that names it, not by the missing file.
    EXPECT_DEATH(GrTextureCubeCreateFromFile(Path("x.dds").c_str(), GR_TEXTURE_CURSOR), "GR_TEXTURE_CURSOR");
}

}  // namespace
