// The account protocol on the game connection: fifteen messages the game
// server sends (ids 16-30); the account client sends none. Fields that index
// a table (skill ids, PvP unlock indexes) are checked first; a bad one drops
// the message with the log line "Account message N dropped: ...".
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t ACCOUNT_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t ACCOUNT_MSG_RECV_FIRST = 16;
inline constexpr uint32_t ACCOUNT_MSG_RECV_LAST = 30;
inline constexpr uint32_t ACCOUNT_MSG_RECV_COUNT = 15;
inline constexpr uint32_t ACCOUNT_MSG_UNLOCK_VALUES = 64;

extern const MsgRecvDef g_accountRecvDefs[ACCOUNT_MSG_RECV_COUNT];

// Adds the account table to the game server's channel; later calls do
// nothing until AccountCliMsgForgetRegistration (the channel was dropped).
void AccountCliMsgRegister();
void AccountCliMsgForgetRegistration();
int AccountCliMsgDispatch(const void *record, void *param);
