// The guild protocol on the game connection: 31 server messages (ids
// 281-311) and 13 client messages (ids 187-199).
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t GUILD_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t GUILD_MSG_RECV_COUNT = 31;
inline constexpr uint32_t GUILD_MSG_SEND_COUNT = 13;
inline constexpr uint32_t GUILD_MSG_RECV_LOCATION = 285;
inline constexpr uint32_t GUILD_MSG_RECV_INFO = 291;
inline constexpr uint32_t GUILD_MSG_RECV_INVITE_ADD = 294;
inline constexpr uint32_t GUILD_MSG_RECV_MEMBER_ADD = 298;
inline constexpr uint32_t GUILD_MSG_RECV_MEMBER_APPLY = 301;

extern const MsgSendDef g_guildSendDefs[GUILD_MSG_SEND_COUNT];
extern const MsgRecvDef g_guildRecvDefs[GUILD_MSG_RECV_COUNT];

// Adds the guild tables to the game server's channel; later calls do nothing
// until GuildCliMsgForgetRegistration (the channel was dropped).
void GuildCliMsgRegister();
void GuildCliMsgForgetRegistration();

// Sends a client message given as values (the id, then one value per field;
// strings and the GUID as pointers); false without a game connection.
bool GuildCliSend(const uintptr_t *dwords, uint32_t count);
