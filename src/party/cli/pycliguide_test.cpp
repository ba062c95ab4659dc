/*
 * Drives the battle guide and travel code from both ends: Server feeds in encoded messages, and
 * the public calls stand for the player's clicks. SentIds gives the ids the client has sent and
 * frame->Take the notifications it has broadcast; both empty what they return, so the order of
 * calls within a test matters. Flags and travel state are often written straight into the shared
 * party context, to reach a case without playing through the messages that lead to it.
 */
#include "party/cli/pycliguide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/commcli.h"
#include "comm/testsupport/socialclienttest.h"
#include "const/constmission.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclimsg.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"

namespace {

constexpr SocialClientProtocol s_protocol{PartyCliMsgRegister, g_partyRecvDefs, PARTY_MSG_RECV_COUNT, g_partySendDefs,
                                          PARTY_MSG_SEND_COUNT};

// Each pair names a UI message to record and how many 32-bit words of its payload to keep. A
// 64-bit payload word takes two of them, so 4 cover the code and detail of a travel result, and 8
// cover the four words of an option list.
class PartyGuideTest : public SocialClientTest {
protected:
    // Payloads are pointer-sized words: the low halves are kept.
    PartyGuideTest()
        : SocialClientTest(s_protocol, {{UI_MSG_PARTY_GUIDE_REFUSED, 1},
                                        {UI_MSG_PARTY_GUIDE, 1},
                                        {UI_MSG_PARTY_ERROR, 1},
                                        {UI_MSG_PARTY_LOCK, 1},
                                        {UI_MSG_PARTY_TRAVEL, 1},
                                        {UI_MSG_PARTY_TRAVEL_RESULT, 4},
                                        {UI_MSG_PARTY_MESSAGE, 1},
                                        {UI_MSG_CHAT_POST, 1},
                                        {UI_MSG_PARTY_OPTION_LIST, 8},
                                        {UI_MSG_MISSION_ANNOUNCE_TEXT, 1}}) {}
    void SetUp() override {
        SocialClientTest::SetUp();
        Server(472, {5});
        Server(473, {5});
        Server(440, {5, 1});
        // Drops what the setup messages broadcast, so a test sees only its own notifications.
        frame->Take();
    }
    // The tournament procs are global, so a test's replacement is taken out before the next test
    // runs.
    void TearDown() override {
        PartyCliSetTournamentProcs(nullptr);
        SocialClientTest::TearDown();
    }
    // Overwrites the whole flag word, which also wipes pending bits left by an earlier request.
    static void SetFlags(uint32_t flags) { PartyCliContextGet()->flags = flags; }
};

TEST_F(PartyGuideTest, GuideAndTravelEachHoldOneLock) {
    SetFlags(PARTY_CLI_LEADER);
    PartyCliBattleGuideOpen();
    EXPECT_EQ(SentIds(), (Words{160}));
    EXPECT_TRUE(PartyCliTestTravel());  // guide pending
    // 447 attaches the guide and takes the first lock count, 479 with state 2 takes the second,
    // and 448 gives one back.
    Server(447, {});
    Server(479, {2, 0, u""});
    Server(448, {});
    EXPECT_TRUE(PartyCliIsMembershipLocked());  // travel still holds it
    Server(479, {0, 0, u""});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    // The count runs 1, 2, 1, 0, yet only its first and last steps are announced. The lock comes
    // before the guide notice because 447 raises it first.
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_PARTY_LOCK, {1}},
                                      {UI_MSG_PARTY_GUIDE, {1}},
                                      {UI_MSG_PARTY_TRAVEL, {1}},
                                      {UI_MSG_PARTY_GUIDE, {0}},
                                      {UI_MSG_PARTY_TRAVEL, {0}},
                                      {UI_MSG_PARTY_LOCK, {0}}}));
}

TEST_F(PartyGuideTest, RequestChecksNameTheirReason) {
    struct Case {
        uint32_t flags;
        uint32_t battle;
        uint32_t code;  // 80: sent
    };
    // Only battle 3 is stored below. The last row is valid but for the pending cancel, so its 2
    // shows that this alone refuses a join.
    const Case cases[] = {
        {PARTY_CLI_LEADER | PARTY_CLI_GUIDE_OPEN, 3, 80},
        {PARTY_CLI_LEADER | PARTY_CLI_GUIDE_OPEN, 4, 42},  // no such battle
        {PARTY_CLI_LEADER | PARTY_CLI_GUIDE_OPEN, 0, 42},
        {PARTY_CLI_GUIDE_OPEN, 3, 55},
        {PARTY_CLI_LEADER, 3, 42},  // guide closed
        {PARTY_CLI_LEADER | PARTY_CLI_GUIDE_OPEN | PARTY_CLI_CANCEL_PENDING, 3, 2},
    };
    Server(441, {3, 1, u"Arena", 0, 0, 0});
    for (const Case &c : cases) {
        SetFlags(c.flags);
        frame->Take();
        PartyCliBattleJoin(c.battle, u"hi");
        if (c.code == 80) {
            EXPECT_EQ(SentIds(), (Words{172}));
            EXPECT_TRUE(frame->Take().empty());
        } else {
            EXPECT_TRUE(SentIds().empty());
            Notices heard = frame->Take();
            ASSERT_EQ(heard.size(), 1u);
            // words[0] and words[2] are the low halves of code and detail; the text pointer after
            // them is not recorded.
            EXPECT_EQ((Words{heard[0].id, heard[0].words[0], heard[0].words[2]}),
                      (Words{UI_MSG_PARTY_TRAVEL_RESULT, c.code, PARTY_RESULT_DETAIL}));
        }
    }
    SetFlags(0);
    PartyCliBattleGuideOpen();  // not the leader: posted and refused
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_CHAT_POST, {10}}, {UI_MSG_PARTY_ERROR, {55}}}));
    SetFlags(PARTY_CLI_LEADER);
    PartyCliTravelEnter(1);
    PartyCliTravelEnter(1);  // pending: refused with 2
    // The first call left its pending bit set, so only one message goes out.
    EXPECT_EQ(SentIds(), (Words{173}));
}

