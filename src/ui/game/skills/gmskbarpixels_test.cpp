// The skill bar drawn by the running frame system into the OpenGL device and
// read back: its background nine-grid grown by the mode's insets, and its
// eight (empty) slots where the grid puts them. Expected pixels come from
// the packed art.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmSkillBarPixelTest : public UiPixelTestBase {
protected:
    FrameId Make(int32_t code, uint32_t styles, FramePoint at, FrameSize size) {
        FrameId bar = 0;
        InContext([&] {
            FrameSetClearColor(CLEAR);
            MissionCliContextGet()->map = MISSION_MAP_GAME;  // locked art
            bar = FrameCreate(FrameGetRoot(), styles, code, GmSkillBarProc, 0, nullptr);
            m_made.push_back(bar);
            FrameSetRect(bar, at, size);
        });
        return bar;
    }
};

TEST_F(GmSkillBarPixelTest, BackgroundGridAndSlotsStandWhereTheGridPutsThem) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // One row in a bar twice as tall as a slot: the slots fill the upper
    // half, the grid's middle shows below them.
    const FramePoint rowAt{272, 300};
    ASSERT_TRUE(Make(1, SKILL_BAR_STYLE_BACKGROUND | SKILL_BAR_STYLE_ONE_ROW, rowAt, {480, 120}));
    // Square: two columns of four rows at the left, the grid's middle right.
    const FramePoint squareAt{40, 420};
    ASSERT_TRUE(Make(2, SKILL_BAR_STYLE_BACKGROUND, squareAt, {240, 240}));
    Render();

    const uint32_t rim = DATA_SHELL_SKILL_BAR_RIM_COLOURS[0];
    const uint32_t middle = DATA_SHELL_SKILL_BAR_MIDDLE_COLOURS[0];
    const uint32_t slot = UiPixelArtOverBlack(GM_CTL_SKILL_IMAGE_ART_EMPTY, 0.5f, 0.5f);
    // The grid is grown past the bar by the bottom edge's insets (16 left and
    // right, 11 below) and drawn in the bar's own rectangle: of its rim, a
    // third of the art (21 units), 5 units show at the sides and 10 below.
    ExpectPixel(rowAt.x + 2, rowAt.y + 30, rim, "left rim");
    ExpectPixel(rowAt.x + 24, rowAt.y + 30, middle, "inside the left rim");
    ExpectPixel(rowAt.x + 480 - 2, rowAt.y + 30, rim, "right rim");
    ExpectPixel(rowAt.x + 480 - 24, rowAt.y + 30, middle, "inside the right rim");
    ExpectPixel(rowAt.x + 240, rowAt.y + 5, rim, "lower rim");
    ExpectPixel(rowAt.x + 240, rowAt.y + 14, middle, "above the lower rim");
    ExpectPixel(rowAt.x - 4, rowAt.y + 30, CLEAR, "left of the bar");
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        const float cx = rowAt.x + 60 * float(i) + 30;
        ExpectPixel(cx, rowAt.y + 90, slot, "row slot " + std::to_string(i));
        ExpectPixel(cx, rowAt.y + 30, middle, "under row slot " + std::to_string(i));
    }
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        const float cy = squareAt.y + 240 - 30 - 60 * float(i / 2);
        ExpectPixel(squareAt.x + 30 + 60 * float(i % 2), cy, slot, "square slot " + std::to_string(i));
    }
    ExpectPixel(squareAt.x + 180, squareAt.y + 120, middle, "right of the square's slots");
}

}  // namespace
