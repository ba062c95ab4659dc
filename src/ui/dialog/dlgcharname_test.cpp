/*
 * Checks the character-list dialogs by driving them much as a player would: a test opens one
 * through its frame procedure, types into its edit boxes, clicks by sending notifications, then
 * looks at enabled states, child frames, recorded requests and what the parent heard. The first
 * fixture records requests through a hook and fakes the replies with a frame broadcast. The second
 * runs the login client against a test server, so its replies arrive later and the tests pump
 * until they show. The hook and the listening parent are plain functions, so they write to
 * file-level vectors, which the fixtures clear in SetUp.
 */
#include "ui/dialog/dlgcharname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/clportal.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/testsupport/gctestservers.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/uidefs.h"
#include "ui/controls/uictldlg.h"

namespace {

// One call seen by the hook. The names are copied, so a test can read them after the dialog that
// sent them is gone.
struct Request {
    std::string call;
    std::u16string oldName, newName;
};
std::vector<Request> s_requests;

// Either name may be null, and building a string from a null pointer is undefined, so null is
// recorded as an empty name. The trailing number is dropped.
void Hook(const char *call, const char16_t *a, const char16_t *b, uint32_t) {
    s_requests.push_back({call, a ? a : u"", b ? b : u""});
}

// Text() hands this to CtlTestReadText as the way to fetch a label's coded text; the array to fill
// travels as the message's out parameter.
void GetCoded(FrameId label, TArray<char16_t> *out) {
    FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, out);
}

class DlgCharNameTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_requests.clear();
        GcApiTestSetRequestHook(Hook);
        // The account outlives the fixture, so items or credits left by an earlier test are
        // dropped here and again in TearDown.
        GcApiClearAccount();
        // A territory whose only name mode takes plain Latin names.
        GcApiTestSetAccountTerritory(0);
    }
    void TearDown() override {
        // A dialog that was confirmed or cancelled has already destroyed itself, so its id is
        // tested before use. An open one goes first, while the hook and the account are still in
        // place.
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        GcApiTestSetRequestHook(nullptr);
        GcApiClearAccount();
        TextFlushBuffers();
        CtlTest::TearDown();
    }

    // The create parameter is the address of the member namePtr, not of a local, so it stays good
    // after Open returns. The notices are cleared last, so a test counts what came after opening.
    FrameId Open(FrameProc proc, const char16_t *name) {
        namePtr = name;
        dialog = Make(proc, 0x30, {0, 0, 450, 400}, reinterpret_cast<uintptr_t>(&namePtr), 20);
        FramePushClass(dialog, UiCtlDlgProc, 0);
        notices.clear();
        return dialog;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    bool Enabled(int32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    // The notification is sent by hand so that the parent runs its text handler on the text just
    // set. In the reverse order it would judge the old text.
    static void TypeInto(FrameId edit, const std::u16string &text) {
        CtlEditSetText(edit, text.c_str());
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    void Type(int32_t code, const std::u16string &text) const { TypeInto(Child(code), text); }
    // The name entry's edit box.
    void Enter(int32_t entryCode, const std::u16string &text) const { TypeInto(FrameGetChild(Child(entryCode), 1), text); }
    void Click(int32_t code) const { FrameNotifyParent(Child(code), CTLBTN_NOTIFY_CLICK, 0, 0); }
    // Code 0 is success, anything else a failure. The new name comes before the old one here, the
    // reverse of the order in which the hook records them. The record can live on the stack
    // because the tests check the effects as soon as the broadcast returns.
    static void Reply(uint32_t event, uint32_t code, const char16_t *newName, const char16_t *oldName) {
        GcRenameResult r{};
        r.error = code;
        StrCopy(r.newName, newName, GC_NAME_CHARS);
        StrCopy(r.oldName, oldName, GC_NAME_CHARS);
        const FrameMsgClientMsg m{event, 0, sizeof(r), &r};
        FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &m, nullptr);
    }
    // An item packs its id in the low 16 bits and the amount above them: 2 credits are 89 | 2 <<
    // 16 = 131161. Used credits are counted apart, so what is left is held minus used.
    static void SetCredits(uint32_t held, uint32_t used) {
        GcAcct().items.Clear();
        GcAcct().items.Add(DLG_CHAR_ACCOUNT_ITEM_RENAME_CREDITS | held << 16);
        GcAcct().renameCount = used;
    }
    uint32_t Image(int32_t code) const {
        // Starts at 99, which no test expects, so a control that writes no index cannot pass for
        // image 1 or 3.
        uint32_t index = 99;
        CtlImageListGetImage(Child(code), nullptr, &index);
        return index;
    }
    std::u16string Text(int32_t code) const { return CtlTestReadText(Child(code), GetCoded); }

    const char16_t *namePtr = nullptr;
    FrameId dialog = 0;
};

// ------------------------------------------------------------ delete

TEST_F(DlgCharNameTest, DeleteEnablesExactlyWhileTheNormalisedTextIsTheName) {
    Open(DlgCharDeleteProc, u"Tamsin Vale");
    EXPECT_FALSE(Enabled(DLG_CHAR_DELETE_CHILD_OK));
    EXPECT_TRUE(FrameHasFocus(Child(DLG_CHAR_DELETE_CHILD_EDIT)));
    // Case is ignored, a run of blanks counts as one and blanks at the ends are dropped, but a
    // missing blank is not forgiven, so TamsinVale fails. From the second case to the seventh the
    // expected state flips at each step, which would show up a button that sticks.
    const struct {
        const char16_t *typed;
        bool enabled;
    } cases[] = {
        {u"Tamsin", false},          {u"tamsin  vale ", true}, {u"Tamsin Val", false},
        {u"  TAMSIN\tvale", true},   {u"TamsinVale", false},   {u"Tamsin Vale", true},
        {u"", false},                {u"Tamsin Vale x", false},
    };
    for (const auto &c : cases) {
        Type(DLG_CHAR_DELETE_CHILD_EDIT, c.typed);
        EXPECT_EQ(Enabled(DLG_CHAR_DELETE_CHILD_OK), c.enabled) << CtlTestNarrow(c.typed);
    }
    EXPECT_TRUE(s_requests.empty());  // the select screen sends the delete
}

// Lower case is enough to confirm. Open clears the notices, so the cancel in the second half is
// counted alone.
TEST_F(DlgCharNameTest, DeleteConfirmsWithTheNameOrCancelsAndCloses) {
    Open(DlgCharDeleteProc, u"Tamsin Vale");
    Type(DLG_CHAR_DELETE_CHILD_EDIT, u"tamsin vale");
    Click(DLG_CHAR_DELETE_CHILD_OK);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, UI_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsValid(dialog));

    Open(DlgCharDeleteProc, u"Tamsin Vale");
    Click(DLG_CHAR_DELETE_CHILD_CANCEL);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{UI_NOTIFY_CANCEL}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

// A notification's name is read while the dialog still lives.
TEST_F(DlgCharNameTest, DeleteHandsTheNameToTheParentBeforeClosing) {
    Open(DlgCharDeleteProc, u"Oren Ashgrove");
    Type(DLG_CHAR_DELETE_CHILD_EDIT, u"OREN ASHGROVE");
    // The recording parent keeps the pointer only: the handler is given a
    // name that outlives the dialog.
    FrameMsgNotify n{Child(DLG_CHAR_DELETE_CHILD_OK), DLG_CHAR_DELETE_CHILD_OK, CTLBTN_NOTIFY_CLICK, 0, 0};
    // Drops anything reported while typing, so that index 0 below is the notice sent by the direct
    // call.
    notices.clear();
    DlgConfirmNameOnNotify(dialog, u"Oren Ashgrove", &n);
    ASSERT_EQ(notices.size(), 1u);
    // The parent gets the expected name in its own spelling, not the capitals that were typed.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(notices[0].param1)), u"Oren Ashgrove");
}

// ------------------------------------------------------------ rename

TEST_F(DlgCharNameTest, RenameNeedsAValidNameOtherThanTheOld) {
    Open(CUiCharRename::Proc, u"Tamsin Vale");
    EXPECT_TRUE(Enabled(DLG_CHAR_RENAME_CHILD_CANCEL));
    EXPECT_FALSE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
    // The old name is well formed but would change nothing, so OK stays off; one differing word is
    // enough to switch it on.
    Enter(DLG_CHAR_RENAME_CHILD_ENTRY, u"Tamsin Vale");
    EXPECT_FALSE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
    Enter(DLG_CHAR_RENAME_CHILD_ENTRY, u"Tamsin Ash");
    EXPECT_TRUE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
    Click(DLG_CHAR_RENAME_CHILD_CANCEL);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{UI_NOTIFY_CANCEL}));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(s_requests.empty());
}

