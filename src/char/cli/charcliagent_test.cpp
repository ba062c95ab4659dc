#include "char/cli/charcliagent.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constview.h"
#include "engine/text/textapi.h"
#include "const/programmer/constcostume.h"
#include "engine/agent/agapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "mission/cli/msclimsg.h"
#include "party/cli/pycliparty.h"

namespace {

// The changes of the agent's view that start with prefix.
std::vector<std::string> ViewLines(uint32_t agent, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : CharCliTestViewChanges(agent))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

constexpr uint32_t MONSTER = 4;
constexpr uint32_t TEAM = 0x77;

class CharAgentTest : public testing::Test {
protected:
    void SetMonster(uint32_t index, uint32_t flags, uint32_t modelWord = 5) {
        std::array<uint32_t, 5> values{0, 0, modelWord, 0, flags};
        CharCliMonsterSet(index, values.data(), 2, 12, u"Gnarl");
    }
    CharCliTestWorld world;
};

TEST_F(CharAgentTest, TheHandsHoldWhatTheEquipmentGivesThemAndTheViewTakesItBack) {
    SetMonster(MONSTER, 0);
    world.Enter(20, CHAR_CLASS_MONSTER_BASE + MONSTER);
    CharCliTestAddItem(0x55, 2);
    CharCliTestAddItem(0x56, 2);
    const uint32_t items[3] = {0x55, 0x56, 0};
    CharCliAgentSetEquipment(20, 0, 3, items);
    EXPECT_EQ(CharCliAgentGetHeldItem(20, 0), 0x55u);
    EXPECT_EQ(CharCliAgentGetHeldItem(20, 1), 0x56u);
    EXPECT_EQ(CharCliAgentGetHeldItem(20, 2), 0u);   // no third hand
    EXPECT_EQ(CharCliAgentGetHeldItem(21, 0), 0u);   // no character
    // After a cut-scene the view asks for the hands again.
    CharCliTestViewChanges(20);
    AvCutsceneBegin();
    AvCutsceneEnd();
    EXPECT_EQ(ViewLines(20, "action 9 "), (std::vector<std::string>{"action 9 0 85", "action 9 1 86"}));
}

TEST_F(CharAgentTest, RelationFromTeamTokenAndMonsterFlags) {
    CharCliSetPlayerTeamToken(TEAM);
    struct Case {
        uint32_t token, flags, expected;
    };
    const Case cases[] = {
        {TEAM, 0x300, 6}, {TEAM, 0x100, 5}, {TEAM, 0x20, 1},         {TEAM, 0, 4},
        {0x1, 0, 3},      {CHAR_TEAM_ANIM, 0, 2}, {CHAR_TEAM_NONN, 0, 6},
    };
    uint32_t agent = 20;
    for (const Case &c : cases) {
        SetMonster(MONSTER + agent, c.flags);
        world.Enter(agent, CHAR_CLASS_MONSTER_BASE + MONSTER + agent, c.token);
        EXPECT_EQ(CharCliAgentGetRelation(agent), c.expected) << c.token << " " << c.flags;
        ++agent;
    }
    world.Enter(40, CHAR_CLASS_PLAYER_BASE + 3, TEAM);
    EXPECT_EQ(CharCliAgentGetRelation(40), 1u);
}

TEST_F(CharAgentTest, ModelWordOverrideNeedsItsTopByte) {
    SetMonster(MONSTER, 0, 5);
    world.Enter(20, CHAR_CLASS_MONSTER_BASE + MONSTER);
    CharCliAgentSetModelWord(20, 5);
    EXPECT_EQ(CharCliAgentGetModelWord(20), 5u);
    CharCliAgentSetModelWord(20, 16777221);
    EXPECT_EQ(CharCliAgentGetModelWord(20), 16777221u);
    world.Enter(21, CHAR_CLASS_PLAYER_BASE + 2);
    CharCliAgentSetModelWord(21, 16777221);
    EXPECT_EQ(CharCliAgentGetModelWord(21), 0u);
}

TEST_F(CharAgentTest, NamesInOrderOfPreference) {
    SetMonster(MONSTER, 0);
    world.Enter(20, CHAR_CLASS_MONSTER_BASE + MONSTER);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(20)), u"Gnarl");
    CharCliAgentSetNameOverride(20, u"Boss");
    EXPECT_EQ(std::u16string(CharCliAgentGetName(20)), u"Boss");
    // Name changes reach the interface only for displayed agents, once.
    EXPECT_TRUE(world.TakeNotices(UI_MSG_AGENT_NAME_CHANGED).empty());
    CharCliAgentSetDisplay(20, 3, CHAR_CLASS_MONSTER_BASE + MONSTER);
    CharCliAgentSetNameOverride(20, u"Boss");
    EXPECT_TRUE(world.TakeNotices(UI_MSG_AGENT_NAME_CHANGED).empty());
    CharCliAgentSetNameOverride(20, u"Chief");
    EXPECT_EQ(world.TakeNotices(UI_MSG_AGENT_NAME_CHANGED).size(), 1u);
    // Class words the tables do not know are named as unknown.
    const std::u16string unknown = TextEncodeId(CHAR_NAME_UNKNOWN_STRING);
    for (uint32_t classWord : {CHAR_CLASS_MONSTER_BASE + MONSTER + 40, CHAR_CLASS_PLAYER_BASE + 900, 0x50000001u}) {
        world.Enter(30, classWord);
        EXPECT_EQ(std::u16string(CharCliAgentGetName(30)), unknown) << std::hex << classWord;
        world.Leave(30);
    }
}

