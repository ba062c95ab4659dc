#include "engine/gr/grimage.h"

#include "engine/gr/img/imgcodec.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

class GrImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bits = GrImageAlloc(GR_FORMAT_XRGB8888, Coord2u{4, 4}, 1, nullptr);
        ASSERT_NE(m_bits, nullptr);
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(m_bits[0])[i] = 0xFF000000u | i * 0x0F0F0F;
        // In-house textures hold block formats.
        m_dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{4, 4}, 1, nullptr);
        ASSERT_NE(m_dxt, nullptr);
        std::memset(m_dxt[0], 0x5A, 8);
    }
    void TearDown() override {
        GrImageFree(m_bits);
        GrImageFree(m_dxt);
    }
    ImgBits m_bits = nullptr;
    ImgBits m_dxt = nullptr;
};

TEST_F(GrImageTest, WriterIsChosenByExtensionIgnoringCase) {
    struct Case {
        const char *name;
        bool written;
        const char *magic;
    } const cases[] = {
        {"Capture/00000001.JPG", true, "\xFF\xD8"},
        {"shot.bmp", true, "BM"},
        {"bmp", true, "BM"},  // a bare name is its own extension
        {"dir.tga/tex.atex", true, "ATEX"},
        {"tex.DIVU", true, "DIVU"},
        {"shot.png", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImgByteArray out;
        bool block = c.magic && (c.magic[0] == 'A' || c.magic[0] == 'D');
        EXPECT_EQ(GrImageEncodeByName(c.name, block ? m_dxt : m_bits, nullptr,
                                      block ? GR_FORMAT_DXT1 : GR_FORMAT_XRGB8888, Coord2u{4, 4}, 1, &out),
                  c.written);
        if (!c.written) {
            EXPECT_EQ(out.Count(), 0u);
            continue;
        }
        ASSERT_GE(out.Count(), std::strlen(c.magic));
        EXPECT_EQ(std::memcmp(out.Ptr(), c.magic, std::strlen(c.magic)), 0);
    }
}

TEST_F(GrImageTest, AtexDecodesFromMemoryAndOnlyAtex) {
    ImgByteArray atex;
    ASSERT_TRUE(GrImageEncodeByName("t.atex", m_dxt, nullptr, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, &atex));
    Coord2u dims{};
    GrFormat format = GR_FORMATS;
    ImgBits bits = nullptr;
    ASSERT_TRUE(GrImageDecodeAtex(atex.Count(), atex.Ptr(), &dims, &format, &bits));
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 4u);
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    EXPECT_EQ(std::memcmp(bits[0], m_dxt[0], 8), 0);
    GrImageFree(bits);
    EXPECT_FALSE(GrImageDecodeAtex(3, "ATEX", &dims, &format, &bits));
    EXPECT_EQ(bits, nullptr);
    ImgByteArray bmp;
    ASSERT_TRUE(GrImageEncodeByName("t.bmp", m_bits, nullptr, GR_FORMAT_XRGB8888, Coord2u{4, 4}, 1, &bmp));
    EXPECT_FALSE(GrImageDecodeAtex(bmp.Count(), bmp.Ptr(), &dims, &format, &bits));
    // A damaged header is refused, not read past.
    atex.Ptr()[8] = 0xFF;
    atex.SetCount(12);
    EXPECT_FALSE(GrImageDecodeAtex(atex.Count(), atex.Ptr(), &dims, &format, &bits));
}

TEST(GrPixelFormat, BlocksSizesAndNames) {
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        Coord2u block;
        ImgFmtBlockDims(&block, f);
        uint32_t side = (f >= GR_FORMAT_DXT1 && f <= GR_FORMAT_DXTN) ? 4 : 1;
        EXPECT_EQ(block.x, side) << f;
        EXPECT_EQ(block.y, side) << f;
    }
    Coord2u four{4, 4};
    EXPECT_EQ(ImgCalcLevelSize(ImgFmtBitsPerPixel(GR_FORMAT_DXT1), four, four, 0), 8u);
    EXPECT_EQ(ImgCalcLevelSize(ImgFmtBitsPerPixel(GR_FORMAT_DXT5), four, four, 0), 16u);
    EXPECT_EQ(ImgCalcLevelSize(ImgFmtBitsPerPixel(GR_FORMAT_DXT1), four, four, 2), 8u);  // 1x1 still one block
    EXPECT_EQ(ImgCalcLevelCount(Coord2u{64, 32}), 7u);
    EXPECT_EQ(std::u16string(ImgFmtName(GR_FORMAT_XRGB1555)), u"RGB 555");
    EXPECT_TRUE(ImgFmtClassify(GR_FORMAT_P8) & IMG_FMT_PALETTED);
}

}  // namespace
