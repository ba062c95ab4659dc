/*
 * Drives the choose account dialog through its frames and checks what the player sees and what the
 * parent hears. Each test sets the account list, and where needed the account in use, before Open
 * creates the dialog, because the list is read only at creation. Items are then found by their
 * shown name and pressed with simulated mouse messages, and the fixture's recorded codes and texts
 * show which notifications went out.
 */
#include "ui/account/actdlgaccount.h"

#include <string>
#include <vector>

#include "base/os/osmem.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/account/testsupport/actdlgtest.h"
#include "ui/game/controls/gmctlselection.h"

namespace {

using Names = std::vector<std::u16string>;

class ActDlgAccountTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        // Notification 6 carries the chosen name, so the fixture is told to record that one's
        // parameter as text.
        textCodes = {6};
    }
    void TearDown() override {
        // The frames go first, while the account list and the character client's data that the
        // dialog reads still exist.
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        GcApiTestSetGameAccountList(nullptr, 0);
        world.reset();
        ActDlgTest::TearDown();
    }
    FrameId Open(const std::vector<const char16_t *> &names) {
        // The list is handed over as an address into this member, which keeps the pointers in
        // place after Open returns.
        m_names = names;
        GcApiTestSetGameAccountList(m_names.data(), uint32_t(m_names.size()));
        const FrameId dlg = Make(ActDlgChooseAccountProc, 0, {0, 0, 400, 300}, 0, 15);
        Update();
        return dlg;
    }
    // The character client's account name (none when null).
    void InUse(const char16_t *name) {
        CharCliContext *c = world->Context();
        if (!c->acctNameData) {
            // A new record is zeroed so that the free below meets a null name and not an
            // uninitialised pointer.
            c->acctNameData = static_cast<CharCliAcctName *>(MEMALLOC(sizeof(CharCliAcctName)));
            *c->acctNameData = {};
        }
        CharCliTextFree(&c->acctNameData->name);
        c->acctNameData->name = name ? CharCliTextCopy(name) : nullptr;
    }
    static FrameId List(FrameId dlg) { return CtlViewGetPage(FrameGetChild(dlg, ACT_ACCOUNT_CODE_LIST)); }
    // Item names from the top of the list down.
    static Names Shown(FrameId dlg) {
        Names out;
        for (FrameId at = FrameGetRelation(List(dlg), FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(List(dlg), FRAME_RELATION_NEXT_CHILD, at)) {
            TArray<char16_t> name;
            FrameSendMsg(at, 72, nullptr, &name);
            out.emplace_back(name.Ptr());
        }
        return out;
    }
    // Searches by name because item codes follow the input order, not the sorted one; 0 when no
    // item shows the name.
    static FrameId Item(FrameId dlg, const std::u16string &name) {
        for (FrameId at = FrameGetRelation(List(dlg), FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(List(dlg), FRAME_RELATION_NEXT_CHILD, at)) {
            TArray<char16_t> shown;
            FrameSendMsg(at, 72, nullptr, &shown);
            if (name == shown.Ptr())
                return at;
        }
        return 0;
    }
    static bool ChooseEnabled(FrameId dlg) { return FrameIsEnabled(FrameGetChild(dlg, ACT_ACCOUNT_CODE_CHOOSE)); }
    // Flag 0 makes the item report 7, a plain press; flag 1 makes it report 8, the double choice.
    void Press(FrameId item, uint32_t flag) { Mouse(item, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, item, 0, flag); }

    std::unique_ptr<CharCliTestWorld> world;
    std::vector<const char16_t *> m_names;
};

TEST_F(ActDlgAccountTest, AccountsAreSortedByNameAndTheFirstIsSelected) {
    // "ann" and "annabel" compare equal over their three common characters; they are given here in
    // the order in which they are expected back.
    const FrameId dlg = Open({u"mira", u"ann", u"zed", u"annabel"});
    EXPECT_EQ(Shown(dlg), (Names{u"ann", u"annabel", u"mira", u"zed"}));
    int32_t code = -1;
    ASSERT_TRUE(CtlFrameListGetSelection(List(dlg), &code));
    EXPECT_EQ(code, 1);  // "ann" was the second entry
    const FrameId ann = Item(dlg, u"ann");
    EXPECT_EQ(GmCtlSelectionGetState(FrameGetChild(ann, ACT_ACCOUNT_ITEM_HIGHLIGHT)), GM_CTL_SELECTION_SELECTED);
    uint32_t colour = 0;
    FrameSendMsg(FrameGetChild(ann, ACT_ACCOUNT_ITEM_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, ACT_ACCOUNT_COLOR_SELECTED);
    EXPECT_TRUE(ChooseEnabled(dlg));
    TextFlushBuffers();
}

TEST_F(ActDlgAccountTest, TheAccountInUseCannotBeChosenAgain) {
    struct Case {
        const char16_t *inUse;
        bool enabled;
    } cases[] = {{u"ann", false}, {u"bob", true}, {u"", true}, {nullptr, true}};
    // An empty name and a null one must both count as no account in use. Each dialog is destroyed
    // before the next case, since the button's first state is worked out at creation.
    for (const Case &c : cases) {
        InUse(c.inUse);
        const FrameId dlg = Open({u"ann"});
        EXPECT_EQ(ChooseEnabled(dlg), c.enabled) << CtlTestNarrow(c.inUse);
        FrameDestroy(dlg);
    }
    // With two, selecting the other one enables the button.
    InUse(u"ann");
    const FrameId dlg = Open({u"ann", u"bob"});
    EXPECT_FALSE(ChooseEnabled(dlg));
    Press(Item(dlg, u"bob"), 0);
    EXPECT_TRUE(ChooseEnabled(dlg));
    TextFlushBuffers();
}

TEST_F(ActDlgAccountTest, ChoosingSendsTheNameOnceAndADoubleChoiceChooses) {
    FrameId dlg = Open({u"ann", u"bob"});
    Click(dlg, ACT_ACCOUNT_CODE_CHOOSE);
    EXPECT_EQ(heardTexts, Names{u"ann"});
    EXPECT_FALSE(ChooseEnabled(dlg));
    // No later selection enables it again.
    Press(Item(dlg, u"bob"), 0);
    // Selecting "bob" runs Refresh again, and "bob" is not in use, so only the issued flag can
    // keep the button disabled.
    EXPECT_FALSE(ChooseEnabled(dlg));
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{6});
    FrameDestroy(dlg);

    // The texts of the first dialog are dropped so that the next check sees the second dialog's
    // name alone.
    heardTexts.clear();
    dlg = Open({u"ann", u"bob"});
    Press(Item(dlg, u"bob"), 0);
    // The first press selects "bob"; this one clicks the choose button through the list, with no
    // click on the button by the test.
    Press(Item(dlg, u"bob"), 1);
    EXPECT_EQ(heardTexts, Names{u"bob"});
    Click(dlg, ACT_ACCOUNT_CODE_CANCEL);
    // The 7 after the 6 shows that cancel still reports after a choice.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6, 7}));
    TextFlushBuffers();
}

TEST_F(ActDlgAccountTest, AnEmptyListLeavesOnlyCancel) {
    const FrameId dlg = Open({});
    // With no first item there is nothing to select, so creation disables the button directly.
    EXPECT_FALSE(ChooseEnabled(dlg));
    EXPECT_TRUE(Shown(dlg).empty());
    Click(dlg, ACT_ACCOUNT_CODE_CANCEL);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{7});
    TextFlushBuffers();
}

}  // namespace
