/*
 * Drives the team table and the score timers with encoded server messages and reads the results
 * through the public calls. The fixture puts the context on a game map, which most of the team
 * lookups assert. The first test covers storing, refusing and resetting teams; the second moves
 * the clock by hand, so its timer values are exact.
 */
#include "mission/msnteam.h"

#include "mission/cli/mscliapi.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "mission/msnscore.h"

namespace {

class MissionTeamTest : public MissionWireTest {
protected:
    void SetUp() override {
        // The base comes first: it clears the handlers, sets the property context and creates the
        // mission context changed here.
        MissionWireTest::SetUp();
        MissionCliContextGet()->map = MISSION_MAP_GAME;
    }
};

TEST_F(MissionTeamTest, TeamsKeepTheirAccountOrGuildInformation) {
    // Two parties share token 0xAA, and each team is created before its account or guild data is
    // sent.
    ASSERT_TRUE(Send({Msg(435, {4, 0xAA, TEAM_PARTY_FLAG_ACCOUNT, 2, 1, u"Reds"}),
                      Msg(435, {9, 0xAA, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_EMBLEM, 3, 0, u"Blues"}),
                      Msg(434, {4, 11, 12, u"acct"}),
                      Msg(436, {9, 1, 2, 3, 4, 5, 600, 7, 21, 22, u"Order of Ash", u"ASH"})}));
    EXPECT_TRUE(MissionCliValidateTeam(0xAA));
    EXPECT_FALSE(MissionCliValidateTeam(0xAB));
    EXPECT_EQ(MissionCliPartyFind(0xAA, 0), 4u);
    EXPECT_EQ(MissionCliPartyFind(0xAA, 1), 9u);
    EXPECT_EQ(MissionCliPartyFind(0xAA, 2), 0u);
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;  // no teams off game maps
    EXPECT_EQ(MissionCliPartyFind(0xAA, 0), 0u);
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    EXPECT_EQ(MissionCliPartyGetTeamColor(9), 3u);
    EXPECT_EQ(MissionCliPartyGetTeamValue(4), 1u);
    // Party 5 lies in the gap between 4 and 9, so this reads an empty slot inside the table.
    EXPECT_EQ(MissionCliPartyGetTeamValue(5), MISSION_TEAM_NO_VALUE);
    EXPECT_EQ(MissionCliPartyGetValueA(4), 11u);
    EXPECT_EQ(MissionCliPartyGetValueB(9), 22u);
    const uint32_t *emblem = MissionCliPartyGetGuildData(9);
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(emblem, emblem + 7), (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}));
    EXPECT_EQ(MissionCliPartyGetGuildData(4), nullptr);
    EXPECT_EQ(std::u16string(MissionCliPartyGetName(4)), u"acct");
    EXPECT_EQ(MissionCliTeamGet(9)->guild->tag, std::u16string(u"ASH"));
    EXPECT_EQ(MissionCliGetTeamCount(), 2u);

    // What the client cannot place is logged and changes nothing: a second
    // team for a party, account data for a guild team, data for no team.
    Log();
    // Send still succeeds: a dropped message leaves the connection open.
    ASSERT_TRUE(Send({Msg(435, {4, 0xBB, 0, 0, 0, u"Again"}), Msg(434, {9, 1, 1, u"x"}),
                      Msg(436, {4, 1, 2, 3, 4, 5, 6, 7, 8, 9, u"y", u"z"}), Msg(434, {30, 1, 1, u"x"})}));
    EXPECT_EQ(Log().size(), 4u);
    EXPECT_FALSE(MissionCliValidateTeam(0xBB));
    // The refused account data must not have created an account object on the guild team.
    EXPECT_EQ(MissionCliTeamGet(9)->account, nullptr);
    EXPECT_EQ(MissionCliPartyGetValueA(4), 11u);

    MissionCliReset();
    EXPECT_FALSE(MissionCliValidateTeam(0xAA));
}

TEST_F(MissionTeamTest, ScoreTimersCountFromTheirStartAndStopAtAValue) {
    Listen({{UI_MSG_SCORE_SET, 1}, {UI_MSG_SCORE_REMOVED, 1}});
    ASSERT_TRUE(Send({Msg(428, {2, MISSION_SCORE_FLAG_TIMER, 10000, u"Time", 1, u"left", 2, 3, 4}),
                      Msg(428, {3, 0, 0, u"Kills", 5, u"", 6, 0, 0})}));
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_SCORE_SET, {2}}, {UI_MSG_SCORE_SET, {3}}}));
    // Takes the tick across its wrap: 4096 ms lead up to zero and 7904 ms follow.
    Advance(12000);
    EXPECT_EQ(MissionCliScoreGetTime(2), 0u);  // ran past its limit
    EXPECT_EQ(MissionCliScoreGetTime(3), 0u);  // no timer
    // Stops at 4000 elapsed although 12000 have passed. The 5000 ms after it do not count, which
    // leaves 10000 - 4000 = 6000.
    ASSERT_TRUE(Send({Msg(431, {2, 4000})}));
    Advance(5000);
    EXPECT_EQ(MissionCliScoreGetTime(2), 6000u);
    // Counting goes on from 4000, so one more second makes 5000 elapsed and 5000 left.
    ASSERT_TRUE(Send({Msg(430, {2, 0})}));
    Advance(1000);
    EXPECT_EQ(MissionCliScoreGetTime(2), 5000u);
    ASSERT_TRUE(Send({Msg(429, {2})}));
    EXPECT_EQ(MissionCliScoreGetTime(2), 0u);
    // Only the removal is reported; stopping and starting a timer sends no notice.
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_SCORE_REMOVED, {2}}}));
}

}  // namespace
