#include "ui/game/pvpitem/pvpitemcreate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "char/cli/charcliplayer.h"
#include "char/cli/charclictx.h"
#include "account/cli/acctcliunlock.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include <cstring>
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
    // Layout: Create at the bottom right, at least 120 wide; the pages between it and the roster.
    const FrameRect me = FrameGetFrameRect(window);
    const FrameRect create = FrameGetFrameRect(Child(PVP_CREATE_CHILD_CREATE));
    const FrameRect book = FrameGetFrameRect(pages);
    const FrameRect roster = FrameGetFrameRect(Child(PVP_CREATE_CHILD_ROSTER));
    EXPECT_FLOAT_EQ(create.x1, me.x1);
    EXPECT_GE(create.x1 - create.x0, 120.0f);
    EXPECT_GE(book.y0, create.y1);
    EXPECT_LE(book.y1, roster.y0);
    EXPECT_FLOAT_EQ(roster.y1, me.y1);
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

// The window on the item client fed by the game server: Create waits for
// the equipment table; the table names no piece for the armour page, whose
// list then takes its first piece, so the box shows and the request names
// that piece and the page's slot; for a hero the box is hidden and the
// note shown.
TEST_F(PvpItemCreateTest, TheRequestWaitsForTheTableAndNamesTheShownPagesSlot) {
    constexpr uint32_t INV = 60;
    ItemCliMsgRegister();
    CharTestWire wire({{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}}, {{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 327, {INV, 0})));
    CharCliPlayerGrow(PLAYER)->data[CHAR_DATA_FLAGS] |= CHAR_PLAYER_FLAG_11;
    CharCliProfessionSet(ME, 1, 0, 0);
    Open();
    AccountCliOnUnlockCommit();
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));  // no table yet
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 352, {INV, 1, 4, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    // Nothing worn: the armour page is open with its list's first piece.
    int32_t shown = -1;
    Send(Child(PVP_CREATE_CHILD_PAGES), CTL_PAGE_MSG_GET_SELECTED, nullptr, &shown);
    EXPECT_EQ(shown, 3);
    FrameId page = 0;
    Send(Child(PVP_CREATE_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgFromValue(shown), &page);
    const std::vector<int32_t> pieces = PvpItemListGetEntries(FrameGetChild(page, PVP_PAGE_CHILD_ITEMS));
    ASSERT_FALSE(pieces.empty());
    EXPECT_GT(pieces.front(), 0);
    EXPECT_TRUE(FrameIsShown(Child(PVP_CREATE_CHILD_EQUIP)));
    EXPECT_FALSE(FrameIsShown(Child(PVP_CREATE_CHILD_NO_EQUIP)));
    wire.Received();
    const FrameMsgNotify click{Child(PVP_CREATE_CHILD_CREATE), PVP_CREATE_CHILD_CREATE, CTLBTN_NOTIFY_CLICK, 0, 0};
    Send(window, FRAME_MSG_CHILD_NOTIFY, &click);
    std::vector<uint32_t> words;
    for (const CharTestWire::Message &m : wire.Received())
        if (m.id == 141) {
            words.assign(m.record.size() / 4 - 1, 0);
            std::memcpy(words.data(), m.record.data() + 4, words.size() * 4);
        }
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(words[0], INV);
    EXPECT_EQ(words[1], uint32_t(pieces.front()));
    EXPECT_EQ(words[words.size() - 2], PVP_ITEM_PAGE_SLOT[3]);
    EXPECT_EQ(words.back(), 0u);
    // Create waits for the next table.
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 352, {INV, 1, 4, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    // Another agent in the roster (a hero): no box, the note instead.
    const FrameMsgNotify hero{Child(PVP_CREATE_CHILD_ROSTER), PVP_CREATE_CHILD_ROSTER, 6, 99, 0};
    Send(window, FRAME_MSG_CHILD_NOTIFY, &hero);
    EXPECT_FALSE(FrameIsShown(Child(PVP_CREATE_CHILD_EQUIP)));
    EXPECT_TRUE(FrameIsShown(Child(PVP_CREATE_CHILD_NO_EQUIP)));
}

}  // namespace
