/*
 * Sends server records through the message wire and checks what the client holds afterwards:
 * morale and score samples through their getters, observe links through the player table, and team
 * rankings through a frame that records them. One fixture has just a world and a wire; the other
 * adds characters standing on one line, so that distances can be read off their x values. Time
 * passes through world.Step, and notices, log lines and rankings are taken out between steps so
 * that a check sees just what followed.
 */
#include "char/cli/charclimorale.h"

#include <gtest/gtest.h>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avselect.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"

namespace {

class CharMoraleTest : public testing::Test {
protected:
    // The getter appends to its array, so every call starts from a new one; a series without
    // samples comes back empty.
    std::vector<uint32_t> Column(uint32_t series, uint32_t column) {
        TArray<uint32_t> out{16};
        CharCliScoreGetColumn(series, column, &out);
        return std::vector<uint32_t>(out.Ptr(), out.Ptr() + out.Count());
    }
    // Drains the enumeration from cursor 0; the getter moves the cursor itself, so the loop must
    // pass the same variable each time.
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
    // An agent no message has named reads as 0.
    EXPECT_EQ(CharCliMoraleGet(5), 0);
    ASSERT_TRUE(wire.Send(CharTestRecv(157, {5, 90})));
    ASSERT_TRUE(wire.Send(CharTestRecv(157, {3, 110})));
    ASSERT_TRUE(wire.Send(CharTestRecv(157, {5, uint32_t(-20)})));
    // Morale travels as an unsigned word and is read back signed, so the bits of -20 survive the
    // trip.
    EXPECT_EQ(CharCliMoraleGet(5), -20);
    EXPECT_EQ(CharCliMoraleGet(3), 110);
    EXPECT_EQ(world.TakeNotices(UI_MSG_MORALE),
              (std::vector<CharTestWords>{{5, 90}, {3, 110}, {5, uint32_t(-20)}}));
    // Removing the agent keeps its morale.
    ASSERT_TRUE(wire.Send(CharTestRecv(249, {5})));
    EXPECT_EQ(CharCliMoraleGet(5), -20);
}

TEST_F(CharMoraleTest, ScoreHistoryFillsSeriesFromTheCollectedWords) {
    // Twelve words are 2 slices * 2 series * 3 columns, the series being the set bits 0 and 2 of
    // the mask 0b101.
    std::vector<uint32_t> words(12);
    for (uint32_t i = 0; i < 12; ++i)
        words[i] = 100 + i;
    // The words are split 5 and 7, away from any sample boundary, because collected words are
    // joined before the history message uses them.
    ASSERT_TRUE(wire.Send(CharTestRecv(192, {std::vector<uint32_t>(words.begin(), words.begin() + 5)})));
    ASSERT_TRUE(wire.Send(CharTestRecv(192, {std::vector<uint32_t>(words.begin() + 5, words.end())})));
    ASSERT_TRUE(wire.Send(CharTestRecv(194, {2, 0b101})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SCORE_HISTORY).size(), 1u);
    // The count is the highest series plus one, so series 1 counts although it has no samples.
    EXPECT_EQ(CharCliScoreGetSeriesCount(), 3u);
    EXPECT_EQ(Series(), (std::vector<uint32_t>{0, 2}));  // series 0 is listed too
    // The words lie series by series, then slice by slice: series 0 owns 100-102 and 103-105,
    // series 2 owns 106-108 and 109-111.
    EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{100, 103}));
    EXPECT_EQ(Column(2, 2), (std::vector<uint32_t>{108, 111}));
    EXPECT_TRUE(Column(1, 0).empty());

    // One slice more for series 1 and 2: series 1 gets zero samples before it.
    ASSERT_TRUE(wire.Send(CharTestRecv(192, {std::vector<uint32_t>{1, 2, 3, 4, 5, 6}})));
    ASSERT_TRUE(wire.Send(CharTestRecv(195, {2, 0b110})));
    // Slice 2 is the next index after 0 and 1; the notice carries 3, the slice count once it is
    // added.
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
    // The first history needs 2 * 1 * 3 = 6 words and has 3; the first slice needs 3 and has 4;
    // the next slice index would be 3, not 5. The last row multiplies 0x80000000 slices by 32
    // series and 3 columns, which wraps to 0 in 32 bits.
    for (const auto &row : rows) {
        ASSERT_TRUE(wire.Send(CharTestRecv(192, {row.collected}))) << row.what;
        // The log is emptied after collecting, so the line found below comes from the refused
        // record.
        world.TakeLog();
        ASSERT_TRUE(wire.Send(row.record)) << row.what;
        EXPECT_FALSE(world.TakeLog().empty()) << row.what;
        EXPECT_EQ(CharCliScoreGetTimeSliceCount(), 3u) << row.what;
        EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{100, 103})) << row.what;
        // A refusal also discards the collected words; otherwise they would add to those of the
        // next row.
        EXPECT_EQ(world.Context()->scoreAccumList.Count(), 0u) << row.what;
    }
}

