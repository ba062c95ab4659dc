// The e-mail and password page headless: the four rules over the fields,
// their marks, the verdict the wizard hears and the record it reads.
#include "ui/account/actemailpw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "ui/account/testsupport/actwizardtest.h"

namespace {

using Heard = std::vector<int32_t>;

class ActCrEmailTest : public ActWizardTest {
protected:
    void SetUp() override {
        ActWizardTest::SetUp();
        page = Make(ActCrEmailProc, 0, {0, 0, 600, 580});
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    // Setting the text alone brings no verdict, so the change is reported by hand as typing would
    // do. Each call therefore causes exactly one verdict.
    void Type(int32_t code, const std::u16string &text) {
        CtlEditSetText(Child(code), text.c_str());
        FrameNotifyParent(Child(code), CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // The marks of rules 16-19 as "+" pass and "x" fail.
    std::string Marks() const {
        // An image that is neither pass nor fail becomes "?", so an unexpected index cannot be
        // mistaken for a failed rule.
        std::string out;
        for (int32_t mark = ACT_CR_EMAIL_FIRST_MARK; mark < ACT_CR_EMAIL_FIRST_MARK + 4; ++mark) {
            uint32_t index = 0;
            CtlImageListGetImage(Child(mark), nullptr, &index);
            out += index == ACT_CR_EMAIL_IMAGE_PASS ? '+' : index == ACT_CR_EMAIL_IMAGE_FAIL ? 'x' : '?';
        }
        return out;
    }

    FrameId page = 0;
};

TEST_F(ActCrEmailTest, EveryMarkStartsFailedAndTheEmailEditsHoldSixtyThreeCharacters) {
    EXPECT_EQ(Marks(), "xxxx");
    EXPECT_NE(ActCrEmailImageList(), nullptr);
    for (int32_t code : {ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_VERIFY_EDIT}) {
        // Seventy characters go in and 63 stay: the limit of 64 counts the terminator.
        CtlEditSetText(Child(code), std::u16string(70, u'a').c_str());
        EXPECT_EQ(CtlEditGetTextLength(Child(code)), 63u);
    }
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(ActCrEmailTest, RulesMarkEachFieldAndTellTheVerdict) {
    struct Case {
        const char *what;
        const char16_t *email, *email2, *password, *password2;
        const char *marks;
        int32_t verdict;
    };
    // The fields keep their text from one case to the next, so each case types all four. In the
    // third case "sixchr" is repeated correctly, yet both password marks fail because the
    // repetition also needs a valid password.
    const Case cases[] = {
        {"all pass", u"ann@example.com", u"ann@example.com", u"sevench", u"sevench", "++++", 6},
        {"repetition differs in case", u"ann@example.com", u"Ann@example.com", u"sevench", u"sevench", "+x++", 7},
        {"six characters fail both password rules", u"ann@example.com", u"ann@example.com", u"sixchr", u"sixchr",
         "++xx", 7},
        {"a bad address fails its repetition too", u"ann.example.com", u"ann.example.com", u"sevench", u"sevench",
         "xx++", 7},
        {"repeated password differs", u"ann@example.com", u"ann@example.com", u"sevench", u"sevenCH", "+++x", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Type(ACT_CR_EMAIL_EDIT, c.email);
        Type(ACT_CR_EMAIL_VERIFY_EDIT, c.email2);
        Type(ACT_CR_PASSWORD_EDIT, c.password);
        Type(ACT_CR_PASSWORD_VERIFY_EDIT, c.password2);
        EXPECT_EQ(Marks(), c.marks);
        // Taking the codes also empties them, so each case counts only its own four changes.
        const Heard heard = TakeCodes();
        ASSERT_EQ(heard.size(), 4u);  // one verdict for every change
        // Only the last verdict is compared, since the earlier ones judge a mix of this case's
        // text and the previous one's.
        EXPECT_EQ(heard.back(), c.verdict);
    }
}

TEST_F(ActCrEmailTest, TheRepetitionsAreCheckedBeforeTheFirstFields) {
    // The repetitions come first while the fields they repeat are still empty, so both verdicts
    // are 7 and no mark passes.
    Type(ACT_CR_EMAIL_VERIFY_EDIT, u"ann@example.com");
    Type(ACT_CR_PASSWORD_VERIFY_EDIT, u"sevench");
    EXPECT_EQ(Marks(), "xxxx");
    EXPECT_EQ(TakeCodes(), (Heard{7, 7}));
    Type(ACT_CR_EMAIL_EDIT, u"ann@example.com");
    // One change in the first field turns two marks, because every change runs all the rules and
    // not just the one of the edited field.
    EXPECT_EQ(Marks(), "++xx");
}

// The password buffer has 101 places, so 100 characters and the terminator fit. The 120 typed here
// are cut to 100, and the repetition's "q" in place 101 is cut as well, which makes the two
// compare equal.
TEST_F(ActCrEmailTest, TheRecordTakesTheAddressAndAtMostAHundredPasswordCharacters) {
    const std::u16string longPassword(120, u'p');
    Type(ACT_CR_EMAIL_EDIT, u"ann@example.com");
    Type(ACT_CR_EMAIL_VERIFY_EDIT, u"ann@example.com");
    Type(ACT_CR_PASSWORD_EDIT, longPassword);
    // The repetition differs after the hundredth character only.
    Type(ACT_CR_PASSWORD_VERIFY_EDIT, std::u16string(100, u'p') + u"q");
    EXPECT_EQ(Marks(), "++++");
    ActCrEmailRecord record{};
    FrameSendMsg(page, ACT_CR_EMAIL_MSG_GET, nullptr, &record);
    EXPECT_EQ(std::u16string(record.email), u"ann@example.com");
    EXPECT_EQ(std::u16string(record.password), std::u16string(100, u'p'));
}

TEST_F(ActCrEmailTest, ARuleTextHandsTheFocusToItsField) {
    const int32_t edits[4] = {ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_VERIFY_EDIT, ACT_CR_PASSWORD_EDIT,
                              ACT_CR_PASSWORD_VERIFY_EDIT};
    // Each click must move the focus to another field than the step before, so focus left over
    // from an earlier step cannot pass.
    for (int32_t i = 3; i >= 0; --i) {
        // A rule text reports its click with the frame system's code 5.
        const FrameMsgNotify click{Child(ACT_CR_EMAIL_FIRST_RULE + i), ACT_CR_EMAIL_FIRST_RULE + i, 5, 0, 0};
        // The click goes straight to the page as a child notification, with no mouse involved.
        Send(page, FRAME_MSG_CHILD_NOTIFY, &click);
        EXPECT_EQ(FrameGetFocus(), Child(edits[i])) << i;
    }
    // A click on a rule text returns before the rules run, so the parent hears nothing.
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(ActCrEmailTest, PagesShareOneMarksImageList) {
    const HFrameImageList list = ActCrEmailImageList();
    ASSERT_NE(list, nullptr);
    // A second page must not initialise the class again; that would trip the assertion in the
    // class set-up.
    const FrameId second = Make(ActCrEmailProc, 0, {0, 0, 600, 580});
    EXPECT_EQ(ActCrEmailImageList(), list);
    FrameDestroy(page);
    // Cleared so that nothing uses the id of the destroyed page.
    page = 0;
    HFrameImageList shown = nullptr;
    CtlImageListGetImage(FrameGetChild(second, ACT_CR_EMAIL_FIRST_MARK), &shown, nullptr);
    EXPECT_NE(shown, nullptr);  // the second page's marks outlive the first page
    if (shown)
        FrameImageListClose(shown);
}

}  // namespace
