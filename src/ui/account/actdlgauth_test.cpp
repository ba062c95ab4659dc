/*
 * Drives the authorization code dialog through its child frames and through simulated client
 * replies, then checks what comes out of it. A test opens a dialog with the fixture's Open, clicks
 * or types into its children, and compares the recorded requests (TakeRequests) and the codes
 * reported to the parent (TakeCodes). The last test looks at layout instead, reading sizes and
 * frame rectangles.
 */
#include "ui/account/actdlgauth.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextml.h"
#include "main/testsupport/nbrecord.h"
#include "ui/uidefs.h"
#include "engine/text/textapi.h"
#include "ui/account/testsupport/actdlgtest.h"

namespace {

class ActDlgAuthTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        NbRecordsClear();
    }
    FrameId Open(uint32_t kind) { return Make(ActDlgAuthCodeProc, 0, {0, 0, 400, 200}, kind, 16); }
    // An empty array gives an empty string, so the string is not built from the pointer of an
    // array that holds nothing.
    static std::u16string Coded(FrameId f) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(f, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

TEST_F(ActDlgAuthTest, KindFourAsksInItsOwnWordsAndRememberStartsChecked) {
    // Kind 4 is tried between two others: 0 and 5 must both show text 88922, and 4 alone shows
    // 99707.
    for (uint32_t kind : {0u, 4u, 5u}) {
        const FrameId dlg = Open(kind);
        EXPECT_EQ(Coded(FrameGetChild(dlg, ACT_AUTH_CODE_TEXT)), TextEncodeId(kind == 4 ? 99707 : 88922)) << kind;
        uint32_t checked = 0;
        FrameSendMsg(FrameGetChild(dlg, ACT_AUTH_CODE_REMEMBER), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        EXPECT_EQ(checked, 1u);
        FrameDestroy(dlg);
    }
    TextFlushBuffers();
}

TEST_F(ActDlgAuthTest, ContinueSendsUpToEightCharactersOnce) {
    struct Case {
        std::u16string typed;
        bool remember;
        std::string sent;
    } cases[] = {
        {u"123456789012", true, "GcApiPortalSecondaryAuth(12345678, 1)"},
        {u"", false, "GcApiPortalSecondaryAuth(, 0)"},  // an empty code is still sent
    };
    for (const Case &c : cases) {
        const FrameId dlg = Open(1);
        CtlEditSetText(FrameGetChild(dlg, ACT_AUTH_CODE_EDIT), c.typed.c_str());
        // Remember starts checked, so a single click turns it off and the request carries 0.
        if (!c.remember)
            Click(dlg, ACT_AUTH_CODE_REMEMBER);
        // Drops what was recorded up to here, so the comparison below sees just the request made
        // by Continue.
        TakeRequests();
        Click(dlg, ACT_AUTH_CODE_CONTINUE);
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{c.sent});
        // The disabled button keeps a second click from sending the code again, and the parent has
        // heard nothing yet.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, ACT_AUTH_CODE_CONTINUE)));
        EXPECT_TRUE(TakeCodes().empty());
        FrameDestroy(dlg);
    }
    TextFlushBuffers();
}

TEST_F(ActDlgAuthTest, CancelAndTheLoginReplyEndTheDialogOtherRepliesDoNot) {
    FrameId dlg = Open(1);
    Click(dlg, ACT_AUTH_CODE_CANCEL);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{6});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, ACT_AUTH_CODE_CANCEL)));
    FrameDestroy(dlg);

    dlg = Open(1);
    const uint32_t kind = 4;
    // Neither reply is the login reply, so both must pass without a code, even the one whose data
    // holds a kind.
    ActTestReply(205, &kind, 4);
    ActTestReply(51, nullptr, 0);
    EXPECT_TRUE(TakeCodes().empty());
    // The reply needs no data: its id alone makes the dialog report 6, the same code that Cancel
    // gives.
    ActTestReply(ACT_REPLY_LOGIN, nullptr, 0);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{6});
    // The account site's link asks the shell to open it.
    FrameTestRecorder opened({UI_MSG_LAUNCH_URL}, 0);
    FrameNotifyParent(FrameGetChild(dlg, ACT_AUTH_CODE_LINK), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1, 0);
    EXPECT_EQ(opened.Ids(), std::vector<uint32_t>{UI_MSG_LAUNCH_URL});
    TextFlushBuffers();
}

TEST_F(ActDlgAuthTest, MeasuresFourHundredByTwoHundredCentredOnTheRoot) {
    const FrameId dlg = Open(1);
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(dlg, 1000, 1000).w, ACT_AUTH_WIDTH);
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(dlg, 1000, 1000).h, ACT_AUTH_HEIGHT);
    // The dialog is put at the origin, yet must end up centred: on a root 1000 wide its left edge
    // is expected at (1000 - 400) / 2 = 300.
    FrameSetRect(dlg, {0, 0}, {ACT_AUTH_WIDTH, ACT_AUTH_HEIGHT});
    Update();
    Update();
    FrameSize rootSize{0, 0};
    FrameGetPlacement(0, nullptr, &rootSize, nullptr, nullptr);
    const FrameRect at = FrameGetFrameRect(dlg);
    const FrameRect parentAt = FrameGetFrameRect(parent);
    EXPECT_FLOAT_EQ(at.x0 - parentAt.x0, (rootSize.w - ACT_AUTH_WIDTH) / 2);
    const FrameRect cont = FrameGetFrameRect(FrameGetChild(dlg, ACT_AUTH_CODE_CONTINUE));
    const FrameRect cancel = FrameGetFrameRect(FrameGetChild(dlg, ACT_AUTH_CODE_CANCEL));
    EXPECT_FLOAT_EQ(cancel.x1, at.x1);
    EXPECT_FLOAT_EQ(cancel.y0, at.y0);
    // Continue is at least 100 wide and must end before Cancel begins, so the two never overlap.
    EXPECT_GE(cont.x1 - cont.x0, 100);
    EXPECT_LE(cont.x1, cancel.x0);
    TextFlushBuffers();
}

}  // namespace
