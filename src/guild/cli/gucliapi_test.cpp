/*
 * Feeds encoded server messages to the guild client and checks what comes out: its getters, the UI
 * notices, the client messages and the log lines. The fixture's helpers wrap Server() with fields
 * in the order of the receive table. Notices and log lines pile up until frame->Take() or
 * wire->TakeLog() fetches them, so a test that checks one step empties them just before it. The
 * client hands out member and invitation ids itself, starting at 1, and many expected numbers rest
 * on that.
 */
#include "guild/cli/gucliapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/commcli.h"
#include "comm/testsupport/socialclienttest.h"
#include "guild/cli/guclimsg.h"
#include "mission/cli/mscliapi.h"

namespace {

// One word per GUID byte, with both ends depending on n: Guid(3) is 3, fourteen zeros and 0xA3, so
// the last byte tells guilds apart as well.
std::vector<uint32_t> Guid(uint32_t n) {
    std::vector<uint32_t> bytes(16, 0);
    bytes[0] = n;
    bytes[15] = 0xA0 + n;
    return bytes;
}

// The refresh callback captures nothing, so its count lives outside the fixture and SetUp must
// zero it for each test.
int s_refreshes;

constexpr SocialClientProtocol s_protocol{GuildCliMsgRegister, g_guildRecvDefs, GUILD_MSG_RECV_COUNT, g_guildSendDefs,
                                          GUILD_MSG_SEND_COUNT};

class GuildTest : public SocialClientTest {
protected:
    // The number beside each notice is how many of its parameters are compared:
    // UI_MSG_GUILD_RESULT with 2 appears as {71, GUILD_RESULT_NO_INVITE}, UI_MSG_GUILD_JOINED with
    // 0 as {}.
    GuildTest()
        : SocialClientTest(s_protocol, {{UI_MSG_GUILD_ALLIANCE_REMOVE, 1},
                                        {UI_MSG_GUILD_ALLIANCE_CLEAR, 0},
                                        {UI_MSG_GUILD_JOINED, 0},
                                        {UI_MSG_GUILD_LEFT, 0},
                                        {UI_MSG_GUILD_INVITE_REMOVE, 1},
                                        {UI_MSG_GUILD_MEMBER_REMOVE, 1},
                                        {UI_MSG_GUILD_RESULT, 2},
                                        {UI_MSG_GUILD_LEVEL, 2},
                                        {UI_MSG_CHAT_POST, 1}}) {}
    void SetUp() override {
        SocialClientTest::SetUp();
        s_refreshes = 0;
        GuildCliSetRefreshProc([] { ++s_refreshes; });
    }
    void TearDown() override {
        SocialClientTest::TearDown();
        GuildCliSetRefreshProc(nullptr);
    }
    // Short description of guild `id` with GUID n, level and flag byte.
    void Short(uint32_t id, uint32_t n, uint32_t level, uint32_t flags = 0, const char16_t *tag = u"TAG") {
        // 1, 2, 3, 4, 5, 600, 7 are the cape. After them come faction 1 and amount 500, from which
        // the alliance total is built.
        Server(291, {id, Guid(n), u"Guild name", tag, level, 1, 2, 3, 4, 5, 600, 7, 1, 500, flags});
    }
    void Full(uint32_t id, uint32_t n, uint32_t level, uint32_t flags = 0) {
        Server(292, {id, Guid(n), u"Full guild", u"FULL", level, 3, 1, 2, 3, 4, 5, 600, 7, 2, 900, 289, 307,
                     296, flags});
    }
    // The description must come first: a 283 for a guild without one is dropped. The id doubles as
    // the GUID number, so both messages name the same guild.
    void Join(uint32_t id, uint32_t rank) {
        Short(id, id, 45);
        Server(283, {id, Guid(id), rank});
    }
    // Kinds run from 0 to 2; a 294 with kind 3 is dropped.
    void Invite(uint32_t n, uint32_t kind) {
        Server(294, {Guid(n), u"Inviting guild", u"INV", u"Inviter", 1, 2, kind});
    }
    void Member(const char16_t *name, uint32_t rank, const char16_t *shown = u"") {
        Server(298, {name, shown, u"third", u"note", 0, 10, 20, 30, rank});
    }
};

TEST_F(GuildTest, JoiningKeepsOtherInvitationsAndLeavingEmptiesTheGuild) {
    MissionCliSetCharacterName(u"Joiner");
    Invite(1, 0);
    Invite(2, 1);
    Invite(3, 2);
    frame->Take();
    Join(7, 4);
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_JOINED, {}}}));  // kind 2 goes silently
    EXPECT_EQ(GuildCliInviteGetCount(0), 1u);
    EXPECT_EQ(GuildCliInviteGetCount(1), 1u);
    EXPECT_EQ(GuildCliInviteGetCount(2), 0u);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 7u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 4u);
    EXPECT_EQ(std::u16string(GuildCliGetPlayerName()), u"Joiner");
    EXPECT_EQ(GuildCliGetAllianceLeaderId(), 7u);  // no leader entry: the own guild
    EXPECT_EQ(GuildCliGetHallMissionId(), GUILD_NO_MISSION);
    Server(305, {123});
    EXPECT_EQ(GuildCliGetHallMissionId(), 123u);
    // Without a member and an event here, the null results after 284 would prove nothing.
    Member(u"Mate", 3);
    Server(290, {1, u"founded"});
    Server(284, {});
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_ALLIANCE_CLEAR, {}}, {UI_MSG_GUILD_LEFT, {}}}));
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
    EXPECT_EQ(GuildCliMemberGet(1), nullptr);
    EXPECT_EQ(GuildCliEventGet(0), nullptr);
    EXPECT_EQ(GuildCliGetHallMissionId(), GUILD_NO_MISSION);
    EXPECT_EQ(GuildCliInviteGetCount(0), 1u);  // 284 keeps invitations, 308 does not
    Server(308, {});
    EXPECT_EQ(GuildCliInviteGetCount(0) + GuildCliInviteGetCount(1), 0u);
}

