/*
 * Runs a message peer and a client connection in one test process. The constructor registers the
 * message handlers and builds the peer from the joined agent, character and typed command tables;
 * Connect then opens the client and makes its connection the game connection. Connect has to come
 * before SendAndWait, which pumps the client.
 */
#include "char/cli/testsupport/charcliserver.h"

#include "char/cli/charcliplayer.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/commcli.h"
#include "engine/agent/agmsg.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {
constexpr uint32_t HELLO_BYTES = 16;
// Message 124 carries a value nothing else reads: the marker that tells the
// test every record before it has been handled.
constexpr uint32_t MARKER_MSG = 124;
}  // namespace

CharCliTestServer::CharCliTestServer() {
    AgentMsgRegister();
    CharCliMsgRegister();
    // The game channel also carries the typed commands, as in the client.
    CommMsgRegister();
    m_clientSend.assign(g_agentSendDefs, g_agentSendDefs + AGENT_MSG_SEND_COUNT);
    m_clientSend.insert(m_clientSend.end(), g_charSendDefs, g_charSendDefs + CHAR_MSG_SEND_COUNT);
    m_clientSend.insert(m_clientSend.end(), std::begin(g_commSendDefs), std::end(g_commSendDefs));
    m_clientRecv.assign(g_agentRecvDefs, g_agentRecvDefs + AGENT_MSG_RECV_COUNT);
    m_clientRecv.insert(m_clientRecv.end(), g_charRecvDefs, g_charRecvDefs + CHAR_MSG_RECV_COUNT);
    m_clientRecv.insert(m_clientRecv.end(), std::begin(g_commRecvDefs), std::end(g_commRecvDefs));
    // The config takes raw pointers into the member vectors, so it is filled after the last
    // insert; a growing vector may move its elements.
    MsgTestPeerConfig config;
    config.protocolId = CHAR_MSG_PROTOCOL;
    config.clientSendDefs = m_clientSend.data();
    config.clientSendCount = uint32_t(m_clientSend.size());
    config.clientRecvDefs = m_clientRecv.data();
    config.clientRecvCount = uint32_t(m_clientRecv.size());
    config.helloBytes = HELLO_BYTES;
    m_peer = std::make_unique<MsgTestPeer>(config);
}

CharCliTestServer::~CharCliTestServer() {
    // The game connection came from m_client, so it is unset before the client goes, and the
    // client goes before the peer it connected to.
    GcApiTestSetGameConn(nullptr);
    m_client.reset();
    m_peer.reset();
}

bool CharCliTestServer::Connect() {
    m_client = std::make_unique<AgentTestClient>(m_peer->Addr());
    // On failure the game connection isn't set, though m_client still exists.
    if (!m_client->WaitKeyed())
        return false;
    GcApiTestSetGameConn(m_client->Conn());
    return true;
}

void CharCliTestServer::Send(const std::vector<uint8_t> &record) {
    m_peer->Send(record);
}

bool CharCliTestServer::SendAndWait(const std::vector<uint8_t> &record) {
    m_peer->Send(record);
    // The first marker is 1 and each call takes the next number, so the value left by this
    // server's previous call can't end the wait early.
    uint32_t marker = ++m_marker;
    m_peer->Send(CharTestRecv(MARKER_MSG, {marker}));
    return m_client->PumpUntil([marker] { return CharCliGetControlledValueB() == marker; });
}
