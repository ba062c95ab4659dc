/*
 * Drives the dialogue through real frames: a test opens a dialog, broadcasts answers as the game
 * would, then clicks and compares the messages recorded as sent. Open has to precede Offer, since
 * a broadcast reaches only pages that exist. Cases that loop destroy their dialog at the end of
 * each pass, so that an old page does not react to the next pass's broadcasts. Layout is checked
 * on frame rectangles after an explicit update.
 */
#include "ui/game/dialogs/gmnpcdlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/url.h"
#include "char/cli/charcliagent.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/testsupport/gmtestskdlg.h"
#include "ui/uidefs.h"

namespace {

using Words = std::vector<uint32_t>;
constexpr uint32_t NPC = 40;

// Adds to the base fixture the steps shared by the cases: opening a dialog, offering answers and
// finding the frames they produced.
class GmNpcDlgTest : public GmTestSkDlg {
protected:
    void SetUp() override {
        GmTestSkDlg::SetUp();
        UrlSetLanguage(0);  // the web-page answers
    }
    void Open(uint32_t speakerKind) {
        // Kept in a member so that the text outlives this function, while the parameter struct is
        // needed only during creation.
        body = TextEncodeId(100);
        const GmNpcInteract interact{speakerKind, NPC, body.c_str()};
        dialog = FrameCreate(parent, 0x20, 25, GmNpcDialogProc, reinterpret_cast<uintptr_t>(&interact),
                             u"NPCInteract");
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here.
        ASSERT_TRUE(dialog);
        FramePushClass(dialog, UiCtlDlgProc, 0x01);
        FrameSetRect(dialog, {100, 100}, {300, 400});
    }
    // The game-state library's notice of one answer.
    void Offer(uint32_t type, uint32_t answerId, uint32_t extra = 0) {
        const GmNpcAnswer a{type, TextEncodeId(101), answerId, extra};
        FrameBroadcastMsg(GM_NPC_MSG_ANSWER, &a, nullptr);
    }
    FrameId Page() const { return CtlViewGetPage(Child(GM_NPC_CHILD_VIEW)); }
    // Collects the direct children with one code in sibling order, so the tests can address
    // options by the order in which they were offered.
    std::vector<FrameId> Kids(FrameId of, int32_t code) const {
        std::vector<FrameId> out;
        for (FrameId c = FrameGetRelation(of, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(of, FRAME_RELATION_NEXT_CHILD, c))
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        return out;
    }
    // A left click on the option: pressed, released over it.
    void Press(FrameId option) {
        // Both events lie at the same point inside the option, since a release elsewhere would not
        // choose it.
        Mouse(option, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1);
        Mouse(option, FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1);
    }

    std::u16string body;
};

// A character answers with 66, an object with 90; only the first choice of a
// page reaches the server.
TEST_F(GmNpcDlgTest, ClickingTwoOptionsQuicklySendsOnlyTheFirstAnswer) {
    for (const auto &[kind, msg] : {std::pair{GM_NPC_SPEAKER_CHARACTER, 66u}, std::pair{GM_NPC_SPEAKER_OBJECT, 90u}}) {
        SCOPED_TRACE(msg);
        // The record of sent messages grows across both passes, so each pass compares with its own
        // starting count.
        const size_t before = Sent().size();
        Open(kind);
        Offer(3, 0x51);
        Offer(0, 0x52);
        const std::vector<FrameId> options = Kids(Page(), GM_NPC_PAGE_CHILD_OPTION);
        ASSERT_EQ(options.size(), 2u);
        Press(options[0]);
        Press(options[1]);
        // Pressing the first option again shows that the page refuses any second send, not just a
        // different answer.
        Press(options[0]);
        const std::vector<Words> sent = Sent();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), (Words{msg, 0x51}));
        EXPECT_TRUE(FrameIsValid(dialog));  // the server closes or follows up
        FrameDestroy(dialog);
    }
}

TEST_F(GmNpcDlgTest, Answer128ClosesTheDialogWithoutSendingAnything) {
    Open(GM_NPC_SPEAKER_CHARACTER);
    // The id closes the dialog, not the type: 15 only selects an icon.
    Offer(15, GM_NPC_ANSWER_CLOSE);
    const std::vector<FrameId> options = Kids(Page(), GM_NPC_PAGE_CHILD_OPTION);
    ASSERT_EQ(options.size(), 1u);
    Press(options[0]);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Sent().empty());
}

// Type 12 becomes a bottom button; its click answers through the page.
TEST_F(GmNpcDlgTest, AType12AnswerIsABottomButtonNotAnOption) {
    Open(GM_NPC_SPEAKER_CHARACTER);
    Offer(GM_NPC_TYPE_BUTTON, 0x61);
    Offer(1, 0x62);
    EXPECT_EQ(Kids(Page(), GM_NPC_PAGE_CHILD_OPTION).size(), 1u);
    const std::vector<FrameId> buttons = Kids(dialog, GM_NPC_CHILD_BUTTON);
    ASSERT_EQ(buttons.size(), 1u);
    // The button is created after the view, so being first child proves it was moved to the front.
    EXPECT_EQ(FrameGetRelation(dialog, FRAME_RELATION_FIRST_CHILD, 0), buttons[0]);
    // The click notification is built by hand, which tests the relay from dialog to page without
    // depending on the button's own mouse handling.
    const FrameMsgNotify n{buttons[0], GM_NPC_CHILD_BUTTON, CTLBTN_NOTIFY_CLICK, 0, 0};
    Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, 0x61}}));
}

