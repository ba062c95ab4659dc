#include "engine/frame/frrect.h"

#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

class FrameLayoutItemTest : public FrameTest {
protected:
    // A 400 x 300 frame at (100, 100) with children of the given preferred
    // sizes, codes 0, 1, 2, ...
    void SetUp() override {
        FrameTest::SetUp();
        FrameDefineFont(0, 0, 0, 0, {12, 12}, 0, nullptr, nullptr);  // the layout gap
        owner = FrameCreate(0, 0, 0, FrameTestBoxProc, 0, nullptr);
        FrameSetRect(owner, {100, 100}, {400, 300});
    }
    FrameId Child(int32_t code, FrameSize preferred, uint32_t styles = 0) {
        const FrameId f = FrameCreate(owner, styles, code, FrameTestBoxProc, 0, nullptr);
        FrameTestGetBox(f).preferred = preferred;
        return f;
    }
    // The child's rectangle relative to the owner's client area.
    FrameRect Placed(FrameId child) {
        const FrameRect r = FrameGetFrameRect(child);
        return {r.x0 - 100, r.y0 - 100, r.x1 - 100, r.y1 - 100};
    }
    FrameId owner = 0;
};

void ExpectRect(const FrameRect &r, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(r.x0, x0);
    EXPECT_FLOAT_EQ(r.y0, y0);
    EXPECT_FLOAT_EQ(r.x1, x1);
    EXPECT_FLOAT_EQ(r.y1, y1);
}