TEST_F(PartyGuideTest, CodesAndReasonsBeyondTheTablesAreDropped) {
    std::vector<char16_t> buffer;
    EXPECT_EQ(PartyCliResultText(PARTY_RESULT_CODES, &buffer), nullptr);
    ASSERT_NE(PartyCliResultText(2, &buffer), nullptr);
    std::vector<char16_t> fallback;
    PartyCliResultText(42, &fallback);
    EXPECT_EQ(buffer, fallback);  // a code without text shows the state text
    // Level and size replies outside a mission name no mission's numbers.
    ASSERT_EQ(MissionCliGetMissionId(), MISSIONS);
    // The mission id equals MISSIONS here, one past the table, so the range check has to keep
    // these codes from indexing it.
    for (uint32_t code : {46u, 47u, 68u})
        EXPECT_NE(PartyCliResultText(code, &buffer), nullptr) << code;
    // 88 and 8 are the first refused numbers for codes and reasons; 200 and 9 lie further out.
    const std::pair<uint32_t, uint32_t> bad[] = {{446, 88}, {450, 200}, {476, 88}, {489, 88}, {491, 8}, {492, 9}};
    for (const auto &[id, value] : bad) {
        // Emptied before each message, so the single line counted afterwards is that message's
        // drop notice.
        wire->TakeLog();
        Server(id, {value});
        EXPECT_EQ(wire->TakeLog().size(), 1u) << id;
    }
    EXPECT_TRUE(frame->Take().empty());
    // The highest valid reason, right below the refused 8, still gets through.
    Server(491, {7});
    Notices heard = frame->Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ((Words{heard[0].words[0], heard[0].words[2]}), (Words{PARTY_RESULT_SEND, 7}));
}

TEST_F(PartyGuideTest, TournamentBattlesShowOnlyForKnownTournaments) {
    Server(441, {1, 1, u"Plain", 0, 0, 0});
    Server(441, {2, 6, u"Solo cup", 0, 0, 9});
    Server(441, {3, 7, u"Team cup", 0, 0, 9});
    Server(441, {5, 1, u"Other cup", 0, 0, 4});
    auto visible = [] {
        Words ids;
        uint32_t cursor = 0;
        while (const PartyBattle *b = PartyCliBattleGetNext(&cursor))
            ids.push_back(b->battleIndex);
        return ids;
    };
    // No tournament is known yet, so only battle 1, which names none, shows.
    EXPECT_EQ(visible(), (Words{1}));
    // By default the mission client's tournaments count: 9 exists, and once
    // a team of ours registers in it the team entry shows instead of the solo.
    auto mission = [](uint32_t id, std::initializer_list<CharTestValue> values) {
        // Encodes the message with the mission client's own definitions and hands it straight to
        // that client's dispatcher, not to the party client.
        CharTestRecord record = CharTestEncodeRecv(g_missionRecvDefs, id, values);
        MissionCliMsgDispatch(record.data(), nullptr);
    };
    mission(375, {9, 1, 1, 1, 0, 2, 3, 100, 4, 5, 6, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0});
    EXPECT_EQ(visible(), (Words{1, 2}));
    mission(379, {9, 1, 1, u"Us"});
    EXPECT_EQ(visible(), (Words{1, 3}));
    // With tournament 9 gone, its solo and team battles are both hidden again.
    mission(376, {9});
    EXPECT_EQ(visible(), (Words{1}));
    // Static because only its address is stored, and that stays in use until TearDown, after this
    // body has returned.
    static const PartyTournamentProcs procs = {[](uint32_t id) { return id == 9; }, [](uint32_t) { return 1u; }};
    PartyCliSetTournamentProcs(&procs);
    EXPECT_EQ(visible(), (Words{1, 3}));  // a team tournament: type 7, not 6
    SetFlags(PARTY_CLI_LEADER | PARTY_CLI_GUIDE_OPEN);
    // The search uses the same filter as visible, so it passes over hidden battle 2 and joins
    // battle 3.
    PartyCliBattleJoinTournament(9);
    EXPECT_EQ(SentIds(), (Words{172}));
    Server(442, {});
    EXPECT_EQ(PartyCliBattleGet(1), nullptr);
}

