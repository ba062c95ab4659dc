/*
 * Checks which core actions a target offers, in what order, and what running one sends. The
 * fixture builds a small world with one agent for each kind of target, and a wire that records
 * what the client sends as lists of words. Tests change the world through allegiance, status, map
 * or weapon flags, then compare the returned list or the words that arrived. A trade request
 * leaves as a UI message, so a recorder frame catches it. The last test drives the same actions
 * through the drop-down menu.
 */
#include "ui/game/agents/gmcoreaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclivalue.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "gadget/cli/gadcliapi.h"
#include "engine/frame/frint.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/testsupport/frfixture.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldropmenu.h"

namespace {

constexpr uint32_t PLAYER = 3, ME = 7, TEAM = 0x51;
// ALLY, FOE, NPC, GUIDE and CORPSE are characters, LOOT is an item agent and CHEST a gadget. SetUp
// gives the characters the allegiances that decide their lists.
constexpr uint32_t ALLY = 20, FOE = 21, NPC = 22, GUIDE = 23, CORPSE = 24, LOOT = 25, CHEST = 26;
constexpr uint32_t LOOT_ITEM = 900;
constexpr uint32_t INV = 60, EQUIP = 61, PACK = 62, SWORD = 63;
// Passed to Arm as the weapon's flags. With it the sword can attack, and with flags of 0 it
// cannot.
constexpr uint32_t ITEM_FLAG_ATTACKS = 0x2000000;

// A core action number is 24 plus the world action, so ATTACK is 24, APPROACH 25, TALK 26, PICK_UP
// 27, TRADE 28 and USE 29.
constexpr uint32_t ATTACK = CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_ATTACK;
constexpr uint32_t APPROACH = CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_APPROACH;
constexpr uint32_t TALK = CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TALK;
constexpr uint32_t PICK_UP = CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_PICK_UP;
constexpr uint32_t TRADE = CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TRADE;
constexpr uint32_t USE = CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_USE;

// Lives outside the fixture because a frame procedure has no access to it. Entries outlast a test,
// so a test that reads the list clears it first.
std::vector<uint32_t> s_tradeRequests;
// Copies the agent id out while the message is being delivered, then passes the message on like
// any other.
int32_t TradeRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_TRADE_REQUEST)
        s_tradeRequests.push_back(*static_cast<const uint32_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

class GmCoreActionTest : public FrameTest {
protected:
    // The order matters: the world and the message tables come first, then the wire, then the
    // agents, whose allegiance and status can be set only after they have entered.
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        ItemCliMsgRegister();
        // The game connection: what the character client sends arrives here.
        GadgetCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT},
                                                                          {g_gadgetRecvDefs, GADGET_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        // The tests start on a game map. Talking to a friendly NPC depends on the map, so a test
        // that switches to the outpost switches back.
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        world->EnterControlled(ME, PLAYER, TEAM);
        world->Enter(ALLY, CHAR_CLASS_PLAYER_BASE + 4, TEAM);
        world->Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x99);
        world->Enter(NPC, CHAR_CLASS_MONSTER_BASE + 5, TEAM);
        world->Enter(GUIDE, CHAR_CLASS_MONSTER_BASE + 6, TEAM);
        world->Enter(CORPSE, CHAR_CLASS_MONSTER_BASE + 7, 0x99);
        SetAllegiance(ME, 1);
        SetAllegiance(ALLY, 1);
        SetAllegiance(FOE, 3);
        SetAllegiance(NPC, 4);
        SetAllegiance(GUIDE, 6);
        SetAllegiance(CORPSE, 3);
        // Apart from its class, this status bit is all that sets CORPSE apart from FOE. The report
        // test relies on it to get reason 0 instead of 10.
        SetStatus(CORPSE, 0x10);
        // The item is added before the agent that names it in its server word.
        CharCliTestAddItem(LOOT_ITEM, 10);
        EnterAgent(LOOT, ITEM_AGENT_DEF, LOOT_ITEM);
        // Gadget kind 0, then a gadget of that kind.
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_gadgetRecvDefs, 266, {0, 1000, 0, 100, u"Chest"})));
        // The server word 0 names the gadget kind 0 that the message above has just defined.
        EnterAgent(CHEST, KS_AGENTDEF_GADGET, 0);
        // Drops whatever the setup itself sent, so that a test sees its own messages alone.
        Sent();
    }
    // Tears down in the reverse order of SetUp: the wire, then the world, then the frame system.
    void TearDown() override {
        wire.reset();
        world.reset();
        FrameTest::TearDown();
    }
    // A failed ASSERT_NE leaves this helper only. That stops the write through a null pointer, but
    // the calling test runs on with the failure recorded.
    static void SetAllegiance(uint32_t agent, uint8_t allegiance) {
        ASSERT_NE(AvCharFind(agent), nullptr) << agent;
        AvCharFind(agent)->m_allegiance = allegiance;
    }
    static void SetStatus(uint32_t agent, uint32_t status) {
        ASSERT_NE(AvCharFind(agent), nullptr) << agent;
        AvCharFind(agent)->m_dataVisible.status = status;
    }
    // The meaning of serverWord depends on def: LOOT passes its item id, CHEST its gadget kind.
    static void EnterAgent(uint32_t agent, uint32_t def, uint32_t serverWord) {
        AgentTestEnter e;
        e.agent = agent;
        e.def = def;
        e.serverWord = serverWord;
        AgentTestDispatch(AgentTestEnterRecord(e));
        AgentUpdate(0);
    }
    // The server gives the player a weapon in equip slot 0 whose flags say
    // whether it can attack.
    void Arm(uint32_t flags) {
        // The first call defines the sword and then builds the inventory around it. Later calls
        // only resend the item record under the same id, which changes the flags of the sword
        // already worn.
        const bool first = !m_armed;
        m_armed = true;
        const auto item = [&](uint32_t id, std::initializer_list<CharTestValue> values) {
            ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
        };
        item(354, {SWORD, 500, 2, 0, 0, 0, 0, flags, 1});
        if (!first)
            return;
        item(327, {INV, 0});
        item(322, {INV, 2, 0, EQUIP, 9, 0});
        item(322, {INV, 1, 0, PACK, 5, 0});
        // The sword is placed in PACK first, and the next message moves it to slot 0 of EQUIP.
        item(321, {INV, SWORD, PACK, 0});
        item(334, {INV, SWORD, EQUIP, 0});
    }
    // What reached the game connection since the last call, as words.
    std::vector<CharTestWords> Sent() {
        // Received returns everything since the wire was made, so m_seen remembers how far earlier
        // calls have read. With 3 messages seen and 5 received, this call returns the last 2.
        const std::vector<CharTestWire::Message> all = wire->Received();
        std::vector<CharTestWords> sent;
        for (size_t i = m_seen; i < all.size(); ++i) {
            CharTestWords words(all[i].record.size() / 4);
            // The records are bytes. Copying them into words avoids reading through a pointer that
            // may not be aligned.
            std::memcpy(words.data(), all[i].record.data(), words.size() * 4);
            sent.push_back(words);
        }
        m_seen = all.size();
        return sent;
    }
    // Only the first count entries of the array are filled, so the vector is cut to that length.
    static std::vector<uint32_t> List(uint32_t target) {
        uint32_t out[GM_CORE_ACTION_LIST_MAX];
        const uint32_t count = GmCoreActionList(target, out);
        return std::vector<uint32_t>(out, out + count);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    bool m_armed = false;
    size_t m_seen = 0;
};

