/*
 * Tests the page control through frames and messages: which page shows after a click, what the
 * parent hears, and how tabs and pages are laid out. The fixture's numbered test classes have
 * hooks that can answer a message before the control does. Skinned uses them to fix the metrics
 * and to take tab widths from tabWidths, so expected sizes follow from plain sums. A layout test
 * fills tabWidths, adds its pages and calls Update before it reads sizes.
 */
#include "engine/controls/ctlpage.h"

#include <map>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"

namespace {

class CtlPageTest : public CtlTest {
protected:
    void TearDown() override {
        // Hooks stay set until they are reset here, and some capture the fixture or a test's local
        // vector. They go before the base teardown, so that no later message reaches a captured
        // object that is gone.
        for (int n = 2; n < 7; ++n)
            FrameTestGetClass(n) = FrameTestClass{};
        CtlTest::TearDown();
    }
    FrameId Add(FrameId ctl, int32_t code) {
        return CtlPageAddPage(ctl, {nullptr, 0, code, g_frameTestProcs[1], 0});
    }
    // A skin on the control whose tabs measure as the table says and whose
    // pages get class 5 while the tab row is hidden, class 6 otherwise.
    FrameId Skinned(uint32_t styles, FrameRect rect) {
        FrameTestGetClass(3).base = CtlPageProc;
        FrameTestGetClass(3).hook = [](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->msgId != CTL_PAGE_MSG_TAB_METRICS)
                return FRAME_TEST_PASS;
            // Margin and page gap are 0, the tab gap is 1 and the tab height 20, so a 200-high
            // control with one row leaves 180 for its page.
            const bool hidden = FrameMsgValue(msg) != 0;
            *static_cast<CtlPageMetrics *>(out) = {hidden ? g_frameTestProcs[5] : g_frameTestProcs[6],
                                                    g_frameTestProcs[4], 0, 1, 0, 20, 0};
            return 0;
        };
        FrameTestGetClass(4).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_GET_INSETS)
                return 0;  // insets stay zero
            if (hdr->msgId == FRAME_MSG_MEASURE) {
                const auto *m = static_cast<const FrameMsgMeasure *>(msg);
                // ~ turns the tab's child code back into the page code: tab -3 reads tabWidths[2].
                // A code missing from the map measures 0.
                m->size[0] = tabWidths[~FrameGetChildCode(hdr->frameId)];
                m->size[1] = 20;
                return 0;
            }
            return FRAME_TEST_PASS;
        };
        return Make(g_frameTestProcs[3], styles, rect);
    }
    static float Width(FrameId f) {
        const FrameRect r = FrameGetFrameRect(f);
        return r.x1 - r.x0;
    }
    static float Height(FrameId f) {
        const FrameRect r = FrameGetFrameRect(f);
        return r.y1 - r.y0;
    }
    static int32_t Selected(FrameId ctl) {
        // Starts from a value no page code can have, so an unanswered message can't pass for page
        // 0.
        int32_t code = -2;
        FrameSendMsg(ctl, CTL_PAGE_MSG_GET_SELECTED, nullptr, &code);
        return code;
    }
    void Click(FrameId tab) {
        Mouse(tab, FRAME_MSG_MOUSE_DOWN, 0, {2, 2}, tab, 1);
        Mouse(tab, FRAME_MSG_MOUSE_UP, 0, {2, 2}, tab);
    }
    std::map<int32_t, float> tabWidths;
};

TEST_F(CtlPageTest, FirstPageIsSelectedQuietlyAndTabClicksSwitchPages) {
    const FrameId ctl = Make(CtlPageProc, 0, {0, 0, 300, 200});
    const FrameId pages[3] = {Add(ctl, 0), Add(ctl, 1), Add(ctl, 2)};
    const FrameId tabs[3] = {FrameGetChild(ctl, ~0), FrameGetChild(ctl, ~1), FrameGetChild(ctl, ~2)};
    Update();
    EXPECT_EQ(Selected(ctl), 0);
    EXPECT_TRUE(FrameIsShown(pages[0]));
    EXPECT_FALSE(FrameIsShown(pages[1]));
    EXPECT_EQ(CtlSendMsg72Get(tabs[0]), 1u);
    EXPECT_TRUE(Codes().empty());

    Click(tabs[1]);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, CTL_PAGE_NOTIFY_SELECTED);
    EXPECT_EQ(notices[0].param1, 1);
    notices.clear();
    EXPECT_TRUE(FrameIsShown(pages[1]));
    EXPECT_FALSE(FrameIsShown(pages[0]));
    EXPECT_EQ(CtlSendMsg72Get(tabs[0]), 0u);
    EXPECT_EQ(CtlSendMsg72Get(tabs[1]), 1u);
    Click(tabs[1]);  // already selected
    // Sent to the page control, 71 disables a tab, 72 enables it and 77 selects without a
    // notification; the 72 read from a tab above is the tab's own message.
    CtlSendMsg71Arg(ctl, 2);
    EXPECT_EQ(CtlPageIsPageEnabled(ctl, 2), 0);
    Click(tabs[2]);  // disabled
    EXPECT_TRUE(Codes().empty());
    CtlSendMsg72Arg(ctl, 2);
    Click(tabs[2]);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{CTL_PAGE_NOTIFY_SELECTED});
    CtlSendMsg77Arg(ctl, 0);
    EXPECT_EQ(Selected(ctl), 0);
    EXPECT_TRUE(Codes().empty());

    EXPECT_EQ(CtlPageGetPageFrame(ctl, 1), pages[1]);
    EXPECT_EQ(CtlPageGetPageCode(ctl, ~2), 2);
    // ~2 is -3, a tab code; 2 is not negative, so the assertion stops the call.
    EXPECT_DEATH(CtlPageGetPageCode(ctl, 2), "IsBtnCode");
}

