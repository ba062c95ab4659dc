#include "ksauthdemo/authdemofight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclivalue.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constskill.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "ksworld/demoworld.h"

namespace {

constexpr uint32_t WOLF = AUTH_DEMO_CREATURE_FIRST;
constexpr uint32_t SPIDER = AUTH_DEMO_CREATURE_FIRST + 1;

// The player and the creatures on the explorable map, their health known to
// the client; the player's bar holds the attack skill.
class AuthDemoFightTest : public testing::Test {
protected:
    void SetUp() override {
        world.EnterControlled(AUTH_DEMO_AGENT, AUTH_DEMO_PLAYER, AUTH_DEMO_TEAM);
        wire = std::make_unique<CharTestWire>();
        Deliver(AuthDemoCreaturesEnter(DEMO_WORLD_MAP));
        Deliver(AuthDemoFightHealth(DEMO_WORLD_MAP));
        Deliver({CharTestRecv(AUTH_DEMO_MSG_VALUE, {42u, AUTH_DEMO_AGENT, AUTH_DEMO_AGENT, AUTH_DEMO_HEALTH}),
                 CharTestRecv(AUTH_DEMO_MSG_FLOAT_VALUE, {34u, AUTH_DEMO_AGENT, AUTH_DEMO_AGENT, CharTestBits(1.0f)})});
        world.Skill(AUTH_DEMO_SKILL_ATTACK).type = SKILL_TYPE_ATTACK;
        const uint32_t skills[1] = {AUTH_DEMO_SKILL_ATTACK}, copies[1] = {0};
        CharCliSkillbarSetBar(AUTH_DEMO_AGENT, 1, skills, 1, copies, 1);
        for (uint32_t agent : {AUTH_DEMO_AGENT, WOLF, SPIDER})
            CharCliTestViewChanges(agent);
    }
    void TearDown() override { CharCliTestViewForget(); }