// Definition 2 stands in for the gadget client's factory: its agents carry
// client data that is not a character's.
uint32_t s_otherKindData[8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
void OtherKindNotify(const AgentNotify *) {}
void OtherKindFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc *func, void **data, float[3], uint32_t[3]) {
    *func = OtherKindNotify;
    *data = s_otherKindData;
}

// The server decides what kind an agent is; the interface asks the name of
// whatever the player targets, and a gadget is named as unknown rather than
// read as a character.
TEST_F(CharAgentTest, AnAgentOfAnotherKindIsNamedAsUnknown) {
    AgentRegisterDefFactory(KS_AGENTDEF_GADGET, OtherKindFactory);
    AgentTestEnter gadget;
    gadget.agent = 50;
    gadget.def = KS_AGENTDEF_GADGET;
    ASSERT_EQ(AgentTestDispatch(AgentTestEnterRecord(gadget)), 1);
    AgentUpdate(0);
    uint32_t def = 0;
    void *data = nullptr;
    ASSERT_TRUE(AgentGetClientData(50, &def, &data));
    ASSERT_EQ(def, KS_AGENTDEF_GADGET);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(50)), std::u16string(TextEncodeId(CHAR_NAME_UNKNOWN_STRING)));
}

// A dead creature's name is the dead form around its coded name; a name the
// server gave in plain text (not coded) stands alone rather than ending the
// client in the encoder's check.
TEST_F(CharAgentTest, ADeadCreaturesNameTakesTheDeadFormOnlyWhenCoded) {
    TArray<char16_t> coded;
    TextEncodeTo(&coded, 8, TEXT_PARAM_STR1, u"Gnarl", TEXT_PARAM_NONE);
    const std::array<uint32_t, 5> values{0, 0, 5, 0, 0};
    CharCliMonsterSet(MONSTER, values.data(), 2, 12, coded.Ptr());
    CharCliMonsterSet(MONSTER + 1, values.data(), 2, 12, u"Gnarl");
    world.Enter(20, CHAR_CLASS_MONSTER_BASE + MONSTER);
    world.Enter(21, CHAR_CLASS_MONSTER_BASE + MONSTER + 1);
    for (uint32_t agent : {20u, 21u})
        CharCliAgentSetStatus(agent, CHAR_STATUS_DEAD, false);
    CCharView *codedView = AvCharFind(20), *plainView = AvCharFind(21);
    ASSERT_NE(codedView, nullptr);
    ASSERT_NE(plainView, nullptr);
    ASSERT_TRUE(codedView->IsDead() && plainView->IsDead());
    const std::u16string dead = codedView->GetNameText();
    EXPECT_NE(dead, std::u16string(coded.Ptr()));
    EXPECT_NE(dead.find(coded.Ptr()), std::u16string::npos) << "the coded name inside the dead form";
    EXPECT_EQ(std::u16string(plainView->GetNameText()), u"Gnarl");
    coded.Free();
}

