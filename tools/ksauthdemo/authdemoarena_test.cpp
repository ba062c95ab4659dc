#include "ksauthdemo/authdemoarena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "account/cli/acctclimsg.h"
#include "account/cli/acctcliunlock.h"
#include "char/cli/charclimorale.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constitempvp.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itclimsg.h"
#include "ksauthdemo/authdemotest.h"
#include "ksworld/demoworld.h"
#include "mission/cli/mscliobserve.h"
#include "mission/cli/testsupport/mscligameserver.h"
#include "mission/cli/testsupport/mscliwire.h"

namespace {

// Whether a receive table holds a message.
template <size_t N>
bool Holds(const MsgRecvDef (&defs)[N], const AuthDemoRecord &r) {
    return std::any_of(std::begin(defs), std::end(defs), [&](const MsgRecvDef &d) { return d.cmds[0] == AuthDemoTestWords(r)[0]; });
}

// The match through the client's own observe table: one game under its key,
// on the sample world's field, with its two named teams in their colours;
// watching it sends the client there as the next arrival's observer, and
// any other game is refused as a travel.
class AuthDemoArenaListTest : public MissionWireTest {};

TEST_F(AuthDemoArenaListTest, TheMatchIsListedAndOnlyItIsWatched) {
    AuthDemoArena arena;
    AuthDemoShop shop;
    uint32_t destination = 0;
    const auto answer = [&](std::vector<uint32_t> sent) {
        return AuthDemoArenaAnswer(&arena, &shop, DEMO_WORLD_MAP, false, AuthDemoTestGame(), &destination, AuthDemoTestMessage(sent));
    };
    for (const AuthDemoRecord &r : answer({AUTH_DEMO_MSG_OBSERVE_LIST}))
        ASSERT_TRUE(Wire().Send(r));
    ASSERT_EQ(MissionCliObserveCount(), 1u);
    const MissionCliObservable *game = MissionCliObserveFind(AUTH_DEMO_ARENA_GAME);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->header[0], DEMO_WORLD_MAP);
    EXPECT_EQ(game->header[1], AUTH_DEMO_ARENA_MINUTES);
    EXPECT_EQ(game->header[2], AUTH_DEMO_ARENA_GAME_TYPE);
    ASSERT_EQ(game->teamCount, 2u);
    for (uint32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(std::u16string(game->teams[t].name), AUTH_DEMO_ARENA_TEAMS[t]);
        EXPECT_EQ(game->teams[t].values[0], AUTH_DEMO_ARENA_COLOURS[t]);
        EXPECT_EQ(game->teams[t].values[2], 0u);  // no cape
    }
    EXPECT_TRUE(Log().empty());

