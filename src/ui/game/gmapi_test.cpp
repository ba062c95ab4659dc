/*
 * Checks the small game-screen API against fixed expected values. The text and table tests need no
 * game state, while the mission and focus tests run in a client test world that the fixture builds
 * anew for each test.
 */
#include "ui/game/gmapi.h"

#include <gtest/gtest.h>

#include <string>

#include "char/cli/testsupport/charclitest.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "mission/cli/mscliapi.h"

namespace {

// The empty text pins the lower value at 1 second; 40 characters give 4.
TEST(GmApi, DisplaySecondsGrowWithTheText) {
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(u""), 1.0f);
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(std::u16string(40, u'x').c_str()), 4.0f);
}

TEST(GmApi, ItemTypeTextsFollowTheFlags) {
    struct Case {
        uint32_t type, flags, text;
    } cases[] = {
        {2, 0, GMSK_TEXT_NONE},   {2, 0x100000, 8636},     {2, 0x110000, 8624},  {99, 0x4000000, 39906},
        {0, 0, 8629},           {19, 0x10000, 53717},    {12, 0x10000, GMSK_TEXT_NONE}, {24, 0x100000, 39661},
        {36, 0x100000, 39540},  {99, 0x110000, GMSK_TEXT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmItemTypeGetTextId(c.type, c.flags), c.text) << c.type << " " << std::hex << c.flags;
}

// Kinds 16 and 18 must give the same table, and kind 5 stands for a kind without one.
TEST(GmApi, OrderTablesOfEachKind) {
    struct Case {
        uint32_t kind;
        std::vector<uint32_t> pairs;
    } cases[] = {
        {16, {2, 2, 0, 0, 1, 1}},
        {18, {2, 2, 0, 0, 1, 1}},
        {17, {0, 0, 1, 1, 2, 2, 3, 7, 4, 3, 5, 4, 6, 5, 7, 6}},
        {0, {1, 0, 0, 1}},
        {5, {}},
    };
    for (const Case &c : cases) {
        const uint32_t *pairs = nullptr;
        // Starts at a wrong count so that a call which leaves it alone cannot pass for an empty
        // table.
        uint32_t count = 99;
        GmGetOrderTable(c.kind, &pairs, &count);
        // The count is in pairs, hence twice as many values; for kind 5 the range is null to null,
        // which makes an empty vector.
        EXPECT_EQ(std::vector<uint32_t>(pairs, pairs + 2 * count), c.pairs) << c.kind;
    }
}

class GmApiWorldTest : public testing::Test {
protected:
    CharCliTestWorld world;
};

TEST_F(GmApiWorldTest, MissionLocationTypes) {
    // Mission 38 needs all three of its bits, each in either array.
    EXPECT_EQ(GmMissionGetLocationType(38), 10u);
    // A mission with no unlock bit shows its own type.
    for (uint32_t mission = 0; mission < MISSIONS; ++mission) {
        // Only the first mission that fits is checked, then the loop ends.
        const ConstMission &record = ConstMissionGetClientData(mission);
        if (mission != 38 && record.locationBit == MISSION_LOCATION_BIT_NONE) {
            EXPECT_EQ(GmMissionGetLocationType(mission), record.type) << mission;
            break;
        }
    }
}

TEST_F(GmApiWorldTest, FocusNeedsTheOwnPlayerOrADeadCharacter) {
    // Agent 7 is controlled by player 3, so these two ids are the ones that pass while the
    // character lives.
    world.EnterControlled(7, 3);
    EXPECT_FALSE(GmCanFocusPlayer(0));
    EXPECT_TRUE(GmCanFocusPlayer(3));
    EXPECT_FALSE(GmCanFocusPlayer(4));  // alive: another player is never focused
    EXPECT_FALSE(GmCanFocusAgent(0));
    EXPECT_TRUE(GmCanFocusAgent(7));
    // The observer flag is tested before any ownership, so player 4 and the unrelated agent 9 now
    // pass too.
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    EXPECT_TRUE(GmCanFocusPlayer(4));
    EXPECT_TRUE(GmCanFocusAgent(9));
}

}  // namespace
