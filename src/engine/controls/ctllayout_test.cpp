/*
 * Builds layouts over small test frames inside a holder of 200 by 300 and checks measured sizes
 * and final rectangles. The fixture binds the layout to the holder; a test creates children under
 * codes, describes them by the same codes, measures, then puts them in position through Place.
 * Rectangles read left, bottom, right, top with y growing upwards, so a stack from the top starts
 * at 300. Descriptions that break the rules are expected to stop the process on an assertion.
 */
#include "engine/controls/ctllayout.h"

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"

namespace {

using Ui::CLayout;

class CtlLayoutTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        holder = Make(FrameTestBoxProc, 0, {0, 0, 200, 300});
        layout.SetFrame(holder);
    }
    void TearDown() override {
        // The member's own destructor would run only after the base TearDown, so the nodes go back
        // here first.
        layout.Clear();
        CtlTest::TearDown();
    }
    FrameId Child(int32_t code, FrameSize preferred, uint32_t styles = 0) {
        const FrameId f = FrameCreate(holder, styles, code, FrameTestBoxProc, 0, nullptr);
        FrameTestGetBox(f).preferred = preferred;
        return f;
    }
    // Applies the layout to the holder's whole client area and lays out.
    void Place(FrameRect rect = {0, 0, 200, 300}) {
        layout.Apply(&rect);
        Update();
    }
    static FrameRect At(FrameId f) { return FrameGetFrameRect(f); }
    FrameId holder = 0;
    CLayout layout;
};

// The loop makes the four checks one statement; r is evaluated four times, so it must not have
// side effects.
#define EXPECT_RECT(r, a, b, c, d)  \
    do {                            \
        EXPECT_FLOAT_EQ((r).x0, a); \
        EXPECT_FLOAT_EQ((r).y0, b); \
        EXPECT_FLOAT_EQ((r).x1, c); \
        EXPECT_FLOAT_EQ((r).y1, d); \
    } while (0)

TEST_F(CtlLayoutTest, ColumnCentresAndStacksFromTheTopWithMargins) {
    const FrameId a = Child(1, {50, 20});
    const FrameId b = Child(2, {80, 30});
    const FrameId c = Child(3, {20, 10});
    layout.BeginColumn(3, 3, false);
    // Margins are left 2, bottom 3, right 4, top 5, so each child adds 6 to its width and 8 to its
    // height.
    for (uint32_t code : {1u, 2u, 3u})
        layout.AddFrame(code, 1, 0, true)->SetMargins({2, 3, 4, 5});
    layout.End();
    const FrameSize size = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(size.w, 86);
    EXPECT_FLOAT_EQ(size.h, 20 + 30 + 10 + 3 * 8);
    Place();
    // Centred between the margins (2 .. 196), stacked down from 300 - 5.
    EXPECT_RECT(At(a), 74, 275, 124, 295);
    // The first child ends at 275; its bottom margin 3 and this one's top margin 5 bring the next
    // top edge to 267.
    EXPECT_RECT(At(b), 59, 237, 139, 267);
    EXPECT_RECT(At(c), 89, 219, 109, 229);
}

TEST_F(CtlLayoutTest, HiddenChildrenTakeNoRoomUnlessTheyKeepTheirSpace) {
    const FrameId a = Child(1, {40, 20});
    Child(2, {40, 30}, FRAME_STYLE_HIDDEN);
    const FrameId c = Child(3, {40, 10});
    layout.BeginColumn(3, 3, false);
    layout.AddFrame(1, 0, 0, true);
    CLayout::SizeNode *hidden = layout.AddFrame(2, 0, 0, true);
    layout.AddFrame(3, 0, 0, true);
    layout.AddFrame(99, 0, 0, true)->SetKeepSpace(true);  // names no child: inactive
    layout.End();
    // 20 + 10: neither the hidden child nor the code without a child adds height.
    EXPECT_FLOAT_EQ(layout.Measure({0, 0}).h, 30);
    Place();
    EXPECT_FLOAT_EQ(At(a).y1, 300);
    EXPECT_FLOAT_EQ(At(c).y1, 280);
    hidden->SetKeepSpace(true);
    EXPECT_FLOAT_EQ(layout.Measure({0, 0}).h, 60);
    Place();
    // The space kept is 30 high, so the third child starts at 300 - 20 - 30.
    EXPECT_FLOAT_EQ(At(c).y1, 250);
}