TEST_F(GmCoreActionTest, ATargetListsItsDefaultActionFirstThenTheDisplayOrderThenReport) {
    using L = std::vector<uint32_t>;
    // Another player's character of allegiance 1 lists approach first, then
    // trade, then report.
    EXPECT_EQ(GmCoreActionGetDefault(ALLY), uint32_t(GM_WORLD_ACTION_APPROACH));
    EXPECT_EQ(List(ALLY), (L{APPROACH, TRADE, CORE_ACTION_REPORT}));
    // Unarmed, a foe only offers approach.
    EXPECT_EQ(GmCoreActionGetDefault(FOE), uint32_t(GM_WORLD_ACTION_APPROACH));
    EXPECT_EQ(List(FOE), (L{APPROACH, CORE_ACTION_REPORT}));
    // GUIDE has allegiance 6 and offers talk on a game map without any marker, unlike NPC with
    // allegiance 4.
    EXPECT_EQ(List(GUIDE), (L{TALK, APPROACH, CORE_ACTION_REPORT}));
    EXPECT_EQ(List(CORPSE), (L{APPROACH, CORE_ACTION_REPORT}));
    EXPECT_EQ(GmCoreActionGetDefault(CORPSE), uint32_t(GM_WORLD_ACTION_APPROACH));
    EXPECT_EQ(List(LOOT), (L{PICK_UP, APPROACH, CORE_ACTION_REPORT}));
    EXPECT_EQ(List(CHEST), (L{USE, APPROACH, CORE_ACTION_REPORT}));
    // A friendly NPC offers talk only in an outpost with the interaction
    // mark: the server's value 11 shows the marker over it, value 12 ends it.
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    // The next checks take the two conditions apart: outpost without marker, then marker without
    // outpost, then both. Talk shows up in the last case alone.
    EXPECT_EQ(List(NPC), (L{APPROACH, CORE_ACTION_REPORT}));
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    CharCliAgentValue(11, NPC, 0, 0);
    EXPECT_EQ(GmCoreActionGetDefault(NPC), uint32_t(GM_WORLD_ACTION_APPROACH));
    EXPECT_EQ(List(NPC), (L{APPROACH, CORE_ACTION_REPORT}));
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    EXPECT_EQ(GmCoreActionGetDefault(NPC), uint32_t(GM_WORLD_ACTION_TALK));
    EXPECT_EQ(List(NPC), (L{TALK, APPROACH, CORE_ACTION_REPORT}));
    CharCliAgentValue(12, NPC, 0, 0);
    EXPECT_EQ(GmCoreActionGetDefault(NPC), uint32_t(GM_WORLD_ACTION_APPROACH));
    EXPECT_EQ(List(NPC), (L{APPROACH, CORE_ACTION_REPORT}));
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    // The controlled character, or anything while it is dead: report only.
    EXPECT_EQ(List(ME), (L{CORE_ACTION_REPORT}));
    CharCliCharGet(ME)->m_status |= CHAR_STATUS_DEAD;
    EXPECT_EQ(List(FOE), (L{CORE_ACTION_REPORT}));
    CharCliCharGet(ME)->m_status &= ~CHAR_STATUS_DEAD;
    // No target, or an observer: nothing.
    EXPECT_EQ(List(0), L{});
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    EXPECT_EQ(List(ALLY), L{});
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
}