TEST_F(GuildTest, DescriptionsKeepTheirFlagsOnlyForTheSameGuild) {
    Full(4, 1, 19, 2);
    EXPECT_TRUE(GuildCliGuildGetValue307(4) == 307 && GuildCliGuildGetLastValue(4) == 3);
    EXPECT_EQ(GuildCliGetMarkedGuildId(), 4u);
    Short(4, 1, 19, 0, u"ABCDE");  // same GUID: the full-description bit and values stay
    EXPECT_EQ(GuildCliGuildGetValue307(4), 307u);
    EXPECT_EQ(GuildCliGuildGetValue289(4), 0u);
    EXPECT_EQ(std::u16string(GuildCliGuildGetTag(4)), u"ABCD");  // four of the five kept
    EXPECT_EQ(GuildCliGuildGetCape(4), nullptr);  // level 19
    // Identity goes by GUID, not by id: slot 4 now holds GUID 2, so the earlier guild's values
    // must not show through. Level 20 also brings the cape.
    Short(4, 2, 20);  // another guild in the slot: reset
    EXPECT_EQ(GuildCliGuildGetValue307(4), 0u);
    EXPECT_EQ(GuildCliGuildGetLastValue(4), GUILD_NO_LAST_VALUE);
    ASSERT_NE(GuildCliGuildGetCape(4), nullptr);
    EXPECT_EQ((Words(GuildCliGuildGetCape(4), GuildCliGuildGetCape(4) + 7)), (Words{1, 2, 3, 4, 5, 600, 7}));
    // The pair is checked as one number, faction * 1000 + amount. Guild 9 has no description, so
    // no faction and amount 0 are expected.
    uint32_t faction = 0, amount = 0;
    GuildCliGuildGetFaction(9, &faction, &amount);
    EXPECT_EQ(faction * 1000 + amount, GUILD_NO_FACTION * 1000);
    GuildCliGetAllianceFaction(&faction, &amount);
    EXPECT_EQ(faction * 1000 + amount, GUILD_NO_FACTION * 1000);
    GuildCliMapReset();
    EXPECT_EQ(GuildCliGuildGetName(4), nullptr);
}

