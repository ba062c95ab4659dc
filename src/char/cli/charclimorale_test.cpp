#include "char/cli/charclimorale.h"

#include <gtest/gtest.h>

#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"

namespace {

class CharMoraleTest : public testing::Test {
protected:
    std::vector<uint32_t> Column(uint32_t series, uint32_t column) {
        TArray<uint32_t> out{16};
        CharCliScoreGetColumn(series, column, &out);
        return std::vector<uint32_t>(out.Ptr(), out.Ptr() + out.Count());
    }
    std::vector<uint32_t> Series() {
        std::vector<uint32_t> found;
        uint32_t cursor = 0, series = 0;
        while (CharCliScoreEnumSeries(&cursor, &series))
            found.push_back(series);
        return found;
    }
    std::vector<uint32_t> Members(uint32_t playerId) {
        const ArrayRaw &m = world.Context()->playerTable[playerId].observeMembers;
        const auto *ids = static_cast<const uint32_t *>(m.m_data);
        return std::vector<uint32_t>(ids, ids + m.m_count);
    }
    CharCliTestWorld world;
    CharTestWire wire;
};

TEST_F(CharMoraleTest, MoraleIsKeptPerAgent) {
    EXPECT_EQ(CharCliMoraleGet(5), 0);
    ASSERT_TRUE(wire.Send(CharTestRecv(157, {5, 90})));
    ASSERT_TRUE(wire.Send(CharTestRecv(157, {3, 110})));
    ASSERT_TRUE(wire.Send(CharTestRecv(157, {5, uint32_t(-20)})));
    EXPECT_EQ(CharCliMoraleGet(5), -20);
    EXPECT_EQ(CharCliMoraleGet(3), 110);
    EXPECT_EQ(world.TakeNotices(UI_MSG_MORALE),
              (std::vector<CharTestWords>{{5, 90}, {3, 110}, {5, uint32_t(-20)}}));
    // Removing the agent keeps its morale.
    ASSERT_TRUE(wire.Send(CharTestRecv(249, {5})));
    EXPECT_EQ(CharCliMoraleGet(5), -20);
}

TEST_F(CharMoraleTest, ScoreHistoryFillsSeriesFromTheCollectedWords) {
    std::vector<uint32_t> words(12);
    for (uint32_t i = 0; i < 12; ++i)
        words[i] = 100 + i;
    ASSERT_TRUE(wire.Send(CharTestRecv(192, {std::vector<uint32_t>(words.begin(), words.begin() + 5)})));
    ASSERT_TRUE(wire.Send(CharTestRecv(192, {std::vector<uint32_t>(words.begin() + 5, words.end())})));
    ASSERT_TRUE(wire.Send(CharTestRecv(194, {2, 0b101})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SCORE_HISTORY).size(), 1u);
    EXPECT_EQ(CharCliScoreGetSeriesCount(), 3u);
    EXPECT_EQ(Series(), (std::vector<uint32_t>{0, 2}));  // series 0 is listed too
    EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{100, 103}));
    EXPECT_EQ(Column(2, 2), (std::vector<uint32_t>{108, 111}));
    EXPECT_TRUE(Column(1, 0).empty());

    // One slice more for series 1 and 2: series 1 gets zero samples before it.
    ASSERT_TRUE(wire.Send(CharTestRecv(192, {std::vector<uint32_t>{1, 2, 3, 4, 5, 6}})));
    ASSERT_TRUE(wire.Send(CharTestRecv(195, {2, 0b110})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SCORE_SLICE), (std::vector<CharTestWords>{{3}}));
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(Column(2, 1), (std::vector<uint32_t>{107, 110, 5}));
    EXPECT_EQ(Series(), (std::vector<uint32_t>{0, 1, 2}));

    // Word counts or slices that do not fit are refused; nothing changes.
    const struct {
        const char *what;
        std::vector<uint32_t> collected;
        CharTestRecord record;
    } rows[] = {
        {"too few words for the history", {1, 2, 3}, CharTestRecv(194, {2, 0b1})},
        {"too many words for a slice", {1, 2, 3, 4}, CharTestRecv(195, {3, 0b1})},
        {"a slice out of order", {1, 2, 3}, CharTestRecv(195, {5, 0b1})},
        {"a huge slice count", {1, 2, 3}, CharTestRecv(194, {0x80000000u, 0xFFFFFFFFu})},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(wire.Send(CharTestRecv(192, {row.collected}))) << row.what;
        world.TakeLog();
        ASSERT_TRUE(wire.Send(row.record)) << row.what;
        EXPECT_FALSE(world.TakeLog().empty()) << row.what;
        EXPECT_EQ(CharCliScoreGetTimeSliceCount(), 3u) << row.what;
        EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{100, 103})) << row.what;
        EXPECT_EQ(world.Context()->scoreAccumList.Count(), 0u) << row.what;
    }
}

TEST_F(CharMoraleTest, ObserveLinksMoveBetweenLeaders) {
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {4, 2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {5, 2})));
    EXPECT_EQ(Members(2), (std::vector<uint32_t>{4, 5}));
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {4, 3})));
    EXPECT_EQ(Members(2), (std::vector<uint32_t>{5}));
    EXPECT_EQ(Members(3), (std::vector<uint32_t>{4}));
    EXPECT_EQ(world.TakeNotices(UI_MSG_OBSERVE_LINK), (std::vector<CharTestWords>{{4}}));
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {4, 3})));
    EXPECT_TRUE(world.TakeNotices(UI_MSG_OBSERVE_LINK).empty());
    EXPECT_EQ(Members(3), (std::vector<uint32_t>{4}));

    ASSERT_TRUE(wire.Send(CharTestRecv(177, {2, 9})));
    EXPECT_EQ(world.Context()->playerTable[2].observeB, 9u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_OBSERVE_LINK), (std::vector<CharTestWords>{{5}}));
}

}  // namespace
