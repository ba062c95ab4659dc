// The account name page against the real character client and the
// account's character list: the sorted names, the current one marked, the
// retyped confirmation and the answer.
#include "ui/game/vendors/vnacctname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/commcli.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/textapi.h"
#include "net/cli/gcint.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

// Fixture for the account name page. It names the player's own character, lets a test fill the
// account's character list, and keeps a helper frame that copies chat posts into m_chat for later
// checks.
class VnAcctNameTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        // The account's character list is cleared here and again in TearDown, so names added by
        // one test are not found by the next.
        GcAcctClearCharacters();
        MissionCliContextGet()->playerId = PLAYER;
        // Gives the player's character the name Ilsa Vey. The page lists that name even when a
        // test does not pass it to Account.
        ServerChar(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa Vey"});
        m_chatWatch = FrameCreate(0, 0, 0, ChatWatchProc, reinterpret_cast<uintptr_t>(&m_chat), nullptr);
        FrameRegisterMsg(m_chatWatch, UI_MSG_CHAT_POST);
    }
    void TearDown() override {
        // The watcher frame holds the address of m_chat, so it is destroyed while that vector
        // still exists.
        FrameDestroy(m_chatWatch);
        GmTestVendor::TearDown();
        GcAcctClearCharacters();
    }
    // The names to list and the name the account shows (message 49).
    void Account(std::initializer_list<const char16_t *> names, const char16_t *current) {
        // The list was emptied in SetUp, so a non-null result here means the lookup with true has
        // added the name.
        for (const char16_t *n : names)
            ASSERT_NE(GcAcctFindCharacter(n, true), nullptr);
        // With a null current name no message 49 is sent, and the account shows no name at all.
        if (current)
            ServerChar(49, {current, 0, 0, 0, 0, 0, 0});
    }
    FrameId List() const { return CtlViewGetPage(FrameGetChild(page, VN_ACCT_NAME_CHILD_LIST)); }
    // Reads the names in row order, so a test can check the sorting. The walk starts at the first
    // row and then asks for the row after the last code, until no row comes back.
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        FrameId row = 0;
        int32_t code = 0;
        CtlFrameListGetItem(List(), CTL_FRAMELIST_FIRST, 0, &row, &code);
        while (row) {
            // The buffer is zeroed for each row, so a row that gave no answer would show as an
            // empty string and not as the previous name.
            char16_t name[128] = {};
            FrameSendMsg(row, VN_ACCT_NAME_ROW_MSG_NAME, nullptr, name);
            names.push_back(name);
            CtlFrameListGetItem(List(), CTL_FRAMELIST_AFTER, code, &row, &code);
        }
        return names;
    }
    // Same walk as Names, ending at the first match. It returns 0 when no row has the name.
    FrameId RowOf(const std::u16string &name) const {
        FrameId row = 0;
        int32_t code = 0;
        CtlFrameListGetItem(List(), CTL_FRAMELIST_FIRST, 0, &row, &code);
        while (row) {
            char16_t n[128] = {};
            FrameSendMsg(row, VN_ACCT_NAME_ROW_MSG_NAME, nullptr, n);
            if (name == n)
                return row;
            CtlFrameListGetItem(List(), CTL_FRAMELIST_AFTER, code, &row, &code);
        }
        return 0;
    }
    bool SetOn() const { return FrameIsEnabled(FrameGetChild(page, VN_ACCT_NAME_CHILD_SET)) != 0; }
    FrameId Dialog() const { return FrameGetChild(page, VN_ACCT_NAME_CHILD_CONFIRM); }

    FrameId page = 0;
    struct Post {
        uint32_t channel;
        std::u16string text;
    };
    std::vector<Post> m_chat;

private:
    static int32_t ChatWatchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        // On creation msg points to the create param, which is the address of m_chat. It is kept
        // in the frame's own param, because the procedure is static and has no other way to reach
        // the fixture.
        if (hdr->msgId == FRAME_MSG_CREATE) {
            *hdr->param = *static_cast<const uintptr_t *>(msg);
        } else if (hdr->msgId == UI_MSG_CHAT_POST && hdr->param && *hdr->param && msg) {
            // The text is copied into a string of the vector's own, so the test can read it after
            // the broadcast has ended.
            const auto *post = static_cast<const CommChatPost *>(msg);
            reinterpret_cast<std::vector<Post> *>(*hdr->param)->push_back({post->channel, post->codedText});
        }
        return FrameDefProc(hdr, msg, out);
    }
    FrameId m_chatWatch = 0;
};

// The names go in as Zora, Bram, Ilsa Vey and must come out sorted. Bram sorts first and is also
// the current name, so the row selected at the start is one that cannot be set.
TEST_F(VnAcctNameTest, NamesSortAndTheCurrentOneIsMarkedAndCannotBeSet) {
    Account({u"Zora", u"Bram", u"Ilsa Vey"}, u"Bram");
    page = AddPage(Desc(CHAR_TRANSACTION_ACCOUNT_NAME));
    ASSERT_NE(page, 0u);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Bram", u"Ilsa Vey", u"Zora"}));
    ASSERT_NE(RowOf(u"Bram"), 0u);
    EXPECT_NE(FrameGetChild(RowOf(u"Bram"), VN_ACCT_NAME_ROW_CHILD_CURRENT), 0u);
    EXPECT_EQ(FrameGetChild(RowOf(u"Zora"), VN_ACCT_NAME_ROW_CHILD_CURRENT), 0u);
    EXPECT_FALSE(SetOn()) << "the first row, the current name, is selected";
    ClickOn(RowOf(u"Zora"));
    Update();
    EXPECT_TRUE(SetOn());
}

