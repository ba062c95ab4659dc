/*
 * Checks the gold display, the gold edit and the storage limits by playing the server's part. The
 * fixture starts a client world, loads the game's forms from a temporary file and announces the
 * player's inventory; from then on gold changes through item messages sent over the test wire.
 * Each test creates frames, feeds them amounts, typed text, spin notices or mouse messages, and
 * reads the outcome back from child frames and from the notices the frames sent. Notices pile up
 * in the base fixture, so tests take them before the step they want to judge.
 */
#include "ui/game/items/gmgold.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t PLAYER = 3, ME = 7, INV = 60;
// Item-client messages: gold carried or stored added, taken.
constexpr uint32_t MSG_GOLD_ADD = 323, MSG_STORED_ADD = 324, MSG_GOLD_TAKE = 338, MSG_STORED_TAKE = 339;

// Owns the client world, the wire into it and the form file on disk. SetUp must announce the
// inventory before a test calls SetGold, because the gold messages name that inventory. Frames are
// created with Make from the base fixture or, for gold edits, with Edit.
class GmGoldTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        ItemCliMsgRegister();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmgold");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        // Message 327 introduces inventory INV; the gold messages sent later carry the same id as
        // their first value.
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, 327, {INV, 0})));
    }
    void TearDown() override {
        // The wire goes before the world, in the reverse order of their creation, and the loaded
        // forms are dropped before their file is removed.
        wire.reset();
        world.reset();
        FrameFormReset();
        // The path is narrowed one code unit at a time, which suits a path of plain ASCII
        // characters.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        CtlTest::TearDown();
    }
    // The server moves the player's gold to these amounts.
    void SetGold(uint32_t carried, uint32_t stored) {
        // The messages carry differences, not totals, so the current amount is read first. Going
        // from 4,999 carried to 5,000 sends one add message of 1.
        Move(ItemCliGetGold(), carried, MSG_GOLD_ADD, MSG_GOLD_TAKE);
        Move(ItemCliGetGoldStorage(), stored, MSG_STORED_ADD, MSG_STORED_TAKE);
        // Reading the amounts back proves that the messages reached the client; otherwise a later
        // mismatch could be blamed on the controls.
        ASSERT_EQ(ItemCliGetGold(), carried);
        ASSERT_EQ(ItemCliGetGoldStorage(), stored);
    }
    // Sends nothing when the amount stays the same, so SetGold can change carried or stored gold
    // alone. The larger amount is put first in the subtraction, which keeps the unsigned
    // difference from wrapping.
    void Move(uint32_t from, uint32_t to, uint32_t add, uint32_t take) {
        if (to != from) {
            ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, to > from ? add : take,
                                                      {INV, to > from ? to - from : from - to})));
        }
    }
    static std::u16string Stored(FrameId text) {
        TArray<char16_t> out;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &out);
        // The text may come back with its terminating zero counted, so one trailing zero is cut
        // off. The count is tested first, so an empty array is not indexed.
        return std::u16string(out.Ptr(), out.Count() && !out.Ptr()[out.Count() - 1] ? out.Count() - 1 : out.Count());
    }
    // Builds the expected text with the same encoded format the display is compared in, so tests
    // compare encoded strings and not plain digits.
    static std::u16string Number(uint32_t n) {
        return TextEncode(GM_GOLD_TEXT_NUMBER, TEXT_PARAM_NUM1, n, TEXT_PARAM_NONE);
    }
    static uint32_t Colour(FrameId text) {
        uint32_t colour = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        return colour;
    }
    static std::u16string EditText(FrameId edit, int32_t box) {
        // Room for 15 characters and the terminating zero.
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(edit, box), text, 16);
        return text;
    }
    // Text as the player types it into one of the edit's boxes.
    static void Type(FrameId edit, int32_t box, const char16_t *text) {
        const FrameId b = FrameGetChild(edit, box);
        CtlEditSetText(b, text);
        // The box's notice is raised by hand after its text is set, so that the gold edit reads
        // the box and accepts or refuses the new amount.
        FrameNotifyParent(b, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    static uint32_t Value(FrameId edit) { return CtlSendMsgGetWord(edit, GM_GOLD_EDIT_MSG_GET_VALUE); }
    // These messages carry the number itself in the pointer argument; the receiver must not treat
    // it as an address.
    static void SendValue(FrameId frame, uint32_t msgId, uint32_t value) {
        FrameSendMsg(frame, msgId, reinterpret_cast<const void *>(uintptr_t(value)), nullptr);
    }
    // A maximum of 0 means that none is sent, which leaves the limit to the edit's style. Notices
    // from creation and from setting the maximum are thrown away, so a test starts with an empty
    // list.
    FrameId Edit(uint32_t styles, uint32_t maximum) {
        const FrameId edit = Make(GmGoldEditProc, styles, {0, 0, 178, 24});
        if (maximum)
            SendValue(edit, GM_GOLD_EDIT_MSG_SET_MAX, maximum);
        TakeNotices();
        return edit;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    std::u16string m_formPath;
};

// The rows follow two limits: 100,000 carried and 1,000,000 stored. What can be withdrawn is the
// smaller of the stored gold and the room left to carry: with 99,000 carried and 5,000 stored that
// is 1,000. What can be deposited is the smaller of the carried gold and the room left in storage:
// with 2,000 carried and 999,500 stored that is 500.
TEST_F(GmGoldTest, StorageLimitsKeepCarriedAndStoredGoldInBounds) {
    const struct {
        uint32_t carried, stored, withdraw, deposit;
    } cases[] = {
        {100000, 5000, 0, 100000},  // carrying the most there is: nothing to take out
        {99000, 5000, 1000, 99000},
        {0, 0, 0, 0},
        {2000, 1000000, 98000, 0},  // storage full
        {2000, 999500, 98000, 500},
        {100000, 1000000, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.carried << " carried, " << c.stored << " stored");
        // The rows share one inventory, so each call sends the change from the row before.
        SetGold(c.carried, c.stored);
        EXPECT_EQ(GmGoldGetWithdrawMax(), c.withdraw);
        EXPECT_EQ(GmGoldGetDepositMax(), c.deposit);
    }
}

// One platinum is 1,000 gold, so 1,234,567 splits into 1,234 platinum and 567 gold. Below 1,000
// the platinum part is hidden unless the style asks for it, and the single style puts the whole
// amount into the gold number.
TEST_F(GmGoldTest, AnAmountShowsAsPlatinumAndGold) {
    const struct {
        uint32_t styles, amount;
        bool platShown;
        uint32_t gold, plat;
    } cases[] = {
        {0, 1234567, true, 567, 1234},
        {0, 999, false, 999, 0},
        {GM_GOLD_STYLE_PLAT_ALWAYS, 999, true, 999, 0},
        {GM_GOLD_STYLE_SINGLE, 1234567, false, 1234567, 1234},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        const FrameId gold = Make(GmGoldProc, c.styles, {0, 0, 200, 32});
        SendValue(gold, GM_GOLD_MSG_AMOUNT, c.amount);
        EXPECT_EQ(FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_NUM_PLAT)) != 0, c.platShown);
        EXPECT_EQ(FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_ICON_PLAT)) != 0, c.platShown);
        EXPECT_EQ(Stored(FrameGetChild(gold, GM_GOLD_CHILD_NUM_GOLD)), Number(c.gold));
        // The platinum number is compared only where it is shown; a hidden one may hold any text.
        if (c.platShown) {
            EXPECT_EQ(Stored(FrameGetChild(gold, GM_GOLD_CHILD_NUM_PLAT)), Number(c.plat));
        }
        // The suffix is a child that exists only in the single style, so its presence is tested
        // and not its visibility.
        EXPECT_EQ(FrameGetChild(gold, GM_GOLD_CHILD_SUFFIX) != 0, (c.styles & GM_GOLD_STYLE_SINGLE) != 0);
        FrameDestroy(gold);
    }
}