TEST_F(PartyGuideTest, OptionListIsAskedOnceThenAnsweredFromTheCache) {
    PartyCliRequestOptionList();
    EXPECT_EQ(SentIds(), (Words{162}));
    // 65535 shows that an id is widened from an unsigned 16-bit field. After the two ids comes one
    // record of three values.
    Server(477, {std::vector<uint32_t>{7, 65535}, 1, 1, 2, 3});
    PartyCliRequestOptionList();
    EXPECT_TRUE(SentIds().empty());
    // A reference into the context, so the later check sees the emptied list without fetching it
    // again.
    const PartyGuideState &g = PartyCliContextGet()->guide;
    EXPECT_EQ(g.optionIds, (Words{7, 65535}));
    ASSERT_EQ(g.optionRecords.size(), 1u);
    EXPECT_EQ(Words(g.optionRecords[0].values, g.optionRecords[0].values + 3), (Words{1, 2, 3}));
    auto heard = frame->Take();
    ASSERT_EQ(heard.size(), 2u);  // the message, then the cached answer
    // Payload word n starts at index 2 * n, so the id count is at 2 and the record count at 6.
    EXPECT_EQ(heard[1].words[2], 2u);  // pointer-sized words: id and record counts
    EXPECT_EQ(heard[1].words[6], 1u);

    // An empty list still counts as received; a reset forgets it.
    Server(477, {std::vector<uint32_t>{}, 0});
    EXPECT_TRUE(g.optionIds.empty());
    PartyCliRequestOptionList();
    EXPECT_TRUE(SentIds().empty());
    PartyCliReset();
    PartyCliRequestOptionList();
    EXPECT_EQ(SentIds(), (Words{162}));
}

TEST_F(PartyGuideTest, AnnouncementGoesThroughTheMissionClient) {
    Server(474, {u"Hi there"});
    // The one recorded 32-bit word holds the text's first two UTF-16 characters, the first of them
    // in the low half.
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_MISSION_ANNOUNCE_TEXT, {uint32_t(u'H') | uint32_t(u'i') << 16}}}));
}

// The main button picks its request by the map the player is on.
TEST_F(PartyGuideTest, MainButtonPicksTheRequestByMap) {
    // Gives the first mission that matches, or MISSIONS if none does. Type 4 and a plain map are
    // required below, while type 15 and an option-list map add rows only if found.
    auto find = [](auto match) {
        for (uint32_t m = 0; m < MISSIONS; ++m)
            if (match(ConstMissionGetClientData(m)))
                return m;
        return MISSIONS;
    };
    uint32_t battle4 = find([](const ConstMission &m) { return m.type == 4; });
    uint32_t battle15 = find([](const ConstMission &m) { return m.type == 15; });
    uint32_t plain = find([](const ConstMission &m) {
        return m.type != 4 && m.type != 15 && !(m.flags & MISSION_FLAG_OPTION_LIST);
    });
    uint32_t options = find([](const ConstMission &m) {
        return m.type != 4 && m.type != 15 && (m.flags & MISSION_FLAG_OPTION_LIST);
    });
    ASSERT_LT(battle4, MISSIONS);
    ASSERT_LT(plain, MISSIONS);
    struct Case {
        uint32_t mission, map, flags, travel, sent;
    };
    std::vector<Case> cases = {
        {battle4, MISSION_MAP_OUTPOST, 0, 0, 160},
        {battle4, MISSION_MAP_OUTPOST, PARTY_CLI_GUIDE_OPEN, 0, 161},
        {battle4, MISSION_MAP_GAME, 0, 0, 173},  // not an outpost: enter
        {plain, MISSION_MAP_OUTPOST, 0, 0, 173},
        {plain, MISSION_MAP_OUTPOST, 0, 2, 171},  // a running travel is cancelled
    };
    if (battle15 < MISSIONS)
        cases.push_back({battle15, MISSION_MAP_OUTPOST, 0, 0, 160});
    if (options < MISSIONS) {
        cases.push_back({options, MISSION_MAP_OUTPOST, 0, 0, 162});
        cases.push_back({options, MISSION_MAP_OUTPOST, 0, 2, 171});
    }
    for (const Case &c : cases) {
        MissionCliContextGet()->missionId = c.mission;
        MissionCliContextGet()->map = c.map;
        // Also wipes the pending bit set by the row before, which would have this row's request
        // refused as busy.
        SetFlags(PARTY_CLI_LEADER | c.flags);
        PartyCliContextGet()->travelState = c.travel;
        PartyCliMainButton(1);
        EXPECT_EQ(SentIds(), (Words{c.sent})) << c.mission << " " << c.map << " " << c.flags << " " << c.travel;
    }
    // The rows wrote this by hand without raising the lock, so it is put back by hand too.
    PartyCliContextGet()->travelState = 0;
}

}  // namespace
