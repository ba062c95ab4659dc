// The collector page against the real item and character clients: which
// stacks pay for a reward, the count kept live as trophies come and go, the
// transaction on the wire and the refusal of one too large to send.
#include "ui/game/vendors/vncollect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "char/cli/charclimsg.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/testsupport/gmtesttransact.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnitem.h"

namespace {

constexpr uint32_t PACK = 60, PACK2 = 61, EQUIP = 62;  // bags of the fixture's inventory
// TROPHY describes what the collector wants and is never put into a bag, so its quantity is the
// demand and does not count as carried. OTHER is an item of another kind.
constexpr uint32_t TROPHY = 30, REWARD = 31, REWARD2 = 32, OTHER = 33;
constexpr uint32_t STACK_FIRST = 100;  // trophy stacks: 100, 101, ...
constexpr uint32_t FANG = 77;           // the trophies' definition
constexpr uint32_t NAME_TEXT = 9000;

using Words = std::vector<uint32_t>;

// Checks the choice alone, without a page. In the row with equal stacks, 12 are taken as 2, 5 and
// 5, with stack 1 before stack 3. In the row that falls short, 3 and 4 make 7 of 8, so the result
// is false but both stacks are still listed.
TEST(VnCollectStacksTest, SmallestStacksGoFirst) {
    const struct {
        const char *what;
        Words stacks, quantities;
        uint32_t needed;
        bool covered;
        std::vector<std::pair<uint32_t, uint32_t>> give;
    } rows[] = {
        {"10 of 3, 8 and 5", {1, 2, 3}, {3, 8, 5}, 10, true, {{1, 3}, {3, 5}, {2, 2}}},
        {"exactly one stack", {1, 2}, {9, 4}, 4, true, {{2, 4}}},
        {"equal stacks keep their order", {1, 2, 3}, {5, 2, 5}, 12, true, {{2, 2}, {1, 5}, {3, 5}}},
        {"not enough", {1, 2}, {3, 4}, 8, false, {{1, 3}, {2, 4}}},
        {"nothing wanted", {1}, {3}, 0, true, {}},
        {"an empty stack gives nothing", {1, 2}, {0, 4}, 2, true, {{2, 2}}},
    };
    for (const auto &r : rows) {
        std::vector<VnCollectGive> give;
        EXPECT_EQ(VnCollectChooseStacks(r.stacks, r.quantities, r.needed, &give), r.covered) << r.what;
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const VnCollectGive &g : give)
            got.push_back({g.itemId, g.quantity});
        EXPECT_EQ(got, r.give) << r.what;
    }
}

// The expected words of message 84, which lists an amount for each stack. The tests expect it when
// a stack is split.
Words Sent84(std::initializer_list<CharTestValue> fields) {
    return GmTestTransactEncode(84, fields);
}
// The expected words of message 81, which has no list of amounts. The tests expect it when stacks
// go whole or nothing is given.
Words Sent81(std::initializer_list<CharTestValue> fields) {
    return GmTestTransactEncode(81, fields);
}

class VnCollectTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        // Builds the player's inventory through real server messages: two packs and an equipment
        // bag. The inventory must exist before bags and items can be put into it.
        ItemServer(327, {INV, 0});
        ItemServer(322, {INV, 1, 0, PACK, 20, 0});
        ItemServer(322, {INV, 1, 1, PACK2, 20, 0});
        ItemServer(322, {INV, 2, 0, EQUIP, 9, 0});
        // The rewards have definition 0 and OTHER has 12, so none of them can match the trophies'
        // 77.
        Item(REWARD, 0, 1);
        Item(REWARD2, 0, 1);
        Item(OTHER, 12, 4);
    }

    void ItemServer(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // Makes the item known to the client without placing it in a bag. Its name is the text
    // NAME_TEXT plus its id, so item 30 is named by text 9030.
    static void Item(uint32_t id, uint32_t def, uint32_t quantity, uint32_t flags = 0) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, 2, 0, 0, 0, 0, flags, 1}));
        ASSERT_TRUE(ItemCliOnDetail(id, def, quantity, TextEncodeId(NAME_TEXT + id), nullptr, 0));
    }
    // A trophy stack of `quantity` in the first pack at `slot`.
    uint32_t Stack(uint32_t slot, uint32_t quantity, uint32_t bag = PACK, uint32_t flags = 0) {
        // Ids rise in the order of creation, so the stacks in a test can be told apart from the
        // amounts they hold.
        const uint32_t id = STACK_FIRST + m_stacks++;
        Item(id, FANG, quantity, flags);
        ItemServer(321, {INV, id, bag, slot});
        return id;
    }
    FrameId Open(uint32_t wanted, const Words &rewards, bool trophies = true, uint32_t trophyFlags = 0) {
        // The number wanted travels as the trophy item's own quantity. With trophies false the
        // item still exists, but the page is given trophy id 0.
        Item(TROPHY, FANG, wanted, trophyFlags);
        m_rewards = rewards;
        return AddPage(DescCollect(m_rewards, TextEncodeId(NAME_TEXT), trophies ? TROPHY : 0));
    }

    // Returns only the transactions not yet taken, using m_seenTransactions as its mark. A bare
    // call before Collect therefore throws earlier traffic away.
    std::vector<Words> Transactions() { return GmTestTransactTake(*wire, &m_seenTransactions); }
    static std::vector<std::string> Sounds() {
        std::vector<std::string> sounds;
        for (const std::string &r : Records())
            if (r.rfind("Sound ", 0) == 0)
                sounds.push_back(r);
        return sounds;
    }
    FrameId Child(FrameId page, int32_t code) const { return FrameGetChild(page, code); }
    bool Enabled(FrameId page) const { return FrameIsEnabled(Child(page, VN_COLLECT_CHILD_COLLECT)) != 0; }
    bool MissingShown(FrameId page) const { return FrameIsShown(Child(page, VN_COLLECT_CHILD_MISSING)) != 0; }
    void Choose(FrameId page, uint32_t reward) {
        CtlFrameListSelectItem(CtlViewGetPage(Child(page, VN_COLLECT_CHILD_LIST)), int32_t(reward));
    }
    // Sends the click notification straight to the page, so it arrives even when the button is
    // disabled. That lets a test show that the page itself refuses.
    void Collect(FrameId page) { Notify(page, VN_COLLECT_CHILD_COLLECT, CTLBTN_NOTIFY_CLICK); }
    std::u16string CodedLabel(FrameId label) const {
        TArray<char16_t> text;
        // Fetches the label's coded text, which can be compared with the output of TextEncode
        // directly.
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    uint32_t m_stacks = 0;
    Words m_rewards;
    size_t m_seenTransactions = 0;
};

// The stacks hold 3, 8 and 5, and 10 are wanted. The two smallest go whole and the stack of 8
// gives the last 2, so the amounts on the wire are 3, 5 and 2.
TEST_F(VnCollectTest, TenTrophiesAreTakenFromTheSmallestStacksFirst) {
    const uint32_t three = Stack(0, 3), eight = Stack(1, 8), five = Stack(2, 5);
    const FrameId page = Open(10, {REWARD, REWARD2});
    ASSERT_TRUE(page);
    EXPECT_TRUE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ENOUGH);
    EXPECT_FALSE(MissingShown(page));
    EXPECT_FALSE(Enabled(page));  // no reward chosen yet
    Choose(page, REWARD2);
    ASSERT_TRUE(Enabled(page));
    Transactions();
    Collect(page);
    EXPECT_EQ(Transactions(),
              (std::vector<Words>{Sent84({CHAR_TRANSACTION_COLLECT, 0, Words{three, five, eight},
                                                   Words{3, 5, 2}, 0, Words{REWARD2}, Words{1}})}));
    // Waiting for the answer: no second collect.
    EXPECT_FALSE(Enabled(page));
    // The click is delivered although the button is off, and still nothing may be sent while the
    // first collect waits.
    Collect(page);
    EXPECT_TRUE(Transactions().empty());
    // Drops what has been recorded so far, so the next check sees only what the failure causes.
    Records();
    ServerFails(CHAR_TRANSACTION_COLLECT, 6);
    EXPECT_EQ(BoxText(page, VN_COLLECT_CHILD_ERROR), TextId(1086));
    EXPECT_TRUE(Sounds().empty());
    // A failure must release the page, so the same reward can be collected again without choosing
    // it anew.
    EXPECT_TRUE(Enabled(page));
    Collect(page);
    ServerDone(CHAR_TRANSACTION_COLLECT);
    const std::vector<std::string> played = Sounds();
    // Success plays the collect sound once; the failed attempt before it played none.
    EXPECT_EQ(played, std::vector<std::string>{Sound(VN_SOUND_COLLECT)});
    EXPECT_FALSE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ISSUED);
}

