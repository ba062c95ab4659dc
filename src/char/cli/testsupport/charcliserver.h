// The game server on loopback for the character client: a message-table
// peer speaking the agent and character protocols from the client's own
// tables (directions swapped), and a client connection on this thread that
// is the game connection while it lives.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/agent/testsupport/agtestserver.h"
#include "net/msg/testsupport/msgtestpeer.h"

class CharCliTestServer {
public:
    CharCliTestServer();
    ~CharCliTestServer();
    CharCliTestServer(const CharCliTestServer &) = delete;
    CharCliTestServer &operator=(const CharCliTestServer &) = delete;

    MsgTestPeer &Peer() { return *m_peer; }
    AgentTestClient &Client() { return *m_client; }
    bool Connect();
    void Send(const std::vector<uint8_t> &record);
    // Sends a record, then one that marks the end; true once the client
    // has handled both.
    bool SendAndWait(const std::vector<uint8_t> &record);

private:
    std::vector<MsgSendDef> m_clientSend;
    std::vector<MsgRecvDef> m_clientRecv;
    std::unique_ptr<MsgTestPeer> m_peer;
    std::unique_ptr<AgentTestClient> m_client;
    uint32_t m_marker = 0;
};
