/*
 * Drives the payment account choice page through its own frame procedure and checks what it tells
 * its parent and what its two fields show. Each test starts from a new page with no choice made;
 * the helpers click a radio button, type characters one by one and read the text back. Notices
 * collect in the fixture until Told drains them, so an expectation covers only what happened since
 * the previous drain.
 */
#include "ui/store/storelink.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storemsg.h"
#include "ui/store/storereq.h"

namespace {

// Colours the page gave the name field's label.
std::vector<uint32_t> s_labelColours;
// Notes the colour, then passes the message on so that the label still handles it. The list is
// shared by the whole file, so a test clears it before pushing this procedure.
int32_t HearLabelColour(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == CTLTEXTML_MSG_SET_COLOR && msg)
        s_labelColours.push_back(*static_cast<const uint32_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

class StoreLinkTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        page = Make(CStoreLinkPageProc, 0, {0, 0, 600, 560});
        Update();
        // Drops whatever creation and the first layout reported; the tests then see only the
        // results of their own actions.
        notices.clear();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    // The edit sits inside the labelled control. Keys have to go to this inner frame, while Text
    // reads through the outer one.
    FrameId Edit(int32_t code) const { return FrameGetChild(Child(code), UI_CTL_LABELLED_EDIT_CHILD_EDIT); }
    void Choose(int32_t radio) { FrameSendMsg(Child(radio), CTLBTN_MSG_CLICK, nullptr, nullptr); }
    void Type(int32_t code, const std::u16string &text) {
        for (char16_t c : text)
            Key(Edit(code), FRAME_MSG_CHAR, c);
    }
    std::u16string Text(int32_t code) const {
        // Larger than both field limits (35 and 15), so an overlong text would show up here
        // instead of being cut by the buffer.
        char16_t text[64] = {};
        CtlEditGetText(Child(code), text, 64);
        return text;
    }
    bool FieldsEnabled() const {
        return FrameIsEnabled(Child(STORE_LINK_CHILD_NAME)) && FrameIsEnabled(Child(STORE_LINK_CHILD_PASSWORD));
    }
    // Not the negation of FieldsEnabled: with one field enabled and the other disabled, both
    // helpers return false.
    bool FieldsDisabled() const {
        return !FrameIsEnabled(Child(STORE_LINK_CHILD_NAME)) && !FrameIsEnabled(Child(STORE_LINK_CHILD_PASSWORD));
    }
    // (code, param) of what the page told the store window.
    std::vector<std::pair<int32_t, intptr_t>> Told() {
        // Keeps the page's own notices in the order sent, then empties the whole list, notices
        // from other frames included.
        std::vector<std::pair<int32_t, intptr_t>> out;
        for (const CtlTestNotice &n : notices)
            if (n.childId == page)
                out.push_back({n.code, n.param1});
        notices.clear();
        return out;
    }
    using Told_t = std::vector<std::pair<int32_t, intptr_t>>;

    FrameId page = 0;
};

TEST_F(StoreLinkTest, BeforeAChoiceTheFieldsAreDisabledAndTheResetChangesNothing) {
    EXPECT_TRUE(FieldsDisabled());
    FrameBroadcastMsg(STORE_MSG_LINK_RESET, nullptr, nullptr);
    EXPECT_TRUE(FieldsDisabled());
    EXPECT_TRUE(Told().empty());
}

TEST_F(StoreLinkTest, TheChoiceEnablesTheFieldsAndReportsCompleteness) {
    s_labelColours.clear();
    // Pushed before the choice is made, so that the first colour the page sends is heard.
    FramePushClass(FrameGetChild(Child(STORE_LINK_CHILD_NAME), UI_CTL_LABELLED_EDIT_CHILD_LABEL), HearLabelColour, 0);
    Choose(STORE_LINK_CHILD_EXISTING);
    EXPECT_EQ(s_labelColours, std::vector<uint32_t>{0xFFF0F0F0u});
    // The order counts: the choice is told first, then whether the fields are complete.
    EXPECT_EQ(Told(), (Told_t{{STORE_LINK_NOTIFY_CHOICE, 1}, {STORE_LINK_NOTIFY_FILLED, 0}}));
    EXPECT_TRUE(FieldsEnabled());
    EXPECT_TRUE(FrameHasFocus(Child(STORE_LINK_CHILD_NAME)));
    Type(STORE_LINK_CHILD_NAME, u"a");
    Type(STORE_LINK_CHILD_PASSWORD, u"b");
    const Told_t told = Told();
    // Typing may report more than once, so only the last notice is compared; the assertion keeps
    // back() off an empty vector.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (std::pair<int32_t, intptr_t>{STORE_LINK_NOTIFY_FILLED, 1}));

    // The create option keeps the text but disables the fields.
    Choose(STORE_LINK_CHILD_NEW);
    // Choosing a new account sends the choice alone, with no word on completeness.
    EXPECT_EQ(Told(), (Told_t{{STORE_LINK_NOTIFY_CHOICE, 0}}));
    EXPECT_TRUE(FieldsDisabled());
    EXPECT_EQ(s_labelColours.back(), 0xFFA0A0A0u);
    EXPECT_EQ(Text(STORE_LINK_CHILD_NAME), u"a");
    // Starts at 1, so the 0 expected below must have been written by the button.
    uint32_t checked = 1;
    FrameSendMsg(Child(STORE_LINK_CHILD_EXISTING), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 0u);
    FrameBroadcastMsg(STORE_MSG_LINK_RESET, nullptr, nullptr);
    EXPECT_TRUE(FieldsDisabled());
    EXPECT_TRUE(Told().empty());

    // Back to the existing account with both fields filled: complete at once.
    Choose(STORE_LINK_CHILD_EXISTING);
    EXPECT_EQ(Told(), (Told_t{{STORE_LINK_NOTIFY_CHOICE, 1}, {STORE_LINK_NOTIFY_FILLED, 1}}));
    // The store window's reset re-reports without a choice; 70 empties the password only.
    FrameSendMsg(page, STORE_LINK_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    EXPECT_EQ(Text(STORE_LINK_CHILD_PASSWORD), u"");
    EXPECT_EQ(Text(STORE_LINK_CHILD_NAME), u"a");
    // Discards anything that clearing the password reported, leaving only the reset's answer for
    // the next check.
    Told();
    FrameBroadcastMsg(STORE_MSG_LINK_RESET, nullptr, nullptr);
    EXPECT_EQ(Told(), (Told_t{{STORE_LINK_NOTIFY_FILLED, 0}}));
    EXPECT_TRUE(FieldsEnabled());
}

// The edits take only what the login record keeps, and no angle brackets.
TEST_F(StoreLinkTest, TheFieldsTakeWhatTheRecordKeeps) {
    Choose(STORE_LINK_CHILD_EXISTING);
    // Forty letters and two brackets go in. The brackets are dropped and 35 letters stay: three
    // full runs and "abcde".
    Type(STORE_LINK_CHILD_NAME, u"<abcdefghij>abcdefghijabcdefghijabcdefghij");
    // Twenty digits go in and 15 stay: one full run and "01234".
    Type(STORE_LINK_CHILD_PASSWORD, u"0123456789<>0123456789");
    EXPECT_EQ(Text(STORE_LINK_CHILD_NAME), u"abcdefghijabcdefghijabcdefghijabcde");
    EXPECT_EQ(Text(STORE_LINK_CHILD_PASSWORD), u"012345678901234");
    // With both fields at their limit, reading the record back also shows that the longest texts
    // still fit with their terminators.
    StorePaymentLoginRecord record{};
    FrameSendMsg(page, STORE_LINK_MSG_GET_LOGIN, nullptr, &record);
    EXPECT_EQ(std::u16string(record.name), u"abcdefghijabcdefghijabcdefghijabcde");
    EXPECT_EQ(std::u16string(record.password), u"012345678901234");
}

}  // namespace
