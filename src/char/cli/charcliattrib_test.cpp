/*
 * Drives the attribute code through encoded server messages and compares the resulting entries,
 * the user interface notices and the commands sent back. The fixture gives one agent a state and
 * two professions, and each test then feeds further messages or calls the interface functions.
 * Sent and the notice and log buffers hold what was not yet taken, so tests empty them before the
 * step they examine. Expected numbers follow the level table, for example 9 points from level 7 to
 * 8.
 */
#include "char/cli/charcliattrib.h"

#include <gtest/gtest.h>

#include "char/cli/charcliagent.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constattrib.h"

namespace {

// The only agent the fixture describes; tests use AGENT + 1 for one the client knows nothing
// about.
constexpr uint32_t AGENT = 7;
constexpr uint32_t MAIN = 1;  // primary profession
constexpr uint32_t SIDE = 2;  // secondary profession
constexpr uint32_t OTHER = 3;

// The attributes of a profession, primary-only or not.
std::vector<uint32_t> Attribs(uint32_t profession, bool primaryOnly) {
    std::vector<uint32_t> found;
    uint32_t cursor = 0;
    // The enumeration is over when it returns an id of CHAR_ATTRIBS or more. Using the constant
    // tables here avoids fixed attribute ids in the tests.
    for (uint32_t a; (a = ConstAttribEnumerate(profession, &cursor)) < CHAR_ATTRIBS;) {
        if (ConstAttribIsPrimary(a) == primaryOnly)
            found.push_back(a);
    }
    return found;
}

// Collects ids in the order CharCliAttribEnum yields them, so the sorting of the list can be
// checked too.
std::vector<uint32_t> Listed(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const CharCliAttribEntry *e = CharCliAttribEnum(agent, &cursor))
        ids.push_back(e->id);
    return ids;
}

class CharAttribTest : public testing::Test {
protected:
    void SetUp() override {
        // The state is created before the professions arrive, so that message 184 finds a list to
        // fill. The agent starts with 200 points to spend of 250.
        ASSERT_TRUE(wire.Send(CharTestRecv(56, {AGENT, 200, 250})));
        ASSERT_TRUE(wire.Send(CharTestRecv(184, {AGENT, MAIN, SIDE, 1})));
        // An attribute of the primary profession that is not primary-only, hence raisable from the
        // start.
        attr = Attribs(MAIN, false)[0];
        // Drops what the setup itself caused, so that a test sees only its own notices and
        // commands.
        world.ClearNotices();
        Sent();
    }
    // Message 60 for `attr`.
    void Set(uint32_t base, uint32_t value) { ASSERT_TRUE(wire.Send(CharTestRecv(60, {AGENT, attr, base, value}))); }
    // Returns only the commands that arrived since the previous call. The wire keeps the full
    // history, and seen marks how much of it was already handed out.
    std::vector<CharTestRecord> Sent() {
        std::vector<CharTestRecord> out;
        const std::vector<CharTestWire::Message> all = wire.Received();
        for (size_t i = seen; i < all.size(); ++i)
            out.push_back(all[i].record);
        seen = all.size();
        return out;
    }
    // Builds the expected raise or lower command with the client's own send definitions, so whole
    // records can be compared.
    CharTestRecord Command(uint32_t id, uint32_t sequence, uint32_t attrib) {
        return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, id, {AGENT, sequence, attrib});
    }

    CharCliTestWorld world;
    CharTestWire wire;
    uint32_t attr = 0;
    // Number of received messages already returned by Sent.
    size_t seen = 0;
};

