/*
 * Runs the item client against a loopback peer. The constructor registers the client's message
 * handlers and starts the peer from the same tables; Connect must succeed before records are sent
 * and pumped.
 */
#include "item/cli/testsupport/itclitestserver.h"

#include "item/cli/itclimsg.h"
#include "net/cli/gcapi.h"

ItemCliTestServer::ItemCliTestServer() {
    ItemCliMsgRegister();
    MsgTestPeerConfig config;
    config.protocolId = ITEM_MSG_PROTOCOL;
    config.clientSendDefs = g_itemSendDefs;
    config.clientSendCount = ITEM_MSG_SEND_COUNT;
    config.clientRecvDefs = g_itemRecvDefs;
    config.clientRecvCount = ITEM_MSG_RECV_COUNT;
    config.helloBytes = 16;
    m_peer = std::make_unique<MsgTestPeer>(config);
}

ItemCliTestServer::~ItemCliTestServer() {
    // The global game connection is cleared first, as it refers to the client destroyed next.
    GcApiTestSetGameConn(nullptr);
    m_client.reset();
    m_peer.reset();
}

bool ItemCliTestServer::Connect() {
    m_client = std::make_unique<AgentTestClient>(m_peer->Addr());
    // The connection becomes the game connection only after its keys are agreed.
    if (!m_client->WaitKeyed())
        return false;
    GcApiTestSetGameConn(m_client->Conn());
    return true;
}

void ItemCliTestServer::Send(const std::vector<uint8_t> &record) { m_peer->Send(record); }

bool ItemCliTestServer::PumpUntil(const std::function<bool()> &pred) { return m_client->PumpUntil(pred); }
