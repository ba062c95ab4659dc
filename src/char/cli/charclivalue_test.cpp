#include "char/cli/charclivalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/neighbours/chnbview.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/agapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/neighbours/mapnbterrain.h"

namespace {

constexpr uint32_t AGENT = 20;
constexpr uint32_t OTHER = 21;
using Lines = std::vector<std::string>;

uint32_t F(float x) {
    return CharCliTestBits(x);
}

// Every view call of this file's messages (the stand-ins' other lines are
// left out).
Lines ViewCalls() {
    Lines out;
    for (const std::string &line : CharNbRecords()) {
        if (line.rfind("AvChar", 0) == 0 || line.rfind("AvSet", 0) == 0 || line.rfind("AvRefresh", 0) == 0 ||
            line.rfind("AvPlay", 0) == 0 || line.rfind("AvGadget", 0) == 0 || line.rfind("AvMannequin", 0) == 0)
            out.push_back(line);
    }
    CharNbClearRecords();
    return out;
}

class CharValueTest : public testing::Test {
protected:
    void SetUp() override {
        world.Enter(AGENT, CHAR_CLASS_PLAYER_BASE + 3, 0, 1000, 1000);
        world.Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 4, 0, 1000, 2000);
        CharNbClearRecords();
        world.TakeLog();
    }
    void Value(uint32_t type, uint32_t agent, uint32_t source, uint32_t value) {
        if (source)
            ASSERT_TRUE(wire.Send(CharTestRecv(161, {type, agent, source, value})));
        else
            ASSERT_TRUE(wire.Send(CharTestRecv(160, {type, agent, value})));
    }
    void FloatValue(uint32_t type, uint32_t agent, uint32_t source, float x) {
        if (source)
            ASSERT_TRUE(wire.Send(CharTestRecv(164, {type, agent, source, F(x)})));
        else
            ASSERT_TRUE(wire.Send(CharTestRecv(163, {type, agent, F(x)})));
    }
    float Pool(uint32_t which, uint32_t agent = AGENT) {
        const CharPool *p = CharCliPoolGet(agent, which);
        return p ? CharPoolValueAt(p, AgentGetTime()) : NAN;
    }
    std::string Path(uint32_t fileId) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        char hex[16];
        snprintf(hex, sizeof(hex), "%04x%04x", unsigned(path[0]), unsigned(path[1]));
        return hex;
    }

    CharCliTestWorld world;
    CharTestWire wire;
};

TEST_F(CharValueTest, IntegerValuesReachTheViewAsTheirTypeSays) {
    const struct {
        uint32_t type, source, value;
        Lines calls;
    } rows[] = {
        {0, 0, 77, {"AvRefreshModel 20"}},
        {1, 0, 0, {"AvCharValue1 20"}},
        {4, 21, 9, {"AvCharValue4 20 21 0"}},
        {6, 0, 3, {"AvSetAura 20 3 1"}},
        {7, 0, 3, {"AvSetAura 20 3 0"}},
        {11, 0, 8, {"AvCharValue11 20 8"}},
        {14, 4, 66, {"AvRefreshModel 20"}},
        {15, 2, 55, {"AvRefreshModel 20"}},
        {20, 21, 5, {"AvCharValue20 20 21 5"}},
        {21, 21, 5, {"AvCharValue20 20 20 5"}},
        {30, 0, 12, {"AvCharValue30 20 12"}},
        {32, 0, 0, {"AvCharFloat43 20 1 0", "AvCharFloat33 20 1 1"}},
        {35, 0, 0, {"AvCharFloat63 20 0.4"}},
        {36, 0, 14, {"AvCharLevel 20 14"}},
        {38, 21, 2, {"AvCharValue38 20 21 2"}},
        {41, 0, 400, {"AvCharValue41 20 0 400"}},
        {42, 0, 300, {"AvCharValue41 20 1 300"}},
        {54, 0, 6, {"AvCharValue54 20 0 6"}},
        {60, 21, 1, {"AvCharValue60 20 21 1"}},
        {66, 0, 2, {"AvCharValue66 20 2"}},
        // Types without a reaction, and those beyond 66.
        {5, 0, 1, {}},
        {10, 0, 1, {}},
        {64, 0, 1, {}},
        {67, 0, 1, {}},
        {200, 0, 1, {}},
    };
    for (const auto &row : rows) {
        Value(row.type, AGENT, row.source, row.value);
        EXPECT_EQ(ViewCalls(), row.calls) << "type " << row.type;
    }
    const CharCliOverride &o = world.Context()->agentOverrideTable[AGENT];
    EXPECT_EQ(o.modelOverride, 77u);
    EXPECT_EQ(o.overrideA[4], 66u);
    EXPECT_EQ(o.overrideB[2], 55u);
    EXPECT_EQ(o.levelOverride, 14u);
    EXPECT_EQ(CharCliLastValue64Agent(), AGENT);
    EXPECT_TRUE(world.TakeLog().empty());

    Value(48, AGENT, 0, 9);
    EXPECT_EQ(world.TakeNotices(UI_MSG_AGENT_VALUE48), (std::vector<CharTestWords>{{AGENT, 9}}));
}