    // Agent records to the agent layer, the others through the wire.
    void Deliver(const std::vector<AuthDemoRecord> &records) {
        for (const AuthDemoRecord &r : records) {
            uint32_t id = 0;
            memcpy(&id, r.data(), 4);
            if (id >= AGENT_MSG_RECV_FIRST && id < AGENT_MSG_RECV_FIRST + AGENT_MSG_RECV_COUNT) {
                AgentTestDispatch(r);
                AgentUpdate(0);
            } else {
                ASSERT_TRUE(wire->Send(r));
            }
        }
    }
    // Hands what the client sent to the fight and its answers to the
    // client; the answers' count.
    // (The skill's use goes out through the character client's send hook,
    // the commands' through the game connection.)
    size_t Serve() {
        size_t answers = 0;
        std::vector<MsgTestPeer::Message> sent;
        for (const CharTestWords &words : world.TakeSent())
            sent.push_back(Message(words));
        const std::vector<CharTestWire::Message> wired = wire->Received();
        for (; served < wired.size(); ++served)
            sent.push_back({wired[served].id, wired[served].record, 1});
        for (const MsgTestPeer::Message &m : sent) {
            AuthDemoFightSee(&fight, m);
            const std::vector<AuthDemoRecord> out = AuthDemoFightAnswer(&fight, m);
            answers += out.size();
            Deliver(out);
        }
        return answers;
    }
    static MsgTestPeer::Message Message(const std::vector<uint32_t> &words) {
        std::vector<uint8_t> record(words.size() * 4);
        memcpy(record.data(), words.data(), record.size());
        return {words.empty() ? 0 : words[0], record, 1};
    }
    float Health(uint32_t agent) {
        const CharPool *pool = CharCliPoolGet(agent, 2);
        return pool ? CharPoolValueAt(pool, AgentGetTime()) / pool->range : -1;
    }
    static bool Has(const std::vector<std::string> &changes, const std::string &prefix) {
        for (const std::string &c : changes)
            if (c.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    CharCliTestWorld world;
    std::unique_ptr<CharTestWire> wire;
    AuthDemoFight fight = AuthDemoFightBegin(DEMO_WORLD_MAP);
    size_t served = 0;
};

// The attack skill at the wolf, as the player's bar sends it: the first
// blow takes its health down and it runs at the player and bites him back
// (its swing, the hit on him, his health down by the bite); the second
// kills it while it still runs (its status dead, shown animated): it lies
// where it fell and bites no more; a third at its body is refused, the
// skill interrupted and its use ended. It wanders no more from the first
// blow; the spider, unharmed, does.
TEST_F(AuthDemoFightTest, TwoBlowsOfTheAttackSkillKillTheWolfWhichBitesBackUntilItDies) {
    EXPECT_EQ(Health(WOLF), 1.0f);
    EXPECT_EQ(CharCliPoolGet(WOLF, 2)->range, float(AUTH_DEMO_CREATURE_HEALTH));
    ASSERT_EQ(CharCliSkillUse(AUTH_DEMO_AGENT, 0, WOLF, 0), 0u);
    ASSERT_GT(Serve(), 0u);
    const float wolfLeft = float(AUTH_DEMO_CREATURE_HEALTH - AUTH_DEMO_BLOW) / AUTH_DEMO_CREATURE_HEALTH;
    const float playerLeft = float(AUTH_DEMO_HEALTH - AUTH_DEMO_BITE) / AUTH_DEMO_HEALTH;
    EXPECT_NEAR(Health(WOLF), wolfLeft, 1e-4);
    EXPECT_NEAR(Health(AUTH_DEMO_AGENT), playerLeft, 1e-4);
    EXPECT_EQ(CharCliSkillbarIsPending(AUTH_DEMO_AGENT, 0), 0u);
    const std::vector<std::string> wolf = CharCliTestViewChanges(WOLF);
    const std::vector<std::string> me = CharCliTestViewChanges(AUTH_DEMO_AGENT);
    EXPECT_TRUE(Has(wolf, "effect 2 " + std::to_string(AUTH_DEMO_AGENT) + " ")) << "struck by the player";
    EXPECT_TRUE(Has(wolf, "action 3 " + std::to_string(AUTH_DEMO_AGENT))) << "its bite at him";
    EXPECT_TRUE(Has(me, "effect 2 " + std::to_string(WOLF) + " ")) << "bitten by the wolf";
    EXPECT_FALSE(CharCliCharGet(WOLF)->IsDead());
    // It runs at him, towards where he stands.
    float x = 0, y = 0;
    AgentGetPositionXY(WOLF, &x, &y);
    const float before = std::hypot(x - DEMO_WORLD_START_X, y - DEMO_WORLD_START_Y);
    world.Step(1000);
    AgentGetPositionXY(WOLF, &x, &y);
    EXPECT_LT(std::hypot(x - DEMO_WORLD_START_X, y - DEMO_WORLD_START_Y), before - 50) << "runs at the player";

    float vx = 0, vy = 0;
    AgentGetVelocity(WOLF, &vx, &vy);
    ASSERT_GT(std::hypot(vx, vy), 0.0f) << "still running at him";

    ASSERT_EQ(CharCliSkillUse(AUTH_DEMO_AGENT, 0, WOLF, 0), 0u);
    Serve();
    EXPECT_TRUE(CharCliCharGet(WOLF)->IsDead());
    float fellX = 0, fellY = 0;
    AgentGetPositionXY(WOLF, &fellX, &fellY);
    float moved = 0;
    for (int i = 0; i < 50; ++i) {
        world.Step(100);
        AgentGetPositionXY(WOLF, &x, &y);
        moved = std::max(moved, std::hypot(x - fellX, y - fellY));
    }
    EXPECT_LT(moved, 1.0f) << "lies where it fell";
    EXPECT_EQ(Health(WOLF), 0.0f);
    EXPECT_TRUE(Has(CharCliTestViewChanges(WOLF), "effect 18 " + std::to_string(AUTH_DEMO_STATUS_DEAD)));
    EXPECT_FALSE(Has(CharCliTestViewChanges(AUTH_DEMO_AGENT), "effect 2 ")) << "a dead wolf bites not";
    EXPECT_NEAR(Health(AUTH_DEMO_AGENT), playerLeft, 1e-4);

    ASSERT_EQ(CharCliSkillUse(AUTH_DEMO_AGENT, 0, WOLF, 0), 0u);
    const std::vector<CharTestWords> third = world.TakeSent();
    ASSERT_EQ(third.size(), 1u);
    const std::vector<AuthDemoRecord> refused = AuthDemoFightAnswer(&fight, Message(third[0]));
    ASSERT_EQ(refused.size(), 2u);
    uint32_t words[2] = {};
    memcpy(words, refused[0].data(), sizeof(words));
    EXPECT_EQ(words[0], AUTH_DEMO_MSG_VALUE);
    EXPECT_EQ(words[1], AUTH_DEMO_VALUE_SKILL_INTERRUPTED);
    Deliver(refused);
    EXPECT_EQ(CharCliSkillbarIsPending(AUTH_DEMO_AGENT, 0), 0u);
    EXPECT_FALSE(Has(CharCliTestViewChanges(WOLF), "effect 2 "));
    EXPECT_EQ(fight.health[0], 0u);

    for (uint32_t leg = 0; leg < 3; ++leg) {
        std::vector<AuthDemoRecord> wander = AuthDemoWander(leg, DEMO_WORLD_MAP);
        AuthDemoFightHold(fight, &wander);
        ASSERT_EQ(wander.size(), 1u) << leg;
        uint32_t move[2] = {};
        memcpy(move, wander[0].data(), sizeof(move));
        EXPECT_EQ(move[1], SPIDER) << leg;
    }
}

// The player's plain attack (his interaction with a foe) strikes with his
// own swing: the spider is struck and bites back; his attack skill at no
// one then strikes the creature he attacks, and kills it. Requests that
// strike no creature, or that the fight cannot read, get no answer from
// the fight.
TEST_F(AuthDemoFightTest, ThePlainAttackStrikesTheSpiderWithThePlayersSwingAndASkillAtNoOneFinishesIt) {
    // Before any attack a skill at no one is the play's to answer.
    EXPECT_TRUE(
        AuthDemoFightAnswer(&fight, Message({CHAR_MSG_SKILL_USE_ATTACK, AUTH_DEMO_SKILL_ATTACK, 0, 0, 0})).empty());
    ASSERT_EQ(CharCliCoreActionSend45(SPIDER, 0), CHAR_CMD_SENT);
    ASSERT_GT(Serve(), 0u);
    EXPECT_NEAR(Health(SPIDER), float(AUTH_DEMO_CREATURE_HEALTH - AUTH_DEMO_BLOW) / AUTH_DEMO_CREATURE_HEALTH, 1e-4);
    EXPECT_TRUE(Has(CharCliTestViewChanges(AUTH_DEMO_AGENT), "action 3 " + std::to_string(SPIDER)));
    EXPECT_TRUE(Has(CharCliTestViewChanges(SPIDER), "action 3 " + std::to_string(AUTH_DEMO_AGENT)));
    EXPECT_EQ(fight.health[0], AUTH_DEMO_CREATURE_HEALTH) << "the wolf untouched";
    ASSERT_EQ(CharCliSkillUse(AUTH_DEMO_AGENT, 0, 0, 0), 0u);
    Serve();
    EXPECT_TRUE(CharCliCharGet(SPIDER)->IsDead());

    ASSERT_EQ(CharCliCoreActionSend45(AUTH_DEMO_MERCHANT, 0), CHAR_CMD_SENT);
    EXPECT_EQ(Serve(), 0u);
    const std::vector<uint32_t> cases[] = {
        {CHAR_MSG_SKILL_USE_ATTACK, AUTH_DEMO_SKILL_ATTACK, 0},  // cut short
        {AUTH_DEMO_MSG_ATTACK},
        {CHAR_MSG_TARGET_ACTION, SPIDER, 0},  // not an attack
        {CHAR_MSG_POSITION, SPIDER, 0, 0},
    };
    for (const std::vector<uint32_t> &c : cases)
        EXPECT_TRUE(AuthDemoFightAnswer(&fight, Message(c)).empty()) << c[0] << ' ' << c.size();
    EXPECT_EQ(fight.health[0], AUTH_DEMO_CREATURE_HEALTH);
    EXPECT_TRUE(AuthDemoFightHealth(DEMO_WORLD_SECOND_MAP).empty()) << "the outpost has no creatures";
}

}  // namespace
