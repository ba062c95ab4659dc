/*
 * Feeds server messages to the mission client and checks the tournament queries, the interface
 * broadcasts, the requests sent and the log. The tests cover the swap of tables at the end of a
 * batch, the timing of round requests and the limit on waiting matches. They move time on by hand,
 * so the millisecond limits are hit exactly.
 */
#include "mission/cli/msclitourn.h"

#include "mission/cli/mscliapi.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "party/cli/pycliguide.h"

namespace {

using MissionTournamentTest = MissionWireTest;

// Age 10 and 3600 seconds to the next event; the run 0, 0, 4, 1, 6 fills bytes, and 8, 9 fill
// pair[1] and pair[0].
CharTestRecord Tournament(uint32_t id, uint32_t state = 1) {
    return MissionWireTest::Msg(375, {id, 1, 500, 0, 10, 0, 0, 3600, 0, 0, 4, 1, 6, 0, 0, 0, 0, 0, 0, 8, 9, 0, state});
}

// The tag fills all five characters and 0xFFFF must come out as -1. The numbers 1 to 16 fill the
// fields after value in message order.
CharTestRecord Match(const char16_t *name) {
    return MissionWireTest::Msg(382, {1, name, u"ABCDE", 0xFFFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
}

TEST_F(MissionTournamentTest, ABatchReplacesTheTableWhileTheInterfaceSeesTheOldOne) {
    Listen({{UI_MSG_TOURNAMENT_TABLE, 0}, {UI_MSG_PARTY_BATTLES, 0}, {UI_MSG_TOURNAMENT_ROUND, 2}});
    ASSERT_TRUE(Send({Tournament(3), Tournament(5)}));
    EXPECT_EQ(MissionCliTournamentCount(), 2u);
    const MissionCliTournament *t = MissionCliTournamentGet(3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pair[0], 9u);  // kept in reverse
    // Drops the notices gathered so far, so the next check sees those of the open batch alone.
    frame->Take();

    ASSERT_TRUE(Send({Msg(373, {}), Tournament(7), Msg(379, {7, 2, 1, u"Wolves"}), Match(u"first"),
                      Match(u"second"), Msg(383, {7, 1, 44})}));
    // Still the old tournaments 3 and 5; 7 waits in the building table.
    EXPECT_EQ(MissionCliTournamentCount(), 2u);
    EXPECT_EQ(MissionCliTournamentGet(7), nullptr);
    // The party message comes from 379 and the round message from 383. Tournament 7 causes no
    // table message before 374.
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_PARTY_BATTLES, {}}, {UI_MSG_TOURNAMENT_ROUND, {7, 1}}}));
    ASSERT_TRUE(Send({Msg(374, {})}));
    EXPECT_EQ(MissionCliTournamentCount(), 1u);
    EXPECT_EQ(MissionCliTournamentGet(3), nullptr);
    EXPECT_EQ(MissionCliTournamentTeamValue(7), 2u);
    ASSERT_EQ(MissionCliTournamentGetMatchCount(7, 1), 2u);
    const MissionCliTournamentMatch *m = MissionCliTournamentGetMatch(7, 1, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->number, 2u);
    EXPECT_EQ(std::u16string(m->name), u"second");
    EXPECT_EQ(std::u16string(m->tag), u"ABCDE");
    EXPECT_EQ(m->value, -1);
    uint32_t index = 0;
    EXPECT_EQ(MissionCliTournamentNext(&index), MissionCliTournamentGet(7));
    EXPECT_EQ(MissionCliTournamentNext(&index), nullptr);

    // Changes of a missing tournament and a batch end without a batch are
    // logged and change nothing; matches for a missing one are dropped.
    Log();
    ASSERT_TRUE(Send({Msg(374, {}), Msg(376, {99}), Msg(377, {99}), Match(u"lost"), Msg(383, {99, 0, 0}),
                      Msg(383, {7, 2, 0})}));
    // One line each for 374, 376 and 377. Message 383 for tournament 99 drops its match without
    // logging, and the empty round 2 below shows that the match was not carried over.
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(MissionCliTournamentGetMatchCount(7, 2), 0u);
    EXPECT_EQ(MissionCliTournamentCount(), 1u);
}

TEST_F(MissionTournamentTest, RoundRequestsAreHeldForTwoSecondsAndForgetTheirValueAfterAMinute) {
    ASSERT_TRUE(Send({Tournament(3), Msg(383, {3, 1, 44})}));
    Advance(1000);
    EXPECT_EQ(MissionCliTournamentRequestRound(3, 1), 1000u);  // filled a second ago
    EXPECT_TRUE(Sent().empty());
    // Now 2000 ms after the fill, which is no longer below the repeat limit, so the request goes
    // out with value 44.
    Advance(1000);
    EXPECT_EQ(MissionCliTournamentRequestRound(3, 1), 0u);
    // Exactly the stale limit, so the value is no longer sent.
    Advance(60001);
    EXPECT_EQ(MissionCliTournamentRequestRound(3, 1), 0u);
    EXPECT_EQ(MissionCliTournamentRequestRound(3, 4), 0u);
    std::vector<CharTestWire::Message> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    auto word = [](const CharTestWire::Message &m, int i) {
        uint32_t v;
        // Counted in 4-byte words, 2 is the round and 3 the value.
        memcpy(&v, m.record.data() + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(word(sent[0], 3), 44u);
    EXPECT_EQ(word(sent[1], 3), 0u);  // the last request is a minute old
    EXPECT_EQ(word(sent[2], 2), 4u);
    EXPECT_EQ(word(sent[2], 3), 0u);
}

// Matches the server sends without ever placing them in a round stop
// collecting at the limit.
TEST_F(MissionTournamentTest, MatchesWaitingPastTheLimitAreDroppedWithALogLine) {
    ASSERT_TRUE(Send({Tournament(7)}));
    // The loop includes the limit itself, so 4097 matches are sent and just the last one is
    // dropped.
    for (uint32_t i = 0; i <= MISSION_TOURN_PENDING_LIMIT; ++i)
        ASSERT_TRUE(Send({Match(u"m")}));
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("382 dropped"), std::string::npos) << log[0];
    ASSERT_TRUE(Send({Msg(383, {7, 0, 0})}));
    EXPECT_EQ(MissionCliTournamentGetMatchCount(7, 0), MISSION_TOURN_PENDING_LIMIT);
}

}  // namespace