TEST_F(CtlLayoutTest, GapsShrinkOnlyAlongTheirGroupsAxis) {
    const FrameId a = Child(1, {40, 20});
    const FrameId b = Child(2, {30, 20});
    layout.BeginRow(3, 3, false);
    layout.AddFrame(1, 0, 0, true);
    layout.AddSpace(10, 0, 0);  // left and top: only its width counts in a row
    layout.AddFrame(2, 0, 0, true);
    layout.End();
    const FrameSize row = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(row.w, 80);
    EXPECT_FLOAT_EQ(row.h, 20);
    Place();
    EXPECT_RECT(At(a), 0, 280, 40, 300);
    EXPECT_RECT(At(b), 50, 280, 80, 300);

    layout.Clear();
    layout.BeginColumn(3, 3, false);
    layout.AddFrame(1, 0, 0, true);
    layout.AddSpace(10, 0, 0);
    layout.AddFrame(2, 0, 0, true);
    layout.End();
    const FrameSize column = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(column.w, 40);
    EXPECT_FLOAT_EQ(column.h, 50);
    Place();
    EXPECT_RECT(At(b), 0, 250, 30, 270);
}

TEST_F(CtlLayoutTest, DimsBoundFreeAndFixTheirAxes) {
    const FrameId a = Child(1, {40, 20});
    layout.BeginColumn(3, 3, false);
    CLayout::SizeNode *node = layout.AddFrame(1, 0, 0, true);
    layout.End();
    struct Case {
        FrameSize dims;
        int32_t type;
        FrameSize measured;
        FrameRect placed;
    };
    const Case cases[] = {
        {{0, 0}, CLayout::DIMS_MAX, {40, 20}, {0, 280, 40, 300}},    // 0 = unbounded
        // Capped when placed; measuring trusts the child to honour its maximum.
        {{30, 0}, CLayout::DIMS_MAX, {40, 20}, {0, 280, 30, 300}},
        {{60, 25}, CLayout::DIMS_MIN, {60, 25}, {0, 275, 60, 300}},  // raised
        {{70, 0}, CLayout::DIMS_EXACT, {70, 20}, {0, 280, 70, 300}}, // height left free
        {{70, 8}, CLayout::DIMS_EXACT, {70, 8}, {0, 292, 70, 300}},
    };
    for (const Case &c : cases) {
        // Each call replaces the limit set by the case before, so one node serves them all.
        node->SetDims(c.dims, c.type);
        const FrameSize size = layout.Measure({0, 0});
        EXPECT_FLOAT_EQ(size.w, c.measured.w) << c.type;
        EXPECT_FLOAT_EQ(size.h, c.measured.h) << c.type;
        Place();
        EXPECT_RECT(At(a), c.placed.x0, c.placed.y0, c.placed.x1, c.placed.y1);
    }
}

TEST_F(CtlLayoutTest, FullRowsReportTheWholeMaximumAndCentredNodesNeverConsume) {
    Child(1, {60, 20});
    Child(2, {40, 10});
    layout.BeginRow(3, 3, false);
    layout.AddFrame(1, 0, 0, true);
    layout.AddFrame(2, 0, 0, true);
    layout.End();
    // 60 and 40 use up the 100, so the width reported is the maximum itself; with 150 there is 50
    // left and the sum of 100 is reported.
    EXPECT_FLOAT_EQ(layout.Measure({100, 500}).w, 100);
    EXPECT_FLOAT_EQ(layout.Measure({150, 500}).w, 100);

    layout.Clear();
    const FrameId c = Child(3, {30, 30});
    const FrameId d = Child(4, {30, 30});
    layout.BeginColumn(3, 3, false);
    layout.AddFrame(3, 1, 1, true);  // centred both ways
    layout.AddFrame(4, 1, 0, true);
    layout.End();
    EXPECT_FLOAT_EQ(layout.Measure({0, 0}).h, 30);
    Place();
    // (200 - 30) / 2 = 85 and (300 - 30) / 2 = 135; the next child still starts at 300 because
    // this one took no room.
    EXPECT_RECT(At(c), 85, 135, 115, 165);
    EXPECT_FLOAT_EQ(At(d).y1, 300);
}

TEST_F(CtlLayoutTest, EmptyLayoutDoesNothingAndBadDescriptionsAreRefused) {
    CLayout empty;
    FrameRect r{0, 0, 10, 10};
    empty.Apply(&r);
    EXPECT_RECT(r, 0, 0, 10, 10);
    const FrameSize size = empty.Measure({50, 50});
    EXPECT_EQ(size.w, 0);
    EXPECT_EQ(size.h, 0);
    // Death tests run their statement in a child process, so the refused calls leave this layout
    // unchanged.
    EXPECT_DEATH(empty.AddFrame(1, 0, 0, true), "first node");
    empty.BeginRow(0, 0, true);
    EXPECT_DEATH(empty.AddSpace(5, 3, 0), "fill");
    EXPECT_DEATH(empty.AddFrame(1, 4, 0, true), "hPlace");
    // The frame must be bound, or Measure would stop on that check before it reached the row that
    // has no End.
    empty.SetFrame(holder);
    EXPECT_DEATH(empty.Measure({0, 0}), "End");
}

}  // namespace
