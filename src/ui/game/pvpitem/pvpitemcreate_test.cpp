#include "ui/game/pvpitem/pvpitemcreate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "char/cli/charcliplayer.h"
#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "ui/game/pvpitem/pvpitemint.h"
#include "ui/game/pvpitem/pvpitemlist.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3;

class PvpItemCreateTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->EnterControlled(ME, PLAYER);
    }
    void TearDown() override {
        if (window)
            FrameDestroy(window);
        world.reset();
        CtlTest::TearDown();
    }
    void Open() {
        window = Make(PvpItemCreateProc, 0, {0, 0, 640, 480});
        Update();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(window, code); }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId window = 0;
};

TEST_F(PvpItemCreateTest, ACharacterWithoutThePvpFlagGetsAnEmptyWindow) {
    Open();
    EXPECT_EQ(Child(PVP_CREATE_CHILD_ROSTER), 0u);
    EXPECT_EQ(Child(PVP_CREATE_CHILD_PAGES), 0u);
    EXPECT_EQ(Child(PVP_CREATE_CHILD_CREATE), 0u);
}

TEST_F(PvpItemCreateTest, AFlaggedCharacterGetsEightPagesAndCreateWaitsForItsTable) {
    CharCliPlayerGrow(PLAYER)->data[CHAR_DATA_FLAGS] |= CHAR_PLAYER_FLAG_11;
    Open();
    ASSERT_NE(Child(PVP_CREATE_CHILD_ROSTER), 0u);
    const FrameId pages = Child(PVP_CREATE_CHILD_PAGES);
    ASSERT_NE(pages, 0u);
    for (int32_t p = 0; p < int32_t(PVP_ITEM_PAGES); ++p) {
        FrameId page = 0;
        Send(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgFromValue(p), &page);
        EXPECT_NE(page, 0u) << p;
    }
    // No equipment table yet: Create is disabled; the box is checked for the character itself.
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    uint32_t checked = 0;
    Send(Child(PVP_CREATE_CHILD_EQUIP), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_CREATE_CHILD_EQUIP)));
    // Another agent in the roster (a hero) disables the box but keeps it checked.
    const FrameMsgNotify hero{Child(PVP_CREATE_CHILD_ROSTER), PVP_CREATE_CHILD_ROSTER, 6, 99, 0};
    Send(window, FRAME_MSG_CHILD_NOTIFY, &hero);
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_EQUIP)));
    Send(Child(PVP_CREATE_CHILD_EQUIP), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
}

TEST_F(PvpItemCreateTest, ListsHideUpgradeListsWithoutEntriesAndFallBackWhenSelecting) {
    // A list whose filter yields nothing has no "none" entry.
    const PvpItemListCreate create{ME, 0x4000000, 1};
    const FrameId list = Make(PvpItemListProc, 0, {0, 0, 200, 300}, reinterpret_cast<uintptr_t>(&create));
    const PvpItemFilter nothing{ME, 0, 999, 1, 0};
    Send(list, PVP_LIST_MSG_SET_FILTER, &nothing);
    uint32_t has = 1;
    Send(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
    EXPECT_EQ(has, 0u);
    // A filter beyond the tables is logged and ignored.
    world->TakeLog();
    const PvpItemFilter bad{ME, 0, PVP_ITEM_TYPE_ANY, 11, 0};
    Send(list, PVP_LIST_MSG_SET_FILTER, &bad);
    EXPECT_EQ(world->TakeLog().size(), 1u);
    // Everything that fits: the none entry first, then the unlocks in order.
    const PvpItemFilter any{ME, 0, PVP_ITEM_TYPE_ANY, 1, 0};
    Send(list, PVP_LIST_MSG_SET_FILTER, &any);
    const std::vector<int32_t> entries = PvpItemListGetEntries(list);
    const std::vector<uint32_t> fill = PvpItemListFill(any, 0x4000000, true, true);
    ASSERT_EQ(entries.size(), fill.empty() ? 0u : fill.size() + 1);
    if (!entries.empty()) {
        EXPECT_EQ(entries.front(), 0);
        // Selecting an index the list does not hold picks and reports the first entry.
        TakeNotices();
        Send(list, PVP_LIST_MSG_SELECT, FrameMsgFromValue(388));
        int32_t selected = -2;
        Send(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &selected);
        if (std::find(entries.begin(), entries.end(), 388) == entries.end()) {
            EXPECT_EQ(selected, 0);
            EXPECT_EQ(TakeNotices(), (Notices{{PVP_LIST_NOTIFY_SELECTED, 0}}));
        }
    }
    FrameDestroy(list);
}

}  // namespace
