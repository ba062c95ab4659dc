#include "party/cli/pycliparty.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/testsupport/avtestclient.h"
#include "comm/testsupport/socialclienttest.h"
#include "party/cli/pyclimsg.h"

namespace {

constexpr SocialClientProtocol s_protocol{PartyCliMsgRegister, g_partyRecvDefs, PARTY_MSG_RECV_COUNT, g_partySendDefs,
                                          PARTY_MSG_SEND_COUNT};

class PartyTest : public SocialClientTest {
protected:
    // Entry pointers are kept as their first word: {party, entry} keeps 1.
    PartyTest()
        : SocialClientTest(s_protocol, {{UI_MSG_PARTY_SET, 2},
                                        {UI_MSG_PARTY_MARKER, 3},
                                        {UI_MSG_PARTY_MODE, 1},
                                        {UI_MSG_PARTY_HENCHMAN_ADD, 1},
                                        {UI_MSG_PARTY_HENCHMAN_REMOVE, 2},
                                        {UI_MSG_PARTY_HENCHMEN_CLEAR, 1},
                                        {UI_MSG_PARTY_HERO_ADD, 1},
                                        {UI_MSG_PARTY_HERO_REMOVE, 4},
                                        {UI_MSG_PARTY_INVITE_IN, 1},
                                        {UI_MSG_PARTY_INVITE_OUT, 1},
                                        {UI_MSG_PARTY_LEADER, 0},
                                        {UI_MSG_PARTY_PLAYER_ADD, 1},
                                        {UI_MSG_PARTY_PLAYER_REMOVE, 2},
                                        {UI_MSG_PARTY_PLAYER_FLAG2, 1},
                                        {UI_MSG_PARTY_PLAYER_FLAG4_ON, 1},
                                        {UI_MSG_PARTY_INVITE_REMOVE, 2},
                                        {UI_MSG_PARTY_VALUE, 2},
                                        {UI_MSG_PARTY_TEAM_AGENT_ADD, 1},
                                        {UI_MSG_PARTY_TEAM_AGENT_REMOVE, 2}}) {}
    void SetUp() override {
        SocialClientTest::SetUp();
        views = std::make_unique<AvTestClientViews>();
    }
    void TearDown() override {
        SocialClientTest::TearDown();
        views.reset();
    }
    // A character view that shows party membership, so a refresh (no player,
    // no hero, not the controlled agent: not a member) shows in its flags.
    static CCharView *MemberView(uint32_t agent) {
        CCharView *view = AvTestClientViews::AddChar(agent);
        view->m_charFlags |= CHAR_FLAG_PARTY;
        return view;
    }
    static bool Refreshed(const CCharView *view) { return !(view->m_charFlags & CHAR_FLAG_PARTY); }
    // Party 5 with players 10 (hero 100) and 11, henchman 200, hero 300 of
    // an owner not in the party; made the own party, led by the player.
    void OwnParty(uint32_t leader = 1) {
        Server(472, {5});
        Server(465, {5, 10, 3});
        Server(465, {5, 11, 0});
        Server(456, {5, 10, 100, 1, 7});
        Server(453, {5, 200, u"Henchy", 1, 2});
        Server(456, {5, 99, 300, 1, 0});
        Server(473, {5});
        Server(440, {5, leader});
    }
    static Words Order(uint32_t party) {
        Words w;
        for (uint32_t i = 0; const PartyMember *m = PartyCliPartyGetMember(party, i); ++i)
            w.insert(w.end(), {m->kind, m->id});
        return w;
    }

