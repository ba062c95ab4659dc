// The crafter page over the real item and character clients: limits, costs
// against what the player holds, the stacks a craft hands over and the
// transaction on the wire with its answers.
#include "ui/game/vendors/vncraft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnelement.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnpicker.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t PACK = 71;
// VnCraftElementImage swaps 38 and 40, so HIDE is the one element here whose image differs from
// its id.
constexpr uint32_t IRON = 3, WOOD = 9, HIDE = 38;

// Packs the id from bit 20 up and the argument from bit 8, so an argument must stay below 4096 to
// keep out of the id. Mod(592, 3) gives 0x25000300.
uint32_t Mod(uint32_t id, uint32_t arg) {
    return (id << 20) | (arg << 8);
}

// Formulas the tests name by index.
enum : uint32_t {
    // These index m_formulas. Craftable sends index + 1, because 0 in an item's formula field
    // means that it has none.
    F_IRON2 = 1,  // 100 gold, 2 iron
    F_TWO = 2,    // 10 gold, 1 iron and 3 wood
    F_SKILL = 3,  // 5 skill points, 1 hide
    F_FREE = 4,   // nothing at all
    F_ONE = 5,    // 1 iron
};

// Fills the item and character clients through messages and client calls, swaps in a small formula
// table, then drives one page by notifications and reads its child frames. Tests may change gold,
// points or materials before or after Open, and the page has to follow.
class VnCraftTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        // Each entry below ITEM_FORMULAS starts without cost or elements, so an index the tests
        // don't set is still valid. F_FREE relies on this default.
        m_formulas.assign(ITEM_FORMULAS, ConstItemFormula{1.0f, 0, 0, 0, nullptr});
        m_formulas[F_IRON2] = {1.0f, 100, 0, 1, m_iron2};
        m_formulas[F_TWO] = {1.0f, 10, 0, 2, m_two};
        m_formulas[F_SKILL] = {1.0f, 0, 5, 1, m_hide};
        m_formulas[F_ONE] = {1.0f, 0, 0, 1, m_one};
        // The client gets a pointer into the vector's storage, so m_formulas must not be resized
        // until TearDown has put nullptr back.
        ConstItemUseFormulas(m_formulas.data());
        Item(327, {INV, 0});
        // Introduces PACK, the bag that Material names in message 321, so it has to come before
        // any material.
        Item(322, {INV, 1, 0, PACK, 40, 0});
    }
    // The page goes first, while the base fixture and the formula table still stand. The validity
    // check covers a page that went away with its window, and the cache is destroyed here only if
    // no page has already done so.
    void TearDown() override {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        GmTestVendor::TearDown();
        ConstItemUseFormulas(nullptr);
        if (VnElementCacheExists())
            VnElementCacheDestroy();
    }

    // A failed ASSERT in a helper returns from the helper only; the test itself runs on with the
    // failure recorded.
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // Takes the total wanted and sends only the difference: 323 adds, 338 removes, and an equal
    // amount sends nothing. Gold(5) with 550 held sends 338 with 545.
    void Gold(uint32_t amount) {
        const uint32_t now = ItemCliGetGold();
        if (amount > now)
            Item(323, {INV, amount - now});
        else if (amount < now)
            Item(338, {INV, now - amount});
    }
    // The statistics message with only the skill points (statistic 13) set.
    void SkillPoints(uint32_t p) {
        ASSERT_TRUE(wire->Send(CharTestRecv(234, {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, p, 0u})));
    }
    // The text is copied while the tip is active, then the tip is switched off again so that the
    // next call starts clear. Without a tooltip the result is empty.
    static std::u16string TipText(FrameId frame) {
        FrameTipSetActive(FrameLookup(frame));
        const FrameId tip = FrameGetTooltipFrame();
        TArray<char16_t> coded;
        if (tip)
            CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
        FrameTipSetActive(nullptr);
        std::u16string s(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    }
    // The player sets the picker (as typing does).
    void Choose(uint32_t q) {
        // Setting the value alone leaves the shown costs as they were, so the change notification
        // is sent by hand. It carries q as given, not the value the picker kept, so q should lie
        // within the limit.
        CtlSendMsg73Arg(Picker(), q);
        const FrameMsgNotify change{Picker(), VN_CRAFT_ROW_CHILD_QUANTITY, VN_QUANTITY_NOTIFY_CHANGED, q, 0};
        Send(Detail(), FRAME_MSG_CHILD_NOTIFY, &change);
    }
    // A craftable item of a formula (multiplier m) and data flags.
    static void Craftable(uint32_t id, uint32_t formula, uint32_t m = 1, uint32_t flags = 0x80000) {
        // The name text is 9000 + id, which gives each item its own name. The multiplier is cut to
        // 8 bits.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, 2, 0, 0, formula + 1, uint8_t(m), flags, 1}));
        ASSERT_TRUE(ItemCliOnDetail(id, 0, 1, TextEncodeId(9000 + id), nullptr, 0));
    }
    // A material stack of an element, put into the carried bag.
    void Material(uint32_t id, uint32_t element, uint32_t quantity) {
        // Describes the stack before placing it: first the basic record, then the detail with its
        // element modifier and quantity, then message 321 into the next slot. Calls fill the slots
        // from 0 upwards.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, 11, 0, 0, 0, 0, 0, 1}));
        const uint32_t mods[1] = {Mod(592, element)};
        ASSERT_TRUE(ItemCliOnDetail(id, 0, quantity, TextEncodeId(9000 + id), mods, 1));
        Item(321, {INV, id, PACK, m_slot++});
    }
    // The page receives a pointer to m_desc, so the description and its item list are members that
    // outlast this call. A second Open overwrites both and the page handle.
    FrameId Open(const Words &items) {
        m_items = items;
        m_desc = DescItems(CHAR_TRANSACTION_CRAFT, 1.0f, m_items);
        page = FrameCreate(parent, 0, 1, VnCraftProc, reinterpret_cast<uintptr_t>(&m_desc), u"Craft");
        FrameSetRect(page, {0, 0}, {460, 480});
        Update();
        return page;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    FrameId Detail() const { return Child(VN_CRAFT_CHILD_DETAIL); }
    // The list child is a scrolling view; the rows belong to the frame list that is its page,
    // keyed by item id.
    FrameId List() const { return CtlViewGetPage(Child(VN_CRAFT_CHILD_LIST)); }
    FrameId Row(uint32_t item) const { return CtlFrameListGetItemFrameId(List(), int32_t(item)); }
    bool CraftOn() const { return FrameIsEnabled(Child(VN_CRAFT_CHILD_CRAFT)) != 0; }
    FrameId Picker() const { return FrameGetChild(Detail(), VN_CRAFT_ROW_CHILD_QUANTITY); }
    // Asks the detail row, not the picker, for the quantity. It stays 0 if the row gives no
    // answer.
    uint32_t Quantity() const {
        uint32_t q = 0;
        FrameSendMsg(Detail(), VN_CRAFT_ROW_MSG_QUANTITY, nullptr, &q);
        return q;
    }
    // Sends the notification straight to the page, past the button's enabled state. A press on a
    // disabled button therefore tests that the page itself refuses.
    void Press(int32_t child) {
        const FrameMsgNotify n{Child(child), child, VN_NOTIFY_PRESSED, 0, 0};
        Send(page, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    void Select(uint32_t item) { CtlFrameListSelectItem(List(), int32_t(item)); }
    FrameId Slot(FrameId row, int32_t i) const {
        return FrameGetChild(FrameGetChild(row, VN_CRAFT_ROW_CHILD_FORMULA), i);
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        std::u16string s(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    }
    static uint32_t Color(FrameId text) {
        uint32_t c = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &c);
        return c;
    }
    // The text of the message box at the page's child code 7 ("" for none).
    std::u16string BoxText() const {
        // The holder's child 0 is the box, whose text child is again a view with the text frame as
        // its page.
        const FrameId holder = Child(VN_CRAFT_CHILD_MSGBOX);
        if (!holder)
            return u"";
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(holder, 0), DLG_MSG_CODE_TEXT)), &coded);
        std::u16string s(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    }
    // Texts are compared in coded form, so the tests don't depend on the wording of any language.
    // The final 0 ends the parameter list.
    static std::u16string Number(uint32_t n) { return TextEncode(VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, n, 0u); }

    // The formula table points at these arrays, so they live as long as the fixture. The second
    // value is the count one unit needs.
    const ConstItemFormulaElement m_iron2[1] = {{IRON, 2, 0, 0}};
    const ConstItemFormulaElement m_two[2] = {{IRON, 1, 0, 0}, {WOOD, 3, 0, 0}};
    const ConstItemFormulaElement m_hide[1] = {{HIDE, 1, 0, 0}};
    const ConstItemFormulaElement m_one[1] = {{IRON, 1, 0, 0}};
    std::vector<ConstItemFormula> m_formulas;
    Words m_items;
    VnTabDesc m_desc{};
    FrameId page = 0;
    uint32_t m_slot = 0;
};

TEST_F(VnCraftTest, LimitsFollowGoldSkillPointsMaterialsAndTheItemKind) {
    uint32_t totals[ITEM_ELEMENTS] = {};
    // The limit is the smallest whole quotient, then the cap of the item kind. With 9 iron, 9 / 2
    // gives 4 while 550 / 100 gold gives 5, so 4; with multiplier 2 each item needs 4 iron, so 9 /
    // 4 gives 2. A multiplier of 0 and the index just past the table both give 0.
    const struct {
        const char *what;
        uint32_t formula, m, flags, gold, points, iron, wood;
        uint32_t limit;
    } cases[] = {
        {"by the element", F_IRON2, 1, 0x80000, 550, 0, 9, 0, 4},
        {"by the gold", F_IRON2, 1, 0x80000, 550, 0, 10, 0, 5},
        {"the multiplier scales the material", F_IRON2, 2, 0x80000, 5000, 0, 9, 0, 2},
        {"two materials, the scarcer one", F_TWO, 1, 0x80000, 5000, 0, 50, 9, 3},
        {"one at a time", F_IRON2, 1, 0x2, 5000, 0, 100, 0, 1},
        {"unstacked items, ten", F_TWO, 1, 0, 5000, 0, 100, 100, 10},
        {"stacks, 250", F_FREE, 1, 0x80000, 0, 0, 0, 0, 250},
        {"skill points", F_SKILL, 1, 0x80000, 0, 12, 0, 0, 2},
        {"nothing held", F_IRON2, 1, 0x80000, 550, 0, 1, 0, 0},
        {"no formula units", F_IRON2, 0, 0x80000, 5000, 0, 100, 0, 0},
        {"no formula", ITEM_FORMULAS, 1, 0x80000, 5000, 0, 100, 0, 0},
    };
    for (const auto &c : cases) {
        totals[IRON] = c.iron;
        totals[WOOD] = c.wood;
        // Hide is held only in the skill point case, and plentifully, so that 12 / 5 points sets
        // the limit of 2.
        totals[HIDE] = c.points ? 12 : 0;
        EXPECT_EQ(VnCraftLimit(c.formula, c.m, c.flags, {c.gold, c.points, totals}), c.limit) << c.what;
    }
    // Covers both halves of the swap, their neighbours and the first id without an image.
    const uint32_t images[][2] = {{0, 0}, {37, 37}, {38, 40}, {39, 39}, {40, 38}, {41, CTLIMAGELIST_NONE}};
    for (const auto &i : images)
        EXPECT_EQ(VnCraftElementImage(i[0]), i[1]) << i[0];
}

TEST_F(VnCraftTest, TheDetailShowsCostsAgainstWhatIsHeldAndLimitsThePicker) {
    Gold(550);
    Material(10, IRON, 4);
    Material(11, IRON, 5);
    Craftable(100, F_IRON2);
    Craftable(101, F_TWO);
    Open({100, 101});
    ASSERT_TRUE(FrameIsShown(Detail())) << "the first item is selected";
    EXPECT_EQ(CtlSendMsgGetWord(Detail(), VN_ITEM_MSG_GET_ITEM), 100u);
    EXPECT_TRUE(CraftOn());
    EXPECT_TRUE(FrameIsShown(Picker()));
    // Asks for far more than can be paid, so the value read back is the picker's upper limit.
    CtlSendMsg73Arg(Picker(), 99);
    uint32_t value = 0;
    CtlSendMsg70Get(Picker(), &value);
    EXPECT_EQ(value, 4u) << "9 iron pays for 4";
    const FrameId slot = Slot(Detail(), 0);
    EXPECT_TRUE(FrameIsShown(slot));
    EXPECT_FALSE(FrameIsShown(Slot(Detail(), 1)));
    const FrameId count = FrameGetChild(slot, VN_CRAFT_SLOT_CHILD_TEXT);
    EXPECT_EQ(Coded(count), Number(2)) << "one unit, before the picker moved";
    EXPECT_EQ(Color(count), VN_CRAFT_COLOR_TEXT);
    EXPECT_TRUE(FrameHasTooltip(slot));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Detail(), VN_CRAFT_ROW_CHILD_SKILL))) << "no skill points";

    // A tenth iron: the gold limits now.
    Material(12, IRON, 1);
    // The page was not reopened or reselected, so the new stack alone must have raised the limit.
    // Ten iron pays for 5, as does 550 gold.
    CtlSendMsg73Arg(Picker(), 99);
    CtlSendMsg70Get(Picker(), &value);
    EXPECT_EQ(value, 5u);

    // The second item lacks wood: its list row and its detail say so.
    EXPECT_EQ(Color(FrameGetChild(Slot(Row(101), 1), VN_CRAFT_SLOT_CHILD_TEXT)), VN_CRAFT_COLOR_SHORT);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Row(101), VN_ITEM_CHILD_IMAGE)));
    Select(101);
    EXPECT_FALSE(CraftOn());
    EXPECT_FALSE(FrameIsShown(Picker()));
    // Dropping wood into the bags makes it craftable.
    Material(13, WOOD, 3);
    EXPECT_TRUE(CraftOn());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Row(101), VN_ITEM_CHILD_IMAGE)));
    EXPECT_EQ(Color(FrameGetChild(Slot(Row(101), 1), VN_CRAFT_SLOT_CHILD_TEXT)), VN_CRAFT_COLOR_TEXT);
    // Losing the gold takes it back.
    Gold(5);
    EXPECT_FALSE(CraftOn());

    // Clearing the selection hides the detail.
    CtlFrameListClearSelection(List());
    EXPECT_FALSE(FrameIsShown(Detail()));
    EXPECT_FALSE(CraftOn());
}