TEST_F(GuildTest, AllianceLeaderComesFirstAndFactionsAddUp) {
    Join(1, 5);
    Short(2, 2, 30);
    Short(3, 3, 30);
    Short(5, 5, 30);
    frame->Take();
    // The third field is the alliance rank: 1 for guild 2, 3 for guild 3 and 2 for guild 5. Rank 3
    // makes the leader.
    Server(281, {2, Guid(2), 1, 0});
    Server(281, {3, Guid(3), 3, 0});  // the leader goes first
    Server(281, {5, Guid(5), 2, 0});
    Server(281, {9, Guid(9), 2, 0});  // unknown guild: logged, nothing changes
    // The single notice is the own guild's entry going: it fills the leader's place until guild 3
    // takes it.
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_ALLIANCE_REMOVE, {1}}}));
    EXPECT_EQ(GuildCliGetAllianceLeaderId(), 3u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    std::vector<uint32_t> order;
    for (const GuildAllianceEntry *e = GuildCliAllianceGetNext(nullptr); e; e = GuildCliAllianceGetNext(e))
        order.push_back(e->guildId);
    EXPECT_EQ(order, (Words{3, 2, 5}));
    EXPECT_TRUE(GuildCliGuildInAlliance(5));
    uint32_t faction = 0, amount = 0;
    // Each description gives faction 1 with 500, so two counted guilds make 1000.
    GuildCliGetAllianceFaction(&faction, &amount);
    EXPECT_EQ(faction, 1u);
    EXPECT_EQ(amount, 1000u);  // guilds 3 and 5; guild 2 has alliance rank 1
    Server(282, {Guid(3)});  // leader leaves: the own entry is shown again
    EXPECT_EQ(GuildCliGetAllianceLeaderId(), 1u);
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    EXPECT_FALSE(GuildCliGuildInAlliance(3));
    Server(282, {Guid(1)});  // the own guild leaves: the list goes
    EXPECT_EQ(GuildCliAllianceGetNext(nullptr)->guildId, 1u);
    EXPECT_EQ(GuildCliAllianceGetKind(5), 0u);
    bool logged = false;
    for (const std::string &line : wire->TakeLog())
        logged |= line.find("Guild: 9 Rank: 2") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(GuildTest, InvitationIdsAreReusedAndAnswersNameTheGuild) {
    Invite(1, 0);
    Invite(2, 1);
    // A 295 must match both GUID and kind. The second one does and frees id 1, which the next
    // invitation takes.
    Server(295, {Guid(1), 1});  // wrong kind: stays
    Server(295, {Guid(1), 0});
    Invite(3, 1);
    EXPECT_EQ(GuildCliInviteGet(1)->guid[0], 3u);
    frame->Take();
    // Id 1 now belongs to guild 3, so this answer is sent. Id 4 was not given out: request 71 ends
    // in a result notice and sends nothing.
    GuildCliInviteAccept(1, 70);
    GuildCliInviteDecline(4, 71);
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_RESULT, {71, GUILD_RESULT_NO_INVITE}}}));
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 190u);
    EXPECT_EQ(sent[0][1], 70u);
    EXPECT_EQ(sent[0][6], 1u);  // kind after the 16-byte GUID
}

TEST_F(GuildTest, MemberUpdatesWaitForAKnownName) {
    Member(u"Ann", 1);
    Member(u"Bob", 5, u"Bobby");
    Member(u"Ann", 3);  // same name: replaced
    EXPECT_EQ(GuildCliMemberCountHighRanks(), 2u);
    EXPECT_EQ(std::u16string(GuildCliMemberGet(2)->shownName), u"Bobby");
    EXPECT_EQ(std::u16string(GuildCliMemberGet(1)->shownName), u"Ann");  // reused id
    // Neither 304 nor 302 names a member. Rank and note are held until a 301 brings a known name;
    // an unknown name does not use them up.
    Server(304, {0});
    Server(302, {99, u"new note"});
    Server(301, {u"Nobody"});  // stays pending
    Server(301, {u"Bob"});
    EXPECT_EQ(GuildCliMemberGet(2)->rank, 0u);
    EXPECT_EQ(std::u16string(GuildCliMemberGet(2)->note), u"new note");
    EXPECT_EQ(GuildCliMemberCountHighRanks(), 1u);
    frame->Take();
    Server(299, {u"Ann"});
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_MEMBER_REMOVE, {1}}}));
}

