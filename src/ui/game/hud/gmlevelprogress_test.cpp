/*
 * Drives the experience bar through real frames and broadcast messages, with a character test
 * world supplying the statistics. Where a test depends on the state at creation, it sets the
 * statistics or the hint preference before making the bar, because creation reads both. Results
 * are read back from the progress child, the hint's placement, the stored flag and the notices the
 * parent received. The fixture clears the hint preference before and after each test, so a pending
 * hint does not carry over.
 */
#include "ui/game/hud/gmlevelprogress.h"

#include <gtest/gtest.h>

#include <memory>

#include "char/cli/charcliattrib.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclistat.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "base/rtl/rtltime.h"
#include "pref/prapi.h"

namespace {

// Outside the fixture because a frame procedure has no pointer to it; a test zeroes it before the
// part it counts.
uint32_t s_labels = 0;

// Pushed on the bar: counts the labels it is given.
int32_t LabelCounterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Only counts: the message is still passed on, so the bar behaves as usual.
    if (hdr->msgId == CTL_PROGRESS_MSG_SET_LABEL)
        ++s_labels;
    return FrameDefProc(hdr, msg, out);
}

class GmLevelProgressTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();
        PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 0);
        world = std::make_unique<CharCliTestWorld>();
    }
    void TearDown() override {
        // The bar goes before the world whose statistics its procedure reads. A test may have
        // destroyed it already, hence the validity check.
        if (bar && FrameIsValid(bar))
            FrameDestroy(bar);
        PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 0);
        world.reset();
        CtlTest::TearDown();
    }
    // Writes the context directly and sends no message, so a bar already made keeps its old
    // figures until the test broadcasts UI_MSG_STAT_CHANGED.
    static void SetStat(uint32_t stat, int32_t value) { CharCliContextGet()->stat[stat] = {value, value}; }
    void MakeBar(FrameRect rect = {100, 700, 400, 724}) {
        bar = Make(GmLevelProgressProc, 0, rect, 0, 79);
        Update();
    }
    // The progress child answers through the out pointer.
    uint32_t Bar(uint32_t msgId) const {
        uint32_t value = 0;
        FrameSendMsg(FrameGetChild(bar, GM_LEVEL_PROGRESS_CHILD_BAR), msgId, nullptr, &value);
        return value;
    }
    FrameId Hint() const { return FrameGetChild(bar, GM_LEVEL_PROGRESS_CHILD_HINT); }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId bar = 0;
};

TEST_F(GmLevelProgressTest, TheBarShowsTheStepToTheNextLevel) {
    struct Case {
        int32_t experience;
        uint32_t maximum, value;
    };
    // The bracket from 182600 is 15000 long, so 190100 lies 7500 into it. One point earlier,
    // 182599 still belongs to the bracket from 168000 and shows 14599 of 14600.
    const Case cases[] = {
        {0, 2000, 0},
        {182600, 15000, 0},
        {190100, 15000, 7500},
        {182599, 182600 - 168000, 182599 - 168000},
    };
    for (const Case &c : cases) {
        SetStat(0, c.experience);
        MakeBar();
        EXPECT_EQ(Bar(CTL_PROGRESS_MSG_GET_MAX), c.maximum) << c.experience;
        EXPECT_EQ(Bar(CTL_PROGRESS_MSG_GET_CURRENT), c.value) << c.experience;
        FrameDestroy(bar);
        // Zeroed so that TearDown does not look at a frame that is gone.
        bar = 0;
    }
}

TEST_F(GmLevelProgressTest, AnExperienceChangeUpdatesTheValueNotTheLabel) {
    SetStat(0, 2500);
    SetStat(9, 2);
    MakeBar();
    // Pushed after the bar is made, so the label set at creation is not counted.
    FramePushClass(FrameGetChild(bar, GM_LEVEL_PROGRESS_CHILD_BAR), LabelCounterProc, CLASS_FLAG_DISPATCHABLE);
    s_labels = 0;
    SetStat(0, 3000);
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(0), nullptr);
    // The bracket starts at 2000, so 3000 shows as 1000; a bar that missed the message would still
    // show 500.
    EXPECT_EQ(Bar(CTL_PROGRESS_MSG_GET_CURRENT), 1000u);
    EXPECT_EQ(s_labels, 0u);
    EXPECT_FALSE(PrefGetFlag(GM_LEVEL_PROGRESS_PREF_HINT));
    SetStat(9, 3);
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(9), nullptr);
    EXPECT_EQ(s_labels, 1u);
}