// Each row sets a level and a balance, makes one change and checks the outcome. The rows with 3
// and 4 points at level 3 cover both sides of the price: 3 is too little for a cost of 4, while
// exactly 4 is enough and leaves 0.
TEST_F(CharAttribTest, RaisingAndLoweringCostTheLevelTable) {
    const struct {
        uint32_t base;
        bool raise;
        uint32_t avail;
        uint32_t baseAfter;
        uint32_t availAfter;
    } rows[] = {
        {7, true, 200, 8, 191},    // 7 -> 8 costs 9
        {11, true, 200, 12, 180},  // 11 -> 12 costs 20
        {12, true, 200, 12, 200},  // the top: no cost, nothing happens
        {0, true, 0, 0, 0},        // cannot pay
        {3, true, 3, 3, 3},        // 3 -> 4 costs 4
        {3, true, 4, 4, 0},
        {8, false, 0, 7, 9},       // lowering from 8 returns 9
        {0, false, 5, 0, 5},       // nothing to lower
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "base " << row.base << (row.raise ? " raise" : " lower"));
        // The effective level is set one above the base, so the check further down shows that both
        // move by the same step. From 7 and 8 a raise must give 8 and 9.
        ASSERT_TRUE(wire.Send(CharTestRecv(59, {AGENT, std::vector<uint32_t>{attr, row.base, row.base + 1}})));
        ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, row.avail})));
        Sent();
        world.ClearNotices();
        // Read back after the messages, so a row whose level does not move can be told apart from
        // a real change.
        const uint32_t before = CharCliAttribGet(AGENT, attr)->baseValue;
        row.raise ? CharCliAttribIncrease(AGENT, attr) : CharCliAttribDecrease(AGENT, attr);
        const CharCliAttribEntry *e = CharCliAttribGet(AGENT, attr);
        EXPECT_EQ(e->baseValue, row.baseAfter);
        EXPECT_EQ(e->value, row.baseAfter + 1);
        EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), row.availAfter);
        // The entry must already show the price of the next step. After 7 to 8 the cost is that of
        // level 8 and the refund is the 9 just paid, which is the cost of level 7; at level 0
        // there is nothing to refund.
        EXPECT_EQ(e->cost, CharCliAttribLevelCost(row.baseAfter));
        EXPECT_EQ(e->refund, row.baseAfter ? CharCliAttribLevelCost(row.baseAfter - 1) : 0u);
        const std::vector<CharTestRecord> sent = Sent();
        // A refused change must leave no trace: no command and no notice.
        if (row.baseAfter == before) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(world.TakeNotices(UI_MSG_ATTRIB_CHANGED).empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            // The sequence is 0 in each row because the previous change was acknowledged and its
            // number went back on the stack; refused changes take none.
            EXPECT_EQ(sent[0], Command(row.raise ? 16 : 14, 0, attr));
            EXPECT_EQ(world.TakeNotices(UI_MSG_ATTRIB_POINTS), (std::vector<CharTestWords>{{AGENT, row.availAfter}}));
            // The server acknowledges; the next change starts at sequence 0 again.
            ASSERT_TRUE(wire.Send(CharTestRecv(55, {AGENT, 0})));
        }
    }
    // The level table has no price beyond the top level.
    EXPECT_EQ(CharCliAttribLevelCost(12), CHAR_ATTRIB_NO_COST);
}

// Follows two raises through server updates and acknowledgements. Starting from 5 and 200 points
// they cost 6 and 7, leaving base 7 and 187 points.
TEST_F(CharAttribTest, PredictionsStayOnTopOfServerValuesUntilAcknowledged) {
    Set(5, 6);
    CharCliAttribIncrease(AGENT, attr);  // costs 6
    CharCliAttribIncrease(AGENT, attr);  // costs 7
    EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{Command(16, 0, attr), Command(16, 1, attr)}));
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 7u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 187u);

    // The server's values arrive with both raises still pending.
    ASSERT_TRUE(wire.Send(CharTestRecv(60, {AGENT, attr, 6, 8})));
    // Both deltas are replayed on the new numbers: 6 + 2 = 8, 8 + 2 = 10, and 194 - 6 - 7 = 181.
    ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, 194})));
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 8u);
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->value, 10u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 181u);

    // An acknowledgement out of order is refused; in order each takes one back.
    world.TakeLog();
    // Sequence 0 is still the oldest, so acknowledging 1 changes nothing but the log.
    ASSERT_TRUE(wire.Send(CharTestRecv(55, {AGENT, 1})));
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 8u);
    EXPECT_FALSE(world.TakeLog().empty());
    // The server's 7 shows as 9 with two raises pending; taking the first one back gives 8. The
    // level stays at 8 for the player because the update came before the acknowledgement.
    ASSERT_TRUE(wire.Send(CharTestRecv(60, {AGENT, attr, 7, 9})));
    ASSERT_TRUE(wire.Send(CharTestRecv(55, {AGENT, 0})));
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 8u);
    ASSERT_TRUE(wire.Send(CharTestRecv(60, {AGENT, attr, 8, 10})));
    // With no points left, the remaining -7 is clamped to 0, so the acknowledgement that follows
    // returns nothing and the balance stays 0.
    ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(55, {AGENT, 1})));
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 8u);
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->value, 10u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 0u);
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->cost, CharCliAttribLevelCost(8));

    // Freed sequences are reused, last freed first.
    ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, 100})));
    // Sequence 0 was freed first and 1 after it, so the stack gives 1.
    CharCliAttribIncrease(AGENT, attr);
    EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{Command(16, 1, attr)}));
}