TEST_F(VnCollectTest, TheCountFollowsTheBags) {
    // This stack lies in the equipment bag, which counts like a pack. With 2 of 10 carried, 8 are
    // missing.
    const uint32_t worn = Stack(0, 2, EQUIP);  // counted when the page opens
    const FrameId page = Open(10, {REWARD});
    EXPECT_TRUE(MissingShown(page));
    EXPECT_EQ(CodedLabel(Child(page, VN_COLLECT_CHILD_MISSING)),
              std::u16string(TextEncode(VN_COLLECT_TEXT_MISSING, TEXT_PARAM_NUM1, 8, TEXT_PARAM_CODED1,
                                        TextEncodeId(NAME_TEXT + TROPHY), TEXT_PARAM_NONE)));
    // Choosing a reward is not enough while trophies are missing.
    Choose(page, REWARD);
    EXPECT_FALSE(Enabled(page));

    // Dropped into a bag while the page is open: enough now.
    const uint32_t more = Stack(3, 8);
    // The worn 2 and the new 8 make exactly 10, so the missing line goes and the button comes on
    // without reopening the page.
    EXPECT_TRUE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ENOUGH);
    EXPECT_FALSE(MissingShown(page));
    EXPECT_TRUE(Enabled(page));
    // An item of another kind changes nothing; the same stack added twice
    // is logged and ignored.
    ItemServer(321, {INV, OTHER, PACK, 5});
    Log();
    // A bag record is inventory, item, bag slot, slot. It repeats the stack that was just added,
    // which a plain insert would count twice.
    const uint32_t again[4] = {INV, more, 0, 3};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_ADDED, again, nullptr);
    bool logged = false;
    for (const std::string &line : Log())
        logged = logged || line.find("added twice") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(Enabled(page));

    // A stack that shrinks or leaves is recounted.
    ItemServer(316, {more, 7});
    // 2 and 7 make 9, one short, so the button goes off and the missing line returns.
    EXPECT_FALSE(Enabled(page));
    EXPECT_TRUE(MissingShown(page));
    ItemServer(316, {more, 8});
    EXPECT_TRUE(Enabled(page));
    // Takes the stack out of the inventory. Only the worn 2 remain.
    ItemServer(336, {INV, more});
    EXPECT_FALSE(Enabled(page));
    EXPECT_FALSE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ENOUGH);
    (void)worn;
}

// A trophy whose data has flag 0x40 matches by loot definition: items of
// the same number as item definition do not count.
TEST_F(VnCollectTest, LootTrophiesCountOnlyLoot) {
    // Only this stack carries the loot flag. The 5 added next have the same number, 77, as a plain
    // item definition, and would make 7 of 3 if they were counted.
    const uint32_t loot = Stack(0, 2, PACK, VN_COLLECT_ITEM_LOOT);
    Stack(1, 5);
    const FrameId page = Open(3, {REWARD}, true, VN_COLLECT_ITEM_LOOT);
    EXPECT_TRUE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_LOOT);
    EXPECT_FALSE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ENOUGH);
    // The loot stack grows to 3 and covers the demand by itself.
    ItemServer(316, {loot, 3});
    EXPECT_TRUE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ENOUGH);
    Choose(page, REWARD);
    Transactions();
    Collect(page);
    // The stack goes whole, so the message has no amounts, and the plain stack is not in it.
    EXPECT_EQ(Transactions(), (std::vector<Words>{Sent81({CHAR_TRANSACTION_COLLECT, 0, Words{loot}, 0,
                                                          Words{REWARD}})}));
}

// The trophy image and the missing line must not exist at all here, not merely be hidden. Even a
// free reward has to be chosen before the button comes on.
TEST_F(VnCollectTest, ACollectorWithoutTrophiesGivesForNothing) {
    const FrameId page = Open(0, {REWARD, REWARD2}, false);
    EXPECT_FALSE(Child(page, VN_COLLECT_CHILD_TROPHY));
    EXPECT_FALSE(Child(page, VN_COLLECT_CHILD_MISSING));
    EXPECT_FALSE(Enabled(page));
    // A click on a reward chooses it, a double click collects.
    const FrameId row = CtlFrameListGetItemFrameId(CtlViewGetPage(Child(page, VN_COLLECT_CHILD_LIST)), int32_t(REWARD));
    ClickOn(row);
    ASSERT_TRUE(Enabled(page));
    Transactions();
    // The second argument makes this a double click, which reaches the page through the list and
    // not through the button.
    ClickOn(row, true);
    EXPECT_EQ(Transactions(), (std::vector<Words>{
                                  Sent81({CHAR_TRANSACTION_COLLECT, 0, Words{}, 0, Words{REWARD}})}));
}

TEST_F(VnCollectTest, MoreThanSixteenStacksAreRefusedHere) {
    // All 17 single trophies are wanted, so no choice of 16 stacks could cover the demand.
    for (uint32_t i = 0; i < 17; ++i)
        Stack(i, 1, i < 10 ? PACK : PACK2);
    const FrameId page = Open(17, {REWARD});
    Choose(page, REWARD);
    ASSERT_TRUE(Enabled(page));
    Transactions();
    Collect(page);
    // The refusal happens before anything is sent, so no answer is awaited and the button stays
    // on.
    EXPECT_TRUE(Transactions().empty());
    EXPECT_EQ(BoxText(page, VN_COLLECT_CHILD_ERROR), TextId(VN_COLLECT_TEXT_TOO_MANY));
    EXPECT_FALSE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ISSUED);
    EXPECT_TRUE(Enabled(page));
}

