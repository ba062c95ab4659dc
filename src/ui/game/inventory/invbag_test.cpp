#include "ui/game/inventory/invbag.h"

#include <gtest/gtest.h>

#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "item/cli/itclibag.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

TEST(InvBagGridTest, MeasuresRowsColumnsAndTheContinuedRow) {
    const struct {
        const char *what;
        uint32_t styles;
        float width;
        uint32_t positions, before;
        uint32_t columns, firstColumn, rows;
        float w, h;
    } cases[] = {
        {"12 positions, 5 columns", 0, 0, 12, 0, 5, 0, 3, 211, 156},
        {"an exact row", 0, 0, 10, 0, 5, 0, 2, 211, 106},
        {"an empty bag", 0, 0, 0, 0, 5, 0, 0, 211, 1},
        {"columns follow the width", INV_BAG_STYLE_FLOW, 300, 12, 0, 7, 0, 2, 293, 106},
        {"never fewer than 5 columns", INV_BAG_STYLE_FLOW, 100, 6, 0, 5, 0, 2, 211, 106},
        {"continued after 7", INV_BAG_STYLE_CONTINUOUS, 0, 10, 7, 5, 2, 2, 211, 100},
        // Fits into the continued row: no further rows (no wrap-around).
        {"fits the continued row", INV_BAG_STYLE_CONTINUOUS, 0, 3, 7, 5, 2, 0, 211, 1},
        {"smaller than the continued row", INV_BAG_STYLE_CONTINUOUS, 0, 2, 7, 5, 2, 0, 211, 1},
        {"continuous from a row start", INV_BAG_STYLE_CONTINUOUS, 0, 5, 10, 5, 0, 1, 211, 50},
    };
    for (const auto &c : cases) {
        const InvBagGrid g = InvBagMeasureGrid(c.styles, c.width, c.positions, c.before);
        EXPECT_EQ(g.columns, c.columns) << c.what;
        EXPECT_EQ(g.firstColumn, c.firstColumn) << c.what;
        EXPECT_EQ(g.rows, c.rows) << c.what;
        EXPECT_FLOAT_EQ(g.width, c.w) << c.what;
        EXPECT_FLOAT_EQ(g.height, c.h) << c.what;
    }
}

TEST(InvBagGridTest, SlotsStartAtTheFirstColumnAndWrap) {
    // Predecessors hold 7 positions in 5 columns: the first row holds 3.
    const InvBagGrid g = InvBagMeasureGrid(INV_BAG_STYLE_CONTINUOUS, 0, 10, 7);
    const FramePoint p0 = InvBagSlotOrigin(g, 0), p2 = InvBagSlotOrigin(g, 2), p3 = InvBagSlotOrigin(g, 3);
    EXPECT_FLOAT_EQ(p0.x, 4 + 41 * 2);
    EXPECT_FLOAT_EQ(p0.y, 0);
    EXPECT_FLOAT_EQ(p2.x, 4 + 41 * 4);
    EXPECT_FLOAT_EQ(p3.x, 4);
    EXPECT_FLOAT_EQ(p3.y, 50);
    // A framed bag has its 4-unit top margin.
    const InvBagGrid framed = InvBagMeasureGrid(0, 0, 12, 0);
    EXPECT_FLOAT_EQ(InvBagSlotOrigin(framed, 7).x, 4 + 41 * 2);
    EXPECT_FLOAT_EQ(InvBagSlotOrigin(framed, 7).y, 4 + 50);
}

class InvBagTest : public GmTestVendor {
protected:
    static constexpr uint32_t DYE = 89, BAG_ITEM = 90, POTION = 91, ROCK = 92, KIT = 93, STACK = 94, BROKEN_TOOL = 95;