TEST_F(GmGoldTest, ThePlayersOwnGoldFollowsTheServerAndPricesColourByWhatCanBePaid) {
    SetGold(4999, 0);
    // No amount is sent to this display: its style makes it take the carried gold, 4,999, as soon
    // as it is created and again after each change.
    const FrameId carried = Make(GmGoldProc, GM_GOLD_STYLE_CARRIED, {0, 0, 200, 32});
    EXPECT_EQ(Stored(FrameGetChild(carried, GM_GOLD_CHILD_NUM_PLAT)), Number(4));
    EXPECT_EQ(Stored(FrameGetChild(carried, GM_GOLD_CHILD_NUM_GOLD)), Number(999));
    // Its icons can be dragged out as carried gold.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(carried, GM_GOLD_CHILD_ICON_GOLD), GM_GOLD_ICON_STYLE_CARRIED));

    const FrameId price = Make(GmGoldProc, GM_GOLD_STYLE_AFFORD_CARRIED, {0, 40, 200, 72});
    const FrameId total = Make(GmGoldProc, GM_GOLD_STYLE_AFFORD_TOTAL, {0, 80, 200, 112});
    // A price of 5,000 is one more than the 4,999 carried, and with nothing stored the total falls
    // short as well.
    for (FrameId p : {price, total})
        SendValue(p, GM_GOLD_MSG_AMOUNT, 5000);
    for (FrameId p : {price, total})
        for (int32_t code : {GM_GOLD_CHILD_NUM_GOLD, GM_GOLD_CHILD_NUM_PLAT})
            EXPECT_EQ(Colour(FrameGetChild(p, code)), GM_GOLD_COLOR_SHORT);
    // One stored gold brings the total to exactly 5,000. That pays the price measured by the
    // total, while the one measured by carried gold stays short.
    SetGold(4999, 1);
    EXPECT_EQ(Colour(FrameGetChild(price, GM_GOLD_CHILD_NUM_GOLD)), GM_GOLD_COLOR_SHORT);
    EXPECT_EQ(Colour(FrameGetChild(total, GM_GOLD_CHILD_NUM_GOLD)), GM_GOLD_COLOR_TEXT);
    // Now 5,000 is carried, and an exact match counts as enough. The player's own display rolls
    // over from 4 platinum 999 gold to 5 platinum 0 gold.
    SetGold(5000, 1);
    EXPECT_EQ(Colour(FrameGetChild(price, GM_GOLD_CHILD_NUM_PLAT)), GM_GOLD_COLOR_TEXT);
    EXPECT_EQ(Stored(FrameGetChild(carried, GM_GOLD_CHILD_NUM_PLAT)), Number(5));
    EXPECT_EQ(Stored(FrameGetChild(carried, GM_GOLD_CHILD_NUM_GOLD)), Number(0));
}