TEST_F(CharValueTest, LookValuesCollectUntilTheyAreShown) {
    const struct {
        const char *name;
        std::vector<std::pair<uint32_t, uint32_t>> values;  // type, value
        Lines calls;
    } rows[] = {
        {"plain look", {{23, 7}, {24, 9}, {22, 3}}, {"AvCharLook 20 3 9 7"}},
        {"third value first", {{23, 7}, {26, 5}, {25, 4}, {22, 3}}, {"AvCharLook3 20 3 5"}},
        {"fifth before second", {{25, 4}, {27, 6}, {22, 3}}, {"AvCharLook4 20 3 6"}},
        {"second", {{25, 4}, {22, 3}}, {"AvCharLook2 20 3 4"}},
        {"flagged", {{23, 2}, {28, 1}}, {"AvCharLook 20 1 0 18"}},
        {"nothing pending", {{22, 8}}, {"AvCharLook 20 8 0 0"}},
    };
    for (const auto &row : rows) {
        for (auto [type, value] : row.values)
            Value(type, AGENT, 0, value);
        EXPECT_EQ(ViewCalls(), row.calls) << row.name;
        for (uint32_t l : world.Context()->pendingLook)
            EXPECT_EQ(l, 0u) << row.name;
    }
}

TEST_F(CharValueTest, FloatValuesPassTheLastType10On) {
    Value(10, AGENT, 0, 8);
    FloatValue(17, AGENT, OTHER, 0.5f);
    FloatValue(17, AGENT, OTHER, 0.25f);
    Value(10, AGENT, 0, 3);
    FloatValue(56, AGENT, OTHER, 0.5f);
    FloatValue(53, AGENT, OTHER, 0.5f);
    FloatValue(34, AGENT, 0, 0.5f);
    FloatValue(44, AGENT, 0, 2.0f);
    FloatValue(62, AGENT, 0, 0.0f);
    FloatValue(61, AGENT, 0, 1.5f);
    FloatValue(5, AGENT, 0, 1.5f);
    EXPECT_EQ(ViewCalls(), (Lines{"AvCharFloat16 20 21 0.5 8 1", "AvCharFloat16 20 21 0.25 0 1",
                                  "AvCharFloat52 20 21 1 0.5 3 1", "AvCharFloat52 20 21 0 0.5 0 1",
                                  "AvCharFloat33 20 1 0.5", "AvCharFloat43 20 1 2", "AvCharFloat62 20 0 0",
                                  "AvCharFloat61 20 1.5"}));
    // Types 5 and 61 reach the character object.
    EXPECT_EQ(CharCliCharGet(AGENT)->lastValueF, 1.5f);
}

