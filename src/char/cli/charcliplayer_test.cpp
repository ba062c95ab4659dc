/*
 * Exercises the player table through its public functions against a fresh test world for each
 * case. The tests check what the table holds after messages and lookups, and which notices and log
 * lines result. Much attention goes to the table's size, since some readers grow it and rejected
 * ids must not. The last case covers what a context reset empties and what it keeps.
 */
#include "char/cli/charcliplayer.h"

#include <gtest/gtest.h>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/testsupport/charclitest.h"
#include "mission/cli/mscliapi.h"

namespace {

// A null text becomes a visible marker, because building a std::u16string from null is undefined.
std::u16string Text(const char16_t *text) {
    return text ? std::u16string(text) : u"<null>";
}

// GoogleTest builds a new fixture for each test, so table contents do not carry over between them.
class CharPlayerTest : public testing::Test {
protected:
    CharCliTestWorld world;
};

TEST_F(CharPlayerTest, LookupsGrowTheTableWithEmptyRecords) {
    // An agent lookup for id 5 creates records 0 to 5, hence the count of 6.
    EXPECT_EQ(CharCliPlayerGetAgent(5), 0u);
    ASSERT_EQ(world.Context()->playerTable.Count(), 6u);
    EXPECT_EQ(CharCliPlayerGetName(9), nullptr);  // no growth for names
    EXPECT_EQ(world.Context()->playerTable.Count(), 6u);
    // Like the name lookup, the tier lookup answers for a missing record without creating it.
    EXPECT_EQ(CharCliPlayerGetTitleTier(40), 0u);
}

TEST_F(CharPlayerTest, MemberReleaseAndNames) {
    // The flags word is 0x1, and the professions are the 4 and 2 that follow it.
    uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0x123, 0x1, 4, 2, 0};
    CharCliPlayerSetMember(2, 40, data, u"Ravel Oss");
    const uint32_t *stored = CharCliPlayerGetData(2);
    // The received 0x1 joined with the member flag 0x8.
    EXPECT_EQ(stored[CHAR_DATA_FLAGS], 0x9u);
    EXPECT_EQ(CharCliPlayerGetAgent(2), 40u);
    uint32_t primary = 0, secondary = 0;
    AvCharGetProfessions(40, &primary, &secondary);  // kept for the agent's view
    EXPECT_EQ(primary, 4u);
    EXPECT_EQ(secondary, 2u);
    // The display name is a coded string that carries the name.
    EXPECT_NE(Text(CharCliPlayerGetName(2)).find(u"Ravel Oss"), std::u16string::npos);
    EXPECT_EQ(Text(CharCliPlayerGetCharName(2)), u"Ravel Oss");

    // Watching agent 40 makes its removal visible as a notice; earlier notices are cleared so that
    // only the release is measured.
    CharCliWatchListAdd(40);
    world.ClearNotices();
    CharCliPlayerRelease(2);
    EXPECT_EQ(CharCliPlayerGetAgent(2), 0u);
    EXPECT_EQ(CharCliPlayerGetData(2)[CHAR_DATA_FLAGS], 0u);
    // Release blanks the agent and data but must keep the name.
    EXPECT_EQ(Text(CharCliPlayerGetCharName(2)), u"Ravel Oss");
    EXPECT_EQ(world.TakeNotices(UI_MSG_WATCH_AGENT_REMOVED), (std::vector<CharTestWords>{{40}}));

    // The own player answers with the own name once set.
    MissionCliContextGet()->playerId = 2;
    // Until this call the same lookup gave the coded display name, even for the own player.
    CharCliSetOwnName(u"Me Myself");
    EXPECT_EQ(Text(CharCliPlayerGetName(2)), u"Me Myself");
}

