/*
 * Exercises the validation error dialog and the change of e-mail dialog without a server. Children
 * are driven by notifications sent in their name, replies are fed in with ActTestReply, and the
 * recorded requests and parent codes are compared with what is expected. Each dialog has a fixture
 * whose Open prepares the account data before the frame is made. The longer tests walk one dialog
 * through several requests in a row, so their steps depend on the state the step before left
 * behind.
 */
#include "ui/account/actdlgemail.h"

#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/account/testsupport/actdlgtest.h"

namespace {

using Strings = std::vector<std::string>;
using Heard = std::vector<int32_t>;

class ActDlgValidationTest : public ActDlgTest {
protected:
    FrameId Open(uint32_t status) {
        StrCopy(m_result.accountName, u"ann@example.com", GC_EMAIL_CHARS);
        // The dialog gets the address of this outcome, which in turn points to m_result. Both are
        // members, so they outlive the call to Open.
        m_outcome = {&m_result, status};
        return Make(ActDlgValidationErrorProc, 0, {0, 0, 400, 300}, reinterpret_cast<uintptr_t>(&m_outcome), 14);
    }
    // Reports an anchor click as if it came from the text child itself, so no mouse position
    // inside the text is needed.
    static void Link(FrameId dlg, int32_t code) {
        FrameNotifyParent(FrameGetChild(dlg, code), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1, 0);
    }
    GcLoginResult m_result{};
    LoginOutcome m_outcome{};
};

TEST_F(ActDlgValidationTest, BothRefusedStatesOpenWithTheAddressAndTheirWaysOn) {
    for (uint32_t status : {NET_MAIL_VALIDATION_REJECTED, NET_MAIL_VALIDATION_RETURNED}) {
        const FrameId dlg = Open(status);
        TArray<char16_t> coded;
        FrameSendMsg(FrameGetChild(dlg, ACT_VALIDATION_CODE_TEXT), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        EXPECT_EQ(std::u16string(coded.Ptr()), TextEncode(334, TEXT_PARAM_STR1, u"ann@example.com", 0u));
        Link(dlg, ACT_VALIDATION_CODE_CHANGE);
        Link(dlg, ACT_VALIDATION_CODE_CONTINUE);
        Click(dlg, ACT_VALIDATION_CODE_CANCEL);
        // The codes come in the order of the clicks: change 6, continue 8, cancel 7. None of the
        // three sends a request.
        EXPECT_EQ(TakeCodes(), (Heard{6, 8, 7}));
        EXPECT_TRUE(TakeRequests().empty());
        FrameDestroy(dlg);
    }
    TextFlushBuffers();
}

// Sends the request once for each kind of result on the same dialog, then tests the error box, the
// wait child's cancel and a reply without data.
TEST_F(ActDlgValidationTest, ResendWaitsForReplySeventeen) {
    const FrameId dlg = Open(NET_MAIL_VALIDATION_RETURNED);
    struct Step {
        uint32_t result;
        Heard heard;
        bool enabled;
        bool box;
    } steps[] = {
        {1, {}, true, false},  // cancelled: open again
        {0, {9}, false, false},  // sent: the login frame takes over
        {242, {}, false, true},  // an error box; its OK enables the dialog
    };
    for (const Step &s : steps) {
        Link(dlg, ACT_VALIDATION_CODE_RESEND);
        EXPECT_EQ(TakeRequests(), Strings{"GcApiRequestValidation(0)"});
        EXPECT_FALSE(FrameIsEnabled(dlg));
        ASSERT_TRUE(FrameGetChild(dlg, ACT_VALIDATION_CODE_WAIT));
        // Other replies pass by.
        const uint32_t other = 0;
        // This reply carries result 0, which would count as success if the dialog did not check
        // the id first; the wait child must survive it.
        ActTestReply(ACT_REPLY_CHANGE_EMAIL, &other, 4);
        EXPECT_TRUE(FrameGetChild(dlg, ACT_VALIDATION_CODE_WAIT));
        ActTestReply(ACT_REPLY_RESEND, &s.result, 4);
        EXPECT_FALSE(FrameGetChild(dlg, ACT_VALIDATION_CODE_WAIT));
        EXPECT_EQ(TakeCodes(), s.heard) << s.result;
        EXPECT_EQ(bool(FrameIsEnabled(dlg)), s.enabled) << s.result;
        EXPECT_EQ(bool(FrameGetChild(dlg, ACT_VALIDATION_CODE_ERROR_BOX)), s.box) << s.result;
        // Results 0 and 242 leave the dialog disabled, so it is enabled by hand for the next step.
        // The 242 step comes last because its error box is used after the loop.
        FrameEnable(dlg, 1);
    }
    // The error box's retry resends; its OK enables the dialog.
    const FrameId box = FrameGetChild(dlg, ACT_VALIDATION_CODE_ERROR_BOX);
    FrameNotifyParent(box, 7, 0, 0);
    EXPECT_EQ(TakeRequests(), Strings{"GcApiRequestValidation(0)"});
    FrameNotifyParent(FrameGetChild(dlg, ACT_VALIDATION_CODE_WAIT), 7, 0, 0);
    EXPECT_EQ(TakeRequests(), Strings{"GcApiCancelRequest(4)"});
    // Cancelling only disables the wait child; it is still there until the reply comes.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, ACT_VALIDATION_CODE_WAIT)));
    // A reply without its result ends the wait with a log line.
    HLogQueue log = LogQueueCreate(0);
    ActTestReply(ACT_REPLY_RESEND, nullptr, 0);
    EXPECT_TRUE(LogQueueRead(log, nullptr));
    LogQueueDestroy(log);
    EXPECT_TRUE(FrameIsEnabled(dlg));
    EXPECT_FALSE(FrameGetChild(dlg, ACT_VALIDATION_CODE_WAIT));
    FrameNotifyParent(box, 6, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(dlg));
    TextFlushBuffers();
}

class ActDlgChangeEmailTest : public ActDlgTest {
protected:
    FrameId Open() {
        // The name is set before the dialog is made because its title is built from it at
        // creation. Submitting later compares the new address with the same name.
        GcApiTestSetAccountName(u"ann@example.com");
        return Make(ActDlgChangeEmailProc, 0, {0, 0, 400, 300}, 0, 13);
    }
    static void Type(FrameId dlg, int32_t code, const std::u16string &text) {
        const FrameId edit = FrameGetChild(dlg, code);
        CtlEditSetText(edit, text.c_str());
        // The notification is sent explicitly, since the dialog recomputes the state of Submit
        // when it hears that an edit's text changed.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    void Fill(FrameId dlg, const std::u16string &a, const std::u16string &b, const std::u16string &password) {
        Type(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL1, a);
        Type(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL2, b);
        Type(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD, password);
    }
    static bool SubmitEnabled(FrameId dlg) { return FrameIsEnabled(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT)); }
};

// Follows Submit through the states: disabled with nothing typed and with both addresses alone,
// enabled with the password added, disabled again when one address is emptied.
TEST_F(ActDlgChangeEmailTest, SubmitNeedsAllThreeFields) {
    const FrameId dlg = Open();
    EXPECT_FALSE(SubmitEnabled(dlg));
    Type(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL1, u"bob@example.com");
    Type(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL2, u"bob@example.com");
    EXPECT_FALSE(SubmitEnabled(dlg));
    Type(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD, u"secret1");
    EXPECT_TRUE(SubmitEnabled(dlg));
    Type(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL2, u"");
    EXPECT_FALSE(SubmitEnabled(dlg));
    Click(dlg, ACT_CHANGE_EMAIL_CODE_CANCEL);
    EXPECT_EQ(TakeCodes(), Heard{7});
    TextFlushBuffers();
}

// Input errors are caught here, before anything is sent.
TEST_F(ActDlgChangeEmailTest, InputErrorsShowTheirBoxAndSendNothing) {
    // The cases follow the order of the checks in ChangeSubmit: an invalid address, the current
    // address, two that do not match. In each, the fields before the failing check are good, so
    // the box can only come from that check.
    struct Case {
        std::u16string first, second;
        std::u16string box;
    } cases[] = {
        // No dot after the at sign: refused here (flags 0).
        {u"bob@example", u"bob@example", TextEncode(1276, TEXT_PARAM_STR1, u"bob@example", 0u)},
        {u"b!b@example.com", u"b!b@example.com", TextEncode(1276, TEXT_PARAM_STR1, u"b#b@example.com", 0u)},
        // The current address in other letters is no change.
        {u"Ann@Example.COM", u"Ann@Example.COM", TextEncodeId(317)},
        {u"ann@example.com", u"ann@example.com", TextEncodeId(317)},
        {u"bob@example.com", u"bob@example.org", TextEncodeId(316)},
    };
    for (const Case &c : cases) {
        const FrameId dlg = Open();
        Fill(dlg, c.first, c.second, u"secret1");
        Click(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT);
        const FrameId box = FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_BOX);
        ASSERT_TRUE(box) << CtlTestNarrow(c.first.c_str());
        EXPECT_EQ(ActTestBoxText(box), c.box) << CtlTestNarrow(c.first.c_str());
        // An input error must be caught before the request, so nothing may have been recorded.
        EXPECT_TRUE(TakeRequests().empty());
        // Its OK empties the password and lets the player try again.
        FrameNotifyParent(box, 6, 0, 0);
        EXPECT_FALSE(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_BOX));
        EXPECT_EQ(CtlEditGetTextLength(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD)), 0u);
        EXPECT_TRUE(FrameIsEnabled(dlg));
        FrameDestroy(dlg);
    }
    TextFlushBuffers();
}