TEST_F(GmGoldTest, CarriedGoldIsDraggedOutOfItsIconsOnlyWhenThereIsSome) {
    const FrameId carried = Make(GmGoldProc, GM_GOLD_STYLE_CARRIED, {0, 0, 200, 32});
    const FrameId fixed = Make(GmGoldProc, 0, {0, 40, 200, 72});
    const FrameId icon = FrameGetChild(carried, GM_GOLD_CHILD_ICON_GOLD);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, GM_GOLD_CHILD_ICON_GOLD)));  // not the player's own gold
    Mouse(icon, FRAME_MSG_MOUSE_DOWN, 0, {10, 10}, icon);
    EXPECT_FALSE(FrameGetDragFrame());  // no gold carried
    SetGold(250, 0);
    // Empties the list so that the search below sees only notices from the drag.
    TakeNotices();
    Mouse(icon, FRAME_MSG_MOUSE_DOWN, 0, {10, 10}, icon);
    EXPECT_TRUE(FrameGetDragFrame());
    // Stands for a drop that a target accepted, with the kind that marks carried gold.
    FrameMsgDrag end{};
    end.kind = GM_GOLD_DRAG_CARRIED;
    end.accept = 1;
    Send(icon, FRAME_MSG_DRAG_END, &end);
    EXPECT_FALSE(FrameGetDragFrame());
    // The display passes the icon's drag end on.
    bool passedOn = false;
    // The notice must come from the display and not from its icon, hence the test of childId. Its
    // first parameter points at the drag record, which is still alive here as the local variable
    // above.
    for (const CtlTestNotice &n : notices)
        if (n.childId == carried && n.code == GM_GOLD_NOTIFY_DRAG_END && n.param1)
            passedOn = reinterpret_cast<const FrameMsgDrag *>(n.param1)->kind == GM_GOLD_DRAG_CARRIED;
    EXPECT_TRUE(passedOn);
    FrameDragCancel();
}

