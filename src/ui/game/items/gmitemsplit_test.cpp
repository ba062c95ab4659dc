/*
 * Exercises the split dialogs through real frames and a simulated item client. A fixture puts
 * three items and 40 gold into an inventory, opens dialogs under a parent frame and imitates the
 * player by setting edit text and sending child notifications. The parent's proc stores each OK
 * answer in a shared list, which the tests compare with what they entered. Item and gold changes
 * arrive through client calls or encoded server messages, so the dialogs' reactions to them are
 * covered too.
 */
#include "ui/game/items/gmitemsplit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "ui/game/items/gmgold.h"

namespace {

// PLAYER and ME identify the controlled character; INV is the inventory that the gold messages and
// removal broadcasts name.
constexpr uint32_t PLAYER = 3, ME = 7, INV = 60;
constexpr uint32_t STACK = 900, SINGLE = 901, OTHER = 902;
// Marks the item split for ParentProc. Gold dialogs must use a different code, here 105, because
// under this one their amount would be read as a pointer.
constexpr int32_t CODE = 106;

// What the dialogs' parent was told.
struct Answer {
    int32_t code;
    // Item id and count for an item split; amount and 0 for a gold split.
    uint32_t first, second;
};
// A global because ParentProc is a plain function with no access to the fixture. SetUp clears it
// so that no answers carry over between tests.
std::vector<Answer> s_answers;

// Copies the item result's fields at once, since the pointer refers to a local of the dialog's OK
// handler.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == CODE && n->notifyCode == GM_SPLIT_NOTIFY_OK) {
            const auto *result = reinterpret_cast<const GmItemSplitResult *>(n->param1);
            s_answers.push_back({n->notifyCode, result->itemId, result->count});
        } else if (n->notifyCode == GM_SPLIT_NOTIFY_OK) {
            s_answers.push_back({n->notifyCode, uint32_t(n->param1), 0});
        }
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Owns the world, the message wire, the log queue and the parent frame. Tests store the dialog
// they open in the dialog member, which the helpers use to find children.
class GmSplitTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        NbRecordsClear();
        s_answers.clear();
        ItemCliMsgRegister();
        // The game's forms are written to a temporary file and loaded before a dialog opens, so
        // that FrameSetForm finds the layout the placement test checks.
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmitemsplit");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        // The last argument is the quantity: a stack of 20, a single item and a stack of 3, small
        // enough to step through with the spinner.
        CharCliTestAddItem(STACK, 10, 1000, 20);
        CharCliTestAddItem(SINGLE, 10, 1000, 1);
        CharCliTestAddItem(OTHER, 10, 1000, 3);
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, 327, {INV, 0})));
        // Gives the inventory the 40 gold that the gold tests count from.
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, 323, {INV, 40})));
        parent = FrameCreate(0, 0, 1, ParentProc, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {1024, 768});
        // Drains whatever the setup logged, so that a test comparing the whole log sees its own
        // lines alone.
        Log();
    }
    void TearDown() override {
        // Destroying the parent takes an open dialog with it while the world and log queue still
        // exist.
        FrameDestroy(parent);
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        FrameFormReset();
        // The path is narrowed character by character, which is enough for ASCII paths.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameTest::TearDown();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    std::u16string EditText() const {
        // Larger than the edit's limit of 7 characters plus the terminator.
        char16_t text[16];
        CtlEditGetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), text, 16);
        return text;
    }
    // Both OK codes are 3 at present; choosing by the dialog's class keeps the helper right if one
    // of them changes.
    bool OkEnabled() const {
        return FrameIsEnabled(Child(dialog && FrameHasClass(dialog, GmGoldSplitProc) ? GM_GOLD_SPLIT_CHILD_OK
                                                                                       : GM_ITEM_SPLIT_CHILD_OK)) != 0;
    }
    // Text as the player types it: the edit notifies its parent.
    void Type(const char16_t *text) {
        const FrameId edit = Child(GM_ITEM_SPLIT_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // Gold as the player types it into the gold edit's gold box.
    static void GoldType(FrameId goldEdit, const char16_t *text) {
        // The box sits one level deeper: its notification goes to the gold edit, which then
        // reports value or refusal to the dialog.
        const FrameId box = FrameGetChild(goldEdit, GM_GOLD_EDIT_CHILD_GOLD);
        CtlEditSetText(box, text);
        FrameNotifyParent(box, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // Sends the notification as if the child had raised it, which stands for a button click or a
    // spinner step.
    void Notify(int32_t child, int32_t code) { FrameNotifyParent(Child(child), code, 0, 0); }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    FrameId parent = 0;
    // Keeps the old id after the dialog closes, so tests check closing by looking up the child
    // code under the parent.
    FrameId dialog = 0;
};

// The last cases sit on the 32-bit edge: 4294967295 is the largest value that fits, and one more
// or twenty digits give the same saturated result.
TEST(GmItemSplitParse, CountsAreDecimalWhateverTheirPrefix) {
    struct Case {
        const char16_t *text;
        uint32_t count;
    } cases[] = {
        {u"", 0},          {u"7", 7},        {u"010", 10},  // not octal 8
        {u"0x10", 0},      {u"12a", 12},     {u"0", 0},     // not hexadecimal 16
        {u"4294967295", 0xFFFFFFFFu},        {u"4294967296", 0xFFFFFFFFu},
        {u"99999999999999999999", 0xFFFFFFFFu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmItemSplitParseCount(c.text), c.count) << c.count;
}

TEST_F(GmSplitTest, TheItemSplitStartsAtOneAndTakesTypedCountsWithinTheStack) {
    // 806 and 807 are the text ids for title and prompt.
    dialog = GmItemSplit(parent, CODE, 0, STACK, 806, 807, 0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(EditText(), u"1");
    EXPECT_TRUE(OkEnabled());
    EXPECT_TRUE(FrameHasFocus(Child(GM_ITEM_SPLIT_CHILD_EDIT)));
    EXPECT_EQ(FrameTestStyles(dialog, FRAME_STYLE_CENTER), FRAME_STYLE_CENTER);
    // The form places every child inside the dialog.
    FrameLayoutUpdate();
    const FrameRect box = FrameGetFrameRect(dialog);
    // Relies on the child codes running from 0 to 5 without a hole.
    for (int32_t child = GM_ITEM_SPLIT_CHILD_PROMPT; child <= GM_ITEM_SPLIT_CHILD_CANCEL; ++child) {
        const FrameRect r = FrameGetFrameRect(Child(child));
        EXPECT_GT(r.x1 - r.x0, 0) << child;
        EXPECT_GT(r.y1 - r.y0, 0) << child;
        EXPECT_TRUE(r.x0 >= box.x0 && r.x1 <= box.x1 && r.y0 >= box.y0 && r.y1 <= box.y1) << child;
    }
    // The cases build on each other. "21" shows 3 because the case before it left 3, and "3" after
    // "0" proves that OK comes back once a count is chosen.
    struct Case {
        const char16_t *typed;
        std::u16string shown;
        bool ok;
    } cases[] = {
        {u"12", u"12", true},
        {u"0", u"", false},       // nothing to take
        {u"3", u"3", true},
        {u"21", u"3", true},      // more than the stack keeps the count
        {u"010", u"10", true},    // decimal, not octal
        {u"20", u"20", true},
    };
    for (const Case &c : cases) {
        Type(c.typed);
        EXPECT_EQ(EditText(), c.shown) << "case " << (&c - cases);
        EXPECT_EQ(OkEnabled(), c.ok) << "case " << (&c - cases);
    }
}

TEST_F(GmSplitTest, TheSpinnerStaysBetweenOneAndTheStack) {
    dialog = GmItemSplit(parent, CODE, 0, OTHER, 806, 807, 0);
    ASSERT_TRUE(dialog);
    // Starts at 1 with a maximum of 3: a step to 0 is refused, two steps reach 3, a step to 4 is
    // refused, and one step back gives 2.
    struct Case {
        int32_t notify;
        std::u16string shown;
    } cases[] = {
        {CTL_SCROLL_NOTIFY_STEP_UP, u"1"},    // not below 1
        {CTL_SCROLL_NOTIFY_STEP_DOWN, u"2"},  // the upper arrow counts up
        {CTL_SCROLL_NOTIFY_STEP_DOWN, u"3"},
        {CTL_SCROLL_NOTIFY_STEP_DOWN, u"3"},  // not above the stack
        {CTL_SCROLL_NOTIFY_STEP_UP, u"2"},
    };
    for (const Case &c : cases) {
        Notify(GM_ITEM_SPLIT_CHILD_SPINNER, c.notify);
        EXPECT_EQ(EditText(), c.shown);
    }
}

TEST_F(GmSplitTest, OkAnswersTheItemAndCountCancelAndMaxDoNot) {
    dialog = GmItemSplit(parent, CODE, 0, STACK, 806, 807, 0);
    // Max fills in 20 without answering. Typing 7 afterwards shows that OK sends the current count
    // and not the one Max chose.
    Notify(GM_ITEM_SPLIT_CHILD_MAX, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(EditText(), u"20");
    EXPECT_TRUE(FrameHasFocus(Child(GM_ITEM_SPLIT_CHILD_EDIT)));
    EXPECT_TRUE(s_answers.empty());
    Type(u"7");
    Notify(GM_ITEM_SPLIT_CHILD_OK, CTLBTN_NOTIFY_CLICK);
    ASSERT_EQ(s_answers.size(), 1u);
    EXPECT_EQ(s_answers[0].first, STACK);
    EXPECT_EQ(s_answers[0].second, 7u);
    EXPECT_FALSE(FrameGetChild(parent, CODE));

    // The same code can be used again because OK destroyed the first dialog. The answer list must
    // stay at one entry after Cancel.
    dialog = GmItemSplit(parent, CODE, 0, STACK, 806, 807, 0);
    Notify(GM_ITEM_SPLIT_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameGetChild(parent, CODE));
    EXPECT_EQ(s_answers.size(), 1u);
}

TEST_F(GmSplitTest, TheItemSplitFollowsItsStackAndKeepsTheTargetForItsCaller) {
    dialog = GmItemSplit(parent, CODE, 0, STACK, 806, 807, 0);
    const GmItemSplitTarget target{4, 9};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    GmItemSplitTarget got{};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &got);
    EXPECT_EQ(got.bag, 4u);
    EXPECT_EQ(got.slot, 9u);
    // A stack that shrinks below the count takes the count down with it;
    // other items change nothing.
    Type(u"15");
    ASSERT_TRUE(ItemCliOnQuantity(OTHER, 1));
    EXPECT_EQ(EditText(), u"15");
    // Dropping from 20 to 6 passes below the typed 15, so the count becomes 6. Max then also gives
    // 6, which shows the maximum was read anew.
    ASSERT_TRUE(ItemCliOnQuantity(STACK, 6));
    EXPECT_EQ(EditText(), u"6");
    Notify(GM_ITEM_SPLIT_CHILD_MAX, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(EditText(), u"6");
    // When the item leaves, the dialog closes without an answer.
    const uint32_t otherGone[4] = {INV, OTHER, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, otherGone, nullptr);
    EXPECT_TRUE(FrameGetChild(parent, CODE));
    const uint32_t gone[4] = {INV, STACK, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, gone, nullptr);
    EXPECT_FALSE(FrameGetChild(parent, CODE));
    EXPECT_TRUE(s_answers.empty());
}

TEST_F(GmSplitTest, NoItemSplitOpensForASingleItemOrOneTheServerRemoved) {
    EXPECT_FALSE(GmItemSplit(parent, CODE, 0, SINGLE, 806, 807, 0));
    // No item 12345 was added, so this fails validation, while SINGLE exists and fails on its
    // quantity of 1. Each refusal logs one line.
    EXPECT_FALSE(GmItemSplit(parent, CODE, 0, 12345, 806, 807, 0));
    EXPECT_FALSE(FrameGetChild(parent, CODE));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Item split not opened: item 901 is no stack of two or more",
                                               "Item split not opened: item 12345 is no stack of two or more"}));
}

TEST_F(GmSplitTest, TheGoldSplitTakesAnAmountUpToItsMaximum) {
    dialog = GmGoldSplit(parent, 105, 809, 808, 0);
    ASSERT_TRUE(dialog);
    const FrameId edit = Child(GM_GOLD_SPLIT_CHILD_EDIT);
    EXPECT_TRUE(FrameTestStyles(edit, GM_GOLD_EDIT_STYLE_CARRIED));
    // The focus may rest on the gold edit itself or on a box inside it.
    EXPECT_TRUE(FrameIsAncestor(edit, FrameGetFocus()) || FrameHasFocus(edit));
    EXPECT_FALSE(OkEnabled());
    GoldType(edit, u"15");
    EXPECT_TRUE(OkEnabled());
    GoldType(edit, u"0");
    EXPECT_FALSE(OkEnabled());
    // OK is still disabled from the "0" before it, so the refused 41 must not enable it.
    GoldType(edit, u"41");  // more than the 40 carried: refused
    EXPECT_FALSE(OkEnabled());
    Notify(GM_GOLD_SPLIT_CHILD_MAX, CTLBTN_NOTIFY_CLICK);
    EXPECT_TRUE(OkEnabled());
    Notify(GM_GOLD_SPLIT_CHILD_OK, CTLBTN_NOTIFY_CLICK);
    ASSERT_EQ(s_answers.size(), 1u);
    // For gold, first holds the amount: the full 40 that Max selected.
    EXPECT_EQ(s_answers[0].first, 40u);
    EXPECT_FALSE(FrameGetChild(parent, 105));
}

TEST_F(GmSplitTest, TheGoldSplitClosesWhenTheGoldRunsOutOrOnCancel) {
    dialog = GmGoldSplit(parent, 105, 809, 808, 0);
    // With a minimum of 1, removing 35 of 40 leaves 5 and the dialog stays; removing the last 5
    // leaves 0, below the minimum, and closes it.
    FrameSendMsg(Child(GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_MIN, FrameMsgFromValue(1), nullptr);
    ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, 338, {INV, 35})));  // 5 left
    EXPECT_TRUE(FrameGetChild(parent, 105));
    ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, 338, {INV, 5})));  // none left
    EXPECT_FALSE(FrameGetChild(parent, 105));

    dialog = GmGoldSplit(parent, 105, 809, 808, 0);
    GoldType(Child(GM_GOLD_SPLIT_CHILD_EDIT), u"10");
    Notify(GM_GOLD_SPLIT_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameGetChild(parent, 105));
    EXPECT_TRUE(s_answers.empty());
}

TEST_F(GmSplitTest, TheGoldEditTakesItsLimitsFromTheDialogStyle) {
    const GmGoldSplitCreate create{nullptr, nullptr};
    const struct {
        uint32_t dialog, edit;
    } cases[] = {{0x1000, 0x1000}, {0x2000, 0x2000}, {0x4000, 0x4000}, {0x3000, 0x1000}, {0, 0x4000}};
    for (const auto &c : cases) {
        // Created directly because GmGoldSplit passes style 0. Each dialog is destroyed before the
        // next case uses code 105.
        dialog = FrameCreate(parent, c.dialog, 105, GmGoldSplitProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        EXPECT_EQ(FrameTestStyles(Child(GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_STYLE_FOLLOW), c.edit) << c.dialog;
        FrameDestroy(dialog);
    }
}

}  // namespace