// Follows one request from the click to the closed dialog. While the dialog waits it is disabled
// as a whole, and neither the wait box's cancel nor the paid rename's reply may end the wait.
TEST_F(DlgCharNameTest, RenameSendsWaitsAndReportsBothNames) {
    Open(CUiCharRename::Proc, u"Tamsin Vale");
    Enter(DLG_CHAR_RENAME_CHILD_ENTRY, u"Tamsin Ash");
    Click(DLG_CHAR_RENAME_CHILD_OK);
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0].call, "GcApiRenameCharacter");
    EXPECT_EQ(s_requests[0].oldName, u"Tamsin Vale");
    EXPECT_EQ(s_requests[0].newName, u"Tamsin Ash");
    EXPECT_FALSE(FrameIsEnabled(dialog));
    ASSERT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    // The wait box's cancel changes nothing.
    FrameNotifyParent(Child(DLG_CHAR_RENAME_CHILD_WAIT), UI_NOTIFY_CANCEL, 0, 0);
    EXPECT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    EXPECT_EQ(s_requests.size(), 1u);
    // The other kind of rename's result is not this dialog's.
    Reply(GC_MSG_PAID_RENAME, 0, u"Tamsin Ash", u"Tamsin Vale");
    EXPECT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));

    // The count below must cover the final reply alone, so whatever was heard during the wait is
    // dropped.
    notices.clear();
    Reply(GC_MSG_RENAME_CHARACTER, 0, u"Tamsin Ash", u"Tamsin Vale");
    ASSERT_EQ(notices.size(), 1u);
    // Just the code is checked: the recording parent keeps the record as a pointer, and the dialog
    // that sent it is destroyed by now. The names are checked in the loopback test, whose parent
    // copies them.
    EXPECT_EQ(notices[0].code, UI_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsValid(dialog));
}

// Both codes close the wait box and give the dialog back without a word to the parent. They differ
// in the error box, which code 1 does not open and code 28 does.
TEST_F(DlgCharNameTest, RenameRefusedOrCancelledKeepsTheDialogOpen) {
    Open(CUiCharRename::Proc, u"Tamsin Vale");
    Enter(DLG_CHAR_RENAME_CHILD_ENTRY, u"Tamsin Ash");
    Click(DLG_CHAR_RENAME_CHILD_OK);
    Reply(GC_MSG_RENAME_CHARACTER, 1, u"Tamsin Ash", u"Tamsin Vale");
    EXPECT_FALSE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_FALSE(Child(DLG_CHAR_RENAME_CHILD_ERROR));

    // The entered name survives the first reply, so the same request goes out again without
    // retyping.
    Click(DLG_CHAR_RENAME_CHILD_OK);
    Reply(GC_MSG_RENAME_CHARACTER, 28, u"Tamsin Ash", u"Tamsin Vale");
    EXPECT_FALSE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_TRUE(Child(DLG_CHAR_RENAME_CHILD_ERROR));
    EXPECT_TRUE(Enabled(DLG_CHAR_RENAME_CHILD_OK));  // another try
    EXPECT_TRUE(TakeCodes().empty());
}

