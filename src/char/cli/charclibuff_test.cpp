/*
 * Drives the buff lists through raw server messages and checks the stored records, the notices and
 * the log lines. The fixture pairs a test world, which collects notices and log lines, with a wire
 * that delivers messages. The cases cover ordering and removal, timed buffs on an advancing clock,
 * and messages that must be dropped without changing anything.
 */
#include "char/cli/charclibuff.h"

#include <gtest/gtest.h>

#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t ALLY = 8;

// Returns the ids in the order the cursor meets them, so comparing the vector also checks the
// sorting.
std::vector<uint32_t> TargetIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const CharCliBuffTarget *b = CharCliBuffEnumTarget(agent, &cursor))
        ids.push_back(b->buffId);
    return ids;
}

std::vector<uint32_t> SourceIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const CharCliBuffSource *b = CharCliBuffEnumSource(agent, &cursor))
        ids.push_back(b->buffId);
    return ids;
}

class CharBuffTest : public testing::Test {
protected:
    // Declared before the wire, so it is built first and destroyed last.
    CharCliTestWorld world;
    CharTestWire wire;
};

TEST_F(CharBuffTest, UpkeepAndEffectsAreKeptInBuffOrder) {
    // The words are target, maintaining agent, skill, value and buffId. Buff 9 is sent before buff
    // 4 so that the expected {4, 9} can only come from sorting.
    ASSERT_TRUE(wire.Send(CharTestRecv(63, {ALLY, ME, 120, 3, 9})));
    ASSERT_TRUE(wire.Send(CharTestRecv(63, {ALLY, ME, 121, 0, 4})));
    ASSERT_TRUE(wire.Send(CharTestRecv(65, {ALLY, ME, 120, 3, 9})));
    EXPECT_EQ(SourceIds(ME), (std::vector<uint32_t>{4, 9}));
    EXPECT_EQ(TargetIds(ALLY), (std::vector<uint32_t>{9}));
    EXPECT_TRUE(TargetIds(ME).empty());
    EXPECT_TRUE(SourceIds(99).empty());
    EXPECT_EQ(world.TakeNotices(UI_MSG_UPKEEP_ADDED).size(), 2u);
    uint32_t cursor = 0;
    const CharCliBuffTarget *on = CharCliBuffEnumTarget(ALLY, &cursor);
    EXPECT_EQ(on->sourceAgent, ME);
    EXPECT_EQ(on->startTime, 0u);

    // Upkeep and effect are removed by separate messages, so each list is checked after both have
    // arrived.
    ASSERT_TRUE(wire.Send(CharTestRecv(64, {ME, 9})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_UPKEEP_REMOVED), (std::vector<CharTestWords>{{ME, 9}}));
    ASSERT_TRUE(wire.Send(CharTestRecv(68, {ALLY, 9})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_EFFECT_REMOVED), (std::vector<CharTestWords>{{9}}));
    EXPECT_EQ(SourceIds(ME), (std::vector<uint32_t>{4}));
    EXPECT_TRUE(TargetIds(ALLY).empty());

    // The agent's removal frees its lists.
    ASSERT_TRUE(wire.Send(CharTestRecv(249, {ME})));
    // Buff 4 was still in the list before the message, so an empty result shows that the removal
    // cleared it.
    EXPECT_TRUE(SourceIds(ME).empty());
}

TEST_F(CharBuffTest, TimedBuffsStartAndExtendOnTheClock) {
    TimeAdvanceContext(1000);
    ASSERT_TRUE(wire.Send(CharTestRecv(66, {ME, 130, 2, 5, CharTestBits(8.0f)})));
    uint32_t cursor = 0;
    const CharCliBuffTarget *buff = CharCliBuffEnumTarget(ME, &cursor);
    ASSERT_NE(buff, nullptr);
    // Only the difference from this reading is compared later, which keeps the test free of the
    // clock's base value.
    const uint32_t started = buff->startTime;
    EXPECT_NE(started, 0u);
    EXPECT_EQ(buff->duration, 8.0f);
    TimeAdvanceContext(500);
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(67, {ME, 6, 5, CharTestBits(12.0f)})));
    // The pointer from before the extension is still good because the record is changed in place.
    EXPECT_EQ(buff->startTime, started + 500);
    EXPECT_EQ(buff->duration, 12.0f);
    // The message carried value 6; the record keeps the 2 it was added with, and 6 shows up in the
    // notice alone.
    EXPECT_EQ(buff->value, 2u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_EFFECT_EXTENDED), (std::vector<CharTestWords>{{5, 6, CharTestBits(12.0f)}}));
}

TEST_F(CharBuffTest, DuplicatesAndMissingBuffsAreLoggedAndIgnored) {
    ASSERT_TRUE(wire.Send(CharTestRecv(63, {ALLY, ME, 120, 3, 9})));
    ASSERT_TRUE(wire.Send(CharTestRecv(65, {ALLY, ME, 120, 3, 9})));
    // Discards what the setup produced, so the counts below belong to the rows.
    world.TakeLog();
    world.ClearNotices();
    const struct {
        const char *what;
        CharTestRecord record;
    } rows[] = {
        {"upkeep twice", CharTestRecv(63, {ALLY, ME, 122, 1, 9})},
        {"effect twice", CharTestRecv(65, {ALLY, ME, 122, 1, 9})},
        {"remove upkeep not there", CharTestRecv(64, {ME, 10})},
        {"remove upkeep of unknown agent", CharTestRecv(64, {50, 10})},
        {"remove effect not there", CharTestRecv(68, {ALLY, 10})},
        {"extend unknown agent", CharTestRecv(67, {50, 1, 9, CharTestBits(3.0f)})},
        {"extend missing buff", CharTestRecv(67, {ALLY, 1, 10, CharTestBits(3.0f)})},
        {"extend a maintained buff", CharTestRecv(67, {ALLY, 1, 9, CharTestBits(3.0f)})},
        {"timed with a NaN duration", CharTestRecv(66, {ALLY, 130, 2, 11, 0x7FC00000u})},
    };
    // The rows share one world, so each must leave both lists at exactly buff 9 for the next one
    // to start from the same state.
    for (const auto &row : rows) {
        ASSERT_TRUE(wire.Send(row.record)) << row.what;
        EXPECT_EQ(world.TakeLog().size(), 1u) << row.what;
        EXPECT_TRUE(world.NoticeIds().empty()) << row.what;
        EXPECT_EQ(SourceIds(ME), (std::vector<uint32_t>{9})) << row.what;
        EXPECT_EQ(TargetIds(ALLY), (std::vector<uint32_t>{9})) << row.what;
    }
    uint32_t cursor = 0;
    // The duplicate carried skill 122, so 120 proves that the first record was kept.
    EXPECT_EQ(CharCliBuffEnumTarget(ALLY, &cursor)->skill, 120u);
}

}  // namespace
