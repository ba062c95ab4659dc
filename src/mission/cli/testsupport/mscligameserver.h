// A game server peer speaking the login client's game tables and the
// mission, character and item clients', for tests and tools that travel
// into a mission.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "net/msg/testsupport/msgtestpeer.h"

class MissionGameTestServer {
public:
    using SendTables = std::vector<std::pair<const MsgSendDef *, uint32_t>>;
    using RecvTables = std::vector<std::pair<const MsgRecvDef *, uint32_t>>;
    // More tables of the game channel (other clients' messages) join these.
    explicit MissionGameTestServer(const SendTables &moreSend = {}, const RecvTables &moreRecv = {});
    uint16_t Port() const { return m_peer->Port(); }
    MsgTestPeer &Peer() { return *m_peer; }

private:
    // The peer keeps pointers into these merged tables.
    std::vector<MsgSendDef> m_send;
    std::vector<MsgRecvDef> m_recv;
    std::unique_ptr<MsgTestPeer> m_peer;
};
