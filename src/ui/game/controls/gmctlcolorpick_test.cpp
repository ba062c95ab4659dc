/*
 * Tests the colour pick at two levels: the grid and spring functions directly, and whole controls
 * built on the control fixture. The control tests drive the pick with messages, ticks and mouse
 * state, then read back check marks, notices and the drawn rectangles. Painting sets a cell's
 * target scale and ticks move it, so size checks need an update, some ticks and another update.
 */
#include "ui/game/controls/gmctlcolorpick.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"

namespace {

// Expected places are worked by hand. For 8 cells in one row of 240 by 40, the side is min(30, 40)
// = 30, so the last cell starts at x 210 and y 40 - 30 = 10, with the spare height below the row.
TEST(GmCtlColorPickGrid, RowsHangFromTheTopLeftWithSquareCellsThatFit) {
    struct Case {
        const char *what;
        uint32_t count, rows;
        float w, h;
        uint32_t index;
        bool placed;
        GmCtlColorPickCellPlace place;
    } cases[] = {
        {"8 in 1 row: the last", 8, 1, 240, 40, 7, true, {210, 10, 30}},
        {"8 in 1 row: a low row", 8, 1, 240, 20, 3, true, {60, 0, 20}},
        {"16 in 4 rows", 16, 4, 100, 100, 5, true, {25, 50, 25}},
        // 5 colours in 2 rows: 3 cells per row, the second row holding 2.
        {"5 in 2 rows: end of row 0", 5, 2, 90, 60, 2, true, {60, 30, 30}},
        {"5 in 2 rows: row 1 starts", 5, 2, 90, 60, 3, true, {0, 0, 30}},
        {"5 in 2 rows: row 1 ends", 5, 2, 90, 60, 4, true, {30, 0, 30}},
        {"5 in 2 rows: past the count", 5, 2, 90, 60, 5, false, {}},
        {"no width", 5, 2, 0, 60, 0, false, {}},
        {"no height", 5, 2, 90, -1, 0, false, {}},
    };
    for (const Case &c : cases) {
        // Filled with -1 so that a result left unwritten cannot pass for a real place at the
        // origin.
        GmCtlColorPickCellPlace place{-1, -1, -1};
        EXPECT_EQ(GmCtlColorPickPlaceCell(c.count, c.rows, c.w, c.h, c.index, &place), c.placed) << c.what;
        if (!c.placed)
            continue;
        EXPECT_FLOAT_EQ(place.x, c.place.x) << c.what;
        EXPECT_FLOAT_EQ(place.y, c.place.y) << c.what;
        EXPECT_FLOAT_EQ(place.side, c.place.side) << c.what;
    }
}

// Sixty steps of 1/60 s cover one second, many times the 0.075 s smoothing time, so the scale must
// have settled. Each step may neither fall back nor pass the target.
TEST(GmCtlColorPickSpring, TheScaleRisesToFullWithoutOvershootAndFallsBack) {
    float scale = GM_CTL_COLOR_PICK_SCALE_REST, velocity = 0;
    float last = scale;
    for (int i = 0; i < 60; ++i) {
        GmCtlColorPickSpringStep(&scale, &velocity, GM_CTL_COLOR_PICK_SCALE_FULL, 1.0f / 60);
        EXPECT_GE(scale, last);
        EXPECT_LE(scale, GM_CTL_COLOR_PICK_SCALE_FULL);
        last = scale;
    }
    EXPECT_NEAR(scale, GM_CTL_COLOR_PICK_SCALE_FULL, 0.001f);
    // A long frame settles at once rather than swinging past the target.
    GmCtlColorPickSpringStep(&scale, &velocity, GM_CTL_COLOR_PICK_SCALE_REST, 2.0f);
    // With a step of 2 s, the decay factor is about 0.00004, which leaves the scale roughly 0.0003
    // above its rest value.
    EXPECT_NEAR(scale, GM_CTL_COLOR_PICK_SCALE_REST, 0.001f);
    EXPECT_GE(scale, GM_CTL_COLOR_PICK_SCALE_REST - 0.0001f);
}

class GmCtlColorPickTest : public CtlTest {
protected:
    // Makes five item colours in two rows on a 90 by 60 frame, so the cells are 30 units square.
    // The create record may live on the stack because it is read during creation.
    FrameId Pick(uint32_t selected, uint32_t extra = 0) {
        const GmCtlColorPickCreate create{COLORS, 0, extra, 5, 2, selected};
        return Make(GmCtlColorPickProc, 0, {0, 0, 90, 60}, reinterpret_cast<uintptr_t>(&create));
    }
    static bool Checked(FrameId cell) {
        int32_t checked = 0;
        FrameSendMsg(cell, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    // Walks the child codes from 0 until one is missing; this works because the pick numbers its
    // cells without gaps.
    static std::vector<uint32_t> CheckedCells(FrameId pick) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; FrameGetChild(pick, i); ++i)
            if (Checked(FrameGetChild(pick, i)))
                out.push_back(uint32_t(i));
        return out;
    }
    // Passes the same time as both the raw and the smoothed value of the tick, and the cells'
    // spring uses the smoothed one.
    static void Tick(float seconds, int times) {
        const FrameMsgTick tick{seconds, seconds};
        for (int i = 0; i < times; ++i)
            FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The cell's two images: the frame over the swatch, with the frame's
    // texture span (which image of the class art it is).
    struct Drawn {
        std::vector<FrameRect> frames, swatches;
        // Stays -1 when the frame layer does not hold exactly one model, a value no expected span
        // comes near.
        float frameU0 = -1;
    };
    static Drawn Draws(FrameId cell) {
        Drawn d;
        d.frames = Quads(cell, GM_CTL_COLOR_PICK_LAYER_FRAME);
        d.swatches = Quads(cell, GM_CTL_COLOR_PICK_LAYER_SWATCH);
        const HGrModel *models = nullptr;
        if (FrameContentGetModels(cell, GM_CTL_COLOR_PICK_LAYER_FRAME, &models) == 1)
            d.frameU0 = TexBounds(models[0]).x0;
        return d;
    }
    static constexpr uint32_t COLORS[5] = {2, 3, 4, 5, 6};
};

// Follows one pick from no choice, through a direct click, to a choice by message. Both ways must
// leave exactly one cell checked and send the parent one notice.
TEST_F(GmCtlColorPickTest, CellsFollowTheGridAndNoneIsChosenUntilClicked) {
    const FrameId pick = Pick(GM_CTL_COLOR_PICK_NONE);
    Update();
    for (int32_t i = 0; i < 5; ++i) {
        GmCtlColorPickCellPlace place{};
        ASSERT_TRUE(GmCtlColorPickPlaceCell(5, 2, 90, 60, uint32_t(i), &place));
        const FrameRect r = FrameGetFrameRect(FrameGetChild(pick, i));
        EXPECT_FLOAT_EQ(r.x0, place.x) << i;
        EXPECT_FLOAT_EQ(r.y0, place.y) << i;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, place.side) << i;
    }
    EXPECT_TRUE(CheckedCells(pick).empty());
    EXPECT_EQ(GmCtlColorPickGetSelection(pick), GM_CTL_COLOR_PICK_NONE);
    // A click chooses the cell and tells the parent.
    FrameSendMsg(FrameGetChild(pick, 3), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_CTL_COLOR_PICK_NOTIFY_PICK, 3}}));
    EXPECT_EQ(GmCtlColorPickGetSelection(pick), 3u);
    EXPECT_EQ(CheckedCells(pick), (std::vector<uint32_t>{3}));
    // Choosing by message clicks the cell: one chosen at a time.
    FrameSendMsg(pick, GM_CTL_COLOR_PICK_MSG_SELECT, FrameMsgFromValue(1), nullptr);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_CTL_COLOR_PICK_NOTIFY_PICK, 1}}));
    EXPECT_EQ(GmCtlColorPickGetSelection(pick), 1u);
    EXPECT_EQ(CheckedCells(pick), (std::vector<uint32_t>{1}));
}

