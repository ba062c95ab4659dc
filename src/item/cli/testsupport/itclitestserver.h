// The game server on loopback for the item client: a message-table peer
// speaking the item protocol from the client's own tables (directions
// swapped), and a client connection on this thread that is the game
// connection while it lives.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/agent/testsupport/agtestserver.h"
#include "net/msg/testsupport/msgtestpeer.h"

class ItemCliTestServer {
public:
    ItemCliTestServer();
    ~ItemCliTestServer();
    ItemCliTestServer(const ItemCliTestServer &) = delete;
    ItemCliTestServer &operator=(const ItemCliTestServer &) = delete;

    MsgTestPeer &Peer() { return *m_peer; }
    bool Connect();
    void Send(const std::vector<uint8_t> &record);
    // Hands what arrived to the item client until pred holds.
    bool PumpUntil(const std::function<bool()> &pred);

private:
    std::unique_ptr<MsgTestPeer> m_peer;
    std::unique_ptr<AgentTestClient> m_client;
};
