/*
 * Drives the feat groups, the list of observable games and the named server settings by feeding in
 * server records and checking the getters, the interface notices and the messages sent back. Frame
 * notices and sent messages are taken out as they are read, so each check covers what happened
 * since the one before. The time limits are tested by moving the clock to just before and exactly
 * onto the limit.
 */
#include "mission/cli/msclifeat.h"

#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliobserve.h"
#include "mission/cli/testsupport/mscliwire.h"

namespace {

using MissionFeatTest = MissionWireTest;

// The record order is a, value, b, index, secondValue, so these entries belong to group (9, 2);
// the 1 between those numbers is the value.
CharTestRecord Entry(uint32_t index, const char16_t *text, std::vector<const char16_t *> strings) {
    // 408 takes its strings as a structure array: the count, then each.
    switch (strings.size()) {
    case 0:
        return MissionWireTest::Msg(408, {9, 1, 2, index, 77, text, 0});
    case 2:
        return MissionWireTest::Msg(408, {9, 1, 2, index, 77, text, 2, strings[0], strings[1]});
    default:
        return {};
    }
}

TEST_F(MissionFeatTest, GroupsFillCompleteOnceAndAnswerFromTheTableForAMinute) {
    Listen({{UI_MSG_FEAT_GROUP_READY, 2}});
    // Index 1 is left out on purpose to make a hole in the group.
    ASSERT_TRUE(Send({Entry(0, u"First", {}), Entry(2, u"Third", {u"a", u"bc"})}));
    const MissionCliFeatEntry *e = MissionCliFeatGet(9, 2, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->text), u"First");
    for (const char16_t *s : e->strings)
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(MissionCliFeatGet(9, 2, 1), nullptr);  // the gap
    e = MissionCliFeatGet(9, 2, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->strings[1]), u"bc");
    EXPECT_EQ(e->strings[2], nullptr);

    // Completion repeated: the group keeps its entries.
    ASSERT_TRUE(Send({Msg(409, {9, 2}), Msg(409, {9, 2}), Msg(409, {5, 5})}));
    EXPECT_NE(MissionCliFeatGet(9, 2, 2), nullptr);
    // Both completions of (9, 2) are announced; the one for (5, 5) is not, as that group has no
    // entries.
    EXPECT_EQ(frame->Take().size(), 2u);

    Advance(59000);
    MissionCliFeatRequest(9, 2);
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_FEAT_GROUP_READY, {9, 2}}}));
    EXPECT_TRUE(SentIds().empty());
    // This brings the age to exactly 60000 ms, which no longer counts as recent.
    Advance(1000);
    MissionCliFeatRequest(9, 2);
    std::vector<CharTestWire::Message> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Message id 148, then 9 and 2, each as a little-endian 32-bit value.
    EXPECT_EQ(sent[0].record, (std::vector<uint8_t>{148, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0}));
    // A new entry after completion starts the group over.
    ASSERT_TRUE(Send({Entry(1, u"Again", {})}));
    // The restarted group holds slots 0 and 1 only, so index 2 is now out of range.
    EXPECT_EQ(MissionCliFeatGet(9, 2, 2), nullptr);
    EXPECT_NE(MissionCliFeatGet(9, 2, 1), nullptr);
}

TEST_F(MissionFeatTest, ObservableGamesArePublishedOnlyByTheListEnd) {
    Listen({{UI_MSG_MISSION_OBSERVE_LIST, 0}});
    ASSERT_TRUE(Send({Msg(419, {44, 1, 2, 3, 4, 5, 1, 3, 9, 5, 6, 7, 8, 9, 300, 10, u"Blue"})}));
    // Message 419 alone leaves the game unlisted; it can be found once 420 has arrived.
    EXPECT_EQ(MissionCliObserveFind(44), nullptr);
    EXPECT_FALSE(MissionCliObserveGame(44));
    ASSERT_TRUE(Send({Msg(420, {})}));
    const MissionCliObservable *g = MissionCliObserveFind(44);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(MissionCliObserveCount(), 1u);
    EXPECT_EQ(MissionCliObserveGetByIndex(0), g);
    EXPECT_EQ(g->teamCount, 1u);
    const uint32_t want[10] = {9, 1, 1, 5, 6, 7, 8, 9, 300, 10};
    EXPECT_EQ(std::vector<uint32_t>(g->teams[0].values, g->teams[0].values + 10),
              std::vector<uint32_t>(want, want + 10));
    EXPECT_EQ(std::u16string(g->teams[0].name), u"Blue");
    EXPECT_EQ(g->teams[1].name, nullptr);
    EXPECT_TRUE(MissionCliObserveGame(44));

    // Two list requests within 15 seconds send one message.
    frame->Take();
    // Drops what the steps above sent, so that the counts below cover the list requests alone.
    Sent();
    MissionCliObserveRequestList();
    Advance(14999);
    MissionCliObserveRequestList();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{151});
    EXPECT_EQ(frame->Take().size(), 1u);
    // One more millisecond makes 15000 since the first request, and the next one is sent again.
    Advance(1);
    MissionCliObserveRequestList();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{151});
}

TEST_F(MissionFeatTest, ServerSettingsAreReadByNameFromTheirOwnTable) {
    ASSERT_TRUE(Send({Msg(394, {u"MsgQueueFlushMs", 40}), Msg(396, {u"CostumeRefreshFix", 0}),
                      Msg(396, {u"CostumeRefreshFix", 5}), Msg(395, {u"Motd", u"hello"})}));
    EXPECT_EQ(MissionCliGetNamedValue("MsgQueueFlushMs", 16), 16);  // only in the first table
    // The second 396 replaced 0 with 5; the default of 1 would show up if the name were missing.
    EXPECT_EQ(MissionCliGetNamedValue("CostumeRefreshFix", 1), 5);
    uint32_t v = 0;
    EXPECT_TRUE(MissionCliGetNamedValueFirst("MsgQueueFlushMs", &v));
    EXPECT_EQ(v, 40u);
    EXPECT_EQ(std::u16string(MissionCliGetNamedText("Motd")), u"hello");
    // The reset leaves them.
    MissionCliReset();
    EXPECT_EQ(MissionCliGetNamedValue("CostumeRefreshFix", 1), 5);
}

}  // namespace