TEST_F(CtlPageTest, PageNotificationsReachTheParentWithTheirPageCode) {
    std::vector<CtlPageNotify> heard;
    FrameTestGetClass(2).hook = [&heard](const FrameMsgHdr *hdr, const void *msg, void *) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyCode == CTL_PAGE_NOTIFY_PAGE_NOTIFY)
            heard.push_back(*reinterpret_cast<const CtlPageNotify *>(n->param1));
        return FRAME_TEST_PASS;
    };
    const FrameId box = Make(g_frameTestProcs[2], 0, {0, 0, 300, 200});
    const FrameId ctl = Make(CtlPageProc, 0, {0, 0, 300, 200}, 0, 0, box);
    // Codes 4 and 9 differ from the positions 0 and 1, so the check shows that the code is what
    // gets reported.
    Add(ctl, 4);
    const FrameId page = Add(ctl, 9);
    FrameNotifyParent(page, 12, 345, 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].pageCode, 9);
    EXPECT_EQ(heard[0].notifyCode, 12);
    EXPECT_EQ(heard[0].value, 345);
}

TEST_F(CtlPageTest, OneRowShrinksTheWidestTabsUntilTheRowFits) {
    struct Case {
        std::vector<float> preferred;
        float width;
        std::vector<float> placed;
    };
    // With three tabs in 150 units, those wider than 50 come out at 50, a third of the row, and
    // the 30 keeps its width; two tabs of 40 need no shrinking.
    const Case cases[] = {
        {{100, 80, 30}, 150, {50, 50, 30}},
        {{40, 40}, 150, {40, 40}},
        {{100, 100, 100}, 150, {50, 50, 50}},
    };
    for (const Case &c : cases) {
        const FrameId ctl = Skinned(0, {0, 0, c.width, 200});
        std::vector<FrameId> tabs;
        for (size_t i = 0; i < c.preferred.size(); ++i) {
            tabWidths[int32_t(i)] = c.preferred[i];
            Add(ctl, int32_t(i));
            tabs.push_back(FrameGetChild(ctl, ~int32_t(i)));
        }
        Update();
        std::vector<float> placed;
        for (FrameId tab : tabs)
            placed.push_back(Width(tab));
        EXPECT_EQ(placed, c.placed) << c.preferred.size();
        EXPECT_FLOAT_EQ(Height(CtlPageGetPageFrame(ctl, 0)), 180);
        FrameDestroy(ctl);
    }
}

TEST_F(CtlPageTest, SingleTabIsHiddenUntilASecondPageReclassesEverything) {
    tabWidths = {{0, 60}, {1, 60}};
    const FrameId ctl = Skinned(CTL_PAGE_STYLE_HIDE_SINGLE_TAB, {0, 0, 300, 200});
    const FrameId first = Add(ctl, 0);
    Update();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(ctl, ~0)));
    // A hidden row takes no height: the page has all 200 units, and 180 once the second tab brings
    // the row back.
    EXPECT_FLOAT_EQ(Height(first), 200);
    EXPECT_TRUE(FrameHasClass(first, g_frameTestProcs[5]));
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(ctl, 1000, 1000).h, 0);

    const FrameId second = Add(ctl, 1);
    Update();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(ctl, ~0)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(ctl, ~1)));
    EXPECT_FLOAT_EQ(Height(first), 180);
    // Showing the row changes the page class in the metrics, so class 5 must give way to class 6
    // even on the page that already existed.
    EXPECT_FALSE(FrameHasClass(first, g_frameTestProcs[5]));
    EXPECT_TRUE(FrameHasClass(first, g_frameTestProcs[6]));
    EXPECT_TRUE(FrameHasClass(second, g_frameTestProcs[6]));
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(ctl, 1000, 1000).h, 20);
}

TEST_F(CtlPageTest, MultiRowWrapsTabsAndGivesThePagesWhatIsLeft) {
    tabWidths = {{0, 90}, {1, 90}, {2, 90}, {3, 250}};
    const FrameId ctl = Skinned(CTL_PAGE_STYLE_MULTI_ROW, {0, 0, 200, 200});
    for (int32_t code = 0; code < 4; ++code)
        Add(ctl, code);
    Update();
    // y grows upwards here, so 180 is the top row of a 200-high control.
    std::vector<float> rows;
    for (int32_t code = 0; code < 4; ++code)
        rows.push_back(FrameGetFrameRect(FrameGetChild(ctl, ~code)).y0);
    EXPECT_EQ(rows, (std::vector<float>{180, 180, 160, 140}));  // 90+1+90+1 fits 200, the third does not
    EXPECT_FLOAT_EQ(Width(FrameGetChild(ctl, ~3)), 250);    // too wide for any row: kept whole
    EXPECT_FLOAT_EQ(Height(CtlPageGetPageFrame(ctl, 2)), 140);
    // At 1000 wide all four tabs would fit one row (3 x 90 + 250 + 3 gaps = 523); the expected 60
    // counts the rows of the 200-wide layout.
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(ctl, 1000, 1000).h, 60);  // two extra rows and the first
}

}  // namespace
