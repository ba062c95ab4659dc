#include "char/cli/charclivalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avchareffect.h"
#include "agentview/avgadget.h"
#include "agentview/avmanager.h"
#include "agentview/avmannequin.h"
#include "agentview/avtrigger.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/agapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "gadget/cli/gadcliapi.h"

namespace {

constexpr uint32_t AGENT = 20;
constexpr uint32_t OTHER = 21;
using Lines = std::vector<std::string>;

uint32_t F(float x) {
    return CharCliTestBits(x);
}

constexpr uint32_t GADGET = 60;

// What the views of both characters and of the world were given since the
// last call ("20: action 3 21"), then the actions queued on the gadget's view
// ("60: action 12 6 7") and the codes of its triggers ("60: trigger 14"),
// which are taken off the view.
Lines ViewCalls() {
    Lines out;
    for (uint32_t agent : {AGENT, OTHER}) {
        for (const std::string &line : CharCliTestViewChanges(agent))
            out.push_back(std::to_string(agent) + ": " + line);
    }
    if (CCharView *world = CharViewGetWorld()) {
        while (IAgentView::EffectChar *effect = world->m_effectQueue.Head()) {
            std::string line = "world: effect " + std::to_string(effect->code);
            for (uint32_t word : effect->payload)
                line += " " + std::to_string(word);
            out.push_back(line);
            FreeEffect(effect);
        }
    }
    if (auto *gadget = static_cast<CGadgetView *>(ManagerFindGadget(GADGET))) {
        while (IAgentView::ActionChar *action = gadget->m_actions.Head()) {
            std::string line = std::to_string(GADGET) + ": action " + std::to_string(action->code);
            for (uint32_t word : action->payload)
                line += " " + std::to_string(word);
            out.push_back(line);
            ActionCharFree(action);
        }
        while (IAgentView::CTrigger *trigger = gadget->m_triggers.Head()) {
            out.push_back(std::to_string(GADGET) + ": trigger " + std::to_string(trigger->m_code));
            gadget->m_triggers.UnlinkNode(trigger);
            TriggerCancel(trigger);
        }
    }
    return out;
}

class CharValueTest : public testing::Test {
protected:
    void SetUp() override {
        world.Enter(AGENT, CHAR_CLASS_PLAYER_BASE + 3, 0, 1000, 1000);
        world.Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 4, 0, 1000, 2000);
        ViewCalls();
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
    // The character client's log lines: those of the views, which find no
    // composite data in these tests, are left out.
    Lines ClientLog() {
        Lines out;
        for (const std::string &line : world.TakeLog()) {
            if (line.rfind("Composite", 0) != 0 && line.find("composite assets") == std::string::npos &&
                line.rfind("Unknown composite", 0) != 0 &&
                line.rfind("(AgentId=", 0) != 0)
                out.push_back(line);
        }
        return out;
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
        {0, 0, 77, {"20: animation 6"}},  // the appearance is built anew
        {1, 0, 0, {"20: action 0"}},
        {4, 21, 9, {"20: action 3 21"}},
        {6, 0, 3, {"20: effect 0 3 1"}},
        {7, 0, 3, {"20: effect 0 3"}},
        {11, 0, 8, {}},  // marker 8 has no model
        {14, 4, 66, {"20: animation 6"}},
        {15, 2, 55, {"20: animation 6"}},
        {20, 21, 5, {"20: effect 9 21 5"}},
        {21, 21, 5, {"20: effect 9 20 5"}},
        {30, 0, 12, {"20: guild 12"}},
        {32, 0, 0, {"20: effect 15 1"}},  // rate 0; the value is full already
        {35, 0, 0, {"20: action 24 " + std::to_string(F(0.4f))}},
        {36, 0, 14, {"20: level 14"}},
        {38, 21, 2, {"20: effect 7 21 2"}},
        {41, 0, 400, {"20: effect 14 0 400", "20: energy 1/1 rate 0 max 400"}},
        {42, 0, 300, {"20: effect 14 1 300", "20: health 1/1 rate 0 max 300"}},
        {54, 0, 6, {"20: effect 13 0 6"}},
        {60, 21, 1, {"20: action 25 21 1"}},
        {66, 0, 2, {}},  // the team colour is shown already
        // Types without a reaction, and those beyond 66.
        {5, 0, 1, {}},
        {10, 0, 1, {}},
        {64, 0, 1, {}},
        {67, 0, 1, {}},
        {200, 0, 1, {}},
    };
    for (const auto &row : rows) {
        CharViewFind(AGENT)->m_animation = CHAR_ANIM_NONE;
        ViewCalls();
        Value(row.type, AGENT, row.source, row.value);
        EXPECT_EQ(ViewCalls(), row.calls) << "type " << row.type;
    }
    const CharCliOverride &o = world.Context()->agentOverrideTable[AGENT];
    EXPECT_EQ(o.modelOverride, 77u);
    EXPECT_EQ(o.overrideA[4], 66u);
    EXPECT_EQ(o.overrideB[2], 55u);
    EXPECT_EQ(o.levelOverride, 14u);
    EXPECT_EQ(CharCliLastValue64Agent(), AGENT);
    for (const std::string &line : ClientLog())
        ADD_FAILURE() << line;

