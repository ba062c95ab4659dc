/*
 * Exercises the score summary banner from outside, through frame messages and child lookups. The
 * fixture creates the banner from a first record, sends it newer ones, and lays it out again after
 * each, so the checks see the finished children. One test covers the switch between the single
 * white line and the two team halves. The other covers which line flashes, using the counts the
 * banner keeps for each team.
 */
#include "ui/game/score/scoresummary.h"

#include <gtest/gtest.h>

#include "char/cli/charclirelay.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"

namespace {

class ScoreSummaryTest : public CtlTest {
protected:
    void TearDown() override {
        // A banner still at 0 was never opened. An open one is destroyed before the base fixture
        // takes down its own state.
        if (banner)
            FrameDestroy(banner);
        CtlTest::TearDown();
    }
    // The record travels by address in the create parameter, so it must outlive this call.
    void Open(const UiRecord158 &r) {
        banner = Make(ScoreSummaryProc, 0x100, {0, 0, 400, 60}, reinterpret_cast<uintptr_t>(&r));
        Update();
    }
    void Set(const UiRecord158 &r) {
        Send(banner, SCORE_SUMMARY_MSG_SET, &r);
        Update();
    }
    uint32_t Colour(int32_t code) const {
        uint32_t argb = 0;
        Send(FrameGetChild(banner, code), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    FrameId banner = 0;
};

TEST_F(ScoreSummaryTest, NoTeamColourShowsOneWhiteLineAnyShowsTwoHalves) {
    const UiRecord158 none{0, TextEncodeId(101), 0, TextEncodeId(102), 0};
    Open(none);
    EXPECT_NE(FrameGetChild(banner, SCORE_SUMMARY_CHILD_SINGLE), 0u);
    EXPECT_EQ(FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM1), 0u);
    EXPECT_EQ(Colour(SCORE_SUMMARY_CHILD_SINGLE), SCORE_SUMMARY_SINGLE_COLOR);
    // Only the second team has a colour here, which is already enough for the two-line form.
    const UiRecord158 teams{0, TextEncodeId(101), 3, TextEncodeId(102), 0};
    Set(teams);
    const FrameId one = FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM1);
    const FrameId two = FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM2);
    ASSERT_NE(one, 0u);
    ASSERT_NE(two, 0u);
    EXPECT_EQ(Colour(SCORE_SUMMARY_CHILD_TEAM2), ConstColorGetTeamTextColor(3));
    const FrameRect a = FrameGetFrameRect(one), b = FrameGetFrameRect(two);
    // The banner is 400 wide, so each half is 200 and the second starts where the first ends.
    EXPECT_FLOAT_EQ(a.x1 - a.x0, 200);
    EXPECT_FLOAT_EQ(b.x0, a.x1);
    EXPECT_FLOAT_EQ(a.y1 - a.y0, b.y1 - b.y0);
    // The two-team form keeps an earlier single line beneath it.
    EXPECT_NE(FrameGetChild(banner, SCORE_SUMMARY_CHILD_SINGLE), 0u);
    // Back to no colour: the team lines go.
    Set(none);
    EXPECT_EQ(FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM1), 0u);
    EXPECT_EQ(FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM2), 0u);
}

TEST_F(ScoreSummaryTest, TheFirstSummaryNeverFlashesALaterOneOnlyTheChangedLine) {
    const UiRecord158 first{1, TextEncodeId(101), 2, TextEncodeId(102), 0};
    Open(first);
    EXPECT_EQ(ScoreSummaryGetFlashCount(banner, 0), 0u);
    EXPECT_EQ(FrameGetChild(banner, SCORE_SUMMARY_CHILD_PULSE1), 0u);
    // Only the second text differs, 102 to 103, so team index 1 flashes and index 0 stays at rest.
    const UiRecord158 second{1, TextEncodeId(101), 2, TextEncodeId(103), 0};
    Set(second);
    EXPECT_EQ(ScoreSummaryGetFlashCount(banner, 0), 0u);
    EXPECT_EQ(ScoreSummaryGetFlashCount(banner, 1), 1u);
    EXPECT_NE(FrameGetChild(banner, SCORE_SUMMARY_CHILD_PULSE2), 0u);
    // An absent text empties its copy, so it counts as a change once.
    const UiRecord158 third{1, nullptr, 2, TextEncodeId(103), 0};
    Set(third);
    // Sending the same record again changes nothing, so the first line's count must stay at 1.
    Set(third);
    EXPECT_EQ(ScoreSummaryGetFlashCount(banner, 0), 1u);
    EXPECT_EQ(ScoreSummaryGetFlashCount(banner, 1), 1u);
    // Text that is not coded text from the server shows nothing, and a large colour id uses the last colour.
    const char16_t bad[] = {0x0001, 0};
    const UiRecord158 hostile{40, bad, 0, nullptr, 0};
    Set(hostile);
    // Colour id 40 must come out the same as id 7.
    EXPECT_EQ(Colour(SCORE_SUMMARY_CHILD_TEAM1), ConstColorGetTeamTextColor(7));
}

}  // namespace
