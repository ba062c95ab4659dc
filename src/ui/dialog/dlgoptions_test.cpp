/*
 * Checks the options window in its three variants: in the game, before the game and for
 * customising. Each test opens a window through the fixture, acts on it with tab clicks or move
 * and resize messages, and reads back the selected page, the broadcasts, the stored preferences or
 * the frame rectangles. The remembered page and the stored place outlive a window, so tests that
 * open several in turn check what passes from one to the next.
 */
#include "ui/dialog/dlgoptions.h"

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frrect.h"
#include "pref/prapi.h"
#include "ui/dialog/dlgcustomize.h"
#include "ui/dialog/dlgkey.h"
#include "ui/dialog/dlgoptgeneral.h"
#include "ui/dialog/dlgoptgraphics.h"
#include "ui/dialog/dlgoptsound.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"

namespace {

constexpr uint32_t GAME = FRAME_STYLE_POPUP;
constexpr uint32_t PREGAME = FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_PREGAME;
constexpr uint32_t CUSTOMIZE = FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_CUSTOMIZE;

class DlgOptionsTest : public DlgOptTest {
protected:
    void SetUp() override {
        DlgOptTest::SetUp();
        // The remembered page outlives a window, so without this reset a test's first page would
        // depend on the test run before it.
        DlgOptionsResetRememberedPage();
    }
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        DlgOptTest::TearDown();
    }
    // Placed at rect, or where the window places itself when rect is empty.
    void Open(uint32_t styles, FrameRect rect = {100, 100, 600, 500}) {
        // One window is open at a time. Nothing is reset here, so the next window finds the
        // remembered page and the stored place left by the last.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        if (rect.x1 > rect.x0)
            window = Make(DlgOptionsProc, styles, rect);
        else
            window = FrameCreate(parent, styles, 0, DlgOptionsProc, 0, nullptr);
        pages = FrameGetChild(window, DLG_OPTIONS_CHILD_PAGES);
    }
    int32_t Selected() const {
        // -1 is no page, so an unanswered message fails the comparison.
        int32_t page = -1;
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        return page;
    }
    // A click on a page's tab, as the player makes it.
    void ClickTab(int32_t page) const { FrameNotifyParent(FrameGetChild(pages, ~page), CTLBTN_NOTIFY_CLICK, 0, 0); }

    FrameId window = 0, pages = 0;
};

TEST_F(DlgOptionsTest, EachVariantBuildsItsPagesAndTheGameOnlyOnesStayDisabledBeforeTheGame) {
    // Indexed by page number: the order must follow the page constants.
    const FrameProc procs[DLG_OPTIONS_PAGES] = {DlgOptGeneralProc, DlgOptGraphicsProc, DlgOptSoundProc, DlgKeyProc,
                                                DlgCustomizeProc};
    for (const uint32_t styles : {GAME, PREGAME}) {
        Open(styles);
        ASSERT_TRUE(FrameGetChild(window, DLG_OPTIONS_CHILD_VERSION));
        const bool pregame = styles == PREGAME;
        for (int32_t page = 0; page < DLG_OPTIONS_PAGES; ++page) {
            const bool gameOnly = page >= DLG_OPTIONS_PAGE_KEYS;
            EXPECT_EQ(bool(CtlPageIsPageEnabled(pages, page)), !(pregame && gameOnly)) << styles << "/" << page;
            // A disabled page still has a frame; what it lacks is the page's own procedure.
            const FrameId frame = DlgOptionsGetPageFrame(window, page);
            ASSERT_TRUE(frame) << page;
            EXPECT_EQ(bool(FrameHasClass(frame, procs[page])), !(pregame && gameOnly)) << styles << "/" << page;
            // The first three pages scroll: their procedure sits inside a view.
            EXPECT_EQ(CtlPageGetPageFrame(pages, page) != frame, !gameOnly) << page;
        }
    }
}