// The raise takes the balance from 10 to 5. The server's 3 cannot cover the pending 5, so the
// balance stops at 0, while the notice carries the server's number.
TEST_F(CharAttribTest, PointsFromTheServerClampThePendingPrediction) {
    Set(4, 4);
    ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, 10})));
    CharCliAttribIncrease(AGENT, attr);  // costs 5
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, 3})));
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 0u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_ATTRIB_POINTS), (std::vector<CharTestWords>{{AGENT, 3}}));
    // The clamped prediction gives back 3, not 5.
    ASSERT_TRUE(wire.Send(CharTestRecv(55, {AGENT, 0})));
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 3u);
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 4u);

    // A prediction never lifts a server level past the top.
    ASSERT_TRUE(wire.Send(CharTestRecv(57, {AGENT, 100})));
    Set(11, 11);
    // This raise reaches 12 while pending. When the server then reports 12 as well, the replayed
    // +1 is cut to 0 instead of giving 13.
    CharCliAttribIncrease(AGENT, attr);
    Set(12, 12);
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 12u);
    EXPECT_EQ(CharCliAttribGet(AGENT, attr)->cost, CHAR_ATTRIB_NO_COST);
}

// Checks which attributes are listed for a primary and secondary profession, then replaces the
// secondary and checks what leaves, what stays and what is added.
TEST_F(CharAttribTest, ProfessionsDecideTheListedAttributes) {
    const uint32_t mainPrimary = Attribs(MAIN, true).at(0);
    const uint32_t sidePrimary = Attribs(SIDE, true).at(0);
    const uint32_t sidePlain = Attribs(SIDE, false).at(0);
    std::vector<uint32_t> listed = Listed(AGENT);
    EXPECT_NE(std::find(listed.begin(), listed.end(), mainPrimary), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), sidePlain), listed.end());
    // The secondary profession's primary-only attribute is never listed.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), sidePrimary), listed.end());
    // Entries can be read even when they are not listed; an attribute the agent cannot raise has
    // no cost.
    EXPECT_EQ(CharCliAttribGet(AGENT, sidePrimary)->cost, CHAR_ATTRIB_NO_COST);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));

    // Points spent on the old secondary keep that attribute listed with no cost.
    ASSERT_TRUE(wire.Send(CharTestRecv(60, {AGENT, sidePlain, 2, 2})));
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(184, {AGENT, MAIN, OTHER, 0})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_PROFESSIONS), (std::vector<CharTestWords>{{AGENT, MAIN, OTHER}}));
    listed = Listed(AGENT);
    EXPECT_NE(std::find(listed.begin(), listed.end(), sidePlain), listed.end());
    EXPECT_EQ(CharCliAttribGet(AGENT, sidePlain)->cost, CHAR_ATTRIB_NO_COST);
    for (uint32_t a : Attribs(OTHER, false))
        EXPECT_NE(std::find(listed.begin(), listed.end(), a), listed.end()) << a;
    std::vector<CharTestWords> removed = world.TakeNotices(UI_MSG_ATTRIB_REMOVED);
    // One less than the old secondary's plain attributes, because the one at level 2 stays.
    EXPECT_EQ(removed.size(), Attribs(SIDE, false).size() - 1);
    // The second word of the notice is the attribute; each removed one must belong to the replaced
    // profession.
    for (const CharTestWords &w : removed)
        EXPECT_EQ(ConstAttribGetProfession(w[1]), SIDE);

    EXPECT_EQ(CharCliAgentGetProfessionPrimary(AGENT), MAIN);
    EXPECT_EQ(CharCliAgentGetProfessionSecondary(AGENT), OTHER);
    // The bits are stored and passed on unchanged.
    ASSERT_TRUE(wire.Send(CharTestRecv(183, {AGENT, 0x24})));
    EXPECT_EQ(CharCliAgentGetProfessionSecondaryBits(AGENT), 0x24u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_PROFESSION_BITS), (std::vector<CharTestWords>{{AGENT, 0x24}}));

    // Bits for an agent without professions are logged; nothing changes.
    world.TakeLog();
    // This agent got no message 184, so there is no record to hold the bits and the getters return
    // their defaults.
    ASSERT_TRUE(wire.Send(CharTestRecv(183, {AGENT + 1, 4})));
    EXPECT_EQ(CharCliAgentGetProfessionSecondaryBits(AGENT + 1), 0u);
    EXPECT_EQ(CharCliAgentGetProfessionPrimary(AGENT + 1), CHAR_PROFESSION_NONE);
    EXPECT_FALSE(world.TakeLog().empty());
}