    void SetUp() override {
        GmTestVendor::SetUp();
        Inventory();
        for (uint32_t id : {UI_MSG_ITEM_BAG_COMPACTED, INV_UI_MSG_MOVE_TO_BAG, INV_UI_MSG_USE_ON_AGENT})
            Watch(id, 4);
    }
    void TearDown() override {
        if (bag && FrameIsValid(bag))
            FrameDestroy(bag);
        GmTestVendor::TearDown();
    }
    // An item in the pack at `slot` with data flags and a tool kind.
    void Put(uint32_t item, uint32_t type, uint32_t slot, uint32_t quantity = 1, uint32_t flags = 0,
             uint32_t tool = 0) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, uint8_t(type), 0, 0, 0, 0, flags, 1}));
        const uint32_t mods[1] = {(606u << 20) | (tool << 8)};
        ASSERT_TRUE(ItemCliOnDetail(item, 0, quantity, u"Thing", tool ? mods : nullptr, tool ? 1 : 0));
        ServerItem(321, {INV, item, PACK_BAG, slot});
    }
    FrameId OpenBag(uint32_t bagSlot = 0) {
        bag = Make(InvBagProc, INV_BAG_STYLE_NO_FRAME, {0, 0, 211, 300}, bagSlot, 3);
        Update();
        return bag;
    }
    FrameId Slot(uint32_t position) const { return FrameGetChild(bag, int32_t(position) + INV_BAG_CHILD_FIRST_SLOT); }
    void DoubleClick(uint32_t position) { ClickOn(Slot(position), true); }
    void Dropped(uint32_t position, uint32_t item, uint32_t shift) {
        const InvSlotDrop drop{item, shift};
        FrameNotifyParent(Slot(position), INV_SLOT_NOTIFY_DROP, reinterpret_cast<intptr_t>(&drop), 0);
    }

    FrameId bag = 0;
};

TEST_F(InvBagTest, ShowsEveryPositionWithItsItemAndFlags) {
    Put(POTION, 9, 3, 5);
    OpenBag();
    uint32_t slots = 0;
    while (Slot(slots))
        ++slots;
    EXPECT_EQ(slots, PACK_SLOTS);
    EXPECT_EQ(InvSlotGetItem(Slot(3)), POTION);
    EXPECT_EQ(InvSlotGetItem(Slot(2)), 0u);
    EXPECT_EQ(InvSlotGetFlags(Slot(3)), 0xA05u);
    // 20 positions in 5 columns: four rows; position 7 sits at column 2, row 1.
    uint32_t w = 0, h = 0;
    const FrameSize size = FrameGetPreferredSize(bag, 211, 1000);
    EXPECT_FLOAT_EQ(size.w, 211);
    EXPECT_FLOAT_EQ(size.h, 206);
    (void)w, (void)h;
    const FrameRect r = FrameGetFrameRect(Slot(7)), top = FrameGetFrameRect(bag);
    EXPECT_FLOAT_EQ(r.x0 - top.x0, 4 + 41 * 2);
    EXPECT_FLOAT_EQ(top.y1 - r.y1, 4 + 50);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 39);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 48);

    // The server adds and removes items at positions.
    Put(ROCK, 2, 7);
    EXPECT_EQ(InvSlotGetItem(Slot(7)), ROCK);
    ServerItem(336, {INV, ROCK});
    EXPECT_EQ(InvSlotGetItem(Slot(7)), 0u);
}

TEST_F(InvBagTest, DoubleClicksUseMountAndEquip) {
    Put(POTION, 9, 0, 1, INV_ITEM_FLAG_USABLE);
    Put(BAG_ITEM, ITEM_TYPE_BAG, 1);
    Put(BROKEN_TOOL, INV_ITEM_TYPE_TOOL, 2, 1, INV_ITEM_FLAG_USABLE, INV_TOOL_NONE);
    Put(ROCK, 0, 3);
    OpenBag();
    Sent();
    Log();

    DoubleClick(0);
    EXPECT_EQ(Sent(), (std::vector<Words>{{133, POTION}}));
    DoubleClick(1);  // mounted into the first free bag slot
    EXPECT_EQ(Sent(), (std::vector<Words>{{114, BAG_ITEM, 0}}));
    // A tool without a tool kind (server data) does nothing and says so.
    DoubleClick(2);
    EXPECT_TRUE(Sent().empty());
    bool logged = false;
    for (const std::string &line : Log())
        logged |= line.find("no tool kind") != std::string::npos;
    EXPECT_TRUE(logged);
    // An item neither usable, equippable nor a bag: nothing.
    DoubleClick(3);
    EXPECT_TRUE(Sent().empty());
    // A usable dye starts a targeting drag from its slot.
    Put(DYE, INV_ITEM_TYPE_DYE, 4, 1, INV_ITEM_FLAG_USABLE);
    DoubleClick(4);
    EXPECT_TRUE(InvSlotGetFlags(Slot(4)) & INV_SLOT_FLAG_DRAGGING);
    FrameDragCancel();
    EXPECT_FALSE(InvSlotGetFlags(Slot(4)) & INV_SLOT_FLAG_DRAGGING);
    TakeHeard();
}

