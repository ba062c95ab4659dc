/*
 * Tests the storage window at two levels. The page, gold-limit and material-height rules are
 * called directly as plain functions, without a window. The fixture tests create a real window
 * under the test parent, drive it with child notifications and drag messages, and compare the
 * messages it sends with the expected words. Gold and bags are set up before the window opens,
 * except where a test checks that an open window follows a later change.
 */
#include "ui/game/inventory/invstorage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "item/cli/itclibag.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frapi.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

TEST(InvAccountPagesTest, PanesPlaceholdersAndTheMaterialPage) {
    for (uint32_t code = 0; code < 3; ++code)
        EXPECT_EQ(InvAccountPageKind(3, false, code), INV_ACCOUNT_PAGE_PANE) << code;
    for (uint32_t code = 3; code < 14; ++code)
        EXPECT_EQ(InvAccountPageKind(3, false, code), INV_ACCOUNT_PAGE_PLACEHOLDER) << code;
    EXPECT_EQ(InvAccountPageKind(3, false, 14), INV_ACCOUNT_PAGE_ABSENT);
    EXPECT_EQ(InvAccountPageKind(3, true, 14), INV_ACCOUNT_PAGE_MATERIAL);
    // A report of no panes still makes one.
    EXPECT_EQ(InvAccountPageKind(0, false, 0), INV_ACCOUNT_PAGE_PANE);
    struct Case {
        uint32_t panes;
        bool materials, tabs;
    };
    for (const Case &c : {Case{1, false, false}, Case{1, true, true}, Case{2, false, true}, Case{3, true, true}})
        EXPECT_EQ(InvAccountShowsTabs(c.panes, c.materials), c.tabs) << c.panes << c.materials;
}

TEST(InvAccountPagesTest, TheButtonsFollowTheGoldLimits) {
    struct Case {
        uint32_t carried, stored;
        bool deposit, withdraw;
    };
    // The middle rows sit exactly on a limit: 100000 carried stops withdrawing and 1000000 stored
    // stops depositing. One coin below both limits, 99999 and 999999, leaves both buttons usable.
    const Case cases[] = {
        {0, 0, false, false},        {1, 0, true, false},          {100000, 5, true, false},
        {5, 1000000, false, true},   {99999, 999999, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(InvAccountCanDeposit(c.carried, c.stored), c.deposit) << c.carried << " " << c.stored;
        EXPECT_EQ(InvAccountCanWithdraw(c.carried, c.stored), c.withdraw) << c.carried << " " << c.stored;
    }
}

// The height is a margin of 4 plus 20 for each started row of three. Three slots give 4 + 20 = 24,
// and the fourth starts a second row: 4 + 40 = 44.
TEST(InvAccountPagesTest, MaterialRowsOfThree) {
    EXPECT_FLOAT_EQ(InvElementBagHeight(0), 4);
    EXPECT_FLOAT_EQ(InvElementBagHeight(1), 24);
    EXPECT_FLOAT_EQ(InvElementBagHeight(3), 24);
    EXPECT_FLOAT_EQ(InvElementBagHeight(4), 44);
}

class InvAccountTest : public GmTestVendor {
protected:
    void Open(bool materials = false) {
        // The record lives on this stack frame, so the window may read it only while it is being
        // created.
        const InvAccountCreate create{0, materials ? 1u : 0u};
        window = FrameCreate(parent, 0, 18, InvAccountProc, reinterpret_cast<uintptr_t>(&create), u"InvAccount");
        ASSERT_TRUE(window);
        FrameSetRect(window, {0, 0}, {400, 500});
        // Discards what creation sent, so that a test compares only the messages of its own
        // actions.
        Sent();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(window, code); }
};

TEST_F(InvAccountTest, OneCoinMovesWithoutADialog) {
    Inventory(true);
    Gold(1);
    Open();
    EXPECT_TRUE(FrameIsEnabled(Child(INV_ACCOUNT_CHILD_DEPOSIT)));
    EXPECT_FALSE(FrameIsEnabled(Child(INV_ACCOUNT_CHILD_WITHDRAW)));
    Notify(window, INV_ACCOUNT_CHILD_DEPOSIT, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(Sent(), (std::vector<Words>{{131, 0, 1}}));
    EXPECT_FALSE(Child(INV_ACCOUNT_CHILD_DEPOSIT_DLG));
}

TEST_F(InvAccountTest, MoreThanOneCoinAsksForTheAmount) {
    Inventory(true);
    Gold(500);
    // The second argument makes this the stored gold; the first call sets the carried gold.
    Gold(20, true);
    Open();
    Notify(window, INV_ACCOUNT_CHILD_WITHDRAW, CTLBTN_NOTIFY_CLICK);
    ASSERT_TRUE(Child(INV_ACCOUNT_CHILD_WITHDRAW_DLG));
    EXPECT_TRUE(Sent().empty());
    Notify(window, INV_ACCOUNT_CHILD_WITHDRAW_DLG, INV_AMOUNT_NOTIFY_AMOUNT, 7);
    // The message carries the resulting totals, not the amount moved: withdrawing 7 gives 500 + 7
    // = 507 carried and 20 - 7 = 13 stored.
    EXPECT_EQ(Sent(), (std::vector<Words>{{131, 507, 13}}));
}

TEST_F(InvAccountTest, GoldChangesReenableTheButtonsAndADroppedCoinDeposits) {
    Inventory(true);
    Open();
    EXPECT_FALSE(FrameIsEnabled(Child(INV_ACCOUNT_CHILD_DEPOSIT)));
    // The gold arrives after the window is open, so the button can only become enabled if the
    // window reacts to the change.
    Gold(1);
    EXPECT_TRUE(FrameIsEnabled(Child(INV_ACCOUNT_CHILD_DEPOSIT)));
    int32_t accept = 0;
    FrameMsgDrag drag{0, 0, GM_GOLD_DRAG_CARRIED, nullptr, {0}, 0, 0};
    drag.acceptOut = &accept;
    Send(window, FRAME_MSG_DRAG_OVER, &drag);
    EXPECT_EQ(accept, 5);
    drag.accept = 0;
    Send(window, FRAME_MSG_DROP, &drag);
    EXPECT_EQ(Sent(), (std::vector<Words>{{131, 0, 1}}));
}

TEST_F(InvAccountTest, APaneWithoutABagHasNoPageAndPlaceholdersAreDisabled) {
    Inventory(true);  // the storage bag sits in bag slot 8: pane 1
    Open();
    const FrameId pages = Child(INV_ACCOUNT_CHILD_PAGES);
    ASSERT_TRUE(pages);
    const uint32_t panes = std::max(1u, ItemCliGetStorageBagCount());
    EXPECT_EQ(FrameTestStyles(pages, INV_ACCOUNT_TAB_STYLE) != 0, InvAccountShowsTabs(panes, false));
    // Bag slot 7 belongs to pane 0 and holds no bag here, so its code has no page frame although
    // it counts as a pane.
    EXPECT_FALSE(CtlPageGetPageFrame(pages, 0));
    // Placeholder codes do have a frame, unlike a pane without a bag, but the page is disabled.
    for (uint32_t code = panes; code < INV_ACCOUNT_PANES; ++code) {
        ASSERT_TRUE(CtlPageGetPageFrame(pages, int32_t(code))) << code;
        EXPECT_FALSE(CtlPageIsPageEnabled(pages, int32_t(code))) << code;
    }
    EXPECT_FALSE(CtlPageGetPageFrame(pages, INV_ACCOUNT_PAGE_MATERIALS));
}

}  // namespace