TEST_F(GmCoreActionTest, OnlyAWeaponThatCanAttackMakesAFoeAnAttackTarget) {
    // The sword is already in the equip slot here, so the result shows that the flag counts and
    // not merely having a weapon.
    Arm(0);
    EXPECT_FALSE(GmCoreActionPlayerCanAttack());
    EXPECT_EQ(GmCoreActionGetDefault(FOE), uint32_t(GM_WORLD_ACTION_APPROACH));
    Arm(ITEM_FLAG_ATTACKS);
    EXPECT_TRUE(GmCoreActionPlayerCanAttack());
    EXPECT_EQ(GmCoreActionGetDefault(FOE), uint32_t(GM_WORLD_ACTION_ATTACK));
    EXPECT_EQ(List(FOE), (std::vector<uint32_t>{ATTACK, APPROACH, CORE_ACTION_REPORT}));
}

TEST_F(GmCoreActionTest, EachWorldActionSendsItsMessage) {
    const FrameId recorder = FrameCreate(0, 0, 0, TradeRecorderProc, 0, nullptr);
    FrameRegisterMsg(recorder, UI_MSG_TRADE_REQUEST);
    s_tradeRequests.clear();
    // Each expected message is a list of words that begins with the message number. For example
    // {45, FOE, 0} is message 45 with two values.
    struct Case {
        uint32_t action, agent;
        std::vector<CharTestWords> sent;
    } cases[] = {
        {GM_WORLD_ACTION_ATTACK, FOE, {{45, FOE, 0}}},
        {GM_WORLD_ACTION_APPROACH, ALLY, {{58, ALLY}}},
        {GM_WORLD_ACTION_TALK, GUIDE, {{64, GUIDE, 0}}},
        {GM_WORLD_ACTION_PICK_UP, LOOT, {{70, LOOT, 0}}},
        {GM_WORLD_ACTION_TRADE, ALLY, {}},
        {GM_WORLD_ACTION_USE, CHEST, {{88, CHEST, 0}}},
    };
    // Sent is read after each run, so a message can't be credited to the wrong action. The trade
    // expects nothing on the wire and is checked through the recorder below.
    for (const Case &c : cases) {
        GmCoreActionRun(c.action, c.agent, true);
        EXPECT_EQ(Sent(), c.sent) << c.action;
    }
    EXPECT_EQ(s_tradeRequests, std::vector<uint32_t>{ALLY});
    // A dead character is walked to, not interacted with.
    GmCoreActionRun(GM_WORLD_ACTION_APPROACH, CORPSE, true);
    // Checks just that message 58, the one approach sent for ALLY, is absent. Whatever else the
    // walk sends is left open.
    for (const CharTestWords &words : Sent())
        EXPECT_NE(words[0], 58u);
    // Report: 0 for a dead character, 10 for anything else.
    GmCoreActionReport(CORPSE);
    GmCoreActionReport(LOOT);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{38, 0, CORPSE}, {38, 10, LOOT}}));
    FrameDestroy(recorder);
}

