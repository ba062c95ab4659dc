// Skill stats and a progress flash drawn by the running frame system into
// the OpenGL device from the packed art, read back and probed where the test
// computes each icon and the flash's border to be.
#include <gtest/gtest.h>

#include <string>

#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/game/controls/gmctlskprogress.h"
#include "ui/game/controls/gmctlskstat.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t SKILL = 12;
constexpr uint32_t BACKGROUND = 0xFF000000;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((argb >> shift) & 0xFF), 3)
            << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmCtlSkillStatPixelTest : public UiPixelTestBase {
protected:
    CTestSkillTable m_skills;
};

TEST_F(GmCtlSkillStatPixelTest, EachStatShowsItsIconAtTheRightOfItsFrame) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    ConstSkill &s = m_skills.Add(SKILL, 1);
    s.adrenaline = 50, s.activation = 1, s.recharge = 4, s.duration0 = GM_SKILL_UPKEEP_ENERGY;
    const uint32_t types[] = {GM_SKILL_STAT_ADRENALINE, GM_SKILL_STAT_ACTIVATION, GM_SKILL_STAT_RECHARGE,
                              GM_SKILL_STAT_UPKEEP};
    std::vector<FrameId> stats;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        for (uint32_t i = 0; i < std::size(types); ++i) {
            const GmCtlSkillStatCreate create{SKILL, types[i]};
            const FrameId stat = FrameCreate(FrameGetRoot(), 0, int32_t(i), GmCtlSkillStatProc,
                                             reinterpret_cast<uintptr_t>(&create), nullptr);
            m_made.push_back(stat);
            FrameSetRect(stat, {100.0f + 80 * float(i), 300}, {60, 20});
            stats.push_back(stat);
        }
    });
    Render();
    for (uint32_t i = 0; i < std::size(types); ++i) {
        // The icon, 16 across, sits at the right end, centred; its art is
        // one colour 2 in from each side of its cell.
        const float right = 160.0f + 80 * float(i), middle = 310;
        const uint32_t colour = DATA_SHELL_SKILL_STAT_COLOURS[GmCtlSkillStatIcon(types[i])];
        const std::string what = "stat " + std::to_string(types[i]);
        ExpectPixel(right - 8, middle, colour, what + " icon");
        ExpectPixel(right - 4, middle + 4, colour, what + " icon, off centre");
        ExpectPixel(right + 4, middle, BACKGROUND, what + " right of it");
    }
}

TEST_F(GmCtlSkillStatPixelTest, AFlashAtFullPeakDrawsItsNineGridBorderArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const GmCtlSkProgressFlashCreate create{GM_CTL_SKILL_PROGRESS_ART_FLASH_BAR, 16, 16, {8, 4, 8, 4}, 0.01f, 1.0f,
                                            std::numeric_limits<float>::infinity()};
    FrameId flash = 0;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        flash = FrameCreate(FrameGetRoot(), 0, 1, GmCtlSkProgressFlashProc, reinterpret_cast<uintptr_t>(&create),
                            nullptr);
        m_made.push_back(flash);
        FrameSetRect(flash, {200, 200}, {100, 40});
        FrameContentUpdate(0.02f);
    });
    Render();
    // The art's 4-wide rim: the left border of the nine-grid is 8 wide from
    // 16 texels, so its outer half is rim; the middle is clear.
    ExpectPixel(201, 220, DATA_SHELL_SKILL_FLASH_COLOUR, "left rim");
    ExpectPixel(298, 220, DATA_SHELL_SKILL_FLASH_COLOUR, "right rim");
    ExpectPixel(250, 220, BACKGROUND, "middle");
}

}  // namespace