TEST_F(CharAgentTest, EquipmentBundlesAndCostumes) {
    CharCliTestAddItem(100, CHAR_ITEM_TYPE_BUNDLE);
    CharCliTestAddItem(101, 2);
    world.Enter(20, CHAR_CLASS_PLAYER_BASE + 2);
    CharCliAgentSetEquipSlot(20, 0, 101);
    CharCliAgentSetEquipSlot(20, 0, 100);
    EXPECT_EQ(world.TakeNotices(UI_MSG_BUNDLE_PICKED_UP), (std::vector<CharTestWords>{{20, 100, 0}}));
    EXPECT_EQ(CharCliAgentGetBundle(20), 100u);
    CharCliAgentSetEquipSlot(20, 0, 101);
    EXPECT_EQ(world.TakeNotices(UI_MSG_BUNDLE_DROPPED), (std::vector<CharTestWords>{{20}}));
    EXPECT_EQ(CharCliAgentGetBundle(20), 0u);

    // Slot 3 shows in view part 5; emptying a slot clears its part.
    const uint32_t items[9] = {0, 0, 0, 77, 0, 0, 0, 0, 0};
    CharCliAgentSetEquipment(20, 0, 9, items);
    EXPECT_EQ(CharCliAgentGetEquipProp(20, 5), 77u);
    EXPECT_EQ(ViewLines(20, "action 9 5"), (std::vector<std::string>{"action 9 5 77"}));

    // A costume body with an aura adds the aura (its model preload is the
    // model system's).
    uint32_t set = 1;
    uint32_t key = ConstCostumeGetBodyKey(set, 3, 0);
    uint32_t aura = ConstCostumeGetBodyValue(set);
    CharCliTestAddItem(200, 3, key);
    CharCliTestViewChanges(20);
    CharCliAgentSetEquipSlot(20, 7, 200);
    CharCliAgentSetEquipSlot(20, 7, 0);
    const std::vector<std::string> changes = CharCliTestViewChanges(20);
    std::vector<std::string> auras;
    for (const std::string &line : changes)
        if (line.rfind("effect 0 ", 0) == 0)
            auras.push_back(line);
    // An aura value the aura table does not hold is no aura.
    ASSERT_EQ(ConstCostumeFindBody(key, 0), set);
    EXPECT_EQ(auras.size(), aura < CONST_AURAS ? 2u : 0u);
    EXPECT_NE(std::find(changes.begin(), changes.end(), "action 27 7"), changes.end());

    // Bad slots and agents that are no characters are dropped with a log line.
    world.TakeLog();
    CharCliAgentSetEquipSlot(20, 9, 1);
    CharCliAgentSetEquipSlot(55, 0, 1);
    CharCliAgentSetEquipSlot(0x10000, 0, 1);
    EXPECT_EQ(world.TakeLog().size(), 3u);
}

TEST_F(CharAgentTest, CompositeSkipsMaskedEntries) {
    SetMonster(MONSTER, 0);
    const uint32_t words[3] = {10, 11, 12};
    CharCliMonsterSetComposite(MONSTER, 3, words);
    world.Enter(20, CHAR_CLASS_MONSTER_BASE + MONSTER);
    CharCliCharGet(20)->OnValue(13, 0, 0x2);
    std::vector<uint32_t> seen;
    uint32_t index = 0, value;
    while (CharCliAgentEnumComposite(20, &index, &value))
        seen.push_back(value);
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 12}));
    // More than eight words is refused.
    const uint32_t many[9] = {};
    world.TakeLog();
    CharCliMonsterSetComposite(MONSTER, 9, many);
    EXPECT_EQ(world.TakeLog().size(), 1u);
}

