// The agent protocol on the game connection: the server clock, agents
// entering and leaving, and every change of their movement, rotation, flags,
// speeds and team. Every field that names an agent, a definition, a count,
// a point or a speed is checked first; a bad one drops that message with a
// log line.
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t AGENT_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t AGENT_MSG_SEND_COUNT = 2;
inline constexpr uint32_t AGENT_MSG_RECV_COUNT = 18;
inline constexpr uint32_t AGENT_MSG_RECV_FIRST = 31;
// Highest agent id a server may name, so no table grows without bound.
inline constexpr uint32_t AGENT_MAX_ID = 0x10000;
// Longest server time step taken (one hour). The clocks compare times as
// signed 32-bit distances, so a longer step would put stored times on the
// wrong side of the clock; such a step is dropped with a log line.
inline constexpr uint32_t AGENT_TIME_STEP_MAX_MS = 3600000;

enum : uint32_t {
    AGENT_MSG_TIME_STEP = 31,
    AGENT_MSG_TIME_SET = 32,
    AGENT_MSG_ENTER = 33,
    AGENT_MSG_LEAVE = 34,
    AGENT_MSG_SERVER_FLAGS = 35,
    AGENT_MSG_CHECKSUM = 36,
    AGENT_MSG_SERVER_WORD = 37,
    AGENT_MSG_FACING = 38,
    AGENT_MSG_FLAGS = 39,
    AGENT_MSG_MAX_SPEED = 40,
    AGENT_MSG_STOP = 41,
    AGENT_MSG_MOVE = 42,
    AGENT_MSG_MOVE_TO_AGENT = 43,
    AGENT_MSG_SPEED = 44,
    AGENT_MSG_TELEPORT = 45,
    AGENT_MSG_STOP_ROTATING = 46,
    AGENT_MSG_ROTATE = 47,
    AGENT_MSG_TEAM = 48,
};

extern const MsgSendDef g_agentSendDefs[AGENT_MSG_SEND_COUNT];
extern const MsgRecvDef g_agentRecvDefs[AGENT_MSG_RECV_COUNT];

// Adds the agent tables to the game server's channel; later calls do nothing.
void AgentMsgRegister();
// The game channel's owner drops the channel as a whole; the next
// AgentMsgRegister adds the tables again.
void AgentMsgForgetRegistration();
// Hands one unpacked record {message id, fields} to its handler; returns 1.
int AgentMsgDispatch(const void *record, void *param);
