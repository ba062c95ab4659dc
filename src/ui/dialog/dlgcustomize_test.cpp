/*
 * Runs the customisation page against a fake game screen of three windows and checks its handles,
 * boxes and buttons, and what it writes to the window preferences. The fixture builds the screen
 * and registers the window answer first. A test then sets the preferences it wants and calls Open,
 * because the placements found at that moment become the page's undo baseline. From there the
 * tests click controls or write preferences directly, and read the outcome from the buttons and
 * the same preference calls.
 */
#include "ui/dialog/dlgcustomize.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frnonclient.h"
#include "ui/controls/uictlplace.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"
#include "ui/dialog/testsupport/dlgwindowquery.h"

namespace {

// Three game windows: two the player may hide, one always shown.
constexpr int32_t CODES[] = {11, 12, 13};
// Parallel to CODES and PREFS: a 1 marks a window the player may not hide, which gets a placement
// handle but no check box.
constexpr uint8_t FORCED[] = {0, 0, 1};
constexpr uint32_t PREFS[] = {20, 21, 22};
// Window i's handle is the screen's child 100 + i, clear of the windows' own codes 11 to 13.
constexpr int32_t FIRST_HANDLE = 100;

class DlgCustomizeTest : public DlgOptTest {
protected:
    void SetUp() override {
        DlgOptTest::SetUp();
        screen = Make(DlgTestWindowsProc, 0, {0, 0, 800, 600});
        for (int32_t code : CODES) {
            const FrameId window = FrameCreate(screen, 0, code, FrameTestBoxProc, 0, nullptr);
            // The second window stays untitled, so a box must also appear for a window without a
            // title to name it.
            if (code != CODES[1])
                FrameSetTitle(window, TextEncodeId(uint32_t(7000 + code)));
        }
        const GmViewHudCustomize answer{screen, 3, CODES, FORCED, PREFS, FIRST_HANDLE};
        DlgTestSetWindows(&answer);
    }
    void TearDown() override {
        // A test may have destroyed the page itself, so the frame's validity is checked before
        // destroying it here. The page goes while the answer and the base fixture are still in
        // place.
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        DlgTestSetWindows(nullptr);
        DlgOptTest::TearDown();
    }
    // Call it after the starting preferences are set. The list is the view's inner page, which is
    // the parent of the check boxes; looking them up on the view itself would miss them.
    void Open() {
        page = Make(DlgCustomizeProc, 0, {0, 0, 400, 500});
        list = CtlViewGetPage(FrameGetChild(page, DLG_CUSTOMIZE_CHILD_LIST));
    }
    bool Enabled(int32_t code) const { return FrameIsEnabled(FrameGetChild(page, code)); }
    void Click(int32_t code) const { CtlSendMsg70(FrameGetChild(page, code)); }
    static PrefWindow Window(uint32_t pref) {
        PrefWindow w;
        PrefGetWindow(pref, &w);
        return w;
    }