TEST_F(CharValueTest, PoolsFollowRangesFractionsRatesAndDeath) {
    Value(41, AGENT, 0, 100);  // pools 0 and 1 keep their gap of 0
    Value(42, AGENT, 0, 200);
    EXPECT_EQ(Pool(0), 100.0f);
    EXPECT_EQ(Pool(1), 100.0f);
    EXPECT_EQ(Pool(2), 200.0f);
    FloatValue(33, AGENT, 0, 0.8f);
    ASSERT_TRUE(wire.Send(CharTestRecv(158, {AGENT, F(0.6f), F(0.0f)})));
    // Pool 0 at 80, pool 1 at 60: the smaller is the base.
    FloatValue(52, AGENT, 0, -0.1f);
    EXPECT_FLOAT_EQ(Pool(0), 50.0f);
    EXPECT_FLOAT_EQ(Pool(1), 60.0f);
    FloatValue(34, AGENT, 0, 0.5f);
    FloatValue(16, AGENT, 0, -0.25f);
    EXPECT_FLOAT_EQ(Pool(2), 50.0f);
    FloatValue(44, AGENT, 0, 0.1f);  // 20 a second
    world.Step(1000);
    EXPECT_FLOAT_EQ(Pool(2), 70.0f);
    Value(32, AGENT, 0, 0);
    world.Step(1000);
    EXPECT_FLOAT_EQ(Pool(2), 200.0f);
    EXPECT_EQ(CharNbRecords("AvSetPoolRates"), (Lines{"AvSetPoolRates 20 0 0.6 0"}));

    // Death empties the three pools and stops them; a dead character's new
    // range keeps the value.
    ASSERT_TRUE(wire.Send(CharTestRecv(241, {AGENT, 0x10})));
    world.Step(1000);
    EXPECT_EQ(Pool(0), 0.0f);
    EXPECT_EQ(Pool(1), 0.0f);
    EXPECT_EQ(Pool(2), 0.0f);
    Value(41, AGENT, 0, 150);
    EXPECT_EQ(Pool(0), 0.0f);
    EXPECT_EQ(CharCliPoolGet(AGENT, 0)->range, 150.0f);

    // With the synthetic flag the pools still change but the view hears nothing.
    world.Context()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    ViewCalls();
    Value(41, OTHER, 0, 300);
    FloatValue(33, OTHER, 0, 0.5f);
    EXPECT_EQ(Pool(0, OTHER), 150.0f);
    EXPECT_EQ(Pool(1, OTHER), 300.0f);
    EXPECT_TRUE(ViewCalls().empty());
}