    struct Case {
        std::vector<uint32_t> sent;
        uint32_t answerId;  // 0: none
    } cases[] = {
        {{AUTH_DEMO_MSG_OBSERVE, AUTH_DEMO_ARENA_GAME + 1}, 489},
        {{AUTH_DEMO_MSG_OBSERVE}, 0},
        {{AUTH_DEMO_MSG_OBSERVE, AUTH_DEMO_ARENA_GAME}, 427},
    };
    for (const Case &c : cases) {
        destination = 0;
        const std::vector<AuthDemoRecord> got = answer(c.sent);
        const std::string what = "observe with " + std::to_string(c.sent.size() - 1) + " words";
        if (!c.answerId) {
            EXPECT_TRUE(got.empty()) << what;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << what;
        EXPECT_EQ(AuthDemoTestWords(got[0])[0], c.answerId) << what;
        EXPECT_EQ(destination, c.answerId == 427 ? DEMO_WORLD_MAP : 0u) << what;
        EXPECT_EQ(arena.observeNext, c.answerId == 427) << what;
    }
    // The next arrival is the observer's, the one after it not.
    EXPECT_TRUE(arena.Begin());
    EXPECT_FALSE(arena.Begin());
}

// Where the account's listing shows a character after each step of a play
// (no client connected: the play's records go nowhere): a watch of the
// match moves him nowhere, before the observer's arrival, during it and
// after his goodbye, while a travel moves him to the place it leads to.
TEST(AuthDemoArenaListingTest, AWatchOfTheMatchLeavesTheCharacterWhereHeStood) {
    MissionGameTestServer server;
    MsgTestPeer &peer = server.Peer();
    const auto message = [](std::vector<uint32_t> words) { return AuthDemoTestMessage(std::move(words)); };
    const auto arrive = [&](AuthDemoPlay &play, uint32_t mission) {
        play.Begin(peer, u"Kestrel Dunmore", mission, 0);
        play.OnMessage(peer, message({AUTH_DEMO_MSG_MAP_LOADED}), 0);
    };
    AuthDemoPlay play;
    play.SetGameAddress(AuthDemoTestGame());
    arrive(play, DEMO_WORLD_SECOND_MAP);
    EXPECT_EQ(play.Listed(), DEMO_WORLD_SECOND_MAP);
    ASSERT_TRUE(play.OnMessage(peer, message({AUTH_DEMO_MSG_OBSERVE, AUTH_DEMO_ARENA_GAME}), 0));
    ASSERT_EQ(play.Destination(), DEMO_WORLD_MAP);
    EXPECT_EQ(play.Listed(), DEMO_WORLD_SECOND_MAP) << "asked to watch";
    arrive(play, play.Destination());
    EXPECT_EQ(play.Listed(), DEMO_WORLD_SECOND_MAP) << "watching";
    play.End();
    EXPECT_EQ(play.Listed(), DEMO_WORLD_SECOND_MAP) << "gone";
    // Back in the outpost, a travel to the field moves him there.
    arrive(play, DEMO_WORLD_SECOND_MAP);
    ASSERT_TRUE(play.OnMessage(peer, message({AUTH_DEMO_MSG_TRAVEL_TO_MAP, DEMO_WORLD_MAP, 0, 0, 0, 0}), 0));
    EXPECT_EQ(play.Listed(), DEMO_WORLD_MAP) << "travelled";
}

// The score tables through the client's character tables: the history of
// both teams as the observer arrives, then one slice a second of watching.
TEST(AuthDemoArenaScoreTest, TheObserverReadsTheScoreTablesAsTheyGrow) {
    CharCliTestWorld world;
    CharTestWire wire;
    AuthDemoArena arena;
    arena.observing = true;
    for (const AuthDemoRecord &r : AuthDemoArenaWatch(&arena, 1000)) {
        if (Holds(g_charRecvDefs, r)) {
            ASSERT_TRUE(wire.Send(r));
        }
    }
    const auto check = [&](uint32_t slices) {
        ASSERT_EQ(CharCliScoreGetTimeSliceCount(), slices);
        std::vector<uint32_t> series;
        uint32_t cursor = 0, one = 0;
        while (CharCliScoreEnumSeries(&cursor, &one))
            series.push_back(one);
        ASSERT_EQ(series, (std::vector<uint32_t>{1, 2}));
        for (uint32_t team = 0; team < 2; ++team)
            for (uint32_t column = 0; column < CHAR_SCORE_COLUMNS; ++column) {
                TArray<uint32_t> got{64};
                CharCliScoreGetColumn(team + 1, column, &got);
                ASSERT_EQ(got.Count(), slices);
                for (uint32_t s = 0; s < slices; ++s) {
                    EXPECT_EQ(got[s], AuthDemoArenaScore(team, s, column)) << team << " " << column << " " << s;
                    EXPECT_LE(got[s], 255u);
                }
                got.Free();
            }
    };
    check(AUTH_DEMO_ARENA_SLICES);
    EXPECT_TRUE(AuthDemoArenaTick(&arena, 1000 + AUTH_DEMO_ARENA_SLICE_MS - 1).empty());
    for (const AuthDemoRecord &r : AuthDemoArenaTick(&arena, 1000 + 2 * AUTH_DEMO_ARENA_SLICE_MS))
        ASSERT_TRUE(wire.Send(r));
    check(AUTH_DEMO_ARENA_SLICES + 2);
    EXPECT_TRUE(world.TakeLog().empty());
}

// The PvP equipment through the client's item and account tables: the
// account's unlocks of each kind, the table of the character's inventory,
// and a creation for the pack in the outpost by a PvP character that puts
// the piece, a PvP item of its type, in the pack's first free slot; any
// other creation is answered with the table alone.
TEST(AuthDemoArenaPvpTest, APvpCharacterMakesAPieceForThePackInTheOutpost) {
    CharCliTestWorld world;
    ItemCliMsgRegister();
    AccountCliMsgRegister();
    CharTestWire wire({{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}, {g_accountRecvDefs, ACCOUNT_MSG_RECV_COUNT}},
                      {{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
    AuthDemoShop shop;
    for (const AuthDemoRecord &r : AuthDemoShopOpen(&shop)) {
        if (Holds(g_itemRecvDefs, r)) {
            ASSERT_TRUE(wire.Send(r));
        }
    }
    for (const AuthDemoRecord &r : AuthDemoArenaUnlockData())
        ASSERT_TRUE(wire.Send(r));
    ASSERT_TRUE(AccountCliUnlockIsDataReady());
    const std::vector<uint32_t> unlocks = AuthDemoArenaUnlocks();
    ASSERT_EQ(unlocks.size(), 3 * AUTH_DEMO_ARENA_UNLOCKS_A_KIND);
    for (const uint32_t u : unlocks)
        EXPECT_TRUE(AccountBitsTest(AccountCliUnlockGetDataBits(), u)) << u;
    for (const uint32_t kind : {0x10000u, 0x100000u, 0x4000000u})
        EXPECT_EQ(std::count_if(unlocks.begin(), unlocks.end(),
                                [&](uint32_t u) { return (ConstItemPvpGetUnlock(u).itemFlags & kind) != 0; }),
                  AUTH_DEMO_ARENA_UNLOCKS_A_KIND);

    AuthDemoArena arena;
    uint32_t destination = 0;
    const auto answer = [&](bool pvp, uint32_t mission, std::vector<uint32_t> sent) {
        return AuthDemoArenaAnswer(&arena, &shop, mission, pvp, AuthDemoTestGame(), &destination, AuthDemoTestMessage(sent));
    };
    // The client's own requests, as the creation window makes them.
    const auto request = [&](uint32_t id) {
        MsgTestPeer::Message m{0, {}, 1};
        for (const CharTestWire::Message &sent : wire.Received())
            if (sent.id == id)
                m = {sent.id, sent.record, 1};
        return m;
    };
    ASSERT_TRUE(ItemCliPvpEquipClear(AUTH_DEMO_INVENTORY));
    for (const AuthDemoRecord &r :
         AuthDemoArenaAnswer(&arena, &shop, DEMO_WORLD_SECOND_MAP, true, AuthDemoTestGame(), &destination,
                             request(AUTH_DEMO_MSG_PVP_TABLE)))
        ASSERT_TRUE(wire.Send(r));
    EXPECT_TRUE(ItemCliInventoryHasPvpSpec(AUTH_DEMO_INVENTORY));

    constexpr uint32_t PIECE = 134, NO_SLOT = 9, KEEP = 255;
    const uint32_t upgrade = unlocks[0], locked = unlocks.back() + 3;
    struct Case {
        const char *what;
        bool pvp;
        uint32_t mission;
        std::vector<uint32_t> sent;
        bool made;
    } cases[] = {
        {"not a PvP character", false, DEMO_WORLD_SECOND_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY, PIECE, 0, 0, 0, 0, NO_SLOT, KEEP}, false},
        {"outside the outpost", true, DEMO_WORLD_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY, PIECE, 0, 0, 0, 0, NO_SLOT, KEEP}, false},
        {"equipped", true, DEMO_WORLD_SECOND_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY, PIECE, 0, 0, 0, 0, 4, 0}, false},
        {"no piece", true, DEMO_WORLD_SECOND_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY, 0, 0, 0, 0, 0, NO_SLOT, KEEP}, false},
        {"past the table", true, DEMO_WORLD_SECOND_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY, ITEM_PVP_ITEM_COUNT, 0, 0, 0, 0, NO_SLOT, KEEP}, false},
        {"a locked upgrade", true, DEMO_WORLD_SECOND_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY, PIECE, 1, locked, 0, 0, NO_SLOT, KEEP}, false},
        {"another inventory", true, DEMO_WORLD_SECOND_MAP,
         {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY + 1, PIECE, 0, 0, 0, 0, NO_SLOT, KEEP}, false},
        {"cut short", true, DEMO_WORLD_SECOND_MAP, {AUTH_DEMO_MSG_PVP_CREATE, AUTH_DEMO_INVENTORY}, false},
        {"for the pack", true, DEMO_WORLD_SECOND_MAP, {}, true},
    };
    uint32_t free = 0;
    while (shop.pack[free])
        ++free;
    for (const Case &c : cases) {
        std::vector<AuthDemoRecord> got;
        if (c.sent.empty()) {
            ASSERT_TRUE(ItemCliPvpItemCreate(AUTH_DEMO_INVENTORY, PIECE, 1, &upgrade, 0, NO_SLOT, KEEP));
            got = AuthDemoArenaAnswer(&arena, &shop, c.mission, c.pvp, AuthDemoTestGame(), &destination,
                                      request(AUTH_DEMO_MSG_PVP_CREATE));
        } else {
            got = answer(c.pvp, c.mission, c.sent);
        }
        if (!c.sent.empty() && c.sent.size() < 9) {
            EXPECT_TRUE(got.empty()) << c.what;
            continue;
        }
        // The table, last, whatever the answer: Create comes back.
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(AuthDemoTestWords(got.back())[0], 352u) << c.what;
        EXPECT_EQ(got.size(), c.made ? 3u : 1u) << c.what;
        for (const AuthDemoRecord &r : got)
            ASSERT_TRUE(wire.Send(r)) << c.what;
    }
    const uint32_t made = AUTH_DEMO_PVP_ITEM_FIRST;
    EXPECT_EQ(shop.pack[free], made);
    ASSERT_TRUE(ItemCliValidate(made));
    const ItemCliData *data = ItemCliGetItemData(made);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->flags & ITEM_FLAG_PVP, 0u);
    EXPECT_EQ(data->type, ConstItemPvpGet(PIECE).itemType);
    EXPECT_EQ(ItemCliItemGetSlot(made), free);
    EXPECT_TRUE(ItemCliInventoryHasPvpSpec(AUTH_DEMO_INVENTORY));
    EXPECT_FALSE(ItemCliValidate(made + 1));
}

}  // namespace