    FrameId screen = 0, page = 0, list = 0;
};

TEST_F(DlgCustomizeTest, EveryWindowGetsAHandleAndTheHideableOnesABoxBoundToTheirShownBit) {
    // The two hideable windows start in opposite states, so a box that ignored its bit would fail
    // one of the checks below.
    PrefSetWindowShown(PREFS[1], true);
    PrefSetWindowShown(PREFS[0], false);
    FrameTestRecorder ended({UI_MSG_CUSTOMIZE_END}, 0);
    Open();
    EXPECT_EQ(g_dlgTestWindowQueries, 1u);
    // A placement editor per window, hidden until the page shows them.
    for (int32_t i = 0; i < 3; ++i) {
        const FrameId handle = FrameGetChild(screen, FIRST_HANDLE + i);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(FrameHasClass(handle, UiCtlPlaceProc));
        EXPECT_FALSE(FrameIsShown(handle));
    }
    // A box per hideable window, named by the window's title.
    const FrameId box0 = FrameGetChild(list, int32_t(PREFS[0])), box1 = FrameGetChild(list, int32_t(PREFS[1]));
    ASSERT_TRUE(box0 && box1);
    EXPECT_FALSE(FrameGetChild(list, int32_t(PREFS[2])));
    EXPECT_FALSE(CtlSendMsg72Get(box0));
    EXPECT_TRUE(CtlSendMsg72Get(box1));
    // The box writes the bit, and follows it when something else does.
    CtlSendMsg70(box0);
    EXPECT_TRUE(PrefGetWindowShown(PREFS[0]));
    PrefSetWindowShown(PREFS[1], false);
    EXPECT_FALSE(CtlSendMsg72Get(box1));

    // Destroyed here rather than in TearDown, so that the end broadcast can be counted and the
    // handles looked up afterwards.
    FrameDestroy(page);
    EXPECT_EQ(ended.notices.size(), 1u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(FrameGetChild(screen, FIRST_HANDLE + i));
}

TEST_F(DlgCustomizeTest, MovingAWindowAndMovingItBackDisablesUndoAgain) {
    Open();
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESTORE));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
    const PrefWindow start = Window(PREFS[1]);
    // Each step: record written for the second window, restore and undo
    // enabled afterwards.
    struct Step {
        PrefWindow record;
        bool restore, undo;
    };
    // The steps build on one another, with no reset between them. The offsets in the last one are
    // below one half: on a whole coordinate such as 100, the values 100.3, 99.8 and 100.4 all
    // round to 100. Restore goes off along with undo there because the window was at its default
    // when the page opened.
    const Step steps[] = {
        {{12, 100, 200, 300, 400}, true, true},
        {{12, 110.4f, 200, 300, 400}, true, true},
        // Back where it was, give or take what rounding hides.
        {{start.flags, start.coord1 + 0.3f, start.coord2 - 0.2f, start.coord3 + 0.4f, start.coord4}, false, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        PrefSetWindow(PREFS[1], steps[i].record);
        EXPECT_EQ(Enabled(DLG_CUSTOMIZE_CHILD_RESTORE), steps[i].restore) << i;
        EXPECT_EQ(Enabled(DLG_CUSTOMIZE_CHILD_UNDO), steps[i].undo) << i;
    }
    // Windows that are not the page's leave the buttons alone.
    PrefSetWindow(40, {12, 1, 2, 3, 4});
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
}

TEST_F(DlgCustomizeTest, RestoreThenUndoReturnsEveryWindow) {
    // Written before Open, so these are the undo baseline: restore starts enabled because they
    // differ from the defaults, while undo has nothing to take back. The 300.6 checks that undo
    // returns the unrounded coordinate.
    const PrefWindow placed[] = {{13, 10, 20, 210, 120}, {12, 300.6f, 40, 500, 240}, {13, 5, 5, 50, 50}};
    for (size_t i = 0; i < std::size(PREFS); ++i)
        PrefSetWindow(PREFS[i], placed[i]);
    Open();
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESTORE));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));

    Click(DLG_CUSTOMIZE_CHILD_RESTORE);
    for (uint32_t pref : PREFS)
        EXPECT_TRUE(PrefIsWindowDefault(pref)) << pref;
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESTORE));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));

    Click(DLG_CUSTOMIZE_CHILD_UNDO);
    for (size_t i = 0; i < std::size(PREFS); ++i) {
        const PrefWindow now = Window(PREFS[i]);
        EXPECT_EQ(now.flags, placed[i].flags) << i;
        EXPECT_FLOAT_EQ(now.coord1, placed[i].coord1) << i;
        EXPECT_FLOAT_EQ(now.coord4, placed[i].coord4) << i;
    }
    // The buttons are back in the state they had on opening.
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESTORE));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
}

TEST_F(DlgCustomizeTest, WithoutAnAnswerThePageIsEmptyAndBothButtonsRestDisabled) {
    DlgTestSetWindows(nullptr);
    Open();
    EXPECT_FALSE(FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0));
    EXPECT_FALSE(FrameGetChild(screen, FIRST_HANDLE));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESTORE));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_UNDO));
}

}  // namespace
