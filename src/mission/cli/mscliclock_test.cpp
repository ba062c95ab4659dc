#include "mission/cli/mscliclock.h"

#include "mission/cli/mscliapi.h"
#include "mission/cli/msclitables.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapint.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "net/cli/gcapi.h"

namespace {

using MissionClockTest = MissionWireTest;

uint32_t ClockMs() {
    uint32_t ms = 123;
    return MissionCliClockGetTime(&ms) ? ms : 0xDEAD;
}

TEST_F(MissionClockTest, ClockCountsUpOrDownAndTakesOnlyLaterStarts) {
    Listen({{UI_MSG_MISSION_CLOCK, 2}, {UI_MSG_MISSION_CLOCK_REMOVED, 0}});
    uint32_t ms = 5;
    EXPECT_FALSE(MissionCliClockGetTime(&ms));
    EXPECT_EQ(ms, 0u);
    ASSERT_TRUE(Send({Msg(390, {100}), Msg(391, {u"Capture", 3, 1000, 0})}));  // 390 before a clock: nothing
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_MISSION_CLOCK, {1, 1}}}));
    Advance(100000);
    EXPECT_EQ(ClockMs(), 101000u);  // counts up without end

    // A correction to a larger elapsed time would move the start earlier:
    // it is not taken. A smaller one is.
    ASSERT_TRUE(Send({Msg(390, {200000})}));
    EXPECT_EQ(ClockMs(), 101000u);
    EXPECT_TRUE(frame->Take().empty());
    ASSERT_TRUE(Send({Msg(390, {50000})}));
    EXPECT_EQ(ClockMs(), 50000u);
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_MISSION_CLOCK, {1, 1}}}));

    // With a limit it counts down and stops at 0.
    ASSERT_TRUE(Send({Msg(391, {u"Defend", 0, 2000, 10000})}));
    EXPECT_EQ(frame->Take().front().id, UI_MSG_MISSION_CLOCK_REMOVED);
    EXPECT_EQ(ClockMs(), 8000u);
    Advance(9000);
    EXPECT_EQ(ClockMs(), 0u);
    // Stopped at a value it stays there; 390 then sets the frozen time.
    ASSERT_TRUE(Send({Msg(392, {4000})}));
    Advance(5000);
    EXPECT_EQ(ClockMs(), 6000u);
    ASSERT_TRUE(Send({Msg(390, {1000}), Msg(389, {})}));
    EXPECT_FALSE(MissionCliClockGetTime(&ms));
}

TEST_F(MissionClockTest, ProgressBarsAdvanceWithinTheirRangeAndBadChangesAreDropped) {
    auto bits = CharTestBits;
    ASSERT_TRUE(Send({Msg(422, {3, u"Gate", u"", 0xFF, bits(0.5f), bits(0.8f), 7, 9})}));
    MissionCliProgress bar;
    ASSERT_TRUE(MissionCliProgressGet(3, &bar));
    EXPECT_EQ(std::u16string(bar.first), u"Gate");
    EXPECT_EQ(bar.second, nullptr);  // empty text is none
    EXPECT_EQ(bar.value, -1);        // a signed byte
    MissionCliProgressAdvance(0.4f);
    ASSERT_TRUE(MissionCliProgressGet(3, &bar));
    EXPECT_FLOAT_EQ(bar.fraction, 1.0f);
    MissionCliProgressAdvance(1.0f);
    ASSERT_TRUE(MissionCliProgressGet(3, &bar));
    EXPECT_FLOAT_EQ(bar.fraction, 1.0f);

    // A second bar with the id, and changes of a missing bar, are logged
    // and change nothing.
    Log();
    ASSERT_TRUE(Send({Msg(422, {3, u"Other", u"", 0, 0, 0, 0, 0}), Msg(424, {4, 1, 0, 0, 0, 0}),
                      Msg(425, {5, u"x", u"y"}), Msg(423, {6})}));
    EXPECT_EQ(Log().size(), 4u);
    ASSERT_TRUE(MissionCliProgressGet(3, &bar));
    EXPECT_EQ(std::u16string(bar.first), u"Gate");
    ASSERT_TRUE(Send({Msg(423, {3})}));
    EXPECT_FALSE(MissionCliProgressGet(3, &bar));
    EXPECT_EQ(bar.first, nullptr);
}

TEST_F(MissionClockTest, CollectedTextAndAnnouncementsReachTheInterface) {
    Listen({{UI_MSG_SHOW_TEXT, 0}, {UI_MSG_MISSION_STATE, 2}, {UI_MSG_MISSION_TRIPLE, 3}, {UI_MSG_MISSION_ACK, 0}});
    ASSERT_TRUE(Send({Msg(384, {1})}));  // an empty buffer shows an empty text
    ASSERT_TRUE(Send({Msg(410, {2}), Msg(410, {1}), Msg(439, {1, 2, 3}), Msg(400, {})}));
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_SHOW_TEXT, {}},
                                                        {UI_MSG_MISSION_STATE, {0, 1}},
                                                        {UI_MSG_MISSION_STATE, {0, 0}},
                                                        {UI_MSG_MISSION_TRIPLE, {1, 2, 3}},
                                                        {UI_MSG_MISSION_ACK, {}}}));
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{145});
    GcApiSetFloatValue(0);
    Log();
    // Message 432 puts the map's sky into its scripted show and back.
    const CEnvironment *env = MapGetCurrent()->environment;
    ASSERT_TRUE(Send({Msg(405, {7, 1, 2500}), Msg(432, {1})}));
    EXPECT_NE(env->fireworks, nullptr);
    ASSERT_TRUE(Send({Msg(432, {2})}));
    EXPECT_EQ(env->fireworks, nullptr);
    ASSERT_TRUE(Send({Msg(432, {3}), Msg(416, {0x40200000})}));
    EXPECT_EQ(env->fireworks, nullptr);
    // The fade reaches the map's environment, which has no environment tagged 1.
    bool faded = false;
    for (const std::string &line : Log())
        faded |= line.find("EnvFade() could not find tagged environment 1") != std::string::npos;
    EXPECT_TRUE(faded);
    EXPECT_EQ(GcApiGetFloatValue(), 2.5f);  // message 416's bits
}

// The server decides how many pieces it sends; the collected text stops
// growing at its limit and says so.
TEST_F(MissionClockTest, CollectedTextStopsGrowingAtItsLimit) {
    const std::u16string piece(121, u'a');
    const uint32_t pieces = MISSION_TEXT_BUFFER_CHARS / 121 + 2;
    for (uint32_t i = 0; i < pieces; ++i)
        ASSERT_TRUE(Send({Msg(437, {piece.c_str()})}));
    EXPECT_EQ(MissionCliTablesGet()->text.size(), MISSION_TEXT_BUFFER_CHARS - 1);
    EXPECT_FALSE(Log().empty());
    ASSERT_TRUE(Send({Msg(385, {}), Msg(437, {u"next"})}));
    EXPECT_EQ(MissionCliTablesGet()->text, u"next");
}

}  // namespace
