// Skill images drawn by the running frame system into the OpenGL device and
// read back: the icon inset in its border cell, and the recharge sweep
// darkening what is left of the turn over a plain icon. Expected pixels are
// computed here from the art and the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "const/testsupport/constskilltable.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/dataart.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t SKILL = 10, ICON_FILE = 0x9010;
constexpr uint32_t BACKGROUND = 0xFF404040;
constexpr float PI = 3.14159265f;
// Colours a compressed icon keeps exactly.
constexpr uint32_t STRIPES[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF000000};

void PutIcon(const DataImage &image) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(DataArtBuild(image, &bytes));
    ExeFileRec *opened = nullptr;
    ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(nullptr), ICON_FILE, 0, bytes.data(), uint32_t(bytes.size()),
                             EXE_FILE_WRITE_UNCOMPRESSED, &opened));
    ExeFileClose(&opened);
}

uint32_t Darkened(uint32_t argb) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround(float((argb >> shift) & 0xFF) * (255 - 160) / 255.0f)) << shift;
    return out;
}

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((argb >> shift) & 0xFF), 3)
            << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmCtlSkillImagePixelTest : public UiPixelTestBase {
protected:
    FrameId Make(FramePoint at, float side) {
        m_skills.Add(SKILL, 1).iconFileId = ICON_FILE;
        FrameId image = 0;
        InContext([&] {
            FrameSetClearColor(BACKGROUND);
            image = FrameCreate(FrameGetRoot(), 0, 1, GmCtlSkillImageProc, 0, nullptr);
            m_made.push_back(image);
            FrameSetRect(image, at, {side, side});
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SKILL, reinterpret_cast<const void *>(uintptr_t(SKILL)),
                         nullptr);
        });
        return image;
    }
    CTestSkillTable m_skills;
};

// Texel columns of eight colours (the lower half black): the icon is cut
// by 1/16 on each side, so column boundary k shows at (8k - 4) / 56 of the
// side, and the border cell's rim lies over the edge.
TEST_F(GmCtlSkillImagePixelTest, TheIconIsInsetInItsBorderCell) {
    DataImage icon = DataImageCreate(64, 64, 0xFF000000);
    for (int k = 0; k < 8; ++k)
        DataImageFillRect(&icon, 8 * k, 0, 8, 32, STRIPES[k]);
    PutIcon(icon);
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const float side = 224, x0 = 300, y0 = 200;
    ASSERT_TRUE(Make({x0, y0}, side));
    Render();
    const float top = y0 + side * 0.75f;
    for (int k = 2; k < 7; ++k) {  // edge 1 lies under the border's rim
        const float edge = x0 + (8.0f * float(k) - 4) / 56 * side;
        ExpectPixel(edge - 3, top, STRIPES[k - 1], "left of column edge " + std::to_string(k));
        ExpectPixel(edge + 3, top, STRIPES[k], "right of column edge " + std::to_string(k));
    }
    ExpectPixel(x0 + side / 2, y0 + side * 0.25f, 0xFF000000, "lower half");
    // The border: cell 8 of the atlas (its rim) at the control's edge.
    const uint32_t rim = UiPixelArtOverBlack(GM_CTL_SKILL_IMAGE_ART_BORDERS, 1.0f / 256, 28.0f / 256);
    ExpectPixel(x0 + 2, y0 + side / 2, rim, "border rim");
    ExpectPixel(x0 + side - 3, y0 + side / 2, rim, "border rim, right");

    // Greyed: the translucent grey (0xC0404040) lies over the icon, under
    // the border.
    InContext([&] {
        FrameSendMsg(FrameGetChild(FrameGetRoot(), 1), GM_CTL_SKILL_IMAGE_MSG_DESATURATE,
                     reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    });
    Render();
    const auto greyed = [](uint32_t argb) {
        uint32_t out = 0xFF000000;
        for (int shift : {0, 8, 16})
            out |= uint32_t(std::lround((float((argb >> shift) & 0xFF) * (255 - 0xC0) + 0x40 * 0xC0) / 255.0f))
                   << shift;
        return out;
    };
    const float edge = x0 + (8.0f * 3 - 4) / 56 * side;
    ExpectPixel(edge + 3, top, greyed(STRIPES[3]), "greyed column 3");
    ExpectPixel(x0 + 2, y0 + side / 2, rim, "border rim over the grey");
}

// The usable and hover glows light the icon's edge and leave its middle as
// it is: their art's ground is the neutral grey of the glow's blend.
TEST_F(GmCtlSkillImagePixelTest, GlowsLeaveTheIconsMiddleAsItIs) {
    constexpr uint32_t ICON = 0xFF6080A0;
    PutIcon(DataImageCreate(64, 64, ICON));
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const float side = 128;
    const uint32_t glows[] = {GM_CTL_SKILL_IMAGE_MSG_USABLE, GM_CTL_SKILL_IMAGE_MSG_HOVER};
    std::vector<FrameId> images;
    for (size_t i = 0; i < std::size(glows); ++i)
        images.push_back(Make({100 + 200 * float(i), 300}, side));
    InContext([&] {
        for (size_t i = 0; i < std::size(glows); ++i)
            FrameSendMsg(images[i], glows[i], reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    });
    Render();
    for (size_t i = 0; i < std::size(glows); ++i) {
        const float x0 = 100 + 200 * float(i), y0 = 300;
        for (const float f : {0.3f, 0.5f, 0.7f})
            ExpectPixel(x0 + side * f, y0 + side * f, ICON, "glow message " + std::to_string(glows[i]));
    }
}

// The fan covers the part of the turn still to run, clockwise from twelve
// o'clock: probes on a circle inside the icon are darkened by black at
// alpha 160 where covered and untouched in the wedge already run.
TEST_F(GmCtlSkillImagePixelTest, TheSweepDarkensWhatIsLeftOfTheTurn) {
    constexpr uint32_t RED = 0xFFFF0000;
    PutIcon(DataImageCreate(64, 64, RED));
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const float side = 200;
    const float fractions[4] = {0, 0.125f, 0.25f, 0.5f};
    std::vector<FrameId> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(Make({40 + 240 * float(i), 300}, side));
    // Long times: the frames rendered while the art arrives do not move the hand.
    constexpr float TOTAL = 100000;
    InContext([&] {
        for (int i = 0; i < 4; ++i) {
            const GmCtlSkillImageRecharge r{TOTAL * (1 - fractions[i]), TOTAL};
            FrameSendMsg(images[size_t(i)], GM_CTL_SKILL_IMAGE_MSG_RECHARGE, &r, nullptr);
        }
    });
    Render();
    for (int i = 0; i < 4; ++i) {
        const float cx = 40 + 240 * float(i) + side / 2, cy = 300 + side / 2, radius = side * 0.3f;
        const float run = 2 * PI * fractions[i];
        for (int step = 0; step < 32; ++step) {
            const float angle = 2 * PI * (float(step) + 0.5f) / 32;  // clockwise from twelve
            if (std::fabs(angle - run) < 0.1f)
                continue;
            const float x = cx + radius * std::sin(angle), y = cy + radius * std::cos(angle);
            const bool covered = angle > run;
            ExpectPixel(x, y, covered ? Darkened(RED) : RED,
                        "fraction " + std::to_string(fractions[i]) + " angle " + std::to_string(angle));
        }
    }
}

}  // namespace
