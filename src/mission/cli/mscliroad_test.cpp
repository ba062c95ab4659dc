// The map entry over loopback: the test game server speaks the agent,
// character and mission protocols; the mission client learns the map kind
// and its player id from the server's map information, and through them the
// character client finds its controlled character and may use its skills.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/testsupport/agtestserver.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
constexpr uint32_t MISSION = 120;

CharTestRecord Mission(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_missionRecvDefs, id, values);
}

class MissionRoadTest : public testing::Test {
protected:
    void SetUp() override {
        CharCliSetSendProc(nullptr);  // sends go on the game connection
        MissionCliReset();
        MissionCliContextGet()->map = MISSION_MAPS;
        AgentMsgRegister();
        CharCliMsgRegister();
        MissionCliMsgRegister();
        for (auto [defs, n] : {std::pair{g_agentSendDefs, AGENT_MSG_SEND_COUNT}, {g_charSendDefs, CHAR_MSG_SEND_COUNT},
                               {g_missionSendDefs, MISSION_MSG_SEND_COUNT}})
            m_send.insert(m_send.end(), defs, defs + n);
        for (auto [defs, n] : {std::pair{g_agentRecvDefs, AGENT_MSG_RECV_COUNT}, {g_charRecvDefs, CHAR_MSG_RECV_COUNT},
                               {g_missionRecvDefs, MISSION_MSG_RECV_COUNT}})
            m_recv.insert(m_recv.end(), defs, defs + n);
        MsgTestPeerConfig config;
        config.protocolId = MISSION_MSG_PROTOCOL;
        config.clientSendDefs = m_send.data();
        config.clientSendCount = uint32_t(m_send.size());
        config.clientRecvDefs = m_recv.data();
        config.clientRecvCount = uint32_t(m_recv.size());
        config.helloBytes = 16;
        m_peer = std::make_unique<MsgTestPeer>(config);
        m_client = std::make_unique<AgentTestClient>(m_peer->Addr());
        ASSERT_TRUE(m_client->WaitKeyed());
        GcApiTestSetGameConn(m_client->Conn());
    }
    void TearDown() override {
        GcApiTestSetGameConn(nullptr);
        m_client.reset();
        m_peer.reset();
    }
    // Sends a record and a marker after it; true once both were handled.
    bool SendAndWait(const CharTestRecord &record) {
        m_peer->Send(record);
        uint32_t marker = ++m_marker;
        m_peer->Send(CharTestRecv(124, {marker}));
        return m_client->PumpUntil([marker] { return CharCliGetControlledValueB() == marker; });
    }
    std::vector<uint32_t> SkillUses() {
        MsgConnFlush(m_client->Conn());
        SendAndWait(CharTestRecv(243, {0}));
        std::vector<uint32_t> ids;
        for (const MsgTestPeer::Message &m : m_peer->Received()) {
            if (m.id == 46 || m.id == 77)
                ids.push_back(m.id);
        }
        return ids;
    }

    CharCliTestWorld world;
    std::vector<MsgSendDef> m_send;
    std::vector<MsgRecvDef> m_recv;
    std::unique_ptr<MsgTestPeer> m_peer;
    std::unique_ptr<AgentTestClient> m_client;
    uint32_t m_marker = 0;
};

TEST_F(MissionRoadTest, MapInformationPutsThePlayerOnAGameMapWhereItsSkillsGoOut) {
    world.Skill(12).type = 14;
    // Before any map information the controlled character is unknown and a
    // skill use says why nothing went out (no map: the map kind).
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    EXPECT_EQ(CharCliSkillUse(ME, 0, 0, 0), MISSION_MAPS);

    ASSERT_TRUE(SendAndWait(Mission(415, {PLAYER, MISSION, MISSION_MAP_GAME, 2, 0, 0})));
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayerId(), PLAYER);
    EXPECT_EQ(MissionCliGetMissionId(), MISSION);
    m_peer->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
    AgentTestEnter me;
    me.agent = ME;
    me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
    m_peer->Send(AgentTestEnterRecord(me));
    m_peer->Send(AgentTestMessage(35, {ME, 1}));
    ASSERT_TRUE(SendAndWait(CharTestRecv(219, {ME, std::vector<uint32_t>{12}, std::vector<uint32_t>{0}, 1})));
    EXPECT_EQ(CharCliAgentGetControlled(), ME);

    EXPECT_EQ(CharCliSkillUse(ME, 0, 0, 1), 0u);
    MsgConnFlush(m_client->Conn());
    MsgTestPeer::Message used;
    ASSERT_TRUE(m_peer->WaitForMessage(46, &used));
    std::vector<uint32_t> words(used.record.size() / 4);
    memcpy(words.data(), used.record.data(), words.size() * 4);
    EXPECT_EQ(words, (std::vector<uint32_t>{46, 12, 0, 0, 1}));

    // The next map is an outpost: a use there sends nothing.
    ASSERT_TRUE(SendAndWait(Mission(415, {PLAYER, MISSION + 1, MISSION_MAP_OUTPOST, 1, 0, 0})));
    EXPECT_EQ(CharCliSkillUse(ME, 0, 0, 1), MISSION_MAP_OUTPOST);
    EXPECT_EQ(SkillUses(), std::vector<uint32_t>{46});
    EXPECT_EQ(MissionCliGetPlayedMissionId(), MISSION + 1);

    // Map information naming a mission beyond the table changes nothing.
    world.TakeLog();
    ASSERT_TRUE(SendAndWait(Mission(415, {PLAYER, MISSIONS, MISSION_MAP_GAME, 1, 0, 0})));
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_OUTPOST);
    EXPECT_FALSE(m_client->Disconnected());
    bool logged = false;
    for (const std::string &line : world.TakeLog())
        logged |= line.find("Mission message 415 dropped: mission 877 out of range") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