TEST_F(FrameLayoutItemTest, ItemsPlaceChildrenInTheParentAndBesideEachOther) {
    struct Case {
        uint32_t firstFlags;
        uint32_t secondFlags;
        FrameRect first;
        FrameRect second;
    };
    const uint32_t RIGHT_GAP = FRAME_ITEM_RIGHT_OF | FRAME_ITEM_GAP;
    const Case cases[] = {
        // Right edge, vertically centred, at the preferred size; the second
        // has no room to the right and is moved back inside.
        {FRAME_ITEM_ALIGN_RIGHT, RIGHT_GAP, {350, 140, 400, 160}, {370, 140, 400, 160}},
        // Left edge: the second sits one font height to the right.
        {FRAME_ITEM_ALIGN_LEFT, RIGHT_GAP, {0, 140, 50, 160}, {62, 140, 92, 160}},
        // Top-left corner, the second below it without a gap, left-aligned.
        {FRAME_ITEM_ALIGN_LEFT | FRAME_ITEM_ALIGN_TOP, FRAME_ITEM_BELOW | FRAME_ITEM_ALIGN_LEFT,
         {0, 280, 50, 300}, {0, 260, 30, 280}},
        // Filling the width right of the reference.
        {FRAME_ITEM_ALIGN_LEFT, FRAME_ITEM_RIGHT_OF | FRAME_ITEM_FILL_W, {0, 140, 50, 160}, {50, 140, 400, 160}},
        // Matching the reference's height beside it.
        {FRAME_ITEM_ALIGN_BOTTOM, FRAME_ITEM_LEFT_OF | FRAME_ITEM_MATCH_REF, {175, 0, 225, 20}, {145, 0, 175, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstFlags);
        FrameDestroyChildren(owner);
        FrameDestroy(owner);
        owner = FrameCreate(0, 0, 0, FrameTestBoxProc, 0, nullptr);
        FrameSetRect(owner, {100, 100}, {400, 300});
        const FrameId a = Child(0, {50, 20});
        const FrameId b = Child(1, {30, 20});
        FrameAddLayoutItem(owner, 0, c.firstFlags, FRAME_ITEM_PREVIOUS);
        FrameAddLayoutItem(owner, 1, c.secondFlags, FRAME_ITEM_PREVIOUS);
        FrameLayoutUpdate();
        ExpectRect(Placed(a), c.first.x0, c.first.y0, c.first.x1, c.first.y1);
        ExpectRect(Placed(b), c.second.x0, c.second.y0, c.second.x1, c.second.y1);
    }
}

TEST_F(FrameLayoutItemTest, PreferredSizesMarkTheChildForRelayout) {
    const FrameId a = Child(0, {50, 20});
    FrameAddLayoutItem(owner, 0, FRAME_ITEM_ALIGN_RIGHT, FRAME_ITEM_PREVIOUS);
    FrameLayoutUpdate();
    EXPECT_EQ(FrameTestStyles(a, 0x300), 0x300u);
    // Its preferred size changes: the owner is laid out again.
    FrameTestGetBox(a).preferred = {80, 20};
    FrameInvalidateSize(a);
    FrameLayoutUpdate();
    ExpectRect(Placed(a), 320, 140, 400, 160);
}

TEST_F(FrameLayoutItemTest, HiddenChildrenCollapseOnlyWhenAsked) {
    const FrameId a = Child(0, {50, 20}, FRAME_STYLE_HIDDEN);
    const FrameId b = Child(1, {30, 20});
    FrameAddLayoutItem(owner, 0, FRAME_ITEM_ALIGN_LEFT | FRAME_ITEM_COLLAPSE, FRAME_ITEM_PREVIOUS);
    FrameAddLayoutItem(owner, 1, FRAME_ITEM_RIGHT_OF, FRAME_ITEM_PREVIOUS);
    FrameLayoutUpdate();
    ExpectRect(Placed(b), 0, 140, 30, 160);
    (void)a;

    FrameDestroyChildren(owner);
    FrameDestroy(owner);
    owner = FrameCreate(0, 0, 0, FrameTestBoxProc, 0, nullptr);
    FrameSetRect(owner, {100, 100}, {400, 300});
    Child(0, {50, 20}, FRAME_STYLE_HIDDEN);
    const FrameId d = Child(1, {30, 20});
    FrameAddLayoutItem(owner, 0, FRAME_ITEM_ALIGN_LEFT, FRAME_ITEM_PREVIOUS);
    FrameAddLayoutItem(owner, 1, FRAME_ITEM_RIGHT_OF, FRAME_ITEM_PREVIOUS);
    FrameLayoutUpdate();
    ExpectRect(Placed(d), 50, 140, 80, 160);
}

TEST_F(FrameLayoutItemTest, MeasuringCountsZonesAndGaps) {
    // Centre zone 100 wide, side zones 30 and 50: 100 + 2 x 50 + two gaps.
    Child(0, {100, 10});
    Child(1, {30, 10});
    Child(2, {50, 10});
    FrameAddLayoutItem(owner, 0, 0, FRAME_ITEM_PREVIOUS);
    FrameAddLayoutItem(owner, 1, FRAME_ITEM_IN_PARENT | FRAME_ITEM_ALIGN_LEFT, FRAME_ITEM_PREVIOUS);
    FrameAddLayoutItem(owner, 2, FRAME_ITEM_IN_PARENT | FRAME_ITEM_ALIGN_RIGHT, FRAME_ITEM_PREVIOUS);
    const FrameSize size = FrameMeasureLayoutItems(owner, 400, 300);
    EXPECT_FLOAT_EQ(size.w, 224);
    EXPECT_FLOAT_EQ(size.h, 10);
    // With no answer of its own the owner prefers what its items need.
    const FrameSize pref = FrameGetPreferredSize(owner, 400, 300);
    EXPECT_FLOAT_EQ(pref.w, 224);
}

TEST_F(FrameLayoutItemTest, MeasuringIgnoresFillAndPopups) {
    Child(0, {50, 20});
    Child(1, {30, 20});
    Child(2, {500, 500}, FRAME_STYLE_POPUP);
    FrameAddLayoutItem(owner, 0, FRAME_ITEM_ALIGN_LEFT, FRAME_ITEM_PREVIOUS);
    FrameAddLayoutItem(owner, 2, FRAME_ITEM_IN_PARENT, FRAME_ITEM_PREVIOUS);
    FrameAddLayoutItem(owner, 1, FRAME_ITEM_RIGHT_OF | FRAME_ITEM_FILL_W, 0);
    const FrameSize size = FrameMeasureLayoutItems(owner, 400, 300);
    EXPECT_FLOAT_EQ(size.w, 80);
    EXPECT_FLOAT_EQ(size.h, 20);
    EXPECT_EQ(FrameMeasureLayoutItems(root, 10, 10).w, 0);  // no items
}

TEST_F(FrameLayoutItemTest, PairsLimitAndOffset) {
    const FrameId a = Child(0, {50, 20});
    const uint32_t item = FrameAddLayoutItem(owner, 0, FRAME_ITEM_ALIGN_LEFT | FRAME_ITEM_ALIGN_BOTTOM |
                                                           FRAME_ITEM_OFFSET, FRAME_ITEM_PREVIOUS);
    FrameSetLayoutItemPairs(owner, item, 7, 9, 0, 0);
    FrameLayoutUpdate();
    ExpectRect(Placed(a), 7, 9, 57, 29);
}

}  // namespace