    std::unique_ptr<AvTestClientViews> views;
};

TEST_F(PartyTest, PartyArrivesWholeThenBecomesTheOwnParty) {
    const CCharView *view = MemberView(700);
    OwnParty();
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_PARTY_SET, {5, 1}}, {UI_MSG_PARTY_LEADER, {}}}));
    EXPECT_TRUE(Refreshed(view));  // every character view was refreshed
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 5u);
    EXPECT_TRUE(PartyCliHasFlag80());
    EXPECT_EQ(Order(0), (Words{0, 10, 1, 100, 0, 11, 1, 200}));  // hero 300 has no owner here
    EXPECT_EQ(Order(5), Order(0));
    ASSERT_NE(PartyCliPartyGetMemberByAgent(0, 200), nullptr);
    EXPECT_EQ(PartyCliPartyGetMemberByAgent(0, 200)->position, 3u);
    EXPECT_EQ(PartyCliPartyGetMemberByPlayer(0, 11)->position, 2u);
    EXPECT_EQ(PartyCliPartyGetMemberByAgent(0, 300), nullptr);
    EXPECT_EQ(PartyCliPartyGetMemberByPlayer(0, 12), nullptr);
    EXPECT_EQ(PartyCliPartyPlayerHasFlag2(0, 10), 1u);
    EXPECT_EQ(PartyCliPartyPlayerHasFlag2(0, 11), 0u);
    EXPECT_EQ(PartyCliPartyPlayerHasFlag2(77, 11), 1u);  // unknown party
    EXPECT_EQ(std::u16string(PartyCliPartyGetHenchman(0, 0)->name), u"Henchy");

    // Leader commands go out; the name is cut to 19 characters.
    PartyCliInviteName(u"Abcdefghijklmnopqrstuvwxyz");
    PartyCliKickPlayer(11);
    PartyCliSetModeFlag(true);
    PartyCliLeave();
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(sent[0].data() + 1)), u"Abcdefghijklmnopqrs");
    EXPECT_EQ(sent[1], (Words{177, 11}));
    EXPECT_EQ(sent[2], (Words{163, 1}));
    EXPECT_EQ(sent[3], (Words{170}));
    EXPECT_TRUE(PartyCliHasFlag10());

    // Without leadership the leader commands send nothing.
    Server(464, {0});
    PartyCliKickPlayer(11);
    PartyCliInvitePlayer(12);
    PartyCliKickHenchman(200);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PartyTest, SingleChangesNotifyWithTheOwnPartyAsZero) {
    OwnParty();
    frame->Take();
    CCharView *hero300 = MemberView(300), *hero101 = MemberView(101), *other = MemberView(555);
    Server(453, {5, 200, u"Again", 3, 4});  // already a henchman: nothing
    Server(465, {5, 11, 0});                // players are appended even when present
    Server(470, {5, 11});                   // removes the first
    Server(457, {5, 99, 300});              // hero value 1: notice
    EXPECT_TRUE(Refreshed(hero300));
    EXPECT_FALSE(Refreshed(hero101));
    Server(456, {5, 10, 101, 0, 0});
    EXPECT_TRUE(Refreshed(hero101));
    hero101->m_charFlags |= CHAR_FLAG_PARTY;
    Server(457, {5, 10, 101});  // hero value 0: no notice, view still refreshed
    EXPECT_TRUE(Refreshed(hero101));
    EXPECT_FALSE(Refreshed(other));
    Server(471, {5, 10, 0});
    Server(467, {5, 10});
    Server(480, {5, 2});
    Server(480, {6, 2});  // unknown party: ignored
    Server(455, {5});
    EXPECT_EQ(PartyCliPartyGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliPartyGetHenchmanCount(0), 0u);
    EXPECT_EQ(PartyCliPartyGetValue(0), 2u);
    EXPECT_EQ(PartyCliPartyGetPlayer(0, 0)->flags, 0x1u | 0x4u);
    Notices heard = frame->Take();
    for (SocialNotice &n : heard)
        if (n.id != UI_MSG_PARTY_HERO_REMOVE && n.id != UI_MSG_PARTY_PLAYER_REMOVE && n.id != UI_MSG_PARTY_VALUE)
            n.words.resize(1);  // the party only: the rest is an entry pointer
    EXPECT_EQ(heard, (Notices{{UI_MSG_PARTY_PLAYER_ADD, {0}},
                              {UI_MSG_PARTY_PLAYER_REMOVE, {0, 11}},
                              {UI_MSG_PARTY_HERO_REMOVE, {0, 300, 99, 1}},
                              {UI_MSG_PARTY_HERO_ADD, {0}},
                              {UI_MSG_PARTY_PLAYER_FLAG2, {0}},
                              {UI_MSG_PARTY_PLAYER_FLAG4_ON, {0}},
                              {UI_MSG_PARTY_VALUE, {0, 2}},
                              {UI_MSG_PARTY_HENCHMEN_CLEAR, {0}}}));
    EXPECT_TRUE(Refreshed(other));  // the henchmen's clearing refreshed every view
    EXPECT_EQ(Order(0), (Words{0, 10, 1, 100, 0, 11}));
}

