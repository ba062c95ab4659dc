// The agent layer's interface: the per-frame tick, clearing, and the
// queries and client-side moves, all answered from the client world unless
// said otherwise.
#pragma once
#include <cstdint>

#include "engine/agent/agctx.h"
#include "engine/agent/agmove.h"

struct MsgConn;

// Per-frame tick of the client world: returns -1.
int32_t AgentUpdate(uint32_t elapsedMs);
// Removes every agent of both worlds; with flush the destroy notifications
// are delivered (deleting the agents) before it returns. Returns the
// remaining nesting count.
uint32_t AgentClear(uint32_t flush);
// Definition and client data of an agent's server copy; false and zeros
// when there is none. Accepts any id.
bool AgentGetClientData(uint32_t agent, uint32_t *def, void **data);
// Whether the client copy exists and is not being destroyed. Accepts any id.
bool AgentIsValid(uint32_t agent);
void AgentGetPosition(uint32_t agent, AgentPoint *out);
void AgentGetPositionXY(uint32_t agent, float *x, float *y);
void AgentGetFacing(uint32_t agent, float *x, float *y);
void AgentGetVelocity(uint32_t agent, float *x, float *y);
uint32_t AgentGetTeamToken(uint32_t agent);
// Client-side moves: they put the agent under client control.
void AgentMoveTo(uint32_t agent, const AgentPoint &targetPoint, float moveSpeed, uint32_t facing, uint32_t value);
void AgentStopMoving(uint32_t agent, uint32_t value);
void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t value);
void AgentStopRotating(uint32_t agent, uint32_t value);
void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facing);
void AgentReleaseControl(uint32_t agent);
void AgentResyncAll();
// Where the clock reports go; null sends nothing.
void AgentSetConnection(MsgConn *connection);
MsgConn *AgentGetConnection();
void AgentDisableSyncCheck();
