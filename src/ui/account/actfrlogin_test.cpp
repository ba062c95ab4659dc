// The login frame's sequence after a log-in, the re-login dialog and the
// concise skill offer, driven by their children's notifications headless.
#include "ui/account/actfrlogin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/dialog/uierror.h"
#include "ui/uidefs.h"

namespace {

// ParentProc fills this list for the whole suite, so SetUp empties it, and the tests that compare
// it on each loop pass clear it again at the top of the pass.
std::vector<std::pair<int32_t, int32_t>> s_told;  // {child code, notification}

// Stands in for the pre-game frame above the screens under test: it records their notifications
// from code 6 up, then hands the message on to the default handling.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode >= 6)  // the frame system's own codes are below
            s_told.push_back({n->childCode, n->notifyCode});
    }
    return FrameDefProc(hdr, msg, out);
}

class ActLoginFrameTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        // The previous context is remembered so that TearDown can put it back before destroying
        // this one.
        previousProp = PropContextGet();
        prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        TimeSetContext(132000000000000000ull, 1000);
        PrefInitialize();
        GcApiClearAccount();
        s_told.clear();
        log = LogQueueCreate(0);
        parent = FrameCreate(FrameGetRoot(), 0, 3, ParentProc, 0, nullptr);
    }
    void TearDown() override {
        FrameDestroy(parent);
        // 0xFFFFFFFF is the value the case table uses for "no territory yet"; setting it here
        // keeps one test's territory out of the next.
        GcApiTestSetAccountTerritory(0xFFFFFFFFu);
        LogQueueDestroy(log);
        TextFlushBuffers();
        PropContextSet(previousProp);
        PropContextDestroy(prop);
        FrameSystemTest::TearDown();
    }
    // Child code 0 is what the parent sees, so a notification 6 from this frame is recorded as {0,
    // 6}.
    FrameId OpenLoginFrame() { return FrameCreate(parent, 0x80, 0, ActFrLoginProc, 0, nullptr); }
    // The login dialog reports a log-in the server accepted.
    void LoggedIn(FrameId frame, const GcLoginResult &result, uint32_t emailStatus = 0) {
        // The outcome is a local that points at the caller's result, so the address in the
        // notification is good only until this call returns.
        const LoginOutcome outcome{&result, emailStatus};
        FrameNotifyParent(FrameGetChild(frame, 11), 6, reinterpret_cast<intptr_t>(&outcome), 0);
    }
    // Reading consumes the queue: lines up to and including the match are gone afterwards, so a
    // second search sees just what follows. False means the queue was drained without a match.
    bool Logged(const std::u16string &part) {
        int severity;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            if (std::u16string(line).find(part) != std::u16string::npos)
                return true;
        }
        return false;
    }
    // Plays the login server by broadcasting a client message. A frame has to be registered for
    // FRAME_MSG_CLIENT_MSG to take part, which the re-login test arranges itself.
    static void ServerReply(uint32_t code, const void *data, uint32_t bytes) {
        const FrameMsgClientMsg m{code, 0, bytes, data};
        FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &m, nullptr);
    }

    PropContext *prop = nullptr;
    PropContext *previousProp = nullptr;
    HLogQueue log = nullptr;
    FrameId parent = 0;
};

TEST_F(ActLoginFrameTest, TheLicenceIsAskedOnlyForAKnownTerritoryWithANewVersion) {
    struct Case {
        const char *what;
        uint32_t territory, accepted;
        bool licence;
    };
    // The first two rows pin the boundary for territory 3: having accepted 9 still brings up the
    // licence, having accepted 10 does not.
    const Case cases[] = {
        {"new version", 3, 9, true},
        {"accepted already", 3, 10, false},
        {"no licence in the territory", 5, 0, false},
        {"no territory yet", 0xFFFFFFFFu, 0, false},
        {"territory from the server outside 0-6", 9, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s_told.clear();
        GcApiTestSetAccountTerritory(c.territory);
        const FrameId frame = OpenLoginFrame();
        GcLoginResult r{};
        r.eulaVersion = c.accepted;
        LoggedIn(frame, r);
        EXPECT_EQ(FrameGetChild(frame, 10) != 0, c.licence);
        // Without a licence the log-in completes at once and the list is exactly {0, 6}; with one,
        // the parent must have heard nothing yet.
        EXPECT_EQ(s_told == (std::vector<std::pair<int32_t, int32_t>>{{0, 6}}), !c.licence);
        if (c.licence) {
            EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, 11)));
            // Accepting sends the version and completes the log-in.
            FrameNotifyParent(FrameGetChild(frame, 10), 6, 10, 0);
            EXPECT_EQ(FrameGetChild(frame, 10), 0u);
            EXPECT_EQ(s_told, (std::vector<std::pair<int32_t, int32_t>>{{0, 6}}));
        }
        // The next pass opens its frame under the same parent with the same child code 0, so this
        // one has to go first.
        FrameDestroy(frame);
    }
    // Checked after the loop because the line comes from the last row, and searching earlier would
    // use up queue entries.
    EXPECT_TRUE(Logged(u"account territory 9 is not known"));
}

