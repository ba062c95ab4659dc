/*
 * Drives the party search client with simulated server messages and checks the stored entries, the
 * notices broadcast and the messages sent back. The fixture names the notices to record; Server
 * feeds a record, frame->Take hands over the notices gathered so far and Sent the outgoing
 * messages. Tests that compare notices call Take once after their setup, so the expected list
 * covers the steps that follow.
 */
#include "party/cli/pyclisearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/testsupport/socialclienttest.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"

namespace {

constexpr SocialClientProtocol s_protocol{PartyCliMsgRegister, g_partyRecvDefs, PARTY_MSG_RECV_COUNT, g_partySendDefs,
                                          PARTY_MSG_SEND_COUNT};

class PartySearchTest : public SocialClientTest {
protected:
    // The number beside each notice is its count of recorded words. UPDATE has 3 because its
    // pointer fills two of them, which is why Shape finds changes in words[2].
    PartySearchTest()
        : SocialClientTest(s_protocol, {{UI_MSG_PARTY_SEARCH_OWN, 1},
                                        {UI_MSG_PARTY_SEARCH_REMOVE, 1},
                                        {UI_MSG_PARTY_SEARCH_UPDATE, 3},
                                        {UI_MSG_PARTY_SEARCH_REQUEST_IN, 1},
                                        {UI_MSG_PARTY_SEARCH_REQUEST_END, 1},
                                        {UI_MSG_PARTY_SEARCH_REQUEST_OUT, 1}}) {}
    void Advert(uint32_t id, uint32_t type = 1) {
        Server(483, {id, type, 2, 3, 4, 5, 6, u"Looking for more", u"Leader", 7, 8, 20, 99});
    }
    // Words with the pointer of an update notice left out.
    static std::vector<Words> Shape(const Notices &notices) {
        std::vector<Words> out;
        for (const SocialNotice &n : notices) {
            Words w{n.id};
            // The address of an entry can differ from run to run, so an update is reduced to its
            // id and changes, while other notices keep their words.
            if (n.id == UI_MSG_PARTY_SEARCH_UPDATE)
                w.push_back(n.words[2]);  // {pointer (two words), changes}
            else
                w.insert(w.end(), n.words.begin(), n.words.end());
            out.push_back(w);
        }
        return out;
    }
};

TEST_F(PartySearchTest, EntriesArriveGrowAndAreSkippedWhenEmpty) {
    Advert(2);
    Advert(70);  // far beyond: slots between stay empty
    const PartySearchEntry *e = PartyCliSearchGet(70);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->description), u"Looking for more");
    EXPECT_EQ(std::u16string(e->name), u"Leader");
    EXPECT_EQ((Words{e->partySize, e->secondSize, e->level, e->extraValue}), (Words{5, 6, 20, 99}));
    Words ids;
    uint32_t cursor = 0;
    while (const PartySearchEntry *next = PartyCliSearchGetNext(&cursor))
        ids.push_back(next->searchId);
    EXPECT_EQ(ids, (Words{2, 70}));
    frame->Take();
    Advert(2);                   // replaced: update with changes 0
    Server(486, {2, 4, 1});      // sizes
    Server(488, {2, 1, 2});      // same type and value: nothing
    Server(488, {2, 3, 2});      // type changed
    Server(485, {90});           // no such entry: dropped
    // Five messages give three notices: 0 for the replaced entry, 1 for the sizes and 4 for the
    // type going from 1 to 3 with typeValue still 2.
    EXPECT_EQ(Shape(frame->Take()), (std::vector<Words>{{UI_MSG_PARTY_SEARCH_UPDATE, 0},
                                                         {UI_MSG_PARTY_SEARCH_UPDATE, 1},
                                                         {UI_MSG_PARTY_SEARCH_UPDATE, 4}}));
    EXPECT_EQ(PartyCliSearchGet(2)->partySize, 4u);
    PartyCliReset();
    EXPECT_EQ(PartyCliSearchGet(2), nullptr);
}

TEST_F(PartySearchTest, RequestsFollowTheOwnEntry) {
    // Id 40 lies in the second word of a bit set, so setting and clearing it also covers growing
    // and trimming.
    for (uint32_t id : {1u, 2u, 40u})
        Advert(id);
    Server(484, {1});
    frame->Take();
    Server(481, {2, 40});  // neither is the own entry: nothing
    Server(481, {1, 40});
    Server(481, {2, 1});
    Server(481, {1, 9});   // no entry 9: nothing
    // The own entry is 1, so {1, 40} counts as outgoing and {2, 1} as incoming.
    EXPECT_TRUE(PartyCliSearchHasRequestOut(40));
    EXPECT_TRUE(PartyCliSearchHasRequestIn(2));
    EXPECT_FALSE(PartyCliSearchHasRequestIn(40));
    Server(482, {1, 40});
    EXPECT_FALSE(PartyCliSearchHasRequestOut(40));
    Server(485, {2});  // a pending request ends before the entry goes
    EXPECT_EQ(Shape(frame->Take()), (std::vector<Words>{{UI_MSG_PARTY_SEARCH_REQUEST_OUT, 40},
                                                         {UI_MSG_PARTY_SEARCH_REQUEST_IN, 2},
                                                         {UI_MSG_PARTY_SEARCH_REQUEST_END, 40},
                                                         {UI_MSG_PARTY_SEARCH_REQUEST_END, 2},
                                                         {UI_MSG_PARTY_SEARCH_REMOVE, 2}}));
    EXPECT_FALSE(PartyCliSearchHasRequestIn(2));
}

TEST_F(PartySearchTest, CommandsSendOnlyWhatTheStateAllows) {
    Advert(3);
    PartyCliSearchSetType(1);      // no own entry: nothing
    PartyCliSearchPost(1, u"x", 3);  // not the leader: nothing
    PartyCliSearchRequestA(4);     // no entry 4: nothing
    EXPECT_TRUE(Sent().empty());
    PartyCliContextGet()->flags |= PARTY_CLI_LEADER;
    PartyCliSearchPost(2, u"A description longer than thirty-one", 9);  // no entry 9: id 0
    PartyCliSearchRequestB(3);
    // Gives the player an own entry, so SetType now passes the check that stopped it at the top of
    // the test.
    Server(484, {3});
    PartyCliSearchSetType(5);
    PartyCliSearchWithdraw();
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0][0], 178u);
    // The text starts at the third word and keeps 31 characters: 26 up to the last space, then the
    // five of "thirt". The 32nd unit is the terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(&sent[0][2])), u"A description longer than thirt");
    EXPECT_EQ(sent[0].back(), 0u);
    EXPECT_EQ(sent[1], (Words{181, 3}));
    EXPECT_EQ(sent[2], (Words{182, 5}));
    EXPECT_EQ(sent[3], (Words{179}));
}

}  // namespace