// Each box replaces its own part of the amount and leaves the other alone: with 1,250 set, typing
// 7 as platinum gives 7,250, and typing 5 as gold then gives 7,005. An amount past the maximum is
// refused whole, and the box goes back to the old text.
TEST_F(GmGoldTest, TypedAmountsAreTakenOnlyWithinTheLimits) {
    const FrameId edit = Edit(0, 10000);
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 1250);
    EXPECT_EQ(EditText(edit, GM_GOLD_EDIT_CHILD_PLAT), u"1");
    EXPECT_EQ(EditText(edit, GM_GOLD_EDIT_CHILD_GOLD), u"250");
    TakeNotices();
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, u"7");
    EXPECT_EQ(Value(edit), 7250u);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_GOLD_EDIT_NOTIFY_VALUE, 7250}}));
    Type(edit, GM_GOLD_EDIT_CHILD_GOLD, u"5");
    EXPECT_EQ(Value(edit), 7005u);

    SendValue(edit, GM_GOLD_EDIT_MSG_SET_MAX, 5000);  // clamps the value
    EXPECT_EQ(Value(edit), 5000u);
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 1250);
    TakeNotices();
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, u"7");  // 7,250 is past the maximum
    EXPECT_EQ(Value(edit), 1250u);
    EXPECT_EQ(EditText(edit, GM_GOLD_EDIT_CHILD_PLAT), u"1");
    Type(edit, GM_GOLD_EDIT_CHILD_GOLD, u"x");  // not a number reads as 0
    EXPECT_EQ(Value(edit), 1000u);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_GOLD_EDIT_NOTIFY_VALUE, 1000}}));

    // A long platinum number is never wrapped back into range: 4,294,968
    // platinum would be 954 gold in 32 bits.
    EXPECT_EQ(GmGoldEditCandidate(1250, GmGoldEditParse(u"4294968"), true), 4294968250u);
    // Digits that overflow 64 bits stop at the largest value, so an absurdly long number still
    // compares as past any maximum.
    EXPECT_EQ(GmGoldEditParse(u"99999999999999999999"), UINT64_MAX);
    // Reading stops at the first character that is not a digit, which is also why a lone x gives
    // 0.
    EXPECT_EQ(GmGoldEditParse(u"12ab"), 12u);
    // The maximum of 1,000 is chosen so that a wrapped result of 954 would pass as valid; only a
    // 64-bit comparison refuses it.
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_MAX, 1000);
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 250);
    const FrameId plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_PLAT);
    // Lets the box hold all seven digits, so that the refusal comes from the limit check and not
    // from shortened text.
    CtlEditSetMaxCount(plat, 20);
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, u"4294968");
    EXPECT_EQ(Value(edit), 250u);
    EXPECT_EQ(EditText(edit, GM_GOLD_EDIT_CHILD_PLAT), u"0");
}

// The step-down notice raises the amount and step-up lowers it, by 1 for gold and by 1,000 for
// platinum. The two ends differ: a step past the maximum lands on the maximum, while a step that
// would go below zero is dropped.
TEST_F(GmGoldTest, SpinButtonsStepWithinTheLimits) {
    const FrameId edit = Edit(0, 2500);
    // Raising the minimum lifts the value from 0 to 1, which is where the steps below start.
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_MIN, 1);
    EXPECT_EQ(Value(edit), 1u);
    TakeNotices();
    auto spin = [&](int32_t child, int32_t code) { FrameNotifyParent(FrameGetChild(edit, child), code, 0, 0); };
    const struct {
        int32_t child, code;
        uint32_t value;
    } steps[] = {
        {GM_GOLD_EDIT_CHILD_SPIN_GOLD, CTL_SCROLL_NOTIFY_STEP_DOWN, 2},    // 7: up by one
        {GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_DOWN, 1002},
        {GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_DOWN, 2002},
        {GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_DOWN, 2500},  // clamped to the maximum
        {GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_UP, 1500},    // 6: down
        {GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_UP, 500},
        {GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_UP, 500},     // below 0: nothing
        {GM_GOLD_EDIT_CHILD_SPIN_GOLD, CTL_SCROLL_NOTIFY_STEP_UP, 499},
    };
    for (const auto &s : steps) {
        // A notice is expected only when the value changes, so the dropped step must leave the
        // list empty.
        const uint32_t before = Value(edit);
        spin(s.child, s.code);
        EXPECT_EQ(Value(edit), s.value);
        EXPECT_EQ(TakeNotices(), s.value == before ? Notices{} : (Notices{{GM_GOLD_EDIT_NOTIFY_VALUE, s.value}}));
    }
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_MAX, UINT32_MAX);
    // Ten below the largest count, a step of 1,000 would wrap to 989 in 32 bits.
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_VALUE, UINT32_MAX - 10);
    spin(GM_GOLD_EDIT_CHILD_SPIN_PLAT, CTL_SCROLL_NOTIFY_STEP_DOWN);  // past the largest count: the maximum
    EXPECT_EQ(Value(edit), UINT32_MAX);
    SendValue(edit, GM_GOLD_EDIT_MSG_SET_MAX, 300);
    SendValue(edit, GM_GOLD_EDIT_MSG_VALUE_TO_MAX, 0);
    EXPECT_EQ(Value(edit), 300u);
}