TEST_F(GmLevelProgressTest, MeasuresEightPercentOfItsLengthAtLeastFourThick) {
    struct Case {
        FrameSize offered, measured;
    };
    // In turn: 8 percent of 300 is 24; 8 percent of 400 is 32 but only 10 is offered; 8 percent of
    // 30 is 2.4, raised to 4; and 32 fits within the 100 offered.
    const Case cases[] = {
        {{300, 100}, {300, 24}},
        {{10, 400}, {10, 400}},
        {{30, 20}, {30, 4}},
        {{100, 400}, {32, 400}},
    };
    for (const Case &c : cases) {
        const FrameSize got = GmLevelProgressMeasure(c.offered.w, c.offered.h);
        EXPECT_FLOAT_EQ(got.w, c.measured.w) << c.offered.w << "x" << c.offered.h;
        EXPECT_FLOAT_EQ(got.h, c.measured.h) << c.offered.w << "x" << c.offered.h;
    }
}

TEST_F(GmLevelProgressTest, ALevelUpShowsTheHintUntilFollowedOrNoPointsAreLeft) {
    MakeBar();
    EXPECT_EQ(Hint(), 0u);
    // The message for statistic 9 is enough to raise the hint; no new level has to be written
    // first.
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(9), nullptr);
    EXPECT_TRUE(PrefGetFlag(GM_LEVEL_PROGRESS_PREF_HINT));
    ASSERT_NE(Hint(), 0u);
    // Its button clicked: the view hears 6 and the hint goes.
    FrameSendMsg(FrameGetChild(Hint(), 0), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_LEVEL_PROGRESS_NOTIFY_HINT, 0}}));
    EXPECT_FALSE(PrefGetFlag(GM_LEVEL_PROGRESS_PREF_HINT));
    EXPECT_EQ(Hint(), 0u);
    // Points left keep it; none left clears it.
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(9), nullptr);
    // Agent, then points left: the bar looks only at the second number.
    const uint32_t some[2] = {7, 3}, none[2] = {7, 0};
    FrameBroadcastMsg(UI_MSG_ATTRIB_POINTS, some, nullptr);
    EXPECT_NE(Hint(), 0u);
    FrameBroadcastMsg(UI_MSG_ATTRIB_POINTS, none, nullptr);
    EXPECT_EQ(Hint(), 0u);
    // A hint still pending is shown by the next bar.
    PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 1);
    // With the old bar gone, the hint found below can only come from the new bar's creation.
    FrameDestroy(bar);
    MakeBar();
    EXPECT_NE(Hint(), 0u);
}

TEST_F(GmLevelProgressTest, TheHintSitsBesideTheBarByItsCorner) {
    PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 1);
    // Flat, in the bottom right: above the bar, right-aligned, as wide as
    // the bar at least.
    MakeBar({900, 100, 910, 104});
    const FrameSize hint = FrameGetPreferredSize(Hint(), 0, 0);
    ASSERT_GT(hint.w, 10.0f) << "the test wants a hint wider than the bar";
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(Hint(), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.w, hint.w);
    EXPECT_FLOAT_EQ(pos.x, 10 - hint.w) << "sticks out to the left by the difference";
    // The bar is 4 high and the hint starts one unit past its upper edge.
    EXPECT_FLOAT_EQ(pos.y, 4 + 1);
    FrameDestroy(bar);
    // Flat, in the top left: below the bar, left-aligned.
    MakeBar({10, 700, 410, 724});
    FrameGetPlacement(Hint(), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 0);
    // Stretched to the bar's 400, as the preferred width is smaller.
    EXPECT_FLOAT_EQ(size.w, 400);
    // The height is the one measured on the first bar's hint; only the width depends on the bar.
    EXPECT_FLOAT_EQ(pos.y, -1 - hint.h);
    FrameDestroy(bar);
    // Upright: centred.
    MakeBar({10, 300, 18, 700});
    FrameGetPlacement(Hint(), &pos, &size, nullptr, nullptr);
    // The bar is 8 wide, so its middle is at 4 and half of the hint sticks out to each side of
    // that.
    EXPECT_FLOAT_EQ(pos.x, 4 - hint.w / 2);
}

}  // namespace
