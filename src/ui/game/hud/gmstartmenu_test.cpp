/*
 * Checks the start menu's item table and the icons on the game screen against a fake character
 * world, a mission table and the real preference store. A shared fixture puts one mission in
 * force; a test changes its map, type, flags, chapter or observer state and asks the item
 * functions what follows. The icon tests go further and build real frames, so they need the layout
 * run before a placement is measured. What a test changes in the mission and party contexts and in
 * the window preferences is put back afterwards, since these outlive it.
 */
#include "ui/game/hud/gmstartmenu.h"

#include "ui/game/hud/gmstartmenubar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/hud/gmstartmenubar.h"
#include "pref/prapi.h"

namespace {

constexpr uint32_t MISSION = 7;

// The item functions read the mission through the context and the table, so both must be in place
// before a test asks anything. The table is read in place: a later write to the vector's element 7
// is seen at once, and the vector must not be resized.
class GmStartMenuTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        NbRecordsClear();
        missions.assign(MISSIONS, ConstMission{});
        ConstMissionUseTable(missions.data());
        MissionCliContext *mission = MissionCliContextGet();
        // A copy of the whole context is kept, though TearDown puts back just the three fields
        // that SetUp and Set write.
        saved = *mission;
        mission->missionId = MISSION;
        mission->map = MISSION_MAP_OUTPOST;
        mission->playerFlags = 0;
    }
    void TearDown() override {
        // The party test hangs a local object on this context, and that object is already gone
        // when TearDown runs, so the pointer is cleared first.
        PartyCliContextGet()->m_partyClient = nullptr;
        MissionCliContext *mission = MissionCliContextGet();
        mission->missionId = saved.missionId;
        mission->map = saved.map;
        mission->playerFlags = saved.playerFlags;
        ConstMissionUseTable(nullptr);
        // Without this an icon placed by one test would still count as placed in the next, which
        // expects none by default.
        for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
            PrefResetWindow(GmStartMenuItemGetPref(item));
        world.reset();
        FrameTest::TearDown();
    }
    // Each call rewrites all five values, so an argument left out goes back to zero and nothing
    // carries over from the call before.
    void Set(uint32_t map, uint32_t type = 0, uint32_t flags = 0, uint32_t chapter = 0, bool observer = false) {
        MissionCliContextGet()->map = map;
        MissionCliContextGet()->playerFlags = observer ? PLAYER_FLAG_OBSERVER : 0;
        missions[MISSION].type = type;
        missions[MISSION].flags = flags;
        missions[MISSION].chapter = chapter;
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::vector<ConstMission> missions;
    MissionCliContext saved{};
};

TEST_F(GmStartMenuTest, KeysSharedByTwoItemsAreFoundInTurn) {
    struct Case {
        uint32_t key;
        std::vector<uint32_t> items;
    };
    // For key 194 the calls give 10 with the counter at 1, 11 with the counter at 2, then no item
    // with the counter still at 2. Key 999 belongs to no item and leaves the counter at 0.
    const Case cases[] = {{194, {10, 11}}, {191, {13, 14}}, {139, {7}}, {135, {3}}, {999, {}}};
    for (const Case &c : cases) {
        uint32_t counter = 0;
        std::vector<uint32_t> found;
        for (uint32_t item; (item = GmStartMenuItemFindByKey(c.key, &counter)) != START_MENU_ITEM_NONE;)
            found.push_back(item);
        EXPECT_EQ(found, c.items) << c.key;
        EXPECT_EQ(counter, c.items.size()) << c.key;
        EXPECT_EQ(GmStartMenuItemFindByKey(c.key, &counter), START_MENU_ITEM_NONE) << c.key;
    }
}

TEST_F(GmStartMenuTest, ShownAndEnabledFollowTheMapTheMissionAndTheObserver) {
    enum : uint32_t { OUTPOST = MISSION_MAP_OUTPOST, GAME = MISSION_MAP_GAME };
    struct Case {
        const char *what;
        uint32_t map, type, flags, chapter;
        bool observer;
        uint32_t item;
        bool shown, enabled;
    };
    // Shown and enabled are independent: an observer does not see item 10 although it counts as
    // enabled, and a player sees it greyed on a game map.
    const Case cases[] = {
        {"observer sees 11", OUTPOST, 0, 0, 0, true, 11, true, true},
        {"observer lacks 10", OUTPOST, 0, 0, 0, true, 10, false, true},
        {"10 in an outpost", OUTPOST, 0, 0, 0, false, 10, true, true},
        {"10 on a game map", GAME, 0, 0, 0, false, 10, true, false},
        {"11 for a player", GAME, 0, 0, 0, false, 11, false, true},
        {"13 on a game map", GAME, 0, 0, 0, false, 13, true, true},
        {"13 in an outpost", OUTPOST, 0, 0, 0, false, 13, false, true},
        {"14 on a game map", GAME, 0, 0, 0, false, 14, false, true},
        {"14 without formation", OUTPOST, 0, 0x80000, 0, false, 14, true, false},
        {"map in type 4", OUTPOST, 4, 0, 0, false, 9, true, false},
        {"map in type 5", OUTPOST, 5, 0, 0, false, 9, true, true},
        {"inventory of a chapter-5 game", GAME, 0, 0, 5, false, 7, true, false},
        {"inventory of a chapter-5 outpost", OUTPOST, 0, 0, 5, false, 7, true, true},
        {"inventory of an observer", OUTPOST, 0, 0, 0, true, 7, true, false},
        {"scores of an open game", GAME, 0, 0x40000, 0, false, 16, true, true},
        {"scores of an outpost", OUTPOST, 0, 0x40000, 0, false, 16, true, false},
        {"scores of another game", GAME, 0, 0, 0, false, 16, true, false},
    };
    for (const Case &c : cases) {
        Set(c.map, c.type, c.flags, c.chapter, c.observer);
        EXPECT_EQ(GmStartMenuItemIsShown(c.item), c.shown) << c.what;
        EXPECT_EQ(GmStartMenuItemIsEnabled(c.item), c.enabled) << c.what;
        // No party is set in this test, so item 14 must be unavailable even in a row where it is
        // both shown and enabled.
        EXPECT_EQ(GmStartMenuItemIsAvailable(c.item), c.shown && c.enabled && c.item != 14) << c.what;
    }
}

