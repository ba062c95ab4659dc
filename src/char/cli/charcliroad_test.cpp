// The road of one command over loopback: the test game server puts the
// player on a map, the client finds its controlled character, uses a skill
// from the bar, and the server's answers start the recharge.
#include <gtest/gtest.h>

#include <cstring>

#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/agapi.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
constexpr uint32_t FOE = 9;
constexpr uint32_t TEAM = 0x51;

std::vector<uint32_t> Words(const MsgTestPeer::Message &m) {
    std::vector<uint32_t> words(m.record.size() / 4);
    memcpy(words.data(), m.record.data(), words.size() * 4);
    return words;
}

// The skill uses the server received, in order.
std::vector<uint32_t> SkillUsesReceived(MsgTestPeer &peer) {
    std::vector<uint32_t> ids;
    for (const MsgTestPeer::Message &m : peer.Received()) {
        if (m.id == CHAR_MSG_SKILL_USE_ATTACK || m.id == CHAR_MSG_SKILL_USE)
            ids.push_back(m.id);
    }
    return ids;
}

class CharRoadTest : public testing::Test {
protected:
    void SetUp() override {
        CharCliSetSendProc(nullptr);  // sends go on the game connection
        ASSERT_TRUE(server.Connect());
        MissionCliContextGet()->playerId = PLAYER;
    }
    void Flush() { MsgConnFlush(server.Client().Conn()); }

    CharCliTestWorld world;
    CharCliTestServer server;
};

TEST_F(CharRoadTest, EnterMapUseASkillAndTheServerStartsItsRecharge) {
    world.Skill(12).type = SKILL_TYPE_ATTACK;
    uint32_t appearance = 0;
    server.Send(CharTestRecv(243, {TEAM}));
    server.Send(CharTestRecv(89, {PLAYER, ME, appearance, 2, 0, 0, u"Ilsa"}));
    AgentTestEnter me;
    me.agent = ME;
    me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
    me.teamToken = TEAM;
    server.Send(AgentTestEnterRecord(me));
    AgentTestEnter foe;
    foe.agent = FOE;
    foe.serverWord = CHAR_CLASS_MONSTER_BASE + 4;
    foe.teamToken = 0x99;
    foe.x = 1300;
    server.Send(AgentTestEnterRecord(foe));
    server.Send(AgentTestMessage(35, {ME, 1}));
    ASSERT_TRUE(server.SendAndWait(CharTestRecv(
        219, {ME, std::vector<uint32_t>{11, 12}, std::vector<uint32_t>{0, 0}, 1})));

    // The controlled character is found through the mission's player id.
    EXPECT_EQ(CharCliAgentGetControlled(), ME);
    ASSERT_NE(world.Context()->playerControlledChar, nullptr);
    EXPECT_EQ(world.Context()->playerControlledChar->m_agent, ME);
    EXPECT_EQ(CharCliAgentGetRelation(FOE), 3u);
    EXPECT_EQ(CharCliSkillCanTarget(5, FOE), 1u);

    // The skill on hot key 1 goes out as message 46 with its four fields.
    world.ClearNotices();
    EXPECT_EQ(CharCliSkillUse(ME, 1, FOE, 1), 0u);
    Flush();
    MsgTestPeer::Message used;
    ASSERT_TRUE(server.Peer().WaitForMessage(46, &used));
    EXPECT_EQ(Words(used), (std::vector<uint32_t>{46, 12, 0, FOE, 1}));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_PENDING), (std::vector<CharTestWords>{{ME, 12, 0, 1}}));

    // The server answers: the use is done and the skill recharges.
    server.Send(CharTestRecv(227, {ME, 12, 0}));
    ASSERT_TRUE(server.SendAndWait(CharTestRecv(230, {ME, 12, 0, 6})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_PENDING), (std::vector<CharTestWords>{{ME, 12, 0, 0}}));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_RECHARGE),
              (std::vector<CharTestWords>{{ME, 12, 0, CharCliTestBits(6.0f), CharCliTestBits(6.0f)}}));
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 1), 6000u);

    // Recharging: nothing goes out. The other slot's skill is not an attack: 77.
    EXPECT_EQ(CharCliSkillUse(ME, 1, FOE, 0), 6000u);
    EXPECT_EQ(CharCliSkillUse(ME, 0, 0, 0), 0u);
    Flush();
    MsgTestPeer::Message other;
    ASSERT_TRUE(server.Peer().WaitForMessage(77, &other));
    EXPECT_EQ(Words(other), (std::vector<uint32_t>{77, 11, 0, 0, 0}));
    EXPECT_EQ(SkillUsesReceived(server.Peer()), (std::vector<uint32_t>{46, 77}));

    // A message that names a skill beyond the table is dropped, the
    // connection goes on.
    world.TakeLog();
    ASSERT_TRUE(server.SendAndWait(CharTestRecv(230, {ME, 0xFFFF, 0, 6})));
    EXPECT_FALSE(server.Client().Disconnected());
    EXPECT_TRUE(world.TakeNotices(UI_MSG_SKILL_RECHARGE).empty());

    // Dead: the skill may not be used and nothing is sent.
    ASSERT_TRUE(server.SendAndWait(CharTestRecv(241, {ME, CHAR_STATUS_DEAD})));
    CharCliSkillRecharged(ME, 12, 0);
    EXPECT_NE(CharCliSkillUse(ME, 1, FOE, 0), 0u);
    Flush();
    ASSERT_TRUE(server.SendAndWait(CharTestRecv(243, {TEAM})));
    EXPECT_EQ(SkillUsesReceived(server.Peer()), (std::vector<uint32_t>{46, 77}));
}

}  // namespace