TEST_F(CharValueTest, ValuesTurnTheCharacterTowardTheSource) {
    Value(50, AGENT, OTHER, 1);
    world.Step(1000);
    float x, y;
    AgentGetFacing(AGENT, &x, &y);
    EXPECT_NEAR(x, 0.0f, 1e-3f);
    EXPECT_NEAR(y, 1.0f, 1e-3f);
    // A source on the same spot, or none, turns nothing.
    world.Enter(22, CHAR_CLASS_PLAYER_BASE + 5, 0, 1000, 2000);
    Value(4, OTHER, 22, 1);
    Value(60, OTHER, 0, 1);
    world.Step(1000);
    AgentGetFacing(OTHER, &x, &y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
}

// Server data that would trip the view's or the pools' assertions is refused
// with a log line and changes nothing.
TEST_F(CharValueTest, DataTheViewCannotTakeIsRefused) {
    Value(41, AGENT, 0, 100);
    ViewCalls();
    const struct {
        const char *name;
        CharTestRecord record;
    } rows[] = {
        {"override entry 5", CharTestRecv(161, {14, AGENT, 5, 1})},
        {"override entry beyond", CharTestRecv(161, {15, AGENT, 0xFFFF, 1})},
        {"pool range 0", CharTestRecv(160, {41, AGENT, 0})},
        {"fraction above 1", CharTestRecv(163, {33, AGENT, F(1.5f)})},
        {"not a number", CharTestRecv(163, {43, AGENT, F(NAN)})},
        {"infinite rate", CharTestRecv(158, {AGENT, F(0.5f), F(INFINITY)})},
        {"agent 0", CharTestRecv(160, {1, 0, 1})},
        {"agent 0 float", CharTestRecv(163, {33, 0, F(0.5f)})},
        {"professions of agent 0", CharTestRecv(167, {0, 1, 2})},
        {"unknown agent", CharTestRecv(165, {99, F(1), F(2), 0, F(1), 1, 2, 0})},
        {"no view", CharTestRecv(54, {99, F(1), F(2)})},
        {"file 0", CharTestRecv(170, {AGENT, 0})},
        {"sound file 0", CharTestRecv(169, {F(1), F(2), 0, 0})},
        {"six mannequin items", CharTestRecv(135, {1, 2, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(wire.Send(row.record)) << row.name;
        EXPECT_TRUE(ViewCalls().empty()) << row.name;
        EXPECT_EQ(world.TakeLog().size(), 1u) << row.name;
    }
    EXPECT_EQ(CharCliOverrideGrow(AGENT)->overrideB[0], 0u);
    EXPECT_EQ(Pool(0), 100.0f);
    EXPECT_EQ(CharCliPoolGet(AGENT, 0)->rate, 0.0f);
    EXPECT_EQ(Pool(1), 100.0f);
    EXPECT_EQ(world.Context()->soundList.Count(), 0u);
}

// Definition 2 stands in for the gadget client's factory.
void GadgetNotify(const AgentNotify *) {}
void GadgetFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc *func, void **data, float[3], uint32_t[3]) {
    *func = GadgetNotify;
    *data = nullptr;
}

TEST_F(CharValueTest, GadgetsAndOtherAgentsTakeTheirOwnReactions) {
    AgentRegisterDefFactory(KS_AGENTDEF_GADGET, GadgetFactory);
    AgentTestEnter gadget;
    gadget.agent = 60;
    gadget.def = KS_AGENTDEF_GADGET;
    AgentTestDispatch(AgentTestEnterRecord(gadget));
    AgentUpdate(0);
    ViewCalls();
    ASSERT_TRUE(wire.Send(CharTestRecv(165, {60, F(1), F(2), 0, F(3), 4, 5, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(168, {60, 6, 7})));
    // An agent id nobody knows: 165 refuses it, 168 passes nothing.
    ASSERT_TRUE(wire.Send(CharTestRecv(168, {61, 6, 7})));
    EXPECT_EQ(ViewCalls(), (Lines{"AvGadgetPlayAt 60 1 2 0 3 4 5", "AvGadgetPair 60 6 7"}));
    EXPECT_TRUE(world.TakeLog().empty());
}

TEST_F(CharValueTest, TheHeroLevelFollowsValue37) {
    ASSERT_TRUE(wire.Send(CharTestRecv(115, {6, 10, 1, 2, 0x500, 0x600, 0, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {6, AGENT, 0, 0})));
    Value(37, AGENT, 0, 15);
    EXPECT_EQ(CharCliHeroDataGet(6)->level, 15u);
    EXPECT_EQ(world.Context()->agentOverrideTable[AGENT].levelOverride, 15u);
    EXPECT_EQ(ViewCalls(), (Lines{"AvCharHeroLevel 20 15"}));
}

TEST_F(CharValueTest, VisualMessagesReachTheView) {
    ASSERT_TRUE(wire.Send(CharTestRecv(54, {AGENT, F(1.5f), F(2.0f)})));
    ASSERT_TRUE(wire.Send(CharTestRecv(72, {AGENT, 7})));
    ASSERT_TRUE(wire.Send(CharTestRecv(162, {F(10), F(20), 2, AGENT, 300, 4, 5})));
    ASSERT_TRUE(wire.Send(CharTestRecv(165, {AGENT, F(10), F(20), 1, F(0.5f), 8, 9, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(167, {AGENT, 3, 4})));
    ASSERT_TRUE(wire.Send(CharTestRecv(168, {AGENT, 5, 6})));
    ASSERT_TRUE(wire.Send(CharTestRecv(169, {F(10), F(20), 0, 0x1234})));
    ASSERT_TRUE(wire.Send(CharTestRecv(170, {AGENT, 0x1234})));
    ASSERT_TRUE(wire.Send(CharTestRecv(135, {2, 0xABC, 2, 11, 12, 0, 0, 0, 21, 22, 0, 0, 0, 31, 32, 0, 0, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(136, {2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(137, {2, 1, 2, 3, 4, 5})));
    // Message 92 reaches the view only when its first agent is the controlled one.
    ASSERT_TRUE(wire.Send(CharTestRecv(92, {AGENT, OTHER, 3})));
    const std::string path = Path(0x1234);
    EXPECT_EQ(ViewCalls(), (Lines{"AvCharFloatPair 20 1.5 2", "AvCharValue72 20 7", "AvPlayPointEffect 10 20 2 20 300 4 5",
                                  "AvCharPlayAt 20 10 20 1 0.5 8 9", "AvSetProfessions 20 3 4", "AvCharPair 20 5 6",
                                  "AvCharAttachFile 20 " + path + " 4",
                                  "AvMannequinSet 2 2748 2 11/21/31 12/22/32", "AvMannequinClear 2",
                                  "AvMannequinPlace 2 1 2 3 4 5"}));
    world.EnterControlled(30, 9);
    ViewCalls();
    ASSERT_TRUE(wire.Send(CharTestRecv(92, {30, OTHER, 4})));
    EXPECT_EQ(ViewCalls(), (Lines{"AvCharValue92 21 4"}));
    EXPECT_TRUE(world.TakeLog().empty());

    // Message 169 started a sound of the sound manager; the reset stops it
    // and closes its handle.
    ASSERT_EQ(world.Context()->soundList.Count(), 1u);
    EXPECT_NE(HandleGetObject(HandleToRec(world.Context()->soundList[0]), HANDLE_KEY_SOUND), nullptr);
    const uint32_t handles = HandleGetAllocCount();
    CharCliContextReset();
    EXPECT_EQ(world.Context()->soundList.Count(), 0u);
    EXPECT_EQ(HandleGetAllocCount(), handles - 1);
}

}  // namespace
