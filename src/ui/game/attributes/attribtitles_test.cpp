/*
 * Tests the titles page by feeding title and tier records to the client as server messages and
 * reading the resulting rows. The fixture defines a small set of tiers, and each test describes
 * the titles it needs, before or after opening the page, so both the first build and later updates
 * are covered. Checks look at row order, bar and check box states, and coded texts. The last test
 * follows a click to the server and an answer back to the box.
 */
#include <gtest/gtest.h>

#include <vector>

#include "const/consthero.h"
#include "engine/controls/ctlprogress.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/attributes/testsupport/attribtest.h"

namespace {

constexpr int32_t COMPLETE = -1;

class AttribTitlesTest : public AttribTest {
protected:
    // The values follow the order of the title message, leaving out its unused word and the two
    // templates, which Describe fills in.
    struct Title {
        uint32_t flags, points, tier, tierStart, nextTier;
        int32_t nextPoints;
        uint32_t displayTier;
    };
    // The base set-up has to run first, as the tier messages need its client. Tiers 0 to 3 get 0,
    // 100, 200 and 300 points, and tiers 1 to 3 take name ids 27709 to 27711.
    void SetUp() override {
        AttribTest::SetUp();
        // Tiers 1-3 with names and points; tier 0 is "none reached".
        for (uint32_t t = 0; t < 4; ++t)
            ServerChar(244, {t, 0u, t * 100, t ? TextEncodeId(27709 + t - 1) : u""});
    }
    // Also serves as an update: sending a title again replaces its values. Text ids 1 and 2 are
    // the bar and tooltip templates, so the texts expected below are built around them.
    void Describe(uint32_t title, const Title &t) {
        ServerChar(247, {title, t.flags, t.points, t.tier, t.tierStart, t.nextTier, uint32_t(t.nextPoints), 0u,
                         t.displayTier, TextEncodeId(1), TextEncodeId(2)});
    }
    FrameId OpenPage() {
        page = FrameCreate(parent, 0, 61, AttribTitlesPageProc, 0, nullptr);
        FrameSetRect(page, {0, 0}, {300, 400});
        FrameLayoutUpdate();
        return page;
    }
    FrameId Rows() const { return AttribPageGetRows(page); }
    FrameId TitleRow(uint32_t title) const { return CtlFrameListGetItemFrameId(Rows(), int32_t(title)); }
    // Reads the order from the frames themselves by walking the list's children, so it reflects
    // the sorting and not the order of insertion.
    std::vector<int32_t> Order() const {
        std::vector<int32_t> codes;
        for (FrameId r = FrameGetRelation(Rows(), FRAME_RELATION_FIRST_CHILD, 0); r;
             r = FrameGetRelation(Rows(), FRAME_RELATION_NEXT_CHILD, r))
            codes.push_back(FrameGetChildCode(r));
        return codes;
    }
    // The zeroed message means button 0, the one the row reacts to. It is sent to the row and not
    // to the check box, so the forwarding is tested too.
    void ClickRow(uint32_t title) {
        FrameMsgMouse m{};
        Send(TitleRow(title), FRAME_MSG_MOUSE_DOWN, &m);
    }
    FrameId page = 0;
};

TEST_F(AttribTitlesTest, CompleteTitlesComeFirstThenTierThenProgress) {
    Describe(4, {0, 150, 1, 100, 2, 200, 0});    // half way at tier 1
    Describe(5, {0, 10, 0, 0, 1, 100, 0});       // no tier reached
    Describe(6, {0, 180, 1, 100, 2, 200, 0});    // further at tier 1
    Describe(7, {0, 300, 3, 300, 0, COMPLETE, 0});
    Describe(8, {0, 250, 2, 200, 3, 300, 0});    // a higher tier
    OpenPage();
    // 7 is complete, 8 has 200 tier points, 6 and 4 share tier 1 with progress 0.8 and 0.5, and 5
    // has no tier. Raising 4 to 190 points gives 0.9 and moves it ahead of 6.
    EXPECT_EQ(Order(), (std::vector<int32_t>{7, 8, 6, 4, 5}));
    // Progress moves a title past an equal one once it changes.
    Describe(4, {0, 190, 1, 100, 2, 200, 0});
    EXPECT_EQ(Order(), (std::vector<int32_t>{7, 8, 4, 6, 5}));
    // A title the server adds later takes its place.
    Describe(9, {0, 400, 3, 300, 0, COMPLETE, 0});
    const std::vector<int32_t> order = Order();
    ASSERT_EQ(order.size(), 6u);
    // Titles 7 and 9 are both complete at tier 3, so they tie and either may come first.
    EXPECT_TRUE(order[0] == 9 || order[1] == 9);
    EXPECT_EQ(order.back(), 5);
}

TEST_F(AttribTitlesTest, RowsShowTheirBarAndTierAndWhetherTheyMayBeDisplayed) {
    Describe(4, {1, 1234, 1, 100, 2, 200, 0});  // counted in tenths
    Describe(5, {0, 150, 1, 100, 2, 200, 2});   // below its display tier
    OpenPage();
    const FrameId bar = FrameGetChild(TitleRow(4), ATTRIB_TITLE_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMax(bar), 1000u);
    uint32_t current = 0;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    // The bar is capped at 1000 although the title has 1234. The label is not capped and is
    // expected to carry 123 and 4.
    EXPECT_EQ(current, 1000u);
    EXPECT_EQ(CodedWords(AttribTitleBarLabel(4)),
              CodedWords(TextEncodeCodedId(TextEncodeId(1), TEXT_PARAM_CODED1,
                                           TextEncode(33145, TEXT_PARAM_NUM1, 123u, TEXT_PARAM_NUM1 + 1, 4u,
                                                      TEXT_PARAM_NONE),
                                           TEXT_PARAM_NONE)));
    const FrameId check = FrameGetChild(TitleRow(5), ATTRIB_TITLE_CHILD_CHECK);
    // Tier 1 is below display tier 2, so the box is neither shown nor enabled, and the tooltip
    // names tier 2, whose name id is 27710.
    EXPECT_FALSE(FrameIsShown(check));
    EXPECT_FALSE(FrameIsEnabled(check));
    EXPECT_TRUE(Contains(CodedWords(AttribTitleTipText(5)),
                         CodedWords(TextEncode(32619, TEXT_PARAM_CODED1, TextEncodeId(27710), TEXT_PARAM_NONE))));
    // A row without a tier reached names the title instead.
    Describe(6, {0, 10, 0, 0, 1, 100, 0});
    EXPECT_EQ(CodedWords(AttribTitleTierText(6)),
              CodedWords(TextEncode(30909, TEXT_PARAM_CODED1, TextEncodeId(ConstTitleGetClientData(6).nameId),
                                    TEXT_PARAM_NONE)));
    // Only the last shown row goes without a separator.
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(Rows(), Order().back()), ATTRIB_TITLE_CHILD_SEPARATOR));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(Rows(), Order().front()), ATTRIB_TITLE_CHILD_SEPARATOR));
}