TEST_F(CharAttribTest, SetAllSendsAtMostSixteen) {
    // Twenty entries exceed the limit of one message. The remainder by 13 keeps the values within
    // the levels 0 to 12.
    std::vector<uint32_t> ids(20), values(20);
    for (uint32_t i = 0; i < 20; ++i) {
        ids[i] = i;
        values[i] = i % 13;
    }
    CharCliAttribSetAll(AGENT, 20, ids.data(), values.data());
    // The first sixteen ids and values are expected in their original order, with the last four
    // cut off.
    EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{CharTestEncode(
                          g_charSendDefs, CHAR_MSG_SEND_COUNT, 17,
                          {AGENT, std::vector<uint32_t>(ids.begin(), ids.begin() + 16),
                           std::vector<uint32_t>(values.begin(), values.begin() + 16)})}));
    // The request asked for level 3 here, yet the level is still 0: this command is not predicted.
    EXPECT_EQ(CharCliAttribGet(AGENT, 3)->baseValue, 0u);
}

// Sends messages that must be dropped and checks after each that the levels, points and total set
// at the start are untouched. No row resets anything, so the rows share one state.
TEST_F(CharAttribTest, ServerDataThatDoesNotFitIsRefused) {
    Set(4, 5);
    ASSERT_TRUE(wire.Send(CharTestRecv(58, {AGENT, 99})));
    const struct {
        const char *what;
        CharTestRecord record;
    } rows[] = {
        {"59 level 13", CharTestRecv(59, {AGENT, std::vector<uint32_t>{attr, 13, 13}})},
        {"60 level 13", CharTestRecv(60, {AGENT, attr, 13, 13})},
        {"60 level 255", CharTestRecv(60, {AGENT, attr, 255, 1})},
        {"59 attribute 51", CharTestRecv(59, {AGENT, std::vector<uint32_t>{51, 1, 1}})},
        {"60 attribute 51", CharTestRecv(60, {AGENT, 51, 1, 1})},
        {"56 again", CharTestRecv(56, {AGENT, 1, 1})},
        {"acknowledged without a prediction", CharTestRecv(55, {AGENT, 0})},
        {"57 for an agent without state", CharTestRecv(57, {AGENT + 1, 5})},
        {"59 for an agent without state", CharTestRecv(59, {AGENT + 1, std::vector<uint32_t>{attr, 1, 1}})},
    };
    for (const auto &row : rows) {
        // The message itself is well formed and must still be taken from the wire; only its effect
        // is refused.
        EXPECT_TRUE(wire.Send(row.record)) << row.what;
        EXPECT_EQ(CharCliAttribGet(AGENT, attr)->baseValue, 4u) << row.what;
        EXPECT_EQ(CharCliAttribGet(AGENT, attr)->value, 5u) << row.what;
        EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 200u) << row.what;
        EXPECT_EQ(CharCliAttribGetPointsTotal(AGENT), 99u) << row.what;
        // Messages 57 and 59 must not create a state as a side effect; only message 56 does.
        EXPECT_FALSE(CharCliAttribHasState(AGENT + 1)) << row.what;
    }
    // Removing the agent removes its attributes and professions.
    CharCliAgentForget(AGENT);
    EXPECT_FALSE(CharCliAttribHasState(AGENT));
    EXPECT_EQ(CharCliAgentGetProfessionPrimary(AGENT), CHAR_PROFESSION_NONE);
    // Reading points without a state stops at the assertion in GetState, whose text is matched
    // here.
    EXPECT_DEATH(CharCliAttribGetPointsAvail(AGENT), "attribState");
}

}  // namespace
