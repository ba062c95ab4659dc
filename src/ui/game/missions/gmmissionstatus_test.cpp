/*
 * Drives the mission status HUD from outside: each test broadcasts party, tournament or mission
 * clock notices and then reads the boxes the HUD made, through their child codes, flags, texts and
 * rectangles. The fixture builds a test party, a listener frame and the HUD, in that order. The
 * listener records what the boxes' buttons broadcast and answers their question about button 2
 * from two file-wide variables, which SetUp resets so that no test sees another's values. Time
 * passes only when a test advances the frame timers, so the countdown checks do not depend on real
 * time.
 */
#include "ui/game/missions/gmmissionstatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclitourn.h"
#include "party/cli/pycliguide.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

// Pairs of message id and extra value, in the order they were heard. Tests compare the whole
// vector, so a second broadcast from one click would fail them too.
std::vector<std::pair<uint32_t, uint32_t>> s_broadcasts;
// Non-zero makes the box create button 2 disabled. It is read when the button is made, so a test
// sets it before the notice that raises the box.
uint32_t s_button2Answer = 0;

// Hears the boxes' broadcasts and answers the question of button 2.
int32_t ListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Both messages carry a pointer to the box's u32 extra, which is read here without a null
    // check, so anything that broadcasts them must pass one.
    if (hdr->msgId == GM_MISSION_STATUS_MSG_BUTTON_0 || hdr->msgId == GM_MISSION_STATUS_MSG_BUTTON_2)
        s_broadcasts.emplace_back(hdr->msgId, *static_cast<const uint32_t *>(msg));
    if (hdr->msgId == GM_MISSION_STATUS_MSG_BUTTON_2_ASK && out)
        *static_cast<uint32_t *>(out) = s_button2Answer;
    return FrameDefProc(hdr, msg, out);
}

class GmMissionStatusTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        party = std::make_unique<GmTestParty>();
        s_broadcasts.clear();
        s_button2Answer = 0;
        // The listener exists and is registered before the HUD, so it can already answer when the
        // first box asks about button 2.
        listener = FrameCreate(0, 0, 77, ListenerProc, 0, nullptr);
        for (uint32_t m : {GM_MISSION_STATUS_MSG_BUTTON_0, GM_MISSION_STATUS_MSG_BUTTON_2,
                           GM_MISSION_STATUS_MSG_BUTTON_2_ASK})
            FrameRegisterMsg(listener, m);
        // A wide, low HUD. The layout test resizes it, since the box positions depend on the
        // shape.
        hud = Make(GmMissionStatusProc, 0x300, {0, 0, 1024, 300});
        Update();
    }
    void TearDown() override {
        // The frames go before the party, so the HUD never outlives the party set up for it.
        FrameDestroy(hud);
        FrameDestroy(listener);
        party.reset();
        CtlTest::TearDown();
    }
    FrameId Box(int32_t code) const { return FrameGetChild(hud, code); }
    bool ScoresShown() const { return FrameIsShown(FrameGetChild(hud, GM_MISSION_STATUS_CHILD_SCORES)) != 0; }
    // The id comes back as the extra value of the box's button broadcasts. Kind 0x1 gives button 0
    // and kind 0x4 gives button 2; a null text with zeros removes the box.
    static void Tournament(const char16_t *text, uint32_t kind, uint32_t id, uint32_t seconds) {
        const MissionCliTournamentNotice notice{text, kind, id, seconds};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
    }
    static void PartyNotice(const char16_t *text, uint32_t flag, uint32_t seconds) {
        // The notice travels as three pointer-sized words, so flag and seconds are widened to
        // match the text pointer.
        const uintptr_t words[3] = {reinterpret_cast<uintptr_t>(text), flag, seconds};
        FrameBroadcastMsg(UI_MSG_PARTY_NOTICE, words, nullptr);
    }
    // A missing child and an empty text both give an empty string, so tests that need the child to
    // exist check its frame id separately.
    static std::u16string ChildText(FrameId box, int32_t code) {
        TArray<char16_t> text;
        if (const FrameId child = FrameGetChild(box, code))
            FrameSendMsg(child, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string Duration(uint32_t seconds) { return ConstTimeFormatDuration(seconds); }
    // Runs the boxes' clocks on their quarter-second timers.
    static void Run(float seconds) {
        // Steps in whole ticks: 1.25 seconds make five, at t = 0, 0.25, 0.5, 0.75 and 1.0. The
        // small margin keeps rounding in the sum from adding a sixth.
        for (float t = 0; t < seconds - 0.001f; t += GM_MISSION_STATUS_TICK_SECONDS)
            FrameTimersAdvance(GM_MISSION_STATUS_TICK_SECONDS);
    }

    std::unique_ptr<GmTestParty> party;
    FrameId listener = 0;
    FrameId hud = 0;
};

TEST_F(GmMissionStatusTest, ACountdownBlinksButtonZeroFromThirtySecondsAndStopsAtZero) {
    Tournament(TextEncodeId(100), 0x1, 55, 32);
    const FrameId box = Box(GM_MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(GmMissionStatusItemGetFlags(box),
              GM_MISSION_STATUS_FRAMED | GM_MISSION_STATUS_RED | GM_MISSION_STATUS_BUTTON_0);
    EXPECT_EQ(ChildText(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), Duration(32));
    // 32 - 1.25 leaves 30.75 seconds, which is expected to read as 31 and not to blink yet. One
    // more second leaves 29.75, which reads as 30 and blinks: a started second still counts as a
    // whole one in the text.
    Run(1.25f);
    EXPECT_EQ(ChildText(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), Duration(31));
    EXPECT_FALSE(GmMissionStatusItemGetFlags(box) & GM_MISSION_STATUS_BLINK);
    Run(1.0f);
    EXPECT_EQ(ChildText(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), Duration(30));
    EXPECT_TRUE(GmMissionStatusItemGetFlags(box) & GM_MISSION_STATUS_BLINK);
    EXPECT_NE(FrameGetChild(box, GM_MISSION_STATUS_ITEM_BUTTON_0), 0u);
    // Longer than the 29.75 seconds left, so the clock has to stop at 0 instead of running below
    // it.
    Run(40);
    EXPECT_EQ(GmMissionStatusItemGetTime(box), 0.0);
    EXPECT_EQ(ChildText(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), Duration(0));
    // A new value above 30 arrives: no blinking.
    Tournament(TextEncodeId(100), 0x1, 55, 3725);
    // A new notice replaces the box, so its frame is looked up again instead of using the old id.
    const FrameId again = Box(GM_MISSION_STATUS_CHILD_REDIRECT);
    EXPECT_FALSE(GmMissionStatusItemGetFlags(again) & GM_MISSION_STATUS_BLINK);
    EXPECT_EQ(ChildText(again, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), Duration(3725));
    // Its button broadcasts the extra value.
    FrameSendMsg(FrameGetChild(again, GM_MISSION_STATUS_ITEM_BUTTON_0), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(s_broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{{GM_MISSION_STATUS_MSG_BUTTON_0, 55}}));
}

TEST_F(GmMissionStatusTest, PartyAndTournamentBoxesHideTheScoreBoxes) {
    EXPECT_TRUE(ScoresShown());
    // Flag 1 gives the party box its button 1, and zero seconds leave out the clock text.
    PartyNotice(TextEncodeId(101), 1, 0);
    const FrameId box = Box(GM_MISSION_STATUS_CHILD_PARTY_WAIT);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(FrameGetChild(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), 0u) << "no seconds, no clock";
    EXPECT_NE(FrameGetChild(box, GM_MISSION_STATUS_ITEM_BUTTON_1), 0u);
    EXPECT_FALSE(ScoresShown());
    Tournament(TextEncodeId(100), 0x4, 9, 0);
    EXPECT_FALSE(ScoresShown());
    PartyNotice(u"", 0, 0);
    EXPECT_EQ(Box(GM_MISSION_STATUS_CHILD_PARTY_WAIT), 0u);
    // The party box is gone but the tournament box still stands. The score boxes come back only
    // when both are removed.
    EXPECT_FALSE(ScoresShown());
    Tournament(nullptr, 0, 0, 0);
    EXPECT_EQ(Box(GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
    EXPECT_TRUE(ScoresShown());
}

TEST_F(GmMissionStatusTest, ButtonTwoAsksWhetherToBeEnabledAndFollowsItsState) {
    s_button2Answer = 1;
    Tournament(TextEncodeId(100), 0x4, 9, 0);
    const FrameId button = FrameGetChild(Box(GM_MISSION_STATUS_CHILD_REDIRECT), GM_MISSION_STATUS_ITEM_BUTTON_2);
    ASSERT_NE(button, 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
    // Despite the variable's name the message value is inverted: 0 enables the button.
    const uint32_t enabled = 0;
    FrameBroadcastMsg(GM_MISSION_STATUS_MSG_BUTTON_2_STATE, &enabled, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(s_broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{{GM_MISSION_STATUS_MSG_BUTTON_2, 9}}));
}

TEST_F(GmMissionStatusTest, TheMissionClockIsFramedWhenItSaysAndFrozenWithoutAClock) {
    // Values 1 and 0 raise a framed box with a running clock. The second notice, with 0 and 1,
    // replaces it by an unframed box that keeps the message but has no clock text.
    const MissionCliClockMsg framed{1, 0, TextEncodeId(102)};
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &framed, nullptr);
    FrameId box = Box(GM_MISSION_STATUS_CHILD_CLOCK);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(GmMissionStatusItemGetFlags(box) & GM_MISSION_STATUS_FRAMED);
    EXPECT_NE(FrameGetChild(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), 0u);
    EXPECT_TRUE(ScoresShown()) << "the clock does not hide the score boxes";
    const MissionCliClockMsg frozen{0, 1, TextEncodeId(102)};
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &frozen, nullptr);
    box = Box(GM_MISSION_STATUS_CHILD_CLOCK);
    EXPECT_FALSE(GmMissionStatusItemGetFlags(box) & GM_MISSION_STATUS_FRAMED);
    EXPECT_EQ(FrameGetChild(box, GM_MISSION_STATUS_ITEM_CLOCK_TEXT), 0u);
    EXPECT_EQ(ChildText(box, GM_MISSION_STATUS_ITEM_MESSAGE), std::u16string(TextEncodeId(102)));
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    EXPECT_EQ(Box(GM_MISSION_STATUS_CHILD_CLOCK), 0u);
}

TEST_F(GmMissionStatusTest, WideScoreBoxesPutTwoBoxesEitherSideOfTheCentre) {
    // The score area measures wide in a wide display, tall in a tall one.
    struct Case {
        FrameSize hud;
        bool sideBySide;
    };
    // With a client area from 0 to 1024 the centre is 512, so the party box ends at 507 and the
    // clock box starts at 517. In the 400 by 900 HUD the boxes stack instead, with the clock box
    // 10 below the party box, as y grows upwards.
    for (const Case c : {Case{{1024, 300}, true}, Case{{400, 900}, false}}) {
        FrameSetRect(hud, {0, 0}, c.hud);
        PartyNotice(TextEncodeId(101), 1, 0);
        const MissionCliClockMsg clock{1, 0, TextEncodeId(102)};
        FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &clock, nullptr);
        FrameInvalidateLayout(hud);
        Update();
        const FrameRect one = FrameGetFrameRect(Box(GM_MISSION_STATUS_CHILD_PARTY_WAIT));
        const FrameRect three = FrameGetFrameRect(Box(GM_MISSION_STATUS_CHILD_CLOCK));
        const FrameRect area = FrameGetClientRect(hud);
        const float centre = (area.x0 + area.x1) / 2;
        if (c.sideBySide) {
            EXPECT_FLOAT_EQ(one.x1, centre - 5);
            EXPECT_FLOAT_EQ(three.x0, centre + 5);
            EXPECT_FLOAT_EQ(one.y1, area.y1);
            EXPECT_FLOAT_EQ(three.y1, area.y1);
        } else {
            EXPECT_FLOAT_EQ(one.y1, area.y1);
            EXPECT_FLOAT_EQ(three.y1, one.y0 - 10);
            EXPECT_FLOAT_EQ((one.x0 + one.x1) / 2, centre);
        }
        // Both boxes are removed so that the next shape starts from an empty HUD.
        PartyNotice(nullptr, 0, 0);
        FrameBroadcastMsg(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    }
}

// The server may raise all three boxes at once: they are laid out (box 2
// beyond box 3) and the cancel button without a party only greys.
TEST_F(GmMissionStatusTest, ThreeBoxesAtOnceAndACancelWithoutAPartyEndNothing) {
    PartyNotice(TextEncodeId(101), 1, 40);
    Tournament(TextEncodeId(100), 0x1, 9, 50);
    const MissionCliClockMsg clock{1, 0, TextEncodeId(102)};
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &clock, nullptr);
    FrameInvalidateLayout(hud);
    Update();
    const FrameRect three = FrameGetFrameRect(Box(GM_MISSION_STATUS_CHILD_CLOCK));
    const FrameRect two = FrameGetFrameRect(Box(GM_MISSION_STATUS_CHILD_REDIRECT));
    // The clock box keeps its place beside the centre, and the tournament box goes to its right
    // after a gap of 10.
    EXPECT_FLOAT_EQ(two.x0, three.x1 + 10);
    const FrameId cancel = FrameGetChild(Box(GM_MISSION_STATUS_CHILD_PARTY_WAIT), GM_MISSION_STATUS_ITEM_BUTTON_1);
    ASSERT_NE(cancel, 0u);
    FrameSendMsg(cancel, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(cancel));
}

TEST_F(GmMissionStatusTest, ThePartyWaitBoxNamesTheLeaderOrStandsIn) {
    FrameSendMsg(hud, GM_MISSION_STATUS_MSG_PARTY_WAIT, FrameMsgFromValue(1), nullptr);
    const FrameId box = Box(GM_MISSION_STATUS_CHILD_PARTY_WAIT);
    ASSERT_NE(box, 0u);
    // The whole coded string is compared: text 59834 with coded text 3 as its parameter, in the
    // place where a leader's name would go.
    EXPECT_EQ(ChildText(box, GM_MISSION_STATUS_ITEM_MESSAGE),
              std::u16string(TextEncode(59834, TEXT_PARAM_CODED1, TextEncodeId(3), TEXT_PARAM_NONE)));
    FrameSendMsg(hud, GM_MISSION_STATUS_MSG_PARTY_WAIT, FrameMsgFromValue(0), nullptr);
    EXPECT_EQ(Box(GM_MISSION_STATUS_CHILD_PARTY_WAIT), 0u);
}

}  // namespace