TEST_F(PartyTest, MarkersFollowTheMostRecentAndSurvivePlayerRemoval) {
    OwnParty();
    Server(465, {5, 12, 0});
    frame->Take();
    PartyCliSetPlayerMarker(10, 4);
    PartyCliSetPlayerMarker(11, 5);
    PartyCliSetPlayerMarker(12, 6);
    PartyCliSetPlayerMarker(10, 7);  // marked again: now the most recent
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, 10u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(2)->playerId, 11u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(3), nullptr);
    PartyCliSetPlayerMarker(10, 0);  // the next most recent is shown
    PartyCliSetPlayerMarker(11, 0);  // not the most recent
    PartyCliSetPlayerMarker(99, 3);  // not in the party
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_PARTY_MARKER, {10, 4, 0}},
                                      {UI_MSG_PARTY_MARKER, {11, 5, 0}},
                                      {UI_MSG_PARTY_MARKER, {12, 6, 0}},
                                      {UI_MSG_PARTY_MARKER, {10, 7, 0}},
                                      {UI_MSG_PARTY_MARKER, {12, 6, 10}},
                                      {UI_MSG_PARTY_MARKER, {0, 0, 11}}}));
    // Removing a player before a marked one keeps the marks on the right players.
    PartyCliSetPlayerMarker(11, 2);
    Server(470, {5, 10});
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, 11u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(1)->playerId, 12u);
    Server(470, {5, 11});
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, 12u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(1), nullptr);
}

TEST_F(PartyTest, InvitationsAndTheirCommands) {
    OwnParty();
    for (uint32_t id : {7u, 8u}) {
        Server(472, {id});
        Server(465, {id, 20 + id, 0});
        Server(473, {id});
    }
    frame->Take();
    Server(458, {7});
    Server(459, {8});
    Server(459, {7});  // already linked: dropped
    Server(459, {9});  // unknown: dropped
    TArray<uint32_t> in, out;
    PartyCliGetInvitesIn(&in);
    PartyCliGetInvitesOut(&out);
    ASSERT_EQ(in.Count(), 1u);
    EXPECT_EQ(in[0], 8u);
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0], 7u);
    EXPECT_TRUE(PartyCliIsPlayerInvited(27));
    EXPECT_FALSE(PartyCliIsPlayerInvited(28));
    PartyCliInviteAccept(8);
    PartyCliInviteAccept(7);  // not an incoming invitation
    PartyCliInviteCancel(7);
    EXPECT_EQ(Sent(), (std::vector<Words>{{164, 8}, {165, 7}}));
    Server(461, {8});
    Server(460, {8});  // no longer linked
    Server(463, {7});
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_PARTY_INVITE_OUT, {7}},
                                      {UI_MSG_PARTY_INVITE_IN, {8}},
                                      {UI_MSG_PARTY_INVITE_REMOVE, {8, 0}},
                                      {UI_MSG_PARTY_INVITE_REMOVE, {7, 3}}}));
    auto log = wire->TakeLog();
    EXPECT_EQ(log.size(), 4u);
    for (const std::string &line : log)
        EXPECT_NE(line.find("Party "), std::string::npos) << line;
}

TEST_F(PartyTest, MessagesNamingWhatIsNotHeldAreDropped) {
    wire->TakeLog();
    Server(440, {3, 1});    // unknown party
    Server(473, {4});       // nothing built
    Server(465, {3, 1, 0}); // unknown party
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 0u);
    EXPECT_FALSE(PartyCliHasFlag80());
    OwnParty();
    Server(466, {5, 99});  // player not in the party
    Server(472, {40});
    Server(473, {40});  // beyond the array: grows it, the ids between stay unknown
    EXPECT_EQ(PartyCliPartyGetPlayerCount(40), 0u);
    EXPECT_EQ(PartyCliPartyGetMember(39, 0), nullptr);
    Server(480, {40, 9});
    EXPECT_EQ(PartyCliPartyGetValue(40), 9u);
    EXPECT_EQ(wire->TakeLog(), (std::vector<std::string>{"Party message 440 dropped: unknown party",
                                                         "Party message 473 dropped: no party of that id is being built",
                                                         "Party message 465 dropped: unknown party",
                                                         "Party message 466 dropped: player not in the party"}));
}

