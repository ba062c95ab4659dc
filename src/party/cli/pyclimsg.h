// The party protocol on the game connection: 52 server messages (ids
// 440-492, none for 487) and 27 client messages (ids 160-186).
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t PARTY_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t PARTY_MSG_RECV_FIRST = 440;
inline constexpr uint32_t PARTY_MSG_RECV_LAST = 492;
inline constexpr uint32_t PARTY_MSG_RECV_COUNT = 52;
inline constexpr uint32_t PARTY_MSG_SEND_COUNT = 27;

extern const MsgSendDef g_partySendDefs[PARTY_MSG_SEND_COUNT];
extern const MsgRecvDef g_partyRecvDefs[PARTY_MSG_RECV_COUNT];

// Adds the party tables to the game server's channel; later calls do nothing
// until PartyCliMsgForgetRegistration (the channel was dropped).
void PartyCliMsgRegister();
void PartyCliMsgForgetRegistration();

// Sends a client message given as values (the id, then one value per field;
// strings as pointers) on the game connection; false when there is none.
bool PartyCliSend(const uintptr_t *dwords, uint32_t count);

// A received record as its handler sees it: integer fields as u32 in slot
// layout, a wide string of N characters as N char16_t.
inline uint32_t PartyMsgU32(const void *record, uint32_t byteOffset) {
    uint32_t value;
    __builtin_memcpy(&value, static_cast<const uint8_t *>(record) + byteOffset, 4);
    return value;
}
