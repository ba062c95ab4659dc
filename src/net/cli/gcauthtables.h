// The login-server protocol's message definitions, client side (the test
// login server registers the same tables with the directions swapped).
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t GC_AUTH_SEND_COUNT = 53;
inline constexpr uint32_t GC_AUTH_RECV_COUNT = 33;

extern const MsgSendDef g_gcAuthSendDefs[GC_AUTH_SEND_COUNT];
// Receive definitions with the client's dispatch procedures.
extern const MsgRecvDef g_gcAuthRecvDefs[GC_AUTH_RECV_COUNT];

inline constexpr uint32_t GC_GAME_SEND_COUNT = 2;
inline constexpr uint32_t GC_GAME_RECV_COUNT = 5;
extern const MsgSendDef g_gcGameSendDefs[GC_GAME_SEND_COUNT];
extern const MsgRecvDef g_gcGameRecvDefs[GC_GAME_RECV_COUNT];