TEST_F(CharMoraleTest, AnEmptyHistoryLeavesItsSeriesEmpty) {
    // No slices need no words, so this history is accepted without a collecting message before it.
    ASSERT_TRUE(wire.Send(CharTestRecv(194, {0, 0b11})));
    EXPECT_EQ(CharCliScoreGetSeriesCount(), 2u);
    EXPECT_TRUE(Series().empty());
    EXPECT_EQ(CharCliScoreGetTimeSliceCount(), 0u);
}

// The observer's rankings as the UI receives them: the team tokens in order.
std::vector<std::vector<uint32_t>> s_rankings;

// Copies the tokens during the call and still hands every message on to the default procedure.
int32_t RankingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_OBSERVED_TEAMS) {
        const auto *teams = static_cast<const CharCliObservedTeams *>(msg);
        s_rankings.emplace_back(teams->tokens, teams->tokens + teams->count);
    }
    return FrameDefProc(hdr, msg, out);
}

constexpr uint32_t TEAM_A = 100, TEAM_B = 200, TEAM_C = 300;

class CharObserverTest : public testing::Test {
protected:
    // s_rankings outlives a single test, so it is cleared before the frame can record into it.
    void SetUp() override {
        s_rankings.clear();
        m_frame = FrameCreate(0, 0, 0, RankingProc, 0, nullptr);
        FrameRegisterMsg(m_frame, UI_MSG_OBSERVED_TEAMS);
        // Players 1-3 lead teams A-C; the others are characters of B and C.
        const struct {
            uint32_t player, agent, team;
            float x;
        } players[] = {
            {1, 40, TEAM_A, 1000}, {2, 41, TEAM_B, 2000}, {3, 42, TEAM_C, 4000},
            {4, 43, TEAM_B, 2800}, {5, 44, TEAM_C, 6000},
        };
        for (const auto &p : players) {
            uint32_t data[CHAR_DATA_WORDS] = {};
            // Only players 1-3 become members here; 4 and 5 just enter as characters, so their
            // team is known through players 2 and 3.
            if (p.player <= 3)
                CharCliPlayerSetMember(p.player, p.agent, data, u"x");
            world.Enter(p.agent, CHAR_CLASS_PLAYER_BASE + p.player, p.team, p.x, 1000);
        }
        // A character of no known player's team does not count.
        world.Enter(45, CHAR_CLASS_PLAYER_BASE + 6, 999, 1000, 1000);
        world.TakeLog();
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_rankings.clear();
    }
    // The agent the view follows and whether its character view knows it.
    static bool Follows(uint32_t agent) {
        // An agent can be watched without having a view, as 99 is below, so a missing view means
        // not followed.
        const CCharView *view = CharViewFind(agent);
        return ManagerGetFocusAgent() == agent && view && view->IsControlled();
    }
    static bool Targeted(uint32_t agent) {
        const CAgentView *view = ManagerFindAgent(agent);
        return AvSelectGetManualTarget() == agent && view && (view->m_viewFlags & AV_VIEW_FLAG_TARGET);
    }
    // Swapping leaves s_rankings empty, so a call returns just the rankings since the last one.
    std::vector<std::vector<uint32_t>> Rankings() {
        std::vector<std::vector<uint32_t>> out;
        out.swap(s_rankings);
        return out;
    }

    CharCliTestWorld world;
    CharTestWire wire;
    FrameId m_frame = 0;
};

TEST_F(CharObserverTest, TeamsAreRankedByNearnessEveryFiveSeconds) {
    // Watching 40: A has it (100); B is 1000 and 1800 away (1 + 0.5); C is
    // 3000 and 5000 away (0.25 each).
    ASSERT_TRUE(wire.Send(CharTestRecv(173, {40, 0})));
    EXPECT_EQ(Rankings(), (std::vector<std::vector<uint32_t>>{{TEAM_A, TEAM_B, TEAM_C}}));
    EXPECT_TRUE(Follows(40));
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_EQ(CharCliObserverGetAgent(), 40u);

    // The player's target counts like the watched agent at the next round.
    AvSelectSetManualTarget(44);
    // One millisecond short of the period must give nothing; the single step after it completes
    // the round.
    world.Step(CHAR_OBSERVER_PERIOD_MS - 1);
    EXPECT_TRUE(Rankings().empty());
    world.Step(1);
    // C and A both hold 100, for 44 and 40. C comes first because its other character, 42, adds a
    // share and A has no second one.
    EXPECT_EQ(Rankings(), (std::vector<std::vector<uint32_t>>{{TEAM_C, TEAM_A, TEAM_B}}));
    world.Step(CHAR_OBSERVER_PERIOD_MS);
    EXPECT_EQ(Rankings().size(), 1u);

    // The select flag makes the watched agent the target after the round:
    // B has 41 (100) and 43 800 away (1); C the target 44 (100) and 42
    // exactly 2000 away (0.5).
    ASSERT_TRUE(wire.Send(CharTestRecv(173, {41, 1})));
    EXPECT_TRUE(Follows(41));
    EXPECT_FALSE(Follows(40));
    EXPECT_TRUE(Targeted(41));
    EXPECT_EQ(Rankings(), (std::vector<std::vector<uint32_t>>{{TEAM_B, TEAM_C, TEAM_A}}));

    // An agent without a view is watched but never made the target (the
    // selection takes only agents with views); the line says why.
    world.TakeLog();
    ASSERT_TRUE(wire.Send(CharTestRecv(173, {99, 1})));
    EXPECT_EQ(CharCliObserverGetAgent(), 99u);
    // The old agent loses the focus even though the new one has no view to take it, while the
    // target stays on 41.
    EXPECT_FALSE(Follows(41));
    EXPECT_TRUE(Targeted(41));
    EXPECT_EQ(world.TakeLog().size(), 1u);
}