// Tool targeting carries the use table's cursor picture (a coloured dye's
// tinted copy too); a salvage kit has none; the drag's end lets it go.
TEST_F(InvBagTest, ToolTargetingCarriesTheUseTablesCursorPicture) {
    constexpr uint32_t SALVAGE_KIT = 96, COMPONENT = 97, RED_DYE = 98;
    Put(DYE, INV_ITEM_TYPE_DYE, 0, 1, INV_ITEM_FLAG_USABLE);
    Put(KIT, INV_ITEM_TYPE_TOOL, 1, 1, INV_ITEM_FLAG_USABLE, 1);
    Put(SALVAGE_KIT, INV_ITEM_TYPE_TOOL, 2, 1, INV_ITEM_FLAG_USABLE, 2);
    Put(COMPONENT, ITEM_TYPE_COMPONENT, 3, 1, INV_ITEM_FLAG_USABLE);
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{RED_DYE, 1000, uint8_t(INV_ITEM_TYPE_DYE), 0, 0, 0, 0,
                                            INV_ITEM_FLAG_USABLE, 1}));
    const uint32_t red[1] = {(590u << 20) | 2};
    ASSERT_TRUE(ItemCliOnDetail(RED_DYE, 0, 1, u"Red Dye", red, 1));
    ServerItem(321, {INV, RED_DYE, PACK_BAG, 4});
    OpenBag();
    const struct {
        uint32_t position;
        bool picture;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, true}};
    for (const auto &c : cases) {
        DoubleClick(c.position);
        ASSERT_TRUE(InvSlotGetFlags(Slot(c.position)) & INV_SLOT_FLAG_DRAGGING) << c.position;
        EXPECT_EQ(InvSlotGetOverlay(Slot(c.position)) != nullptr, c.picture) << c.position;
        FrameDragCancel();
        EXPECT_FALSE(InvSlotGetOverlay(Slot(c.position))) << c.position;
    }
    TakeHeard();
}

// A bag view with a frame of its own wears the panel skin; one inside a page
// or list does not.
TEST_F(InvBagTest, AFramedViewWearsThePanelSkin) {
    OpenBag();
    EXPECT_FALSE(FrameHasClass(bag, UiCtlPanelProc));
    FrameDestroy(bag);
    bag = Make(InvBagProc, 0, {0, 0, 223, 300}, 0, 3);
    EXPECT_TRUE(FrameHasClass(bag, UiCtlPanelProc));
}

TEST_F(InvBagTest, DropsAskTheGameScreenToMoveOrSplit) {
    Put(STACK, 11, 0, 5);
    Put(POTION, 11, 1, 1);
    OpenBag();
    TakeHeard();
    Dropped(4, STACK, 0);
    Dropped(5, STACK, 1);
    Dropped(6, POTION, 1);  // one item has nothing to split
    Dropped(7, 4444, 0);    // unknown: logged, nothing raised
    const std::vector<Heard> heard = TakeHeard();
    EXPECT_EQ(heard, (std::vector<Heard>{{INV_UI_MSG_MOVE_TO_BAG, {STACK, 0, 4, 0}},
                                         {INV_UI_MSG_MOVE_TO_BAG, {STACK, 0, 5, 1}},
                                         {INV_UI_MSG_MOVE_TO_BAG, {POTION, 0, 6, 0}}}));
    // The view's own message 70 moves into any position.
    const InvSlotDrop drop{STACK, 0};
    Send(bag, INV_BAG_MSG_MOVE_HERE, &drop);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{INV_UI_MSG_MOVE_TO_BAG, {STACK, 0, INV_SLOT_ANY, 0}}}));
}

TEST_F(InvBagTest, DragEndsAreReportedAndASwapDestroysTheView) {
    OpenBag();
    TakeCodes();
    FrameNotifyParent(Slot(0), INV_SLOT_NOTIFY_DRAG_END, 0, 0);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{INV_BAG_NOTIFY_DRAG_END}));
    // A swap of two other bag slots leaves the view; one with its bag ends it.
    const uint32_t other[3] = {INV, 2, 3};
    FrameBroadcastMsg(UI_MSG_ITEM_BAGS_SWAPPED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(bag));
    const uint32_t mine[3] = {INV, 3, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_BAGS_SWAPPED, mine, nullptr);
    EXPECT_FALSE(FrameIsValid(bag));
}

TEST_F(InvBagTest, ServerPositionsPastTheBagAreLogged) {
    OpenBag();
    Log();
    const uint32_t added[4] = {INV, 77, 0, 500};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_ADDED, added, nullptr);
    bool logged = false;
    for (const std::string &line : Log())
        logged |= line.find("position 500") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