TEST_F(CharAgentTest, WatchListNumbersAndRemoval) {
    CharCliWatchListAdd(30);
    CharCliWatchListAdd(10);
    CharCliWatchListAdd(30);
    EXPECT_EQ(world.TakeNotices(UI_MSG_WATCH_AGENT_ADDED), (std::vector<CharTestWords>{{30}, {10}}));
    uint32_t index = 0;
    EXPECT_EQ(CharCliWatchListEnum(&index), 10u);
    EXPECT_EQ(CharCliWatchListEnum(&index), 30u);
    EXPECT_EQ(CharCliWatchListEnum(&index), 0u);

    CharCliAgentSetNumber(30, 1);
    CharCliAgentSetNumber(30, 2);
    EXPECT_EQ(world.Context()->agentNumberList.Count(), 2u);
    EXPECT_EQ(CharCliAgentGetNumber(30), 2u);
    CharCliAgentForget(30);
    EXPECT_EQ(world.Context()->agentNumberList.Count(), 1u);

    // Two teams of the game share team token 9.
    for (uint32_t party : {100u, 101u}) {
        CharTestRecord team = CharTestEncodeRecv(g_missionRecvDefs, 435, {party, 9, 0, 0, 0, u"T"});
        MissionCliMsgDispatch(team.data(), nullptr);
    }
    CharCliAgentSetDisplay(30, 9, CHAR_CLASS_MONSTER_BASE + 1);
    for (uint32_t party : {100u, 101u}) {
        ASSERT_EQ(PartyCliPartyGetTeamAgentCount(party), 1u) << party;
        EXPECT_EQ(*PartyCliPartyGetTeamAgent(party, 0), 30u) << party;
    }
    CharCliAgentSetNameOverride(30, u"X");
    CharCliAgentRemove(30);
    for (uint32_t party : {100u, 101u})
        EXPECT_EQ(PartyCliPartyGetTeamAgentCount(party), 0u) << party;
    EXPECT_FALSE(CharCliAgentHasDisplay(30));
    EXPECT_EQ(world.Context()->agentOverrideTable[30].nameOverride, nullptr);
    EXPECT_EQ(world.TakeNotices(UI_MSG_WATCH_AGENT_REMOVED), (std::vector<CharTestWords>{{30}}));
}

TEST_F(CharAgentTest, ClassOverrideAndBadIndexes) {
    SetMonster(MONSTER, 0);
    world.Enter(20, CHAR_CLASS_MONSTER_BASE + MONSTER);
    CharCliAgentSetClassOverride(20, 6);
    EXPECT_EQ(CharCliCharGet(20)->classOverride, CHAR_CLASS_MONSTER_BASE + 6u);
    const CCharView *view = CharViewFind(20);
    EXPECT_EQ(view->m_formModelId, CHAR_CLASS_MONSTER_BASE + 6u);  // the view took the form
    const HModel formModel = view->m_model;
    CharCliAgentSetClassOverride(20, 0);
    EXPECT_EQ(CharCliCharGet(20)->classOverride, 0u);
    // The view left the form for its own model.
    EXPECT_EQ(view->m_formComposite, nullptr);
    EXPECT_NE(view->m_model, formModel);

    world.TakeLog();
    std::array<uint32_t, 5> values{};
    CharCliMonsterSet(0x7FFFFFFF, values.data(), 1, 1, u"Far");
    CharCliAgentSetClassOverride(20, 0x10000000);
    CharCliAgentSetModelWord(0xFFFFFFFF, 1);
    CharCliAgentSetDisplay(0x10000, 1, 1);
    CharCliWatchListAdd(0x20000);
    EXPECT_EQ(world.TakeLog().size(), 5u);
    EXPECT_EQ(world.Context()->monsterTable.Count(), MONSTER + 1);
    // A class word of no known class gets no view and reads as zeros.
    world.Enter(22, 0x50000001);
    EXPECT_EQ(world.TakeLog().size(), 1u);
    EXPECT_EQ(CharCliClassGetData(0x50000001)[CHAR_DATA_FLAGS], 0u);
}

}  // namespace