TEST_F(VnCraftTest, SkillPointCostsShowRedWithTheShortfallInTheTip) {
    SkillPoints(3);
    // More hide than needed, so only the skill points can block the craft.
    Material(10, HIDE, 5);
    Craftable(100, F_SKILL);
    Open({100});
    const FrameId skill = FrameGetChild(Detail(), VN_CRAFT_ROW_CHILD_SKILL);
    ASSERT_TRUE(FrameIsShown(skill));
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(skill, VN_CRAFT_SKILL_CHILD_TEXT), &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), Number(5));
    coded.Free();
    EXPECT_FALSE(CraftOn()) << "3 skill points do not pay 5";
    const std::u16string cost = TextEncode(VN_CRAFT_TEXT_COST, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_CODED1,
                                           TextEncodeId(VN_CRAFT_TEXT_SKILL_POINTS), 0u);
    // The cost text is nested in the shortfall text as a coded string; the shortfall is 5 - 3 = 2.
    const std::u16string tip =
        TextEncode(VN_CRAFT_TEXT_SHORT, TEXT_PARAM_CODED1, cost.c_str(), TEXT_PARAM_NUM1, 2u, 0u);
    EXPECT_EQ(TipText(skill), tip);
    // The element image of hide (38) is image 40.
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    CtlImageListGetImage(FrameGetChild(Slot(Detail(), 0), VN_CRAFT_SLOT_CHILD_IMAGE), &list, &index);
    EXPECT_EQ(index, 40u);
    // The image query hands out a list handle, which the test closes if it got one.
    if (list)
        FrameImageListClose(list);

    SkillPoints(10);
    EXPECT_TRUE(CraftOn()) << "the statistic changed";
}

