#include "download/dldlg.h"

#include <gtest/gtest.h>

namespace {

// The texel of a picture at (x, y) after decoding its block.
uint32_t Texel(const DownloadPicture &pic, uint32_t x, uint32_t y) {
    uint32_t texels[16];
    DownloadDlgExpandBc1(&pic.blocks[(size_t(y / 4) * (pic.width / 4) + x / 4) * 8], texels);
    return texels[(y % 4) * 4 + x % 4];
}

TEST(DownloadDlgPictures, BuiltInPicturesHaveTheirSizesAndShapes) {
    const struct {
        uint32_t picture, width, height;
    } sizes[] = {{DOWNLOAD_PIC_BACKGROUND, 460, 136}, {DOWNLOAD_PIC_LOGO, 80, 64}, {DOWNLOAD_PIC_FOLDER, 16, 16},
                 {DOWNLOAD_PIC_BAND, 512, 84},        {DOWNLOAD_PIC_BACKGROUND_LARGE, 512, 360}};
    for (const auto &s : sizes) {
        const DownloadPicture &pic = DownloadPictureGet(s.picture);
        EXPECT_EQ(pic.width, s.width);
        EXPECT_EQ(pic.height, s.height);
        EXPECT_EQ(pic.blocks.size(), size_t(s.width / 4) * (s.height / 4) * 8);
    }
    // The logo is a diamond: clear corners, an opaque grey middle within
    // the range the shine brightens.
    const DownloadPicture &logo = DownloadPictureGet(DOWNLOAD_PIC_LOGO);
    EXPECT_EQ(Texel(logo, 0, 0) >> 24, 0u);
    EXPECT_EQ(Texel(logo, 79, 63) >> 24, 0u);
    uint32_t middle = Texel(logo, 40, 32);
    EXPECT_EQ(middle >> 24, 0xFFu);
    for (int c = 0; c < 3; ++c) {
        uint32_t v = (middle >> (8 * c)) & 0xFF;
        EXPECT_GE(v, 0x40u);
        EXPECT_LE(v, 0x6Au);
    }
    // The band is opaque everywhere and lighter at the bottom.
    const DownloadPicture &band = DownloadPictureGet(DOWNLOAD_PIC_BAND);
    EXPECT_EQ(Texel(band, 10, 0) >> 24, 0xFFu);
    EXPECT_LT(Texel(band, 10, 0) & 0xFF, Texel(band, 10, 83) & 0xFF);
}

}  // namespace
