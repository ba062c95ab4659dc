/*
 * Opens the chart window over a simulated character client and checks what the player's actions
 * and new score data do to it. The fixture writes the game's forms to a temporary file, loads it,
 * and resets the remembered score type around each test. Tests then push slices through the feed
 * or send child notifications to the chart, and compare the scroll bar with the history, which
 * must always show the same position.
 */
#include "ui/game/score/scorecharttop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "ksdata/datashell.h"
#include "ui/game/score/scorehistory.h"
#include "ui/game/score/testsupport/scoretestfeed.h"

namespace {

class ScoreChartTest : public CtlTest {
protected:
    // The world is made before the feed and the forms are loaded before any chart is opened, since
    // the chart sets its form while it is being created.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        feed = std::make_unique<ScoreTestFeed>();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("scorechart");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        ScoreChartResetLastScoreType();
    }
    // Destroys the chart first, while the world and the feed still exist, then drops the forms and
    // deletes the file. The type is reset again so that no choice reaches a later test.
    void TearDown() override {
        if (chart)
            FrameDestroy(chart);
        feed.reset();
        world.reset();
        FrameFormReset();
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        ScoreChartResetLastScoreType();
        CtlTest::TearDown();
    }
    // Can be called again to reopen the window. Update lets the layout run, and it is the
    // history's layout that reports the first scroll range.
    void Open() {
        if (chart)
            FrameDestroy(chart);
        chart = Make(ScoreChart, 0, {0, 0, 512, 300});
        Update();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(chart, code); }
    int32_t Pos() const {
        int32_t pos = 0;
        Send(Child(SCORE_CHART_CHILD_SCROLL), CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
        return pos;
    }
    int32_t Max() const { return CtlScrollGetRange(Child(SCORE_CHART_CHILD_SCROLL)).max; }
    // Sends the chart the notification as if the child had raised it, so the test needs no mouse
    // input.
    void Notify(int32_t code, int32_t notify, intptr_t param) {
        const FrameMsgNotify n{Child(code), code, notify, param, 0};
        Send(chart, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // Two teams with the same number of samples, at steady values of 100 and 50.
    std::vector<std::vector<uint32_t>> Slices(uint32_t count) {
        return {std::vector<uint32_t>(count, 100), std::vector<uint32_t>(count, 50)};
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ScoreTestFeed> feed;
    std::u16string m_formPath;
    FrameId chart = 0;
};

TEST_F(ScoreChartTest, LaysOutFromItsFormAndRemembersTheScoreType) {
    Open();
    const FrameRect history = FrameGetFrameRect(Child(SCORE_CHART_CHILD_HISTORY));
    EXPECT_FLOAT_EQ(history.x1 - history.x0, 512);
    EXPECT_FLOAT_EQ(history.y1 - history.y0, 256);
    EXPECT_TRUE(FrameGetChildByName(chart, u"ScoreDroplist"));
    EXPECT_TRUE(FrameGetChildByName(chart, u"Scrollbar"));
    // The first opening shows type 2, the first item.
    EXPECT_EQ(CtlDropListGetCount(Child(SCORE_CHART_CHILD_DROPLIST)), 3u);
    EXPECT_EQ(CtlDropListGetSelection(Child(SCORE_CHART_CHILD_DROPLIST)), 0);
    EXPECT_EQ(ScoreHistoryGetScoreType(Child(SCORE_CHART_CHILD_HISTORY)), 2u);
    // Item 2 is the last entry of SCORE_CHART_TYPES, whose value is type 1.
    Notify(SCORE_CHART_CHILD_DROPLIST, CTL_DROPLIST_NOTIFY_SELECTED, 2);
    EXPECT_EQ(ScoreHistoryGetScoreType(Child(SCORE_CHART_CHILD_HISTORY)), 1u);
    // The next opening shows the type chosen last.
    Open();
    EXPECT_EQ(CtlDropListGetSelection(Child(SCORE_CHART_CHILD_DROPLIST)), 2);
    EXPECT_EQ(ScoreHistoryGetScoreType(Child(SCORE_CHART_CHILD_HISTORY)), 1u);
    world->TakeLog();
    // Item 7 is outside the three entries: the choice must be dropped with one log line, and the
    // remembered type stays 1.
    Notify(SCORE_CHART_CHILD_DROPLIST, CTL_DROPLIST_NOTIFY_SELECTED, 7);
    EXPECT_EQ(ScoreChartGetLastScoreType(), 1u);
    EXPECT_EQ(world->TakeLog().size(), 1u);
}

TEST_F(ScoreChartTest, FollowsNewSlicesAtTheEndAndOnlyWidensWhenScrolledBack) {
    ASSERT_TRUE(feed->History(Slices(300)));
    Open();
    // Range 88: the bar reaches 120 and, at the end, the chart follows to
    // the new maximum, never beyond it.
    EXPECT_EQ(Max(), 120);
    EXPECT_EQ(Pos(), 120);
    EXPECT_EQ(ScoreHistoryGetScroll(Child(SCORE_CHART_CHILD_HISTORY)), 120u);
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(feed->Slice({100, 50}));
        EXPECT_LE(Pos(), Max());
        // The view may trail the end, because the chart moves only once the maximum is more than a
        // step ahead.
        EXPECT_GE(Pos(), Max() - 2 * SCORE_CHART_STEP);
    }
    // 320 slices give 2 * 320 - 512 = 128, plus the step of 32 makes 160. The position jumped from
    // 120 to 154 when the maximum first passed 152, and the last few slices were too few for
    // another jump.
    EXPECT_EQ(Max(), 160);
    EXPECT_EQ(Pos(), 154);
    // Scrolled back, new data only widens the range.
    Notify(SCORE_CHART_CHILD_SCROLL, CTL_SCROLL_NOTIFY_GOTO, 10);
    EXPECT_EQ(ScoreHistoryGetScroll(Child(SCORE_CHART_CHILD_HISTORY)), 10u);
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_TRUE(feed->Slice({100, 50}));
    // 360 slices give 720 - 512 + 32 = 240, while position 10 is far below the old end and so
    // stays.
    EXPECT_EQ(Max(), 240);
    EXPECT_EQ(Pos(), 10);
}

TEST_F(ScoreChartTest, ScrollBarStepsAndPagesMoveTheChart) {
    ASSERT_TRUE(feed->History(Slices(600)));
    Open();
    // 600 slices put the maximum at 1200 - 512 + 32 = 720, so none of the moves below meets an end
    // of the range.
    Notify(SCORE_CHART_CHILD_SCROLL, CTL_SCROLL_NOTIFY_GOTO, 200);
    const struct {
        int32_t notify;
        int32_t pos;
    } rows[] = {{CTL_SCROLL_NOTIFY_STEP_UP, 232},
                {CTL_SCROLL_NOTIFY_STEP_DOWN, 200},
                {CTL_SCROLL_NOTIFY_PAGE_UP, 328},
                {CTL_SCROLL_NOTIFY_PAGE_DOWN, 200}};
    for (const auto &row : rows) {
        Notify(SCORE_CHART_CHILD_SCROLL, row.notify, 0);
        EXPECT_EQ(Pos(), row.pos) << row.notify;
        EXPECT_EQ(ScoreHistoryGetScroll(Child(SCORE_CHART_CHILD_HISTORY)), uint32_t(row.pos));
    }
    // Message 70 reaches the history's series.
    const ScoreHistoryEnable off{0, 0};
    EXPECT_EQ(Send(chart, SCORE_CHART_MSG_ENABLE, &off), 0);
}

}  // namespace