// Code 0 alone is not success: the reply must also name both characters as the request did. The
// first pair has a wrong new name, the second a wrong old one, and either way the wait ends with
// the dialog open again.
TEST_F(DlgCharNameTest, RenameReplyForOtherNamesIsAFailedReply) {
    Open(CUiCharRename::Proc, u"Tamsin Vale");
    Enter(DLG_CHAR_RENAME_CHILD_ENTRY, u"Tamsin Ash");
    for (const auto &names : {std::pair{u"Tamsin Oak", u"Tamsin Vale"}, std::pair{u"Tamsin Ash", u"Oren Ashgrove"}}) {
        Click(DLG_CHAR_RENAME_CHILD_OK);
        ASSERT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
        Reply(GC_MSG_RENAME_CHARACTER, 0, names.first, names.second);
        EXPECT_TRUE(FrameIsValid(dialog));
        EXPECT_FALSE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
        EXPECT_TRUE(FrameIsEnabled(dialog));
        EXPECT_TRUE(TakeCodes().empty());
    }
    // The checks in the loop would also hold for a cancelled request, so the log entry is what
    // shows that the mismatch itself was noticed.
    EXPECT_TRUE(text->LogHas("names other characters than the request"));
}

// ------------------------------------------------------------ paid rename

TEST_F(DlgCharNameTest, PaidRenameNeedsTheRetypedNameAndACredit) {
    SetCredits(2, 1);
    Open(CUiCharPaidRename::Proc, u"Tamsin Vale");
    EXPECT_EQ(Image(DLG_CHAR_PAID_CHILD_CREDIT_IMAGE), 1u);
    EXPECT_EQ(Text(DLG_CHAR_PAID_CHILD_CREDIT_TEXT), std::u16string(TextEncodeId(87734)));
    EXPECT_EQ(Image(DLG_CHAR_PAID_CHILD_CHECK_IMAGE), 3u);
    Enter(DLG_CHAR_PAID_CHILD_ENTRY, u"Tamsin Ash");
    EXPECT_FALSE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
    Type(DLG_CHAR_PAID_CHILD_RETYPE, u"tamsin   vale");
    EXPECT_EQ(Image(DLG_CHAR_PAID_CHILD_CHECK_IMAGE), 1u);
    EXPECT_EQ(Text(DLG_CHAR_PAID_CHILD_CHECK_TEXT), std::u16string(TextEncodeId(87736)));
    EXPECT_TRUE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
    Type(DLG_CHAR_PAID_CHILD_RETYPE, u"Tamsin");
    EXPECT_EQ(Text(DLG_CHAR_PAID_CHILD_CHECK_TEXT), std::u16string(TextEncodeId(87735)));
    EXPECT_FALSE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
    // Open overwrites the stored frame and TearDown destroys just that one, so the first dialog is
    // closed by hand.
    FrameDestroy(dialog);

    SetCredits(1, 3);  // more used than held: none left
    Open(CUiCharPaidRename::Proc, u"Tamsin Vale");
    // In unsigned arithmetic 1 - 3 wraps to 4294967294 and would look like plenty of credits. The
    // dialog must show none, and OK stays off below although both names are right.
    EXPECT_EQ(Image(DLG_CHAR_PAID_CHILD_CREDIT_IMAGE), 3u);
    EXPECT_EQ(Text(DLG_CHAR_PAID_CHILD_CREDIT_TEXT), std::u16string(TextEncodeId(87733)));
    Enter(DLG_CHAR_PAID_CHILD_ENTRY, u"Tamsin Ash");
    Type(DLG_CHAR_PAID_CHILD_RETYPE, u"Tamsin Vale");
    EXPECT_FALSE(Enabled(DLG_CHAR_RENAME_CHILD_OK));
}