// A web-page answer waits for the shell to report the page opened or its
// warning answered, and is sent once.
TEST_F(GmNpcDlgTest, AWebPageAnswerIsSentWhenThePageWasOpened) {
    for (const uint32_t report : {UI_MSG_URL_LAUNCHED, UI_MSG_URL_DECLINED}) {
        SCOPED_TRACE(report);
        const size_t before = Sent().size();
        Open(GM_NPC_SPEAKER_CHARACTER);
        Offer(GM_NPC_TYPE_URL, 0x71, 1);
        Offer(GM_NPC_TYPE_URL, 0x72, 9999);  // no such page: logged, nothing happens
        const std::vector<FrameId> options = Kids(Page(), GM_NPC_PAGE_CHILD_OPTION);
        ASSERT_EQ(options.size(), 2u);
        // The unknown page is tried first: it must neither use up the page's one answer nor leave
        // an id waiting, or the next press would fail.
        Press(options[1]);
        Press(options[0]);
        // Nothing may be sent yet, as the answer waits for the report.
        EXPECT_EQ(Sent().size(), before);
        FrameBroadcastMsg(report, nullptr, nullptr);
        // The second report must find no waiting answer, so the count below rises by one and not
        // two.
        FrameBroadcastMsg(report, nullptr, nullptr);
        ASSERT_EQ(Sent().size(), before + 1);
        EXPECT_EQ(Sent().back(), (Words{66, 0x71}));
        FrameDestroy(dialog);
    }
}

TEST_F(GmNpcDlgTest, IconsFollowTheAnswerTypeAndLinksTheirIds) {
    // Covers both strips, types that share an image (3 and 17), and the types without an icon: 12,
    // 27 and the unlisted 99.
    const struct {
        uint32_t type, size, index;
    } icons[] = {{16, 32, 0}, {3, 32, 2}, {17, 32, 2}, {10, 32, 24}, {11, 16, 0}, {24, 16, 10},
                 {19, 16, 20}, {12, 0, 0}, {27, 0, 0}, {99, 0, 0}};
    for (const auto &i : icons) {
        const GmNpcIcon got = GmNpcIconForType(i.type);
        EXPECT_EQ(got.size, i.size) << i.type;
        EXPECT_EQ(got.index, i.index) << i.type;
    }
    EXPECT_EQ(GmNpcLinkType(127), 26u);
    EXPECT_EQ(GmNpcLinkType(128), 15u);
    EXPECT_EQ(GmNpcLinkType(130), 21u);
    // An id missing from the link table falls back to type 11.
    EXPECT_EQ(GmNpcLinkType(5), 11u);
}

// Options are at most 250 wide and centred; the page stacks them below the
// text; buttons sit at the bottom right.
TEST_F(GmNpcDlgTest, LaysOutOptionsCentredAndButtonsAtTheBottom) {
    Open(GM_NPC_SPEAKER_CHARACTER);
    Offer(1, 1);
    Offer(2, 2);
    Offer(GM_NPC_TYPE_BUTTON, 3);
    // The rectangles are meaningful only after the pending layout has run.
    Update();
    const FrameId page = Page();
    const FrameRect p = FrameGetFrameRect(page);
    const std::vector<FrameId> options = Kids(page, GM_NPC_PAGE_CHILD_OPTION);
    ASSERT_EQ(options.size(), 2u);
    const FrameRect a = FrameGetFrameRect(options[0]), b = FrameGetFrameRect(options[1]);
    const float width = std::min(p.x1 - p.x0, GM_NPC_OPTION_MAX_WIDTH);
    EXPECT_NEAR(a.x1 - a.x0, width, 0.01f);
    EXPECT_NEAR((a.x0 + a.x1) / 2, (p.x0 + p.x1) / 2, 0.01f);
    // Vertical coordinates grow upwards, so the upper option's lower edge lies above the lower
    // option's top edge.
    EXPECT_GT(a.y0, b.y1);  // the first on top
    EXPECT_NEAR(a.y0 - b.y1, GM_NPC_OPTION_GAP, 0.01f);
    const FrameRect button = FrameGetFrameRect(Kids(dialog, GM_NPC_CHILD_BUTTON)[0]);
    const FrameRect inside = FrameGetClientRect(dialog);
    EXPECT_NEAR(button.x1, inside.x1, 0.01f);
    EXPECT_GE(button.x1 - button.x0, GM_NPC_BUTTON_MIN_WIDTH);
    // The minimum holds for the measured size too, even though one short button alone would need
    // less.
    EXPECT_GE(FrameGetPreferredSize(dialog, 1000, 1000).w, GM_NPC_MIN_WIDTH);
}

}  // namespace
