// The account edit screen headless: the first state by account kind or
// style, the task buttons arming Next, the web pages it opens and Cancel.
#include "ui/account/actedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "ui/account/testsupport/actwizardtest.h"
#include "ui/uidefs.h"

namespace {

using Heard = std::vector<int32_t>;
using Strings = std::vector<std::string>;

// A frame procedure is a plain function that cannot reach the fixture, so the opened addresses
// collect here. SetUp empties the list, or one test would count another's pages.
std::vector<std::string> s_urls;

// Records the address and still hands the message on to the default handling. The text is copied
// into a string, so the list does not depend on the sender's buffer.
int32_t UrlListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_LAUNCH_URL)
        s_urls.emplace_back(static_cast<const char *>(msg));
    return FrameDefProc(hdr, msg, out);
}

std::string Url(uint32_t id) {
    char url[512];
    UrlGet(id, sizeof(url), url);
    return url;
}

class ActEditTest : public ActWizardTest {
protected:
    void SetUp() override {
        ActWizardTest::SetUp();
        s_urls.clear();
        listener = FrameCreate(parent, 0, 40, UrlListenerProc, 0, nullptr);
        FrameRegisterMsg(listener, UI_MSG_LAUNCH_URL);
        // The account record outlives a single test, so the kind found here is put back in
        // TearDown.
        keptType = GcAcct().accountType;
    }
    void TearDown() override {
        GcAcct().accountType = keptType;
        ActWizardTest::TearDown();
    }
    // The kind has to be written before the screen opens, because the opening picks the first
    // state from it.
    FrameId OpenFor(uint32_t kind, uint32_t styles = 0) {
        GcAcct().accountType = kind;
        screen = Open(ActEditProc, styles, 2);
        return screen;
    }
    uint32_t State() const {
        // No state has this value, so a query that goes unanswered fails the comparison instead of
        // passing as some state.
        uint32_t state = 0xFFFF;
        FrameSendMsg(screen, ACT_EDIT_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(screen, code); }
    // One character for each child code from 0 to 11. In "SSs-S-S-SSSS" position 2 is Next, still
    // disabled, and positions 3, 5 and 7 are the reset button, the notice and the account name
    // button, which that menu does without.
    std::string Looks() const { return ActWizardTest::Looks(screen, ACT_EDIT_PAGE_ROWS); }

    FrameId listener = 0;
    FrameId screen = 0;
    uint32_t keptType = 0;
};

// Codes 0-11: BottomBar, BtnCancel, BtnNext, BtnReset, TopBarText,
// PasswordReset, TypeExplainText, TypeAccountNameBtn, TypePasswordBtn,
// TypeAddressBtn, Border, QuorelExplain.
TEST_F(ActEditTest, TheAccountKindOrTheResetStyleChoosesTheFirstPage) {
    struct Case {
        uint32_t kind;
        uint32_t styles;
        uint32_t state;
        const char16_t *form;
        uint32_t topBar;
        const char *looks;
    };
    // Kinds 4 and 13 lead to the same state, while 9 shares their form under another top text. The
    // last two rows show that the reset style wins over the kind.
    const Case cases[] = {
        {13, 0, 19, u"ActEdit-TypeBrinmark", 150, "SSs-S-S-SSSS"},
        {4, 0, 19, u"ActEdit-TypeBrinmark", 150, "SSs-S-S-SSSS"},
        {8, 0, 21, u"ActEdit-TypeQuorel", 153, "SSs-S-S-SSSS"},
        {9, 0, 18, u"ActEdit-TypeBrinmark", 151, "SSs-S-S-SSSS"},
        {1, 0, 15, u"ActEdit-TypeDefault", 149, "SSs-S-SSSSSS"},
        // No menu of their own: the default one rather than a missing state.
        {10, 0, 15, u"ActEdit-TypeDefault", 149, "SSs-S-SSSSSS"},
        {12, 0, 15, u"ActEdit-TypeDefault", 149, "SSs-S-SSSSSS"},
        {13, ACT_EDIT_STYLE_PASSWORD_RESET, 13, u"ActEdit-Base", 339, "SS-sSS------"},
        {1, ACT_EDIT_STYLE_PASSWORD_RESET, 13, u"ActEdit-Base", 339, "SS-sSS------"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " styles " << c.styles);
        OpenFor(c.kind, c.styles);
        EXPECT_EQ(State(), c.state);
        ASSERT_NE(ActEditStatePage(c.state), nullptr);
        EXPECT_EQ(std::u16string(ActEditStatePage(c.state)->form), c.form);
        EXPECT_EQ(CodedText(Child(ACT_EDIT_TOP_BAR)), TextEncodeId(c.topBar));
        EXPECT_EQ(Looks(), c.looks);
        FrameDestroy(screen);
    }
    EXPECT_TRUE(s_urls.empty());
}

TEST_F(ActEditTest, TheMenusFormPlacesItsButtons) {
    // The default menu stacks three buttons, the others two from the same top.
    for (uint32_t kind : {1u, 13u}) {
        OpenFor(kind);
        Update();
        const FrameRect r = FrameGetFrameRect(Child(ACT_EDIT_TYPE_PASSWORD));
        const FrameRect border = FrameGetFrameRect(Child(ACT_EDIT_BORDER));
        // The default menu has the account name button as well, which moves the password button by
        // one row: 68 - 20 = 48 units.
        EXPECT_FLOAT_EQ(border.y1 - r.y1, kind == 1 ? 68 : 20) << kind;
        EXPECT_FLOAT_EQ(r.x0 - border.x0, 50);
        FrameDestroy(screen);
    }
}

TEST_F(ActEditTest, ATaskArmsNextWhichOpensTheHelpPagesAndStays) {
    OpenFor(13);
    Press(screen, ACT_EDIT_BTN_NEXT);  // disabled in the screen: no task yet
    EXPECT_TRUE(s_urls.empty());
    Press(screen, ACT_EDIT_TYPE_ADDRESS);
    EXPECT_EQ(Look(screen, ACT_EDIT_BTN_NEXT), 'S');
    Press(screen, ACT_EDIT_BTN_NEXT);
    // The second press shows that opening a page neither disarms Next nor leaves the menu.
    Press(screen, ACT_EDIT_BTN_NEXT);
    EXPECT_EQ(s_urls, (Strings{Url(ACT_EDIT_URL_HELP), Url(ACT_EDIT_URL_HELP)}));
    EXPECT_EQ(State(), EDIT_STATE_TYPE_4);
    EXPECT_EQ(Looks(), "SSS-S-S-SSSS");
    EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(ActEditTest, ThePortalLinkOpensTheAccountPortal) {
    OpenFor(1);
    // Only link 1 of the text leads to the portal; a click on link 2 must open nothing.
    FrameNotifyParent(Child(ACT_EDIT_QUOREL_EXPLAIN), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 2, 0);
    EXPECT_TRUE(s_urls.empty());
    FrameNotifyParent(Child(ACT_EDIT_QUOREL_EXPLAIN), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1, 0);
    EXPECT_EQ(s_urls, (Strings{Url(ACT_EDIT_URL_PORTAL)}));
}

TEST_F(ActEditTest, TheResetNoticeTakesTheFocusAndKeepsResetDisabled) {
    OpenFor(8, ACT_EDIT_STYLE_PASSWORD_RESET);
    // The focus may rest on a child inside the notice, so the test asks for an ancestor rather
    // than for the notice itself.
    EXPECT_TRUE(FrameIsAncestor(Child(ACT_EDIT_PASSWORD_RESET), FrameGetFocus()));
    EXPECT_EQ(CodedText(FrameGetChild(Child(ACT_EDIT_PASSWORD_RESET), 1)), TextEncodeId(97913));
    EXPECT_EQ(Look(screen, ACT_EDIT_BTN_RESET), 's');
}

TEST_F(ActEditTest, CancelEndsTheScreenWithoutLoggingOut) {
    OpenFor(1);
    // Set before the press, so that a logout clearing these bits would show in the check below.
    GcAcct().flags1 = 0x5;
    Press(screen, ACT_EDIT_BTN_CANCEL);
    EXPECT_EQ(TakeCodes(), (Heard{6}));
    EXPECT_EQ(GcAcct().flags1, 0x5u) << "still logged in";
    EXPECT_TRUE(s_urls.empty());
}

}  // namespace