TEST_F(AttribTitlesTest, ATooltipWithoutTheNextTiersNameStillShowsItsPoints) {
    Describe(4, {0, 150, 1, 100, 77, 200, 0});  // the server never described tier 77
    OpenPage();
    Log();
    const Words text = CodedWords(AttribTitleTipText(4));
    // The whole text is compared: the missing name becomes text id 0 while the threshold of 200
    // remains. Display tier 0 is below tier 1, so no extra line follows.
    EXPECT_EQ(text, CodedWords(TextEncodeCodedId(TextEncodeId(2), TEXT_PARAM_CODED1, TextEncodeId(0),
                                                 TEXT_PARAM_CODED1 + 1,
                                                 TextEncode(4, TEXT_PARAM_NUM1, 200u, TEXT_PARAM_NONE),
                                                 TEXT_PARAM_NONE)));
    const std::vector<std::string> lines = Log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("no name for its next tier 77") != l.npos; }));
    // A complete title names its tier and the title.
    Describe(5, {0, 300, 3, 300, 0, COMPLETE, 0});
    // Tier 3's name id is 27711. It is used without its points, unlike the text in the row.
    EXPECT_EQ(CodedWords(AttribTitleTipText(5)),
              CodedWords(TextEncode(27531, TEXT_PARAM_CODED1, TextEncodeId(27711), TEXT_PARAM_CODED1 + 1,
                                    TextEncodeId(ConstTitleGetClientData(5).nameId), TEXT_PARAM_NONE)));
}

TEST_F(AttribTitlesTest, TheCheckBoxChoosesTheDisplayedTitleOnTheServer) {
    ConnectServer();
    Describe(4, {0, 150, 1, 100, 2, 200, 0});
    OpenPage();
    Sent();
    ClickRow(4);
    Words words;
    ASSERT_TRUE(Arrived(95, &words));
    // The first click checks the box and sends the title's index. The second clears it, and that
    // message carries no title.
    EXPECT_EQ(words, (Words{95, 4}));
    ClickRow(4);
    ASSERT_TRUE(Arrived(96, &words));
    EXPECT_EQ(words, (Words{96}));
    // The server's answer checks the box of the tier shown.
    ServerChar(245, {PLAYER, 1u});
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(TitleRow(4), ATTRIB_TITLE_CHILD_CHECK), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
}

}  // namespace