// Takes one dialog through a cancelled request, a failed one with a retry, a success that is too
// short and a full success.
TEST_F(ActDlgChangeEmailTest, ChangeRunsBehindTheWaitBoxUntilReplySixteen) {
    const FrameId dlg = Open();
    // Longer than both limits: of 120 typed characters the edit keeps 101 and the request carries
    // 100.
    const std::u16string longPassword(120, u'p');
    Fill(dlg, u"bob@example.com", u"bob@example.com", longPassword);
    Click(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT);
    // The edit keeps 101 characters, of which 100 are sent.
    EXPECT_EQ(TakeRequests(),
              Strings{"GcApiChangeEmail(bob@example.com, " + std::string(100, 'p') + ", 0)"});
    EXPECT_FALSE(FrameIsEnabled(dlg));
    FrameNotifyParent(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_WAIT), 7, 0, 0);
    EXPECT_EQ(TakeRequests(), Strings{"GcApiCancelRequest(2)"});

    // The error field is what the dialog reads as the leading result, so setting it picks the
    // branch of ChangeReply.
    GcChangeEmailResult reply{};
    reply.error = 1;  // cancelled: editing again
    ActTestReply(ACT_REPLY_CHANGE_EMAIL, &reply, sizeof(reply));
    EXPECT_TRUE(FrameIsEnabled(dlg));
    EXPECT_FALSE(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_WAIT));

    // The cancelled request left the fields as they were, so the same input can be submitted again
    // without typing.
    Click(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT);
    TakeRequests();
    // Neither 0 nor 1, so this must open the error box.
    reply.error = 5;
    ActTestReply(ACT_REPLY_CHANGE_EMAIL, &reply, sizeof(reply));
    ASSERT_TRUE(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_BOX));
    // The error box's retry submits again.
    FrameNotifyParent(FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_BOX), 7, 0, 0);
    // The retry sends exactly one new request, with no further click on Submit.
    EXPECT_EQ(TakeRequests().size(), 1u);

    reply.error = 0;
    StrCopy(reply.newEmail, u"bob@example.com", GC_EMAIL_CHARS);
    // A success too short to hold the addresses is logged and not passed on.
    ActTestReply(ACT_REPLY_CHANGE_EMAIL, &reply, 4);
    EXPECT_TRUE(TakeCodes().empty());
    // The click works because the short success enabled the dialog again.
    Click(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT);
    TakeRequests();
    ActTestReply(ACT_REPLY_CHANGE_EMAIL, &reply, sizeof(reply));
    // The parent must receive 6 with the address of the reply itself, which shows that the record
    // is passed on and not copied.
    EXPECT_EQ(TakeNotices(), (Notices{{6, reinterpret_cast<intptr_t>(&reply)}}));
    TextFlushBuffers();
}

}  // namespace