// With 2 credits held and none used, the info text names 2, the confirmed rename uses 1, and a
// dialog opened afterwards names 1.
TEST_F(DlgCharNameTest, PaidRenameConfirmsSpendsACreditAndTheNextShowsOneLess) {
    SetCredits(2, 0);
    Open(CUiCharPaidRename::Proc, u"Tamsin Vale");
    TArray<char16_t> info;
    CtlTextMlGetCodedText(Child(DLG_CHAR_PAID_CHILD_INFO), &info);
    EXPECT_EQ(std::u16string(info.Ptr()),
              std::u16string(TextEncode(87530, TEXT_PARAM_STR1, u"Tamsin Vale", TEXT_PARAM_NUM1 + 1, 2u, 0)));
    Enter(DLG_CHAR_PAID_CHILD_ENTRY, u"Tamsin Ash");
    Type(DLG_CHAR_PAID_CHILD_RETYPE, u"Tamsin Vale");
    Click(DLG_CHAR_RENAME_CHILD_OK);
    const FrameId box = Child(DLG_CHAR_PAID_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    // OK opens a question first; the request goes out when button 6 of that box is reported and
    // not before.
    EXPECT_TRUE(s_requests.empty());
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0].call, "GcApiPaidRename");
    EXPECT_EQ(s_requests[0].newName, u"Tamsin Ash");
    ASSERT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    // A result of the other rename kind is not this dialog's.
    Reply(GC_MSG_RENAME_CHARACTER, 0, u"Tamsin Ash", u"Tamsin Vale");
    EXPECT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    notices.clear();
    Reply(GC_MSG_PAID_RENAME, 0, u"Tamsin Ash", u"Tamsin Vale");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, UI_NOTIFY_DONE);
    // The reply was a mere frame broadcast, and on the strength of it the used count goes from 0
    // to 1, which leaves 2 - 1 = 1.
    EXPECT_EQ(GcApiGetRenameCreditsUsed(), 1u);
    EXPECT_EQ(DlgCharRenameCreditsLeft(), 1u);

    Open(CUiCharPaidRename::Proc, u"Tamsin Ash");
    // The array is used twice, so it is emptied to keep the first dialog's text out of the second
    // comparison.
    info.Clear();
    CtlTextMlGetCodedText(Child(DLG_CHAR_PAID_CHILD_INFO), &info);
    EXPECT_EQ(std::u16string(info.Ptr()),
              std::u16string(TextEncode(87530, TEXT_PARAM_STR1, u"Tamsin Ash", TEXT_PARAM_NUM1 + 1, 1u, 0)));
}

TEST_F(DlgCharNameTest, DialogsLayOutWithinTheirLimits) {
    Open(DlgCharDeleteProc, u"Tamsin Vale");
    FrameSize s = FrameGetPreferredSize(dialog, 0, 0);
    EXPECT_GE(s.w, 240.0f);
    EXPECT_GT(s.h, 0.0f);
    FrameDestroy(dialog);
    Open(CUiCharPaidRename::Proc, u"Tamsin Vale");
    s = FrameGetPreferredSize(dialog, 0, 0);
    EXPECT_LE(s.w, 450.0f);
    EXPECT_GE(s.w, 200.0f);
    // Placements are set by the layout, so the frames must be updated once before the button
    // positions mean anything.
    Update();
    FramePoint ok{}, cancel{};
    FrameGetPlacement(Child(DLG_CHAR_RENAME_CHILD_OK), &ok, nullptr, nullptr, nullptr);
    FrameGetPlacement(Child(DLG_CHAR_RENAME_CHILD_CANCEL), &cancel, nullptr, nullptr, nullptr);
    EXPECT_EQ(ok.y, 0.0f);
    EXPECT_LT(ok.x, cancel.x);
}

}  // namespace

// ------------------------------------------------------------ on loopback