TEST_F(GmCoreActionTest, AttackingTheAutomaticTargetMakesItTheManualTarget) {
    // FOE starts as the automatic target with no manual target. The two asserts confirm this, so
    // the final check can't pass because of the starting state.
    SelectSetTargets(0, FOE);
    ASSERT_EQ(AvSelectGetAutoTarget(), FOE);
    ASSERT_EQ(AvSelectGetManualTarget(), 0u);
    GmCoreActionRun(GM_WORLD_ACTION_ATTACK, FOE, true);
    EXPECT_EQ(AvSelectGetManualTarget(), FOE);
}

TEST_F(GmCoreActionTest, TheMenuListsItsTargetsActionsAndRunsTheChosenOne) {
    const FrameId menu = FrameCreate(0, 0, 5, GmCoreActionProc, 0, nullptr);
    ASSERT_TRUE(menu);
    // The menu's child 0 is the drop-down control. It holds the button and, once opened, the list.
    const FrameId drop = FrameGetChild(menu, 0);
    ASSERT_TRUE(drop);
    FrameSendMsg(menu, GM_CORE_ACTION_MSG_AGENT, FrameMsgFromValue(int32_t(ALLY)), nullptr);
    // Opening the list fills it from the target.
    FrameId button = 0;
    FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    const FrameMsgMouse press{0, 0, 5, 5, 1, 1, 0};
    IFrameSend(FrameLookup(button), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    const FrameId list = FrameGetChild(drop, CTL_LIST_ENTRIES);
    ASSERT_TRUE(list);
    std::vector<int32_t> entries;
    // The loop ends at the first index that has no frame. Each entry keeps its core action number
    // as user data, so the order on screen can be compared directly.
    for (uint32_t i = 0; const FrameId entry = CtlFrameListGetItemFrameId(list, i); ++i)
        entries.push_back(FrameGetUserData(entry));
    EXPECT_EQ(entries, (std::vector<int32_t>{int32_t(APPROACH), int32_t(TRADE), int32_t(CORE_ACTION_REPORT)}));
    // The chosen entry runs against the target.
    const FrameMsgNotify chosen{drop, 0, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(APPROACH), 0};
    IFrameSend(FrameLookup(menu), FRAME_MSG_CHILD_NOTIFY, &chosen, nullptr);
    const FrameMsgNotify report{drop, 0, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(CORE_ACTION_REPORT), 0};
    IFrameSend(FrameLookup(menu), FRAME_MSG_CHILD_NOTIFY, &report, nullptr);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{58, ALLY}, {38, 10, ALLY}}));
    FrameDestroy(menu);
}

}  // namespace