    Value(48, AGENT, 0, 9);
    EXPECT_EQ(world.TakeNotices(UI_MSG_AGENT_VALUE48), (std::vector<CharTestWords>{{AGENT, 9}}));
}

TEST_F(CharValueTest, LookValuesCollectUntilTheyAreShown) {
    const struct {
        const char *name;
        std::vector<std::pair<uint32_t, uint32_t>> values;  // type, value
        Lines calls;
    } rows[] = {
        {"plain look", {{23, 7}, {24, 9}, {22, 3}}, {"20: action 5 3 7 9"}},
        {"third value first", {{23, 7}, {26, 5}, {25, 4}, {22, 3}}, {"20: action 7 3 5"}},
        {"fifth before second", {{25, 4}, {27, 6}, {22, 3}}, {"20: action 8 3 6"}},
        {"second", {{25, 4}, {22, 3}}, {"20: action 6 3 4"}},
        {"flagged", {{23, 2}, {28, 1}}, {"20: action 5 1 18"}},
        {"nothing pending", {{22, 8}}, {"20: action 5 8"}},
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
    // Damage (16-18) and stat changes (52-56) with the last type 10 as their
    // skill; 34 sets the health shown, 44 its rate, 62 changes the energy
    // and 61 staggers.
    const std::string half = std::to_string(F(0.5f)), quarter = std::to_string(F(0.25f));
    EXPECT_EQ(ViewCalls(), (Lines{"20: effect 11 21 1 " + half + " 0 3 1", "20: effect 11 21 0 " + half + " 0 0 1",
                                  "20: effect 15 1 " + std::to_string(F(2.0f)), "20: effect 16",
                                  "20: effect 19 " + std::to_string(F(1.5f)), "20: health 1/0.5 rate 0 max 0"}));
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
    const Lines calls = ViewCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "20: effect 12 0 " + std::to_string(F(0.6f))), calls.end());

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
        EXPECT_EQ(ClientLog().size(), 1u) << row.name;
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
    gadget.agent = GADGET;
    gadget.def = KS_AGENTDEF_GADGET;
    AgentTestDispatch(AgentTestEnterRecord(gadget));
    AgentUpdate(0);
    // Kind 0, without a model file: the view shows the placeholder.
    const CharTestRecord kind = CharTestEncodeRecv(g_gadgetRecvDefs, 266, {0, 0, 0, 100, u"Lever"});
    for (const MsgRecvDef &d : g_gadgetRecvDefs)
        if (d.cmds[0] == 266) {
            ASSERT_EQ(d.dispatch(kind.data(), nullptr), 1);
        }
    AvGadgetCreate(GADGET, 0);
    ViewCalls();
    world.TakeLog();  // the view's placeholder model was logged
    ASSERT_TRUE(wire.Send(CharTestRecv(165, {GADGET, F(1), F(2), 0, F(3), 4, 5, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(168, {GADGET, 6, 7})));
    // An agent id nobody knows: 165 refuses it, 168 passes nothing.
    ASSERT_TRUE(wire.Send(CharTestRecv(168, {61, 6, 7})));
    // The effect (11) flies 3 s towards (1, 2) on plane 0; the release (12)
    // waits for its arrival.
    EXPECT_EQ(ViewCalls(), (Lines{"60: action 11 5 " + std::to_string(F(3)) + " 4 " + std::to_string(F(1)) + " " +
                                      std::to_string(F(2)) + " 0",
                                  "60: action 12 6 7 0 0 0 0", "60: trigger 15", "60: trigger 14"}));
    EXPECT_TRUE(ClientLog().empty());
    AvGadgetDestroy(GADGET);
}

TEST_F(CharValueTest, TheHeroLevelFollowsValue37) {
    ASSERT_TRUE(wire.Send(CharTestRecv(115, {6, 10, 1, 2, 0x500, 0x600, 0, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {6, AGENT, 0, 0})));
    Value(37, AGENT, 0, 15);
    EXPECT_EQ(CharCliHeroDataGet(6)->level, 15u);
    EXPECT_EQ(world.Context()->agentOverrideTable[AGENT].levelOverride, 15u);
    EXPECT_EQ(ViewCalls(), (Lines{"20: effect 6 15", "20: level 15"}));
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
    ASSERT_NE(MannequinFind(2), nullptr);
    ASSERT_TRUE(wire.Send(CharTestRecv(136, {2})));
    EXPECT_EQ(MannequinFind(2)->model, nullptr);
    EXPECT_EQ(MannequinFind(2)->composite, nullptr);
    // The placement's words are the bits of floats.
    ASSERT_TRUE(wire.Send(CharTestRecv(137, {2, F(100), F(-200), F(3.5f), F(0), F(-1)})));
    const AvMannequin &placed = *MannequinFind(2);
    EXPECT_EQ(std::vector<float>(placed.position, placed.position + 3), (std::vector<float>{100, -200, 3.5f}));
    EXPECT_EQ(std::vector<float>(placed.facing, placed.facing + 2), (std::vector<float>{0, -1}));
    // Message 92 reaches the view only when its first agent is the controlled one.
    ASSERT_TRUE(wire.Send(CharTestRecv(92, {AGENT, OTHER, 3})));
    // The attack speed, the team colour (72), the projectile (165), the
    // professions, the arrival wait (168) and the sound of file 0x1234 (170);
    // the agent view is not running, so the point effect (162) shows nowhere.
    EXPECT_EQ(ViewCalls(), (Lines{"20: action 11 9 " + std::to_string(F(0.5f)) + " 8 " + std::to_string(F(10)) + " " +
                                      std::to_string(F(20)) + " 1",
                                  "20: action 12 5 6", "20: attack 1.5 x2", "20: professions 3/4", "20: sounds playing",
                                  "20: team 7"}));
    world.EnterControlled(30, 9);
    ViewCalls();
    ASSERT_TRUE(wire.Send(CharTestRecv(92, {30, OTHER, 4})));
    EXPECT_EQ(ViewCalls(), (Lines{"21: effect 3 4"}));  // the marker
    for (const std::string &line : ClientLog())
        ADD_FAILURE() << line;

    // Message 169 started a sound of the sound manager; the reset stops it
    // and closes its handle.
    ASSERT_EQ(world.Context()->soundList.Count(), 1u);
    EXPECT_NE(HandleGetObject(HandleToRec(world.Context()->soundList[0]), HANDLE_KEY_SOUND), nullptr);
    const uint32_t handles = HandleGetAllocCount();
    CharCliContextReset();
    EXPECT_EQ(world.Context()->soundList.Count(), 0u);
    EXPECT_EQ(HandleGetAllocCount(), handles - 1);
}

TEST_F(CharValueTest, ASoundAtAPointBeforeAnyMapPlaysAtGroundZero) {
    MapTestUnload();
    ASSERT_TRUE(wire.Send(CharTestRecv(169, {F(10), F(20), 0, 0x1234})));
    EXPECT_EQ(world.Context()->soundList.Count(), 1u);
    MapTestLoadDefault();  // the agents leave the world through the map
}

}  // namespace