// Edits created without a maximum derive it from the player's gold. With 3,000 carried and 999,000
// stored, 1,000 can be deposited, 97,000 withdrawn, and the carried style allows 3,000; an edit
// with no such style stays at 0.
TEST_F(GmGoldTest, TheMaximumFollowsTheStorageLimitsUntilTold) {
    SetGold(3000, 999000);
    const FrameId deposit = Edit(GM_GOLD_EDIT_STYLE_DEPOSIT, 0);
    const FrameId withdraw = Edit(GM_GOLD_EDIT_STYLE_WITHDRAW, 0);
    const FrameId carried = Edit(GM_GOLD_EDIT_STYLE_CARRIED, 0);
    const FrameId fixed = Edit(0, 0);
    EXPECT_EQ(CtlSendMsgGetWord(deposit, GM_GOLD_EDIT_MSG_GET_MAX), 1000u);
    EXPECT_EQ(CtlSendMsgGetWord(withdraw, GM_GOLD_EDIT_MSG_GET_MAX), 97000u);
    EXPECT_EQ(CtlSendMsgGetWord(carried, GM_GOLD_EDIT_MSG_GET_MAX), 3000u);
    EXPECT_EQ(CtlSendMsgGetWord(fixed, GM_GOLD_EDIT_MSG_GET_MAX), 0u);
    // Puts the deposit at 1,000 with a minimum of 100, so that the next gold change pushes the
    // maximum below the minimum.
    SendValue(deposit, GM_GOLD_EDIT_MSG_VALUE_TO_MAX, 0);
    SendValue(deposit, GM_GOLD_EDIT_MSG_SET_MIN, 100);
    TakeNotices();

    SetGold(3000, 999950);  // room for 50 more: the deposit is cut, then falls below its minimum
    // Other edits may send notices for the same change, so only those of the deposit edit are
    // kept, in the order they came.
    std::vector<CtlTestNotice> fromDeposit;
    for (const CtlTestNotice &n : notices)
        if (n.childId == deposit)
            fromDeposit.push_back(n);
    // Stops the test here on a wrong count, since the lines below index three entries.
    ASSERT_EQ(fromDeposit.size(), 3u);
    EXPECT_EQ(fromDeposit[0].code, GM_GOLD_EDIT_NOTIFY_VALUE);
    EXPECT_EQ(fromDeposit[0].param1, 100);  // the minimum holds
    EXPECT_EQ(fromDeposit[1].code, GM_GOLD_EDIT_NOTIFY_MAXIMUM);
    EXPECT_EQ(fromDeposit[1].param1, 50);
    EXPECT_EQ(fromDeposit[2].code, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM);
    // Withdrawing is bounded by the room to carry, 100,000 less 3,000, so more stored gold does
    // not change it.
    EXPECT_EQ(CtlSendMsgGetWord(withdraw, GM_GOLD_EDIT_MSG_GET_MAX), 97000u);

    // With following switched off the maximum stays at 3,000 although 8,000 is carried. Once it is
    // switched on again, the next change, to 9,000, is taken over.
    SendValue(carried, GM_GOLD_EDIT_MSG_FOLLOW, 0);
    SetGold(8000, 999950);
    EXPECT_EQ(CtlSendMsgGetWord(carried, GM_GOLD_EDIT_MSG_GET_MAX), 3000u);
    SendValue(carried, GM_GOLD_EDIT_MSG_FOLLOW, 1);
    SetGold(9000, 999950);
    EXPECT_EQ(CtlSendMsgGetWord(carried, GM_GOLD_EDIT_MSG_GET_MAX), 9000u);
}

}  // namespace