TEST_F(ActLoginFrameTest, TheChangeOfEmailBoxHasACodeOfItsOwnBesideTheBottomBand) {
    const FrameId frame = OpenLoginFrame();
    const FrameId band = FrameGetChild(frame, 0);
    ASSERT_NE(band, 0u);
    GcLoginResult r{};
    LoggedIn(frame, r, NET_MAIL_VALIDATION_RETURNED);
    ASSERT_NE(FrameGetChild(frame, 14), 0u);  // the validation error
    FrameNotifyParent(FrameGetChild(frame, 14), 6, 0, 0);
    ASSERT_NE(FrameGetChild(frame, 13), 0u);  // change of e-mail
    uint8_t reply[260] = {};
    const char16_t before[] = u"old@a.example", after[] = u"new@a.example";
    // The reply holds the old address at byte 4 and the new one at byte 132. That leaves 128
    // bytes, or 64 UTF-16 units, for each: 4 + 128 = 132 and 132 + 128 = 260, the array's size.
    // The sizeof copies include the terminator.
    memcpy(reply + 4, before, sizeof(before));
    memcpy(reply + 132, after, sizeof(after));
    FrameNotifyParent(FrameGetChild(frame, 13), 6, reinterpret_cast<intptr_t>(reply), 0);
    EXPECT_EQ(FrameGetChild(frame, 0), band);  // the band stays child 0
    EXPECT_NE(FrameGetChild(frame, 8), 0u);     // the box beside it
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, 11)));
    FrameDestroy(frame);
}

// Error 14 is answered with a UiError14BoxProc frame holding the re-login dialog as child 0, not
// with a plain message box.
TEST_F(ActLoginFrameTest, AnErrorOfCodeFourteenOpensTheReloginHolder) {
    GcLoginResult r{};
    r.error = 14;
    const FrameId special = UiMsgBoxCreateForError(parent, 10, UI_ERROR_CONTEXT_LOGIN, &r);
    EXPECT_TRUE(FrameHasClass(special, UiError14BoxProc));
    EXPECT_TRUE(FrameTestStyles(special, 0x80));
    EXPECT_FALSE(FrameTestStyles(special, ~0x80u));
    EXPECT_NE(FrameGetChild(special, 0), 0u);  // the re-login dialog
    FrameDestroy(special);
}

TEST_F(ActLoginFrameTest, TheReloginDialogComesBackAfterEveryErrorBox) {
    const FrameId box = FrameCreate(parent, 0, 4, UiError14BoxProc, 0, nullptr);
    const FrameId dialog = FrameGetChild(box, 0);
    ASSERT_NE(dialog, 0u);
    const FrameId host = FrameGetChild(dialog, 1);
    struct Case {
        uint32_t result;
        int32_t boxChild;
    };
    // Three results lead to three different box codes, 11 to 5, 3039 to 6 and 35 to 7, and closing
    // any of them must leave the dialog usable again.
    for (const Case c : {Case{11, 5}, Case{3039, 6}, Case{35, 7}}) {
        SCOPED_TRACE(c.result);
        FrameEnable(dialog, 0);  // as while the log-in ran
        // No log-in was started from the dialog here, so the test registers it by hand to let the
        // broadcast reply reach it.
        FrameRegisterMsg(dialog, FRAME_MSG_CLIENT_MSG);
        GcLoginResult r{};
        r.error = c.result;
        ServerReply(GC_MSG_LOGIN, &r, sizeof(r));
        const FrameId errorBox = FrameGetChild(dialog, c.boxChild);
        ASSERT_NE(errorBox, 0u);
        FrameNotifyParent(errorBox, 6, 0, 0);
        EXPECT_EQ(FrameGetChild(dialog, c.boxChild), 0u);
        EXPECT_TRUE(FrameIsEnabled(dialog));
    }
    EXPECT_NE(host, 0u);
    // A log-in tells the box's parent to retry, and the box goes.
    GcLoginResult ok{};
    ServerReply(GC_MSG_LOGIN, &ok, sizeof(ok));
    // The list was not cleared after the error boxes, so this also shows that none of them told
    // the parent anything; {4, 7} is the box's own child code and its retry notification.
    EXPECT_EQ(s_told, (std::vector<std::pair<int32_t, int32_t>>{{4, 7}}));
    EXPECT_FALSE(FrameIsValid(box));
}

TEST_F(ActLoginFrameTest, TheConciseOfferIsMadeOnceAndMeasuresAtLeast400Wide) {
    for (int32_t button : {0, 1}) {
        // Answering the offer clears flag 37, so it is set anew for both buttons.
        PrefSetFlag(37, 1);
        PrefSetFlag(50, uint32_t(1 - button));
        s_told.clear();
        const FrameId offer = FrameCreate(parent, 0, 7, ActDlgConciseSkillTextOfferProc, 0, nullptr);
        // The room offered is practically unlimited, so the 400 has to come from the offer's own
        // minimum.
        EXPECT_GE(FrameGetPreferredSize(offer, 1e6f, 1e6f).w, 400.0f);
        FrameNotifyParent(FrameGetChild(offer, button), 6, 0, 0);
        EXPECT_FALSE(FrameIsValid(offer));
        EXPECT_EQ(PrefGetFlag(50), button == 0 ? 1u : 0u);
        EXPECT_EQ(PrefGetFlag(37), 0u);
        // The first 7 is the offer's child code; the second number tells the buttons apart, 6 for
        // button 0 and 7 for button 1.
        EXPECT_EQ(s_told, (std::vector<std::pair<int32_t, int32_t>>{{7, button == 0 ? 6 : 7}}));
    }
}

}  // namespace