// Notifications carry server data: items the client does not know, bags
// of other inventories, types and errors out of range.
TEST_F(VnCollectTest, NotificationsWithStrangeDataChangeNothing) {
    const uint32_t stack = Stack(0, 4);
    // Of these rewards only the first becomes a row: 0 and the unknown id are skipped, and so is
    // the repeated one.
    const FrameId page = Open(4, {REWARD, 0, 999999, REWARD});
    Choose(page, REWARD);
    ASSERT_TRUE(Enabled(page));
    // The second and third records name the real stack, but with another inventory and with a slot
    // that is not a carried bag. If either removal got through, the stack would be lost and the
    // button would go off.
    const uint32_t records[][4] = {
        {INV, 4242, 0, 1}, {INV + 1, stack, 0, 1}, {INV, stack, 9, 1}, {INV, 0, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto &r : records) {
        FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_ADDED, r, nullptr);
        FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, r, nullptr);
        // Item messages begin with the item id, so the address skips the record's inventory word.
        FrameBroadcastMsg(VN_ITEM_MSG_ITEM_CHANGED, &r[1], nullptr);
        FrameBroadcastMsg(VN_ITEM_MSG_ICON_REBUILT, &r[1], nullptr);
    }
    // Messages without a payload must be ignored too and not read through the null pointer.
    for (const uint32_t msgId : {UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_BAG_ITEM_REMOVED, VN_ITEM_MSG_ITEM_CHANGED,
                                 VN_MSG_TRANSACTION_FAILED, VN_MSG_TRANSACTION_DONE})
        FrameBroadcastMsg(msgId, nullptr, nullptr);
    // No collect is waiting at this point, so neither answer may change the page.
    ServerFails(CHAR_TRANSACTION_COLLECT, 0xFFFFFFFF);
    ServerDone(0xFFFFFFFF);
    EXPECT_TRUE(FrameIsValid(page));
    EXPECT_TRUE(Enabled(page));
    EXPECT_TRUE(VnCollectGetFlags(page) & VN_COLLECT_FLAG_ENOUGH);
    // A failure with an unknown code, while a collect waits, shows the
    // general text.
    Collect(page);
    ServerFails(CHAR_TRANSACTION_COLLECT, 0xFFFFFFFF);
    EXPECT_EQ(BoxText(page, VN_COLLECT_CHILD_ERROR), TextId(1084));
}

// Only 1 of 5 trophies is carried, so the missing line is shown and takes part in the layout.
TEST_F(VnCollectTest, LayoutKeepsTheButtonsBelowAndDropsTheDetailWhenShort) {
    Stack(0, 1);
    const FrameId page = Open(5, {REWARD});
    for (const float height : {500.0f, 260.0f}) {
        FrameSetRect(page, {0, 0}, {400, height});
        FrameLayoutUpdate();
        const FrameRect collect = FrameGetFrameRect(Child(page, VN_COLLECT_CHILD_COLLECT));
        const FrameRect exit = FrameGetFrameRect(Child(page, VN_COLLECT_CHILD_EXIT));
        const FrameRect list = FrameGetFrameRect(Child(page, VN_COLLECT_CHILD_LIST));
        const FrameRect missing = FrameGetFrameRect(Child(page, VN_COLLECT_CHILD_MISSING));
        const FrameRect whole = FrameGetFrameRect(page);
        EXPECT_FLOAT_EQ(collect.y0, exit.y0) << height;
        // In these rectangles y grows upwards, so y0 is the lower edge and the buttons must rest
        // on the bottom of the page.
        EXPECT_FLOAT_EQ(collect.y0, whole.y0) << height;
        EXPECT_GE(collect.x1 - collect.x0, VN_COLLECT_BUTTON_MIN_W) << height;
        EXPECT_FLOAT_EQ(exit.x1, whole.x1) << height;
        // From the bottom up the order is buttons, missing line, list, with no overlap between
        // them.
        EXPECT_GE(missing.y0, collect.y1) << height;
        EXPECT_GE(list.y0, missing.y1) << height;
        const bool detail = FrameIsShown(Child(page, VN_COLLECT_CHILD_DETAIL)) != 0;
        // At 500 the detail fits above the list's minimum height; at 260 it must give way to the
        // list.
        EXPECT_EQ(detail, height > 400) << height;
        if (detail) {
            EXPECT_GE(list.y1 - list.y0, VN_COLLECT_LIST_MIN_H) << height;
        }
    }
}

}  // namespace