TEST_F(GuildTest, ServerFieldsOutOfRangeAreDroppedWithALogLine) {
    // Ann's rank 2 must survive the cases below, and guild 41 has a description so that its 283
    // can fail only on the rank.
    Member(u"Ann", 2);
    Short(41, 41, 45);
    // The order matters for the 301: Ann is known, but the 304 before it was dropped, so no change
    // is pending to apply. Guild 40 has no description, which is why the messages naming it are
    // dropped.
    const std::vector<std::function<void()>> bad = {
        [&] { Member(u"Cat", 6); },
        [&] { Server(304, {6}); },
        [&] { Server(285, {1, 0, 2, 0, u"g", u"t", 0, 0, 0, 0, 0, 0, 0}); },
        [&] { Invite(1, 3); },
        [&] { Server(289, {40, 1}); },
        [&] { Server(297, {40, 1}); },
        [&] { Server(283, {40, Guid(40), 5}); },
        [&] { Server(301, {u"Ann"}); },
        // Own ranks past the last: the rank checks would let them do anything.
        [&] { Server(283, {41, Guid(41), 255}); },
        [&] { Server(283, {41, Guid(41), GUILD_RANKS}); },
        [&] { Server(288, {255}); },
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        wire->TakeLog();
        bad[i]();
        std::vector<std::string> log = wire->TakeLog();
        EXPECT_EQ(log.size(), 1u) << "case " << i;
        if (!log.empty()) {
            EXPECT_NE(log[0].find("dropped"), std::string::npos) << log[0];
        }
    }
    EXPECT_EQ(GuildCliMemberGet(2), nullptr);
    EXPECT_EQ(GuildCliMemberGet(1)->rank, 2u);
    EXPECT_EQ(GuildCliInviteGetCount(0) + GuildCliInviteGetCount(1) + GuildCliInviteGetCount(2), 0u);
    EXPECT_EQ(GuildCliLocationFind(1), nullptr);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
}

TEST_F(GuildTest, RequestsNeedTheirRank) {
    struct Case {
        uint32_t rank;
        std::function<void()> request;
        uint32_t sentId;  // 0: refused with the rank result
    };
    // Rank 5 may send 187 and rank 4 may not. For GuildCliInvite the kind counts too: at rank 4,
    // kind 1 is sent and kind 0 refused.
    const std::vector<Case> cases = {
        {5, [] { GuildCliRequest187(u"x", 1); }, 187}, {4, [] { GuildCliRequest187(u"x", 1); }, 0},
        {4, [] { GuildCliRequest192(u"x", 1); }, 192}, {3, [] { GuildCliRequest194(u"x", 1); }, 0},
        {4, [] { GuildCliInvite(u"x", 0, 1); }, 0},    {4, [] { GuildCliInvite(u"x", 1, 1); }, 189},
        {3, [] { GuildCliSetMotd(u"x", 1); }, 0},      {4, [] { GuildCliRequest199A(u"x", 1); }, 199},
        {0, [] { GuildCliRequest195(1); }, 195},       {4, [] { GuildCliRequest193(1, 1); }, 0},
    };
    Short(1, 1, 45);
    for (const Case &c : cases) {
        Server(283, {1, Guid(1), c.rank});
        frame->Take();
        c.request();
        std::vector<Words> sent = Sent();
        if (c.sentId) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0][0], c.sentId);
            EXPECT_TRUE(frame->Take().empty());
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_RESULT, {1, GUILD_RESULT_RANK}}}));
        }
    }
    // The rank is still 4 from the last case, so this call sends nothing; the same call at rank 5
    // is the one message counted below.
    GuildCliRequest188(u"A name far longer than the field", 9);
    Server(283, {1, Guid(1), 5});
    GuildCliRequest188(u"A name far longer than the field", 9);
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The text starts at word 2, after the message id and the request number. Its field holds 20
    // characters with the terminator, so 19 remain.
    std::u16string name(reinterpret_cast<const char16_t *>(&sent[0][2]));
    EXPECT_EQ(name, u"A name far longer t");
    GuildCliAllianceRequest(3);  // the own guild leads: nothing sent
    EXPECT_TRUE(Sent().empty());

    // A rank out of range changes nothing: rank 3 may still not set the
    // message of the day.
    Server(283, {1, Guid(1), 3});
    // The own rank arrives in two ways, 288 alone and 283 with the guild; both must refuse 255 and
    // leave the 3.
    Server(288, {255});
    Server(283, {1, Guid(1), 255});
    EXPECT_EQ(GuildCliGetPlayerRank(), 3u);
    frame->Take();
    GuildCliSetMotd(u"x", 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_GUILD_RESULT, {1, GUILD_RESULT_RANK}}}));
}

