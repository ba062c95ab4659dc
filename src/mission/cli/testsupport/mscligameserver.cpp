/*
 * Builds a test peer for the game channel by joining the message tables of several clients into
 * one send list and one receive list. Tables passed by the caller go after the built-in ones. The
 * peer is created last, from the finished lists.
 */
#include "mission/cli/testsupport/mscligameserver.h"

#include <utility>

#include "char/cli/charclimsg.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/msclimsg.h"
#include "net/cli/gcauthtables.h"

MissionGameTestServer::MissionGameTestServer(const SendTables &moreSend, const RecvTables &moreRecv) {
    for (auto [defs, n] : {std::pair{g_gcGameSendDefs, GC_GAME_SEND_COUNT},
                           {g_missionSendDefs, MISSION_MSG_SEND_COUNT},
                           {g_charSendDefs, CHAR_MSG_SEND_COUNT},
                           {g_itemSendDefs, ITEM_MSG_SEND_COUNT}})
        m_send.insert(m_send.end(), defs, defs + n);
    for (auto [defs, n] : moreSend)
        m_send.insert(m_send.end(), defs, defs + n);
    for (auto [defs, n] : {std::pair{g_gcGameRecvDefs, GC_GAME_RECV_COUNT},
                           {g_missionRecvDefs, MISSION_MSG_RECV_COUNT},
                           {g_charRecvDefs, CHAR_MSG_RECV_COUNT},
                           {g_itemRecvDefs, ITEM_MSG_RECV_COUNT}})
        m_recv.insert(m_recv.end(), defs, defs + n);
    for (auto [defs, n] : moreRecv)
        m_recv.insert(m_recv.end(), defs, defs + n);
    MsgTestPeerConfig config;
    config.protocolId = 0;
    // These pointers are taken after the last insert, because a growing vector may move its
    // storage. The two lists must not change while the peer lives.
    config.clientSendDefs = m_send.data();
    config.clientSendCount = uint32_t(m_send.size());
    config.clientRecvDefs = m_recv.data();
    config.clientRecvCount = uint32_t(m_recv.size());
    config.helloBytes = 64;
    m_peer = std::make_unique<MsgTestPeer>(config);
}