TEST_F(CharObserverTest, AMarkerCanBeWatchedAndTheRankingStopsWithoutFocus) {
    ASSERT_TRUE(wire.Send(CharTestRecv(141, {4, CharCliTestBits(6000), CharCliTestBits(1000), 0, 7, 8, 9, u"m"})));
    ASSERT_TRUE(wire.Send(CharTestRecv(173, {40, 0})));
    AvSelectSetManualTarget(40);
    // Throws away the ranking caused by watching 40, so the next check sees the marker's alone.
    Rankings();
    ASSERT_TRUE(wire.Send(CharTestRecv(174, {4, 0})));
    EXPECT_EQ(AvGetFocusMarker(), 4u);
    // Watching a marker gives up the watched agent and also clears the target set by hand above.
    EXPECT_EQ(ManagerGetFocusAgent(), 0u);
    EXPECT_FALSE(CharViewFind(40)->IsControlled());
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_FALSE(ManagerFindAgent(40)->m_viewFlags & AV_VIEW_FLAG_TARGET);
    // The target is cleared after the round: A has it (100); C has 44 on
    // the marker (1) and 42 2000 away (0.5); B 43 and 41 beyond 2000.
    EXPECT_EQ(Rankings(), (std::vector<std::vector<uint32_t>>{{TEAM_A, TEAM_C, TEAM_B}}));
    // B's characters are 3200 and 4000 away, worth 0.25 each, so its 0.5 stays below C's 1.5.
    EXPECT_EQ(CharCliObserverGetMarker(), 4u);

    // An unknown marker changes nothing.
    ASSERT_TRUE(wire.Send(CharTestRecv(174, {5, 0})));
    EXPECT_FALSE(world.TakeLog().empty());
    EXPECT_EQ(CharCliObserverGetMarker(), 4u);
    EXPECT_TRUE(Rankings().empty());

    // A watched agent that leaves ends the rounds.
    ASSERT_TRUE(wire.Send(CharTestRecv(173, {43, 0})));
    EXPECT_EQ(Rankings().size(), 1u);
    world.Leave(43);
    world.Step(CHAR_OBSERVER_PERIOD_MS);
    world.Step(CHAR_OBSERVER_PERIOD_MS);
    EXPECT_TRUE(Rankings().empty());
    // Asking directly does not restart the ranking either, since nothing is watched any more.
    CharCliObserverUpdate();
    EXPECT_TRUE(Rankings().empty());

    // A reset forgets the focus and its timer.
    ASSERT_TRUE(wire.Send(CharTestRecv(173, {40, 0})));
    EXPECT_EQ(Rankings().size(), 1u);
    CharCliContextReset();
    EXPECT_EQ(CharCliObserverGetAgent(), 0u);
    world.Step(CHAR_OBSERVER_PERIOD_MS);
    EXPECT_TRUE(Rankings().empty());
}

TEST_F(CharMoraleTest, ObserveLinksMoveBetweenLeaders) {
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {4, 2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {5, 2})));
    // The first word is the follower and the second the leader; followers are kept in the order
    // they came.
    EXPECT_EQ(Members(2), (std::vector<uint32_t>{4, 5}));
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {4, 3})));
    EXPECT_EQ(Members(2), (std::vector<uint32_t>{5}));
    EXPECT_EQ(Members(3), (std::vector<uint32_t>{4}));
    // The move gives one notice, naming the player that moved and neither of the leaders.
    EXPECT_EQ(world.TakeNotices(UI_MSG_OBSERVE_LINK), (std::vector<CharTestWords>{{4}}));
    ASSERT_TRUE(wire.Send(CharTestRecv(178, {4, 3})));
    // Repeating a link is silent and adds no second entry.
    EXPECT_TRUE(world.TakeNotices(UI_MSG_OBSERVE_LINK).empty());
    EXPECT_EQ(Members(3), (std::vector<uint32_t>{4}));

    ASSERT_TRUE(wire.Send(CharTestRecv(177, {2, 9})));
    EXPECT_EQ(world.Context()->playerTable[2].leaderValue, 9u);
    // The value is stored on leader 2, but the notice names its remaining follower, 5.
    EXPECT_EQ(world.TakeNotices(UI_MSG_OBSERVE_LINK), (std::vector<CharTestWords>{{5}}));
}

}  // namespace