namespace {

// Code and name of the notifications the parent heard. The name is copied at once, because the
// tests read it after the dialog that sent the record is gone.
std::vector<std::pair<int32_t, std::u16string>> s_heard;

// The select screen's part: hears the dialog's notifications (the new name
// of a rename).
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && (n->notifyCode == UI_NOTIFY_DONE || n->notifyCode == UI_NOTIFY_CANCEL)) {
        // This cast fits the rename dialogs alone, since the delete dialog passes a plain name in
        // param1. The record is read for a finished rename and never for a cancel, which is stored
        // with an empty name.
        const auto *done = reinterpret_cast<const DlgCharRenameDone *>(n->param1);
        s_heard.emplace_back(n->notifyCode, n->notifyCode == UI_NOTIFY_DONE && done ? done->newName : u"");
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Looks for the text as raw UTF-16 bytes, low byte first: "Ta" becomes 54 00 61 00. It is a
// substring search, so Tamsin alone would also be found in a record that holds Tamsin Vale.
bool Holds(const GcRecord &record, const std::u16string &text) {
    std::string le;
    for (char16_t c : text) {
        le += char(c & 0xFF);
        le += char(c >> 8);
    }
    return std::string(record.begin(), record.end()).find(le) != std::string::npos;
}

// The rename dialogs against the test login server: the login client runs
// on the frame system's context and its results reach the dialogs as the
// frame system rebroadcasts them.
class DlgCharNameRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is asked for
        // here before anything is built on a broken fixture.
        if (HasFatalFailure())
            return;
        s_heard.clear();
        server = std::make_unique<GcLoginTestServer>();
        GcTestAccount account;
        account.name = u"alice";
        account.password = u"secret";
        // Territory 0 offers the name mode of plain Latin names alone.
        account.territory = 0;
        account.characters = {{u"Tamsin Vale", {1, 2, 3}}, {u"Oren Ashgrove", {4, 5, 6}}};
        server->AddAccount(account);
        ASSERT_TRUE(StartClient(server->Port()));
        GcApiPortalLogin(u"alice", u"secret", nullptr, u"hi");
        // Login runs on while the frames are pumped, so the fixture waits until a character of the
        // account is listed before a test may rename one.
        ASSERT_TRUE(Pump([] { return Listed(u"Oren Ashgrove"); }));
        screen = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 30, ParentProc, 0, nullptr);
    }
    // The screen goes first and takes its child dialogs with it, then the base fixture, which
    // started the client, tears down. The server is freed last, so it is still there while the
    // client shuts down.
    void TearDown() override {
        if (screen && FrameIsValid(screen))
            FrameDestroy(screen);
        UiRoadTest::TearDown();
        GcApiClearAccount();
        server.reset();
    }

    static bool Listed(const char16_t *name) {
        // Zeroed first, so that a name which is not found reads as an empty c.name.
        GcCharacter c{};
        GcApiGetCharacterByName(name, &c);
        return c.name[0] != 0;
    }
    // The dialog is a child of screen, which is how its notifications reach ParentProc.
    FrameId Open(FrameProc proc, const char16_t *name) {
        namePtr = name;
        dialog = FrameCreate(screen, 0x30, 20, proc, reinterpret_cast<uintptr_t>(&namePtr), nullptr);
        FramePushClass(dialog, UiCtlDlgProc, 0);
        FrameSetRect(dialog, {100, 100}, {450, 400});
        return dialog;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    static void TypeInto(FrameId edit, const std::u16string &text) {
        CtlEditSetText(edit, text.c_str());
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // Both names must be in the same record under the given message id, which ties them to one
    // request; their order in it is not checked.
    bool Received(uint32_t id, const std::u16string &a, const std::u16string &b) {
        for (const auto &m : server->Received())
            if (m.id == id && Holds(m.record, a) && Holds(m.record, b))
                return true;
        return false;
    }

    std::unique_ptr<GcLoginTestServer> server;
    FrameId screen = 0, dialog = 0;
    const char16_t *namePtr = nullptr;
};

TEST_F(DlgCharNameRoadTest, RenameOnTheServerRenamesTheListedCharacter) {
    Open(CUiCharRename::Proc, u"Tamsin Vale");
    TypeInto(FrameGetChild(Child(DLG_CHAR_RENAME_CHILD_ENTRY), 1), u"Tamsin Ash");
    ASSERT_TRUE(FrameIsEnabled(Child(DLG_CHAR_RENAME_CHILD_OK)));
    FrameNotifyParent(Child(DLG_CHAR_RENAME_CHILD_OK), CTLBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_TRUE(Child(DLG_CHAR_RENAME_CHILD_WAIT));
    // The result arrives after the click has returned, so the test pumps until the parent hears of
    // it. By then the account's list must already have swapped the names.
    ASSERT_TRUE(Pump([] { return !s_heard.empty(); }));
    EXPECT_EQ(s_heard[0], (std::pair<int32_t, std::u16string>{UI_NOTIFY_DONE, u"Tamsin Ash"}));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Received(42, u"Tamsin Vale", u"Tamsin Ash"));
    EXPECT_TRUE(Listed(u"Tamsin Ash"));
    EXPECT_FALSE(Listed(u"Tamsin Vale"));
}

TEST_F(DlgCharNameRoadTest, ARefusedRenameShowsTheErrorBoxOfEvent37) {
    // Set before the click, so that the server answers message 42 with code 28 and leaves the
    // character's name alone.
    server->FailMessage(42, 28);
    Open(CUiCharRename::Proc, u"Oren Ashgrove");
    TypeInto(FrameGetChild(Child(DLG_CHAR_RENAME_CHILD_ENTRY), 1), u"Oren Oak");
    FrameNotifyParent(Child(DLG_CHAR_RENAME_CHILD_OK), CTLBTN_NOTIFY_CLICK, 0, 0);
    // A refusal sends nothing to the parent, so the pump waits for the wait box to go and not for
    // s_heard.
    ASSERT_TRUE(Pump([this] { return !Child(DLG_CHAR_RENAME_CHILD_WAIT); }));
    EXPECT_TRUE(Child(DLG_CHAR_RENAME_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_TRUE(s_heard.empty());
    EXPECT_TRUE(Listed(u"Oren Ashgrove"));
}

TEST_F(DlgCharNameRoadTest, PaidRenameSpendsACredit) {
    GcAcct().items.Clear();
    // The shift binds tighter than the or, so the item is 3 << 16 | 89 = 196697, which is 3
    // credits held.
    GcAcct().items.Add(DLG_CHAR_ACCOUNT_ITEM_RENAME_CREDITS | 3u << 16);
    // Read before the rename because the login may have left a count other than 0; the test looks
    // at the increase.
    const uint32_t used = GcApiGetRenameCreditsUsed();
    Open(CUiCharPaidRename::Proc, u"Oren Ashgrove");
    TypeInto(Child(DLG_CHAR_PAID_CHILD_RETYPE), u"oren ashgrove");
    TypeInto(FrameGetChild(Child(DLG_CHAR_PAID_CHILD_ENTRY), 1), u"Oren Oak");
    FrameNotifyParent(Child(DLG_CHAR_RENAME_CHILD_OK), CTLBTN_NOTIFY_CLICK, 0, 0);
    // The confirm box exists as soon as the click's notification returns, so it is answered
    // without pumping.
    FrameNotifyParent(Child(DLG_CHAR_PAID_CHILD_CONFIRM), DLG_MSG_NOTIFY_BTN_6, 0, 0);
    ASSERT_TRUE(Pump([] { return !s_heard.empty(); }));
    EXPECT_EQ(s_heard[0], (std::pair<int32_t, std::u16string>{UI_NOTIFY_DONE, u"Oren Oak"}));
    EXPECT_TRUE(Received(55, u"Oren Ashgrove", u"Oren Oak"));
    // Exactly one more: the result passes through both the client and the dialog, and it must be
    // counted once.
    EXPECT_EQ(GcApiGetRenameCreditsUsed(), used + 1);
    EXPECT_TRUE(Listed(u"Oren Oak"));
}

}  // namespace