TEST_F(PartyTest, TeamAgentsAndLeaving) {
    Server(472, {5});
    Server(465, {5, 10, 0});
    Server(473, {5});
    Server(440, {5, 0});
    PartyCliPartyAddTeamAgent(0, 500);
    PartyCliPartyAddTeamAgent(0, 500);  // once only
    PartyCliPartyAddTeamAgent(9, 501);  // creates party 9
    PartyCliLeave();                    // team agents do not count
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Order(0), (Words{0, 10, 1, 500}));
    EXPECT_EQ(*PartyCliPartyGetTeamAgent(9, 0), 501u);
    PartyCliPartyRemoveTeamAgent(0, 500);
    PartyCliPartyRemoveTeamAgent(0, 500);
    PartyCliPartyRemoveTeamAgent(33, 502);  // unknown party: nothing
    Notices heard = frame->Take();
    for (SocialNotice &n : heard)
        if (n.id == UI_MSG_PARTY_TEAM_AGENT_ADD)
            n.words.resize(1);
    EXPECT_EQ(heard, (Notices{{UI_MSG_PARTY_SET, {5, 0}},
                              {UI_MSG_PARTY_TEAM_AGENT_ADD, {0}},
                              {UI_MSG_PARTY_TEAM_AGENT_ADD, {9}},
                              {UI_MSG_PARTY_TEAM_AGENT_REMOVE, {0, 500}}}));
    Server(456, {5, 10, 100, 0, 0});
    PartyCliLeave();  // the player and one hero
    EXPECT_EQ(Sent(), (std::vector<Words>{{170}}));

    PartyCliReset();
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 0u);
    EXPECT_EQ(PartyCliPartyGetPlayerCount(5), 0u);
    EXPECT_EQ(PartyCliPartyGetTeamAgentCount(9), 0u);
}

// The mission's team records name the party of a team agent, and the party
// table is indexed by it: an id past the 16-bit range of party ids is
// refused and logged, and the table does not grow for it.
TEST_F(PartyTest, TeamAgentsOfAPartyIdPastTheIdRangeAreRefused) {
    const struct {
        uint32_t party;
        bool added;
    } cases[] = {{PARTY_CLI_PARTY_ID_MAX, true}, {PARTY_CLI_PARTY_ID_MAX + 1, false}, {0xFFFFFFFFu, false}};
    for (const auto &c : cases) {
        CCharView *view = CharViewFind(600) ? CharViewFind(600) : MemberView(600);
        view->m_charFlags |= CHAR_FLAG_PARTY;
        PartyCliPartyAddTeamAgent(c.party, 600);
        EXPECT_EQ(PartyCliPartyGetTeamAgentCount(c.party), c.added ? 1u : 0u) << c.party;
        EXPECT_EQ(PartyCliContextGet()->parties.Count(), PARTY_CLI_PARTY_ID_MAX + 1) << c.party;
        EXPECT_EQ(Refreshed(view), c.added) << c.party;
        const std::vector<std::string> log = wire->TakeLog();
        if (c.added) {
            EXPECT_TRUE(log.empty()) << c.party;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.party;
            EXPECT_EQ(log[0], "Team agent 600 not added: party id " + std::to_string(c.party) + " is out of range");
        }
    }
    EXPECT_EQ(frame->Take().size(), 1u);  // one team agent added
}

TEST_F(PartyTest, MessagesOfIdAloneAndAnEmptyOptionListPass) {
    for (uint32_t id : {442u, 444u, 447u, 448u, 478u})
        Server(id, {});
    Server(477, {std::vector<uint32_t>{}, std::vector<uint32_t>{}});
    Server(475, {});
    EXPECT_TRUE(PartyCliHasFlag100());
    EXPECT_TRUE(wire->TakeLog().empty());
}

}  // namespace