TEST_F(VnCraftTest, ACraftHandsOverTheSmallestStacksAndShowsTheAnswer) {
    Gold(1000);
    Material(10, IRON, 5);
    Material(11, IRON, 2);
    Material(12, IRON, 5);
    Material(13, WOOD, 20);
    Craftable(100, F_TWO, 2);
    Open({100});
    // 3 items of 2 units: 6 iron from the 2- and the first 5-stack, 18 wood.
    Choose(3);
    ASSERT_EQ(Quantity(), 3u);
    EXPECT_EQ(Coded(FrameGetChild(Slot(Detail(), 1), VN_CRAFT_SLOT_CHILD_TEXT)), Number(18));
    // Reading empties the record, so the next read holds only what the craft sends.
    Sent();
    Press(VN_CRAFT_CHILD_CRAFT);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Message 84: type, gold, the stacks (quantities of one each: the
    // server takes what the formula needs), gold received, the item made
    // with its quantity. Lists are 16 ids and 16 quantity bytes.
    Words expected = {84, CHAR_TRANSACTION_CRAFT, 30, 3, 11, 10, 13};
    expected.resize(expected.size() + 13);
    // Quantity bytes are packed four to a word, so 16 of them fill four words after the count;
    // three ones make 0x010101.
    expected.insert(expected.end(), {3, 0x010101, 0, 0, 0});  // one of each stack
    expected.insert(expected.end(), {0, 1, 100});             // no gold, the item
    expected.resize(expected.size() + 15);
    expected.insert(expected.end(), {1, 3, 0, 0, 0});  // three of it
    EXPECT_EQ(sent[0], expected);
    EXPECT_FALSE(CraftOn()) << "pending";
    Press(VN_CRAFT_CHILD_CRAFT);
    EXPECT_TRUE(Sent().empty()) << "one craft at a time";

    // Another page's answer changes nothing; the failure shows its text.
    ServerDone(CHAR_TRANSACTION_BUY);
    EXPECT_FALSE(CraftOn());
    ServerFails(CHAR_TRANSACTION_CRAFT, 9);
    EXPECT_TRUE(CraftOn());
    const FrameId box = Child(VN_CRAFT_CHILD_MSGBOX);
    ASSERT_TRUE(box);
    EXPECT_EQ(BoxText(), std::u16string(TextEncodeId(VnTransactionErrorTextId(9, CHAR_TRANSACTION_CRAFT))));
    // Nothing pending: a second failure opens nothing new.
    ServerFails(CHAR_TRANSACTION_CRAFT, 9);
    EXPECT_EQ(Child(VN_CRAFT_CHILD_MSGBOX), box);
    // The open message box doesn't block another craft.
    Press(VN_CRAFT_CHILD_CRAFT);
    EXPECT_EQ(Sent().size(), 1u);
    Records();
    ServerDone(CHAR_TRANSACTION_CRAFT);
    EXPECT_TRUE(CraftOn());
    EXPECT_EQ(Records(), std::vector<std::string>{Sound(VN_SOUND_COLLECT)});
}

TEST_F(VnCraftTest, SeventeenStacksAreRefusedHereAndNothingIsSent) {
    Gold(100000);
    for (uint32_t i = 0; i < 17; ++i)
        Material(10 + i, IRON, 1);
    Craftable(100, F_IRON2);
    Craftable(101, F_ONE);
    Open({100, 101});
    // 8 items of 2 iron: 16 stacks, as many as one transaction takes.
    Choose(8);
    ASSERT_EQ(Quantity(), 8u);
    Sent();
    ClickOn(Row(100), true);  // a double click on the row crafts
    EXPECT_EQ(Sent().size(), 1u);
    ServerDone(CHAR_TRANSACTION_CRAFT);

    Select(101);
    // The answer took no materials away, so all 17 iron are still held. F_ONE costs no gold, which
    // leaves iron as the limit.
    Choose(17);
    ASSERT_EQ(Quantity(), 17u);
    uint32_t ids[VN_CRAFT_GIVE_MAX];
    // The return value is the true count, while the array holds just the first 16 ids. A caller
    // must compare the count with VN_CRAFT_GIVE_MAX before it uses the array.
    EXPECT_EQ(VnCraftCollectStacks(F_ONE, 1, 17, ids), 17u);
    Press(VN_CRAFT_CHILD_CRAFT);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(BoxText(), std::u16string(TextEncodeId(VN_CRAFT_TEXT_TOO_MANY)));
    EXPECT_TRUE(CraftOn()) << "nothing is pending";
    Press(VN_CRAFT_CHILD_CRAFT);
    EXPECT_TRUE(Child(VN_CRAFT_CHILD_MSGBOX)) << "the box is made again, not twice";
}

TEST_F(VnCraftTest, AnItemWithoutFormulaIsLoggedAndNeverCraftable) {
    Gold(1000);
    // The formula field is 0 here, which is no formula, unlike index 0, which would be stored as
    // 1.
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{100, 1000, 2, 0, 0, 0, 0, 0x80000, 1}));
    ASSERT_TRUE(ItemCliOnDetail(100, 0, 1, TextEncodeId(9100), nullptr, 0));
    Craftable(101, F_IRON2, 0);  // a formula without units
    Open({100, 101, 999, 100});  // unknown and repeated ids are skipped
    EXPECT_FALSE(Row(999));
    EXPECT_FALSE(CraftOn());
    Press(VN_CRAFT_CHILD_CRAFT);
    Select(101);
    Press(VN_CRAFT_CHILD_CRAFT);
    EXPECT_TRUE(Sent().empty());
    bool logged = false;
    for (const std::string &line : Log())
        logged = logged || line.find("item 100 has no formula") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(VnCraftTest, TheGameServerOpensACrafterPageWhoseButtonCrafts) {
    Gold(1000);
    Material(10, IRON, 7);
    Craftable(100, F_IRON2);
    ConnectServer();
    OpenView();
    // The peer names the crafter and offers crafting; the game view opens
    // the service window with a crafter page.
    ServerTalk();
    ServerDescribesItems(CHAR_TRANSACTION_CRAFT, 1.0f, {100});
    ASSERT_TRUE(ViewWindow());
    // This page belongs to the service window and wasn't made by Open; storing it lets the helpers
    // read it.
    page = Page(0);
    ASSERT_TRUE(page && FrameHasClass(page, VnCraftProc));
    EXPECT_EQ(CtlSendMsgGetWord(Detail(), VN_ITEM_MSG_GET_ITEM), 100u);
    ASSERT_TRUE(CraftOn());
    Choose(3);
    Press(VN_CRAFT_CHILD_CRAFT);
    Words words;
    ASSERT_TRUE(Arrived(84, &words));
    // 3 items cost 300 gold and 6 iron, which the single stack of 7 covers.
    Words expected = {84, CHAR_TRANSACTION_CRAFT, 300, 1, 10};
    expected.resize(expected.size() + 15);
    expected.insert(expected.end(), {1, 0x01, 0, 0, 0});  // one of the stack
    expected.insert(expected.end(), {0, 1, 100});
    expected.resize(expected.size() + 15);
    expected.insert(expected.end(), {1, 3, 0, 0, 0});
    EXPECT_EQ(words, expected);

    ServerFails(CHAR_TRANSACTION_CRAFT, 3);
    EXPECT_EQ(BoxText(), std::u16string(TextEncodeId(1083)));
    Records();
    Press(VN_CRAFT_CHILD_CRAFT);
    ASSERT_TRUE(Arrived(84, &words));
    ServerDone(CHAR_TRANSACTION_CRAFT);
    const std::vector<std::string> records = Records();
    // Searches for the sound instead of comparing the whole list, so other records do no harm.
    EXPECT_NE(std::find(records.begin(), records.end(), Sound(VN_SOUND_COLLECT)), records.end());
    EXPECT_TRUE(CraftOn()) << "done: the next craft may go";
    // The exit button closes the whole window.
    Press(VN_CRAFT_CHILD_EXIT);
    EXPECT_FALSE(FrameIsValid(window));
    // The page went with its window, so the handle is cleared before TearDown.
    page = 0;
}

TEST_F(VnCraftTest, TwoCrafterPagesShareTheCountOfMaterials) {
    Gold(1000);
    Material(10, IRON, 1);
    Craftable(100, F_IRON2);
    const FrameId first = Open({100});
    // The second page needs a description of its own, and this local one lives until the test
    // ends, after both pages are gone.
    const VnTabDesc second = DescItems(CHAR_TRANSACTION_CRAFT, 1.0f, m_items);
    page = FrameCreate(parent, 0, 2, VnCraftProc, reinterpret_cast<uintptr_t>(&second), u"Craft2");
    // From here the page member means the second page. Destroying the first must leave the shared
    // element cache in place for it.
    FrameDestroy(first);
    EXPECT_FALSE(CraftOn()) << "1 iron of 2";
    // Brings the iron to the 2 needed, which shows only if the cache still follows the bags.
    Material(11, IRON, 1);
    EXPECT_TRUE(CraftOn()) << "the second page still counts";
    FrameDestroy(page);
    page = 0;
    EXPECT_FALSE(VnElementCacheExists()) << "the last page took the count with it";
}

}  // namespace