TEST_F(GuildTest, LocationsAreSortedAndANewBatchReplacesTheOld) {
    for (uint32_t key : {30u, 10u, 20u})
        Server(285, {key, key + 1, key == 10 ? 1u : 0u, 5, u"Holder", u"HOLD", 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(GuildCliLocationFind(10), nullptr);  // not complete yet, not sorted
    // 286 closes the batch: from here lookups work, key 10 giving 11, and its second field is what
    // GuildCliLocationGetValue returns.
    Server(286, {77, 8});
    ASSERT_NE(GuildCliLocationFind(10), nullptr);
    EXPECT_EQ(GuildCliLocationFind(10)->value, 11u);
    EXPECT_EQ(GuildCliLocationFind(30)->side, 0u);
    EXPECT_EQ(GuildCliLocationGetValue(), 8u);
    Server(285, {40, 0, 0, 0, u"Other", u"OT", 0, 0, 0, 0, 0, 0, 0});
    Server(286, {0, 0});
    EXPECT_EQ(GuildCliLocationFind(10), nullptr);
    EXPECT_NE(GuildCliLocationFind(40), nullptr);
}

TEST_F(GuildTest, MessageOfTheDayGoesToTheGuildChannelAndRefreshIsAskedOnce) {
    Server(306, {u"Raid tonight", u"Boss"});
    Server(306, {u"", u"Boss"});
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_CHAT_POST, {10}}}));
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"");
    // The second 287 finds the request already sent and does not call the refresh callback again.
    // GuildCliReset below lifts that.
    Server(287, {});
    Server(287, {});
    EXPECT_EQ(s_refreshes, 1);
    EXPECT_TRUE(GuildCliGetRefreshSent());
    // A lower value does not replace a higher one, so 5 then 3 leaves 5, but 0 does reset it.
    Server(310, {5});
    Server(310, {3});
    EXPECT_EQ(GuildCliGetRankValue(), 5u);
    Server(310, {0});
    EXPECT_EQ(GuildCliGetRankValue(), 0u);
    GuildCliReset();
    EXPECT_FALSE(GuildCliGetRefreshSent());
}

TEST_F(GuildTest, TheStoredTextsAreTheMessageItsAuthorAndTheGuildsNameEachWhenKnown) {
    const auto texts = [] {
        std::vector<std::u16string> out;
        // The loop runs one past the last text: index GUILD_TEXTS must give null, shown as (none).
        for (uint32_t i = 0; i <= GUILD_TEXTS; ++i) {
            const char16_t *text = GuildCliGetText(i);
            out.push_back(text ? text : u"(none)");
        }
        return out;
    };
    using T = std::vector<std::u16string>;
    EXPECT_EQ(texts(), (T{u"(none)", u"(none)", u"(none)", u"(none)"}));
    Join(7, 2);
    EXPECT_EQ(texts(), (T{u"(none)", u"(none)", u"Guild name", u"(none)"}));
    Server(306, {u"Raid tonight", u"Boss"});
    EXPECT_EQ(texts(), (T{u"Raid tonight", u"Boss", u"Guild name", u"(none)"}));
    // A cleared message takes its author along; leaving takes the name.
    Server(306, {u"", u"Boss"});
    Server(284, {});
    EXPECT_EQ(texts(), (T{u"(none)", u"(none)", u"(none)", u"(none)"}));
}

// Any guild member can set the message of the day: the words 1..9, which the
// chat post's literal parameters cannot carry, are removed with a log line.
TEST_F(GuildTest, ControlCharactersOfTheMessageOfTheDayAreRemoved) {
    wire->TakeLog();
    Server(306, {u"Raid\x01 at\tnine\x09", u"Bo\x02ss"});
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_CHAT_POST, {10}}}));
    // The two tabs, code 9, turn into spaces, one of them at the end, while code 1 vanishes. With
    // the code 2 in the author that makes the four in the log line.
    EXPECT_EQ(std::u16string(GuildCliGetMotd()), u"Raid at nine ");
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"Boss");
    std::vector<std::string> log = wire->TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("4 control characters removed"), std::string::npos) << log[0];
}

}  // namespace