// Only Bram is on the account, so Ilsa Vey comes from the player's own character. With no current
// name, the selected first row can be set at once.
TEST_F(VnAcctNameTest, AnUnlistedCharacterOffersItsOwnName) {
    Account({u"Bram"}, nullptr);
    page = AddPage(Desc(CHAR_TRANSACTION_ACCOUNT_NAME));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Bram", u"Ilsa Vey"}));
    EXPECT_TRUE(SetOn()) << "no current name";
}

TEST_F(VnAcctNameTest, RetypingTheNameConfirmsAndSuccessPostsAndCloses) {
    Account({u"Bram", u"Quill Arden"}, u"Bram");
    page = AddPage(Desc(CHAR_TRANSACTION_ACCOUNT_NAME));
    ClickOn(RowOf(u"Quill Arden"));
    Update();
    ASSERT_TRUE(SetOn());
    Press(FrameGetChild(page, VN_ACCT_NAME_CHILD_SET));
    ASSERT_NE(Dialog(), 0u);
    EXPECT_FALSE(SetOn()) << "confirming";
    const FrameId edit = FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_EDIT);
    const FrameId accept = FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_ACCEPT);
    EXPECT_FALSE(FrameIsEnabled(accept));
    // One letter short of the full name, so the accept button must stay off.
    Type(edit, u"Quill Arde");
    EXPECT_FALSE(FrameIsEnabled(accept));
    Type(edit, u"Quill Arden");
    EXPECT_TRUE(FrameIsEnabled(accept)) << "retyped exactly";

    Press(FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_CANCEL));
    EXPECT_EQ(Dialog(), 0u);
    EXPECT_TRUE(SetOn()) << "cancelled";
    // Opening the confirmation and cancelling it must send nothing to the server.
    EXPECT_TRUE(Sent().empty());

    Press(FrameGetChild(page, VN_ACCT_NAME_CHILD_SET));
    Type(FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_EDIT), u"Quill Arden");
    Press(FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_ACCEPT));
    EXPECT_EQ(Dialog(), 0u);
    // Sent hands over only what was sent since the last call. The retry further down relies on
    // this when it expects one message again and not two.
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][0], 85u);
    EXPECT_EQ(sent[0][1], 0u);
    EXPECT_FALSE(SetOn()) << "issued";

    // A failed answer shows its text and frees the Set button, so the same name can be tried
    // again.
    ServerFails(CHAR_TRANSACTION_ACCOUNT_NAME, 2);
    EXPECT_EQ(BoxText(page, VN_ACCT_NAME_CHILD_ERROR), TextId(58770));
    EXPECT_TRUE(SetOn());

    Press(FrameGetChild(page, VN_ACCT_NAME_CHILD_SET));
    Type(FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_EDIT), u"Quill Arden");
    Press(FrameGetChild(Dialog(), VN_ACCT_CONFIRM_CHILD_ACCEPT));
    ASSERT_EQ(Sent().size(), 1u);
    // Emptied so that the count below covers only the post made by the successful answer.
    m_chat.clear();
    ServerDone(CHAR_TRANSACTION_ACCOUNT_NAME);
    ASSERT_EQ(m_chat.size(), 1u);
    EXPECT_EQ(m_chat[0].channel, 10u);
    EXPECT_EQ(m_chat[0].text, std::u16string(TextEncode(VN_ACCT_NAME_TEXT_DONE, TEXT_PARAM_STR1,
                                                        u"Quill Arden", TEXT_PARAM_NONE)));
    // Passes either when the fixture's window id is 0 or when the id no longer names a valid
    // frame.
    EXPECT_FALSE(window && FrameIsValid(window)) << "the window closes";
}

TEST_F(VnAcctNameTest, ConfirmationComparesTheFirstTwentyCharacters) {
    const char16_t *name = u"Aleksandrina Vostokovna";
    // The confirmation dialog is made on its own, without the page; its create param is the name
    // to retype. The name is 23 characters long, three more than are compared.
    const FrameId dlg = Make(VnAcctNameConfirmProc, 0, {0, 0, 300, 140}, reinterpret_cast<uintptr_t>(name));
    const FrameId edit = FrameGetChild(dlg, VN_ACCT_CONFIRM_CHILD_EDIT);
    const FrameId accept = FrameGetChild(dlg, VN_ACCT_CONFIRM_CHILD_ACCEPT);
    EXPECT_FALSE(FrameIsEnabled(accept));
    // The first differs only in the 20th character, the second stops after 19, and the third has a
    // wrong 12th character. Each lies within the compared range, so each must be refused.
    for (const char16_t *typed : {u"Aleksandrina Vostokx", u"Aleksandrina Vostok", u"Aleksandrino Vostoko"}) {
        Type(edit, typed);
        EXPECT_FALSE(FrameIsEnabled(accept));
    }
    // Exactly the first 20 characters, without the final "vna", are enough to accept.
    Type(edit, u"Aleksandrina Vostoko");
    const std::u16string shown = EditText(edit);
    EXPECT_TRUE(FrameIsEnabled(accept)) << "the difference past 20 characters is not compared: "
                                        << std::string(shown.begin(), shown.end());
    FrameDestroy(dlg);
}

}  // namespace
