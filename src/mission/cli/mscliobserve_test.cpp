/*
 * Drives the observe list and the server's named values through message records, and checks the
 * lookups, the broadcasts and the ids the client sends. Games must stay hidden until 420 publishes
 * them, and MissionCliReset must empty that list but leave the named values alone. Take hands over
 * the broadcasts heard so far and empties the collection, so each count covers what came since the
 * last Take.
 */
#include "mission/cli/mscliobserve.h"

#include <string>

#include "mission/cli/mscliapi.h"
#include "mission/cli/msclitables.h"
#include "mission/cli/testsupport/mscliwire.h"

namespace {

class MissionObserveTest : public MissionWireTest {};

TEST_F(MissionObserveTest, GamesArePublishedTogetherAndRequestedAtMostEvery15Seconds) {
    Listen({{UI_MSG_MISSION_OBSERVE_LIST, 0}});
    // Two teams; the first byte of a group carries two bits.
    ASSERT_TRUE(Send({Msg(419, {70, 1, 2, 3, 4, 5, 2, 3, 11, 12, 13, 14, 15, 16, 500, 17, u"Blue", 2, 21, 22, 23, 24,
                                25, 26, 600, 27, u"Red"}),
                      Msg(419, {80, 9, 9, 9, 9, 9, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, u"Solo"})}));
    EXPECT_EQ(MissionCliObserveFind(70), nullptr);
    EXPECT_EQ(MissionCliObserveCount(), 0u);
    ASSERT_TRUE(Send({Msg(420, {})}));
    EXPECT_EQ(frame->Take().size(), 1u);
    ASSERT_EQ(MissionCliObserveCount(), 2u);
    const MissionCliObservable *g = MissionCliObserveFind(70);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, MissionCliObserveGetByIndex(0));
    EXPECT_EQ(std::vector<uint32_t>(g->header, g->header + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(g->teamCount, 2u);
    const uint32_t *blue = g->teams[0].values;
    // Blue's group starts 3, 11: the 11 comes first, then bits 0 and 1 of the 3, both set, then
    // the rest in order. Red starts with 2, so its two bits are 0 and 1.
    EXPECT_EQ(std::vector<uint32_t>(blue, blue + 10), (std::vector<uint32_t>{11, 1, 1, 12, 13, 14, 15, 16, 500, 17}));
    EXPECT_EQ(std::u16string(g->teams[0].name), u"Blue");
    EXPECT_EQ(g->teams[1].values[1], 0u);
    EXPECT_EQ(g->teams[1].values[2], 1u);
    EXPECT_EQ(std::u16string(g->teams[1].name), u"Red");
    const MissionCliObservable *solo = MissionCliObserveGetByIndex(1);
    EXPECT_EQ(solo->teams[1].name, nullptr);
    EXPECT_EQ(solo->teams[1].values[0], 0u);
    EXPECT_EQ(MissionCliObserveGetByIndex(2), nullptr);

    // A new publication replaces the list.
    ASSERT_TRUE(Send({Msg(419, {90, 0, 0, 0, 0, 0, 0}), Msg(420, {})}));
    EXPECT_EQ(MissionCliObserveCount(), 1u);
    EXPECT_EQ(MissionCliObserveFind(70), nullptr);
    // Takes the broadcast of the second publication, so that the count further down holds only the
    // one from the request at 14999 ms.
    frame->Take();

    EXPECT_TRUE(MissionCliObserveGame(90));
    EXPECT_FALSE(MissionCliObserveGame(70));
    MissionCliObserveRequestList();
    Advance(14999);
    MissionCliObserveRequestList();  // answered from the list at hand
    Advance(1);
    MissionCliObserveRequestList();
    // 149 is the accepted watch of game 90; game 70 sent nothing. The two 151s are the requests at
    // 0 and 15000 ms.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{149, 151, 151}));
    EXPECT_EQ(frame->Take().size(), 1u);

    MissionCliReset();
    EXPECT_EQ(MissionCliObserveCount(), 0u);
}

// The server decides how many games it sends before publishing them; the
// waiting list does not grow without end.
TEST_F(MissionObserveTest, GamesPastTheWaitingLimitAreDroppedWithALogLine) {
    // Keys 0 to 1024 make 1025 games, one more than the limit, so only the last is dropped.
    for (uint32_t key = 0; key <= MISSION_OBSERVE_PENDING_LIMIT; ++key)
        ASSERT_TRUE(Send({Msg(419, {key, 0, 0, 0, 0, 0, 0})}));
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("419 dropped"), std::string::npos) << log[0];
    ASSERT_TRUE(Send({Msg(420, {})}));
    EXPECT_EQ(MissionCliObserveCount(), MISSION_OBSERVE_PENDING_LIMIT);
    EXPECT_EQ(MissionCliObserveFind(MISSION_OBSERVE_PENDING_LIMIT), nullptr);
}

TEST_F(MissionObserveTest, NamedValuesComeFromTheSecondIntegerTableAndSurviveAReset) {
    ASSERT_TRUE(Send({Msg(394, {u"MsgQueueFlushMs", 5})}));
    EXPECT_EQ(MissionCliGetNamedValue("MsgQueueFlushMs", 16), 16);
    // The later 396 for a name replaces the earlier one, and 0xFFFFFFFF reads back as -1. A name
    // known only to the text table still gives the integer default.
    ASSERT_TRUE(Send({Msg(396, {u"MsgQueueFlushMs", 40}), Msg(396, {u"MsgQueueFlushMs", 0xFFFFFFFF}),
                      Msg(395, {u"CostumeRefreshFix", u"text"})}));
    EXPECT_EQ(MissionCliGetNamedValue("MsgQueueFlushMs", 16), -1);
    EXPECT_EQ(MissionCliGetNamedValue("CostumeRefreshFix", 1), 1);
    MissionCliReset();
    EXPECT_EQ(MissionCliGetNamedValue("MsgQueueFlushMs", 16), -1);
    EXPECT_EQ(MissionCliTablesGet()->settingsText.at("CostumeRefreshFix"), u"text");
}

}  // namespace