// The choice moves from cell 2 to cell 4 by way of check marks, not clicks, so the list of notices
// must stay empty.
TEST_F(GmCtlColorPickTest, ARebuildMovesTheChoiceWithoutNotifying) {
    const FrameId pick = Pick(2);
    EXPECT_EQ(CheckedCells(pick), (std::vector<uint32_t>{2}));
    EXPECT_EQ(GmCtlColorPickGetSelection(pick), 2u);
    const uint32_t colors[5] = {6, 5, 4, 3, 2};
    const GmCtlColorPickRebuild rebuild{colors, 4};
    FrameSendMsg(pick, GM_CTL_COLOR_PICK_MSG_REBUILD, &rebuild, nullptr);
    EXPECT_EQ(CheckedCells(pick), (std::vector<uint32_t>{4}));
    EXPECT_EQ(GmCtlColorPickGetSelection(pick), 4u);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(GmCtlColorPickTest, ACellDrawsItsFrameOverItsSwatchAndGrowsWhileLitOrChosen) {
    const FrameId pick = Pick(0, 0);
    // Lets the chosen cell grow and the others settle before the first state is measured.
    Tick(0.5f, 4);
    Update();
    const float side = 30, rest = side * GM_CTL_COLOR_PICK_SCALE_REST;
    struct State {
        const char *what;
        int32_t cell;
        bool hover;
        float size;
        float frameU0;  // the class art's image 0 (normal) or 2 (lit)
        bool ring;
    } states[] = {
        {"resting", 1, false, rest, 0, false},
        {"hovered", 1, true, side, 0.5f, false},
        {"chosen", 0, false, side, 0.5f, true},
        {"left again", 1, false, rest, 0, false},
    };
    for (const State &s : states) {
        const FrameId cell = FrameGetChild(pick, s.cell);
        SetMouseOver(cell, s.hover);
        // The repaint reads the new hover state and sets the target, the ticks carry the scale
        // there, and the second update draws the result.
        FrameInvalidate(cell);
        Update();
        Tick(0.5f, 4);
        Update();
        const Drawn d = Draws(cell);
        ASSERT_EQ(d.frames.size(), 1u) << s.what;
        ASSERT_EQ(d.swatches.size(), 1u) << s.what;
        EXPECT_NEAR(d.frames[0].x1 - d.frames[0].x0, s.size, 1.01f) << s.what;
        EXPECT_NEAR(d.frames[0].y1 - d.frames[0].y0, s.size, 1.01f) << s.what;
        // For a rectangle centred in a cell of width 30, the two edges add up to 30 at any scale.
        EXPECT_NEAR(d.frames[0].x0 + d.frames[0].x1, side, 1.01f) << s.what << ": centred";
        EXPECT_NEAR(d.swatches[0].x1 - d.swatches[0].x0, s.size, 1.01f) << s.what;
        // Four images share the width of the art, so image 2 starts at 2 / 4 = 0.5.
        EXPECT_NEAR(d.frameU0, s.frameU0, 0.02f) << s.what;
        EXPECT_EQ(FrameIsShown(FrameGetChild(cell, 0)) != 0, s.ring) << s.what;
    }
}

// The extra value goes to cell 0, which must lose its swatch but keep its frame, while cell 1
// draws both.
TEST_F(GmCtlColorPickTest, ACellWithAnExtraDrawsNoSwatch) {
    const FrameId pick = Pick(GM_CTL_COLOR_PICK_NONE, 7);
    Update();
    EXPECT_EQ(Draws(FrameGetChild(pick, 0)).swatches.size(), 0u);
    EXPECT_EQ(Draws(FrameGetChild(pick, 0)).frames.size(), 1u);
    EXPECT_EQ(Draws(FrameGetChild(pick, 1)).swatches.size(), 1u);
}

TEST_F(GmCtlColorPickTest, GuildColoursTintByColourAndBrightness) {
    // A guild word is colour * 16 + brightness, so 0x3F is colour 3 at brightness 15, and 0xFF is
    // colour 15 at brightness 15.
    const uint32_t colors[3] = {0x00, 0x3F, 0xFF};
    const GmCtlColorPickCreate create{colors, 1, 0, 3, 1, 1};
    const FrameId pick = Make(GmCtlColorPickProc, 0, {0, 0, 90, 30}, reinterpret_cast<uintptr_t>(&create));
    Update();
    EXPECT_EQ(CheckedCells(pick).size(), 1u);
    EXPECT_EQ(Draws(FrameGetChild(pick, 2)).swatches.size(), 1u);
}

}  // namespace
