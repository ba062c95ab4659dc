// The customizer page over the real item and character clients: which items
// it lists, when the button may be pressed, the transaction on the wire and
// its answers.
#include "ui/game/vendors/vncustomize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t INV = 70, PACK = 71;
constexpr uint32_t CUSTOM = VN_CUSTOMIZE_ITEM_FLAG_CUSTOMIZABLE;
constexpr uint32_t PLAIN = 100, BOUND = 101, STACK = 102, NOT_CUSTOMIZABLE = 103, MARKED = 104, PLAIN2 = 105;
constexpr uint32_t PRICE = 100;

class VnCustomizeTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        Item(327, {INV, 0});
        Item(322, {INV, 1, 0, PACK, 20, 0});
        Thing(PLAIN, CUSTOM);
        Thing(BOUND, CUSTOM);
        ASSERT_TRUE(ItemCliOnExtraText(BOUND, TextEncodeId(9500)));
        Thing(STACK, CUSTOM, 2);
        Thing(NOT_CUSTOMIZABLE, 0);
        Thing(MARKED, CUSTOM | 0x80);  // the top bit of the flag byte: modified
        Thing(PLAIN2, CUSTOM);
    }
    void TearDown() override {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        GmTestVendor::TearDown();
    }
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    void Gold(uint32_t amount) {
        const uint32_t now = ItemCliGetGold();
        if (amount > now)
            Item(323, {INV, amount - now});
        else if (amount < now)
            Item(338, {INV, now - amount});
    }
    // An item with data flags and a quantity, put into the carried bag.
    void Thing(uint32_t id, uint32_t flags, uint32_t quantity = 1) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, 2, 0, 0, 0, 0, flags, 1}));
        ASSERT_TRUE(ItemCliOnDetail(id, 0, quantity, TextEncodeId(9000 + id), nullptr, 0));
        Item(321, {INV, id, PACK, m_slot++});
    }
    void Open() {
        m_desc = Desc(CHAR_TRANSACTION_CUSTOMIZE, PRICE);
        page = FrameCreate(parent, 0, 1, VnCustomizeProc, reinterpret_cast<uintptr_t>(&m_desc), u"Customize");
        FrameSetRect(page, {0, 0}, {460, 480});
        Update();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    FrameId Detail() const { return Child(VN_CUSTOMIZE_CHILD_DETAIL); }
    bool ButtonOn() const { return FrameIsEnabled(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE)) != 0; }
    bool Listed(uint32_t item) const {
        bool shown = false;
        FrameSendMsg(Child(VN_CUSTOMIZE_CHILD_INVENTORY), VN_INV_MSG_IS_SHOWN,
                     reinterpret_cast<const void *>(uintptr_t(item)), &shown);
        return shown;
    }
    FrameId Row(uint32_t item) const {
        FrameId row = 0;
        FrameSendMsg(Child(VN_CUSTOMIZE_CHILD_INVENTORY), VN_INV_MSG_GET_ROW,
                     reinterpret_cast<const void *>(uintptr_t(item)), &row);
        return row;
    }
    // The picker's notifications as the page hears them.
    void Picked(uint32_t item) {
        m_picked = item;
        const FrameMsgNotify n{Child(VN_CUSTOMIZE_CHILD_INVENTORY), VN_CUSTOMIZE_CHILD_INVENTORY,
                               VN_INV_NOTIFY_SELECTED, item ? reinterpret_cast<intptr_t>(&m_picked) : 0, 0};
        Send(page, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    void DoubleClicked(uint32_t item) {
        const FrameMsgNotify n{Child(VN_CUSTOMIZE_CHILD_INVENTORY), VN_CUSTOMIZE_CHILD_INVENTORY,
                               VN_INV_NOTIFY_ACTIVATE, intptr_t(item), 0};
        Send(page, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    void Press() {
        const FrameMsgNotify n{Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), VN_CUSTOMIZE_CHILD_CUSTOMIZE, VN_NOTIFY_PRESSED, 0,
                               0};
        Send(page, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    uint32_t DetailItem() const { return CtlSendMsgGetWord(Detail(), VN_ITEM_MSG_GET_ITEM); }
    static bool MarkShown(FrameId row) {
        const FrameId mark = FrameGetChild(row, VN_CUSTOMIZE_ROW_CHILD_CUSTOMIZED);
        if (!mark || !FrameIsShown(mark))
            return false;
        TArray<char16_t> coded;
        FrameSendMsg(mark, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        const bool right = coded.Ptr() && std::u16string(coded.Ptr()) == TextEncodeId(VN_CUSTOMIZE_TEXT_CUSTOMIZED);
        coded.Free();
        return right;
    }
    std::u16string BoxText() const {
        const FrameId holder = Child(VN_CUSTOMIZE_CHILD_MSGBOX);
        if (!holder)
            return u"";
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(holder, 0), DLG_MSG_CODE_TEXT)), &coded);
        std::u16string s(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    }

    VnTabDesc m_desc{};
    FrameId page = 0;
    uint32_t m_slot = 0;
    uint32_t m_picked = 0;
};

TEST_F(VnCustomizeTest, OnlyCustomizableSingleItemsAreListedTheCustomizedOnesGreyed) {
    const struct {
        uint32_t item;
        bool listed;
    } cases[] = {
        {PLAIN, true},   {BOUND, true},  {STACK, false}, {NOT_CUSTOMIZABLE, false},
        {MARKED, false}, {PLAIN2, true}, {999, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VnCustomizeFilter(c.item, 0) == 0, c.listed) << c.item;
    Open();
    for (const auto &c : cases)
        EXPECT_EQ(Listed(c.item), c.listed) << c.item;
    EXPECT_TRUE(MarkShown(Row(BOUND)));
    EXPECT_FALSE(MarkShown(Row(PLAIN)));
    // A customized item never enables the button, whatever the gold.
    Gold(1000);
    Picked(BOUND);
    EXPECT_EQ(DetailItem(), BOUND);
    EXPECT_TRUE(FrameIsShown(Detail()));
    EXPECT_FALSE(ButtonOn());
    Picked(0);
    EXPECT_FALSE(FrameIsShown(Detail()));
    EXPECT_FALSE(ButtonOn());
}

TEST_F(VnCustomizeTest, TheButtonFollowsTheGoldAndTheCustomizationGoesOnTheWire) {
    Gold(50);
    Open();
    ASSERT_EQ(DetailItem(), PLAIN) << "the first listed item is chosen";
    EXPECT_FALSE(ButtonOn()) << "50 gold do not pay 100";
    Gold(150);
    EXPECT_TRUE(ButtonOn()) << "gaining gold is enough, no new choice";

    Sent();
    DoubleClicked(PLAIN2);
    EXPECT_TRUE(Sent().empty()) << "a double click on another item than the chosen one";
    DoubleClicked(PLAIN);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Message 81: type, gold, one item, no gold back, nothing received.
    Words expected = {81, CHAR_TRANSACTION_CUSTOMIZE, PRICE, 1, PLAIN};
    expected.resize(expected.size() + 15);
    expected.insert(expected.end(), {0, 0});
    expected.resize(expected.size() + 16);
    EXPECT_EQ(sent[0], expected);
    EXPECT_FALSE(ButtonOn()) << "pending";
    Press();
    EXPECT_TRUE(Sent().empty());

    ServerFails(CHAR_TRANSACTION_CRAFT, 2);
    EXPECT_FALSE(ButtonOn()) << "another page's answer";
    ServerFails(CHAR_TRANSACTION_CUSTOMIZE, 2);
    EXPECT_EQ(BoxText(), std::u16string(TextEncodeId(1084)));
    EXPECT_TRUE(ButtonOn());

    Press();
    ASSERT_EQ(Sent().size(), 1u);
    Records();
    ServerDone(CHAR_TRANSACTION_CUSTOMIZE);
    EXPECT_EQ(Records(), std::vector<std::string>{Sound(VN_SOUND_CUSTOMIZE)});
    EXPECT_TRUE(ButtonOn());
    // The server binds the item: it turns grey through the rows' own refresh.
    ASSERT_TRUE(ItemCliOnExtraText(PLAIN, TextEncodeId(9500)));
    EXPECT_FALSE(ButtonOn());
    EXPECT_TRUE(MarkShown(Row(PLAIN)));
}

}  // namespace