// Ids 0, 3 and 5 share a name. The search starts at 1 and goes up, so it must answer 3.
TEST_F(CharPlayerTest, FindByNameSkipsPlayerZeroAndTakesTheFirst) {
    CharCliPlayerSetName(0, u"Twin");
    CharCliPlayerSetName(3, u"Twin");
    CharCliPlayerSetName(5, u"Twin");
    EXPECT_EQ(CharCliPlayerFindByName(u"Twin"), 3u);
    // A prefix does not count; the whole name must be equal.
    EXPECT_EQ(CharCliPlayerFindByName(u"Twi"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);
}

TEST_F(CharPlayerTest, PlayerIdsBeyondTheLimitAreDropped) {
    uint32_t data[CHAR_DATA_WORDS] = {};
    CharCliPlayerSetName(0x0FFFFFFF, u"Huge");
    CharCliPlayerSetMember(0x20000, 1, data, u"Huge");
    // Here the player id is fine and the agent id is not, so this covers the agent check.
    CharCliPlayerSetMember(1, 0x7FFFFFFF, data, u"Huge");
    CharCliPlayerSetTitleTier(0x10000, 1);
    // Still empty, which shows that each check runs before any growth, even for valid player id 1.
    EXPECT_EQ(world.Context()->playerTable.Count(), 0u);
    // One log line for each of the four dropped messages.
    EXPECT_EQ(world.TakeLog().size(), 4u);
    EXPECT_TRUE(world.NoticeIds().empty());
}

TEST_F(CharPlayerTest, ReadersOfIdsPastTheLimitNeitherGrowNorEnd) {
    // Windows pass ids from server messages to these readers.
    for (uint32_t id : {0x10000u, 0x00FFFFFFu, 0x10000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(CharCliPlayerGetAgent(id), 0u) << id;
        // Indexing straight into the result relies on the zero block returned for invalid ids.
        EXPECT_EQ(CharCliPlayerGetData(id)[CHAR_DATA_FLAGS], 0u) << id;
        EXPECT_EQ(CharCliPlayerGetName(id), nullptr) << id;
        EXPECT_EQ(CharCliPlayerGetCharName(id), nullptr) << id;
        EXPECT_EQ(CharCliPlayerGetTitleTier(id), 0u) << id;
    }
    EXPECT_EQ(world.Context()->playerTable.Count(), 0u);
}

TEST_F(CharPlayerTest, ControlledValuesAndTitleTier) {
    CharCliSetControlledValueA(6);
    CharCliPlayerSetTitleTier(4, 2);
    // Value A's notice holds one word, the tier's holds the player id and the tier.
    EXPECT_EQ(world.TakeNotices(UI_MSG_CONTROLLED_VALUE_A), (std::vector<CharTestWords>{{6}}));
    EXPECT_EQ(world.TakeNotices(UI_MSG_PLAYER_TITLE_TIER), (std::vector<CharTestWords>{{4, 2}}));
    EXPECT_EQ(CharCliGetControlledValueA(), 6u);
    EXPECT_EQ(CharCliPlayerGetTitleTier(4), 2u);
}

// Agent 12 belongs to player 4. The test follows that pair through the table, the context, the
// notice and the agent view.
TEST_F(CharPlayerTest, ControlledCharacterIsFoundThroughTheMissionPlayerId) {
    world.EnterControlled(12, 4, 0x55);
    EXPECT_EQ(CharCliAgentGetControlled(), 12u);
    EXPECT_EQ(world.Context()->playerId, 4u);
    ASSERT_NE(world.Context()->playerControlledChar, nullptr);
    EXPECT_EQ(world.Context()->playerControlledChar->m_agent, 12u);
    // The notice names the player, not the agent.
    EXPECT_EQ(world.TakeNotices(UI_MSG_CONTROLLED_CHANGED), (std::vector<CharTestWords>{{4}}));
    // The agent view follows the controlled agent.
    EXPECT_EQ(ManagerGetFocusAgent(), 12u);
    ASSERT_NE(CharViewFind(12), nullptr);
    EXPECT_TRUE(CharViewFind(12)->IsControlled());
    EXPECT_EQ(CharCliControlledIsImmobile(), 0u);
    world.Leave(12);
    EXPECT_EQ(world.Context()->playerControlledChar, nullptr);
}

// Fills several parts of the context, resets it, and checks each one for being emptied or kept.
TEST_F(CharPlayerTest, ResetEmptiesTheGameButKeepsTheBits) {
    CharCliPlayerSetName(3, u"A");
    CharCliMonsterSet(2, std::array<uint32_t, 5>{}.data(), 1, 2, u"M");
    world.Context()->questBits.BitArraySetBit(70);
    world.Context()->missionBits[2].BitArraySetBit(3);
    char16_t path[3];
    BuildArchiveFilePath(0x1234, path);
    world.Context()->soundList.Add(SndPlay(path, SND_TYPE_EFFECT));
    // Counted after the sound starts, so a drop of exactly one after the reset is the sound's
    // handle.
    const uint32_t handles = HandleGetAllocCount();
    // Both slots get the same value, so the checks after the reset show that slot 1 is cleared
    // while slot 2 is kept.
    world.Context()->pendingLook[1] = world.Context()->pendingLook[2] = 9;
    world.Context()->keyedTextTable.Add({5, CharCliTextCopy(u"Help"), 0});
    CharCliContextReset();
    EXPECT_EQ(world.Context()->pendingLook[1], 0u);
    EXPECT_EQ(world.Context()->pendingLook[2], 9u);
    EXPECT_EQ(world.Context()->keyedTextTable.Count(), 0u);
    EXPECT_EQ(world.Context()->playerTable.Count(), 0u);
    EXPECT_EQ(world.Context()->monsterTable.Count(), 0u);
    EXPECT_TRUE(world.Context()->questBits.BitTest(70));
    EXPECT_TRUE(CharCliGetMissionBits(2)->BitTest(3));
    EXPECT_EQ(world.Context()->soundList.Count(), 0u);
    EXPECT_EQ(HandleGetAllocCount(), handles - 1);  // the sound's handle is closed
    // A player message after the reset grows the table from zero.
    CharCliPlayerSetName(7, u"B");
    // Id 7 in an emptied table needs records 0 to 7.
    EXPECT_EQ(world.Context()->playerTable.Count(), 8u);
}

}  // namespace
