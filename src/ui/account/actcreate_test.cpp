// The account creation wizard headless: its two states over the child
// table, the e-mail page's verdicts on the Create button, the creation
// request and the replies that end it.
#include "ui/account/actcreate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "net/cli/gctrans.h"
#include "ui/account/actemailpw.h"
#include "ui/account/testsupport/actwizardtest.h"

namespace {

using Strings = std::vector<std::string>;
using Heard = std::vector<int32_t>;

// Drives one account creation wizard per test by sending it what its controls and the login client
// would send, then reads back the state of its children. Button presses and edit reports go in
// through the helpers, and replies arrive as client messages. Results come out three ways: the
// looks of the child table, the requests recorded for the login client, and the codes told to the
// parent. TakeRequests and TakeCodes hand over what has gathered so far, so a test empties them at
// the point where it wants to start counting.
class ActCreateTest : public ActWizardTest {
protected:
    void SetUp() override {
        ActWizardTest::SetUp();
        // Needs the base fixture's set-up first. The wizard opens on its start page, so tests of
        // the e-mail page call ToEmailPage themselves.
        wizard = Open(ActCreateProc);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(wizard, code); }
    // One letter per table row, in code order: S shown and enabled, s shown but disabled, h
    // hidden, - not created yet.
    std::string Looks() const { return ActWizardTest::Looks(wizard, ACT_CREATE_PAGE_ROWS); }
    std::u16string TopBar() const { return CodedText(Child(ACT_CREATE_TOP_BAR)); }
    // From the start page to the e-mail page.
    void ToEmailPage() {
        // The order matters: Next stays disabled until the start page's button has been pressed.
        Press(Child(ACT_CREATE_LOGIN), ACT_CREATE_LOGIN_BTN);
        Press(wizard, ACT_CREATE_BTN_NEXT);
    }
    // Typing into a field of the e-mail page: the text, then the edit's report.
    void Type(int32_t code, const char16_t *text) {
        const FrameId edit = FrameGetChild(Child(ACT_CREATE_EMAIL), code);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // Both pairs must match for Create to be enabled, so a test can break the verdict by changing
    // one field.
    void FillValid() {
        Type(ACT_CR_EMAIL_EDIT, u"nell@kestrune.example");
        Type(ACT_CR_EMAIL_VERIFY_EDIT, u"nell@kestrune.example");
        Type(ACT_CR_PASSWORD_EDIT, u"Tide-Lamp-42");
        Type(ACT_CR_PASSWORD_VERIFY_EDIT, u"Tide-Lamp-42");
    }
    // Sends a whole record with only the result set; the e-mail in it stays empty.
    void Reply(uint32_t result) {
        GcCreateAccountResult record{};
        record.error = result;
        ActTestReply(ACT_CREATE_REPLY, &record, sizeof(record));
    }
    // Every child of the table enabled (or disabled).
    bool AllEnabled(bool enabled) const {
        // Children not created yet are skipped, and the wait, error and success boxes have codes
        // beyond the table, so they don't count. AllEnabled(false) means that each existing child
        // is disabled, not merely that one of them is.
        for (int32_t code = 0; code < int32_t(ACT_CREATE_PAGE_ROWS); ++code)
            if (const FrameId c = Child(code); c && (FrameIsEnabled(c) != 0) != enabled)
                return false;
        return true;
    }

    FrameId wizard = 0;
};

// Codes 0-7: BottomBar, Email, BtnCancel, BtnCreate, Login, BtnNext, BtnPrev, TopBarText.
TEST_F(ActCreateTest, NextWaitsForTheStartPageAndBackKeepsItsLink) {
    // Email, Create and Prev are still missing here, because a child is created only when a state
    // first shows it.
    EXPECT_EQ(Looks(), "S-S-Ss-S");
    EXPECT_EQ(TopBar(), TextEncodeId(78));
    Press(Child(ACT_CREATE_LOGIN), ACT_CREATE_LOGIN_BTN);
    EXPECT_EQ(Looks(), "S-S-SS-S");
    Press(wizard, ACT_CREATE_BTN_NEXT);
    EXPECT_EQ(Looks(), "SShshhSS");  // Create waits for the fields
    EXPECT_EQ(TopBar(), TextEncodeId(76));
    EXPECT_TRUE(FrameIsAncestor(Child(ACT_CREATE_EMAIL), FrameGetFocus()));
    Press(wizard, ACT_CREATE_BTN_PREV);
    EXPECT_EQ(Looks(), "ShShSShS");  // Next enabled at once; nothing destroyed
    EXPECT_EQ(TopBar(), TextEncodeId(78));
    // Moving between pages is the wizard's own affair: the parent hears nothing and no request
    // goes out.
    EXPECT_TRUE(TakeCodes().empty());
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(ActCreateTest, PagesLayOutByTheirForms) {
    ToEmailPage();
    Update();
    const FrameRect page = FrameGetFrameRect(Child(ACT_CREATE_EMAIL));
    EXPECT_FLOAT_EQ(page.x1 - page.x0, 600);
    EXPECT_FLOAT_EQ(page.y1 - page.y0, 580);
    const FrameRect edit = FrameGetFrameRect(FrameGetChild(Child(ACT_CREATE_EMAIL), ACT_CR_EMAIL_EDIT));
    EXPECT_FLOAT_EQ(edit.x1 - edit.x0, 260);
    EXPECT_FLOAT_EQ(edit.y1 - edit.y0, 24);
}

TEST_F(ActCreateTest, CreateFollowsTheFieldsVerdict) {
    ToEmailPage();
    FillValid();
    EXPECT_EQ(Look(wizard, ACT_CREATE_BTN_CREATE), 'S');
    // One character short of the password, so the pair differs and Create goes grey; restoring it
    // below brings Create back.
    Type(ACT_CR_PASSWORD_VERIFY_EDIT, u"Tide-Lamp-4");
    EXPECT_EQ(Look(wizard, ACT_CREATE_BTN_CREATE), 's');
    Type(ACT_CR_PASSWORD_VERIFY_EDIT, u"Tide-Lamp-42");
    EXPECT_EQ(Look(wizard, ACT_CREATE_BTN_CREATE), 'S');
    // Back and forth keeps the fields and their verdict.
    Press(wizard, ACT_CREATE_BTN_PREV);
    Press(wizard, ACT_CREATE_BTN_NEXT);
    EXPECT_EQ(Look(wizard, ACT_CREATE_BTN_CREATE), 'S');
    // Has no @ and also no longer equals the verification field.
    Type(ACT_CR_EMAIL_EDIT, u"nell.kestrune.example");
    EXPECT_EQ(Look(wizard, ACT_CREATE_BTN_CREATE), 's');
}

TEST_F(ActCreateTest, RepliesShowTheirBoxesOrGiveThePageBack) {
    struct Case {
        const char *what;
        uint32_t result;
        int32_t box;  // -1 none
        bool enabledAfterReply;
    };
    const Case cases[] = {
        {"created", 0, ACT_CREATE_SUCCESS_BOX, false},
        {"cancelled", 1, -1, true},
        {"refused", 35, ACT_CREATE_ERROR_BOX, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh wizard, and the member is reassigned because Child and AllEnabled
        // look through it.
        wizard = Open(ActCreateProc);
        ToEmailPage();
        FillValid();
        Press(wizard, ACT_CREATE_BTN_CREATE);
        EXPECT_EQ(TakeRequests(), (Strings{"GcApiCreateAccount(nell@kestrune.example, Tide-Lamp-42, 0)"}));
        EXPECT_NE(Child(ACT_CREATE_NET_WAIT), 0u);
        EXPECT_TRUE(AllEnabled(false));
        Reply(c.result);
        EXPECT_EQ(Child(ACT_CREATE_NET_WAIT), 0u);
        EXPECT_EQ(Child(ACT_CREATE_SUCCESS_BOX) != 0, c.box == ACT_CREATE_SUCCESS_BOX);
        EXPECT_EQ(Child(ACT_CREATE_ERROR_BOX) != 0, c.box == ACT_CREATE_ERROR_BOX);
        // An open box keeps the page disabled; only the cancelled result, which opens none, gives
        // it back at once.
        EXPECT_TRUE(AllEnabled(c.enabledAfterReply));
        if (c.box == ACT_CREATE_ERROR_BOX) {
            FrameNotifyParent(Child(ACT_CREATE_ERROR_BOX), 6, 0, 0);
            EXPECT_TRUE(AllEnabled(true));
            EXPECT_EQ(Look(wizard, ACT_CREATE_BTN_CREATE), 'S');
        }
        EXPECT_TRUE(TakeCodes().empty());
        if (c.box == ACT_CREATE_SUCCESS_BOX) {
            // Set to non-zero first, so that the zero below can only come from the logout.
            GcAcct().flags1 = 0x5;
            FrameNotifyParent(Child(ACT_CREATE_SUCCESS_BOX), 6, 0, 0);
            EXPECT_EQ(TakeCodes(), (Heard{6}));
            EXPECT_EQ(GcAcct().flags1, 0u) << "logged out";
        }
        FrameDestroy(wizard);
    }
}

TEST_F(ActCreateTest, CancellingTheWaitLeavesThePageDisabledUntilTheReply) {
    ToEmailPage();
    FillValid();
    Press(wizard, ACT_CREATE_BTN_CREATE);
    TakeRequests();
    // Code 7 from the wait box asks for cancellation, whereas 6 dismisses the result boxes. The
    // request is still outstanding afterwards, so the page waits for result 1 before it is
    // enabled.
    FrameNotifyParent(Child(ACT_CREATE_NET_WAIT), 7, 0, 0);
    EXPECT_EQ(TakeRequests(), (Strings{"GcApiCancelRequest(0)"}));
    EXPECT_TRUE(AllEnabled(false));
    Reply(1);
    EXPECT_TRUE(AllEnabled(true));
    EXPECT_EQ(Child(ACT_CREATE_ERROR_BOX) | Child(ACT_CREATE_SUCCESS_BOX), 0u);
}

TEST_F(ActCreateTest, AReplyWithoutItsResultIsLoggedAndGivesThePageBack) {
    // Created before the reply so that the line logged while handling it lands in this queue.
    const HLogQueue log = LogQueueCreate(0);
    ToEmailPage();
    FillValid();
    Press(wizard, ACT_CREATE_BTN_CREATE);
    // Two bytes cannot hold the four-byte result.
    const uint16_t half = 0;
    ActTestReply(ACT_CREATE_REPLY, &half, sizeof(half));
    EXPECT_TRUE(AllEnabled(true));
    EXPECT_EQ(Child(ACT_CREATE_NET_WAIT) | Child(ACT_CREATE_ERROR_BOX) | Child(ACT_CREATE_SUCCESS_BOX), 0u);
    bool logged = false;
    int severity;
    while (const char16_t *line = LogQueueRead(log, &severity))
        logged = logged || std::u16string(line).find(u"without its result") != std::u16string::npos;
    EXPECT_TRUE(logged);
    LogQueueDestroy(log);
}

TEST_F(ActCreateTest, ALanguageChangeEncodesTheTopBarAgain) {
    ToEmailPage();
    // Entering the page already set text 76, so another text is put in its place to show that the
    // language message encodes it anew.
    CtlTextSetCodedText(Child(ACT_CREATE_TOP_BAR), TextEncodeId(1));
    const FrameMsgLanguage language{0, 0};
    Send(wizard, FRAME_MSG_LANGUAGE, &language);
    EXPECT_EQ(TopBar(), TextEncodeId(76));
}

TEST_F(ActCreateTest, CancelEndsTheWizardAndLogsOut) {
    GcAcct().flags1 = 0x5;
    // Pressed on the start page, since Cancel is hidden on the e-mail page.
    Press(wizard, ACT_CREATE_BTN_CANCEL);
    EXPECT_EQ(TakeCodes(), (Heard{6}));
    EXPECT_EQ(GcAcct().flags1, 0u) << "logged out";
    EXPECT_TRUE(TakeRequests().empty());  // nothing was created
}

}  // namespace