TEST_F(GmStartMenuTest, PartySearchNeedsAPartyAndChapterFiveRenamesTheDeck) {
    Set(MISSION_MAP_OUTPOST);
    EXPECT_FALSE(GmStartMenuItemIsAvailable(14));
    PartyClient::Party party;
    party.partyId = 3;
    PartyCliContextGet()->m_partyClient = &party;
    EXPECT_TRUE(GmStartMenuItemIsAvailable(14));
    // The party is still set here, so it is the mission flag alone that makes the item
    // unavailable.
    Set(MISSION_MAP_OUTPOST, 0, 0x80000);
    EXPECT_FALSE(GmStartMenuItemIsAvailable(14));

    EXPECT_EQ(std::u16string(GmStartMenuItemGetText(2)), std::u16string(TextEncodeId(35893)));
    Set(MISSION_MAP_OUTPOST, 0, 0, 5);
    EXPECT_EQ(std::u16string(GmStartMenuItemGetText(2)), std::u16string(TextEncodeId(78943)));
    EXPECT_EQ(std::u16string(GmStartMenuItemGetText(16)), std::u16string(TextEncodeId(1151)));
    EXPECT_EQ(GmStartMenuItemGetPref(10), GmStartMenuItemGetPref(11));
    EXPECT_EQ(GmStartMenuItemGetPref(16), 50u);
}

TEST_F(GmStartMenuTest, HotKeysReportTheFirstBoundOsKey) {
    std::vector<uint32_t> table(FRAME_KEYS, 0);
    // The table is indexed by OS key and holds the game key. Two OS keys lead to 139, and the
    // lower index, 40, must be reported.
    table[40] = 139;
    table[60] = 139;
    FrameKeySetRemapTable(FRAME_KEYS, table.data());
    uint32_t key = 0;
    uint32_t osKey = 0;
    EXPECT_EQ(GmStartMenuItemGetHotKey(7, &key, &osKey), 139u);
    EXPECT_EQ(key, 139u);
    EXPECT_EQ(osKey, 40u);
    // Also covers a null key pointer; nothing in the table leads to 189, so the no-key value comes
    // back.
    EXPECT_EQ(GmStartMenuItemGetHotKey(16, nullptr, &osKey), 189u);
    EXPECT_EQ(osKey, START_MENU_NO_OS_KEY);
}

TEST_F(GmStartMenuTest, DroppedIconsAnchorToTheNearestEdges) {
    struct Case {
        const char *what;
        FramePoint point;
        uint32_t flags;
    };
    // A 32 x 32 icon in a 400 x 300 parent.
    const Case cases[] = {
        {"bottom left", {3, 5}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {"top right", {360, 260}, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP},
        {"centred", {184, 134}, 0},
        // The centre as near as the left edge: the edge is kept.
        {"tie with the left edge", {92, 5}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {"just nearer the centre", {93, 5}, FRAME_ANCHOR_BOTTOM},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmStartMenuIconAnchor({400, 300}, {32, 32}, c.point), c.flags) << c.what;
}

TEST_F(GmStartMenuTest, IconsArePlacedRestoredAndRemovedThroughTheirPreference) {
    const FrameId parent = FrameCreate(root, 0, 5, FrameDefProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {400, 300});
    // The anchor is worked out from the parent's size, so the layout is brought up to date before
    // an icon is dropped.
    FrameLayoutUpdate();
    // By default no icon is placed.
    EXPECT_FALSE(GmStartMenuIconIsPlaced(9));
    GmStartMenuIconPlace(9, parent, 114 + 9, {360, 260});
    PrefWindow record{};
    PrefGetWindow(GmStartMenuItemGetPref(9), &record);
    EXPECT_TRUE(record.flags & START_MENU_ICON_STORED);
    EXPECT_TRUE(GmStartMenuIconIsPlaced(9));
    const FrameId icon = FrameGetChild(parent, 114 + 9);
    ASSERT_NE(icon, 0u);
    FramePosition placed{};
    FrameGetPosition(icon, &placed);
    EXPECT_EQ(placed.flags & (FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP), FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP);

    GmStartMenuIconRestore(9, parent, 114 + 9);
    // Restoring destroys the old child and makes a new one, so the frame must be looked up again
    // under the same code.
    const FrameId restored = FrameGetChild(parent, 114 + 9);
    ASSERT_NE(restored, 0u);
    EXPECT_TRUE(FrameHasClass(restored, GmStartMenuIconProc));
    FramePosition position{};
    FrameGetPosition(restored, &position);
    EXPECT_EQ(position.flags, placed.flags);
    EXPECT_FLOAT_EQ(position.x0, placed.x0);
    EXPECT_FLOAT_EQ(position.y1, placed.y1);

    GmStartMenuIconRemove(9, parent, 114 + 9);
    EXPECT_EQ(FrameGetChild(parent, 114 + 9), 0u);
    EXPECT_FALSE(GmStartMenuIconIsPlaced(9));
    FrameDestroy(parent);
}

}  // namespace