TEST_F(DlgOptionsTest, OpensOnTheRememberedPageAndAnnouncesTheCustomisationPage) {
    FrameTestRecorder heard({UI_MSG_CUSTOMIZE_ACTIVE}, sizeof(uint32_t));
    // Each step: window variant (0 = keep the open one), tab clicked (-1 =
    // none), page selected afterwards, broadcast values heard, page
    // remembered afterwards.
    struct Step {
        uint32_t open;
        int32_t click;
        int32_t selected;
        std::vector<uint32_t> heard;
        int32_t remembered;
    };
    // The steps share one state and depend on their order. Step 5 leaves page 4 remembered, the
    // pre-game window shows page 0 without overwriting it, and the click in step 7 then makes it
    // 1, which the last step opens on.
    const Step steps[] = {
        {GAME, -1, 0, {0}, 0},
        {0, 3, 3, {0}, 3},
        {0, 4, 4, {1}, 4},  // to the customisation page and away again
        {0, 2, 2, {0}, 2},
        {GAME, -1, 2, {0}, 2},
        {0, 4, 4, {1}, 4},
        // Before the game page 4 is disabled: the window stays on page 0.
        {PREGAME, -1, 0, {}, 4},
        {0, 1, 1, {0}, 1},
        // The customisation window starts on page 4 and leaves the
        // remembered page alone.
        {CUSTOMIZE, -1, 4, {1}, 1},
        {0, 0, 0, {0}, 1},
        {GAME, -1, 1, {0}, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        // Each step is compared with its own broadcasts alone.
        heard.notices.clear();
        if (s.open)
            Open(s.open);
        // A tab's child code is the complement of its page number, so page 3 is clicked through
        // child -4.
        if (s.click >= 0)
            ClickTab(s.click);
        EXPECT_EQ(Selected(), s.selected) << i;
        EXPECT_EQ(Words(heard), s.heard) << i;
        EXPECT_EQ(DlgOptionsGetRememberedPage(), s.remembered) << i;
    }
}

TEST_F(DlgOptionsTest, MovingTheWindowStoresItsPlaceForTheNextWindowOfTheSameVariant) {
    PrefWindow pregameBefore;
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW_PREGAME, &pregameBefore);
    // Set beforehand to show that storing a place keeps this flag.
    PrefSetWindowShown(DLG_OPTIONS_PREF_WINDOW, true);
    Open(GAME, {120, 80, 520, 380});
    Update();
    Send(window, FRAME_MSG_MOVE_END, nullptr);
    PrefWindow stored;
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW, &stored);
    // The parent is 600 high: the rectangle is kept measured from its top.
    EXPECT_EQ(stored.flags, DLG_OPTIONS_PLACEMENT_FLAGS | PREF_WINDOW_SHOWN);
    EXPECT_FLOAT_EQ(stored.coord1, 120);
    // Bottom edge 380 is kept as 220 and top edge 80 as 520.
    EXPECT_FLOAT_EQ(stored.coord2, 600 - 380);
    EXPECT_FLOAT_EQ(stored.coord3, 520);
    EXPECT_FLOAT_EQ(stored.coord4, 600 - 80);
    PrefWindow pregameAfter;
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW_PREGAME, &pregameAfter);
    EXPECT_TRUE(PrefWindowEqual(pregameAfter, pregameBefore));

    // The next game window opens there; the pre-game one keeps its own
    // place.
    Open(GAME, {});
    Update();
    const FrameRect placed = FrameGetFrameRect(window);
    EXPECT_FLOAT_EQ(placed.x0 - FrameGetFrameRect(parent).x0, 120);
    EXPECT_FLOAT_EQ(placed.y0 - FrameGetFrameRect(parent).y0, 80);
    EXPECT_FLOAT_EQ(placed.x1 - placed.x0, 400);
    EXPECT_FLOAT_EQ(placed.y1 - placed.y0, 300);
    Open(PREGAME, {});
    Update();
    // A width other than 400 shows that the game window's place was not taken over.
    EXPECT_NE(FrameGetFrameRect(window).x1 - FrameGetFrameRect(window).x0, 400);

    // Resizing stores too.
    FrameSetRect(window, {10, 20}, {310, 220});
    Update();
    Send(window, FRAME_MSG_RESIZE_END, nullptr);
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW_PREGAME, &stored);
    // The shown flag was set for the game window's preference alone, so it is absent here.
    EXPECT_EQ(stored.flags, DLG_OPTIONS_PLACEMENT_FLAGS);
    // The second argument of FrameSetRect is a size: left edge 10 plus width 310 gives 320.
    EXPECT_FLOAT_EQ(stored.coord3, 320);
}

TEST_F(DlgOptionsTest, TheVersionLineSitsOnTopAndThePagesFillTheRest) {
    Open(GAME, {0, 0, 500, 400});
    CtlTextSetText(FrameGetChild(window, DLG_OPTIONS_CHILD_VERSION), u"Build 1 Ks");
    Update();
    const FrameRect client = FrameGetClientRect(window);
    const FrameRect line = FrameGetFrameRect(FrameGetChild(window, DLG_OPTIONS_CHILD_VERSION));
    const FrameRect tabs = FrameGetFrameRect(pages);
    EXPECT_FLOAT_EQ(line.y1, client.y1);
    // Without this an empty line of no height would pass the other checks.
    EXPECT_GT(line.y1, line.y0);
    // Y grows upwards, so the tabs' top edge meets the line's bottom edge.
    EXPECT_FLOAT_EQ(tabs.y1, line.y0);
    EXPECT_FLOAT_EQ(tabs.y0, client.y0);
    EXPECT_FLOAT_EQ(tabs.x1 - tabs.x0, client.x1 - client.x0);
}

}  // namespace
