/*
 * Entry points that find an agent by id in the current context and hand the work to CAgent, the
 * timer queue, the tracks or the notification queue. The calls that act on a client copy find it
 * through ClientAgent, which asserts that it exists; AgentIsValid and AgentGetClientData look ids
 * up without that assertion, so a doubtful id goes to them first. AgentUpdate is the frame's tick:
 * it scales the time, reconciles the tracks, runs the client timers and then delivers
 * notifications. AgentClear reuses it with zero time as a flush.
 */
#include "engine/agent/agapi.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "engine/agent/agagent.h"

namespace {

constexpr float PI_F = 3.14159265f;

// The pointer is borrowed: delivering a destroy notification deletes the agent, so don't keep it
// across AgentUpdate or AgentClear. An agent being destroyed is still returned, since its flags
// are not looked at.
CAgent *ClientAgent(uint32_t agent) {
    CAgent *ptr = AgentWorldGet(AgentContextGet(), WORLD_ASYNC, agent);
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

// All four edges count as inside, and a NaN coordinate counts as outside because its comparisons
// fail.
bool InsideWorld(const AgentContext *context, float x, float y) {
    return x >= context->worldDims[0] && y >= context->worldDims[1] && x <= context->worldDims[2] &&
           y <= context->worldDims[3];
}

}  // namespace

int32_t AgentUpdate(uint32_t elapsedMs) {
    // Read as signed, a time difference that went below zero shows up here instead of passing as a
    // huge step.
    ASSERTMSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    AgentContext *context = AgentContextGet();
    // For 0 ms this gives 0, as the carried remainder stays below a whole millisecond, so a flush
    // moves no time.
    uint32_t scaled = AgentClockScale(context, elapsedMs);
    AgentTrackReconcile(context);
    AgentTimerQueueAdvance(&context->world[WORLD_ASYNC].timerQueue, scaled);
    // What the frame's last event raised reaches its procedures this frame.
    AgentNotifyDeliver(&context->notifyQueue);
    return -1;
}

uint32_t AgentClear(uint32_t flush) {
    AgentContext *context = AgentContextGet();
    // Delivers what is already pending before the removals add their own notifications.
    if (flush)
        AgentUpdate(0);
    // Counts nested calls and stays raised through the second flush, so procedures run by it still
    // see the clearing in progress.
    ++context->apiClearing;
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        TArray<CAgent *> &array = context->world[world].agentArray;
        // Runs from the highest id down to 1 and leaves out id 0: a count of 4 visits 3, 2, 1, and
        // a count of 0 visits nothing.
        for (uint32_t id = array.Count(); id-- > 1;) {
            CAgent *agent = array[id];
            if (agent && !(agent->m_flags & INTERNAL_FLAG_DESTROYING))
                agent->TakeOutOfWorld();
        }
    }
    if (flush)
        AgentUpdate(0);
    ASSERTMSG(context->apiClearing, "context->apiClearing");
    return --context->apiClearing;
}

// Both outputs are written on every path, so neither pointer may be null. A copy being destroyed
// still counts as found.
bool AgentGetClientData(uint32_t agent, uint32_t *def, void **data) {
    AgentContext *context = AgentContextGet();
    CAgent *s = agent ? AgentWorldGet(context, WORLD_SYNC, agent) : nullptr;
    const AgentNotifyReg *reg = s ? AgentNotifyGetReg(&context->notifyQueue, agent) : nullptr;
    *def = s ? s->m_def : 0;
    *data = reg ? reg->data : nullptr;
    return s != nullptr;
}

bool AgentIsValid(uint32_t agent) {
    CAgent *a = AgentWorldGet(AgentContextGet(), WORLD_ASYNC, agent);
    // An agent can still be found by id between its removal and the delivery of its destroy
    // notification, so being present is not enough.
    return a && !(a->m_flags & INTERNAL_FLAG_DESTROYING);
}

void AgentGetPosition(uint32_t agent, AgentPoint *out) {
    CAgent *a = ClientAgent(agent);
    *out = a->PositionAt(a->Now());
    // The rectangle starts as four zeros, so before AgentSetWorldRect has run only the point (0,
    // 0) passes.
    const float *dims = a->m_context->worldDims;
    ASSERTMSG(out->x >= dims[0], "pos.x >= worldDims.x0");
    ASSERTMSG(out->y >= dims[1], "pos.y >= worldDims.y0");
    ASSERTMSG(out->x <= dims[2], "pos.x <= worldDims.x1");
    ASSERTMSG(out->y <= dims[3], "pos.y <= worldDims.y1");
}

void AgentGetPositionXY(uint32_t agent, float *x, float *y) {
    AgentPoint p;
    AgentGetPosition(agent, &p);
    *x = p.x;
    *y = p.y;
}

void AgentGetFacing(uint32_t agent, float *x, float *y) {
    CAgent *a = ClientAgent(agent);
    float f[2];
    a->FacingAt(a->Now(), f);
    *x = f[0];
    *y = f[1];
}

void AgentGetVelocity(uint32_t agent, float *x, float *y) {
    CAgent *a = ClientAgent(agent);
    *x = a->m.velocity[0];
    *y = a->m.velocity[1];
}

uint32_t AgentGetTeamToken(uint32_t agent) {
    return ClientAgent(agent)->m_teamToken;
}

void AgentMoveTo(uint32_t agent, const AgentPoint &targetPoint, float moveSpeed, uint32_t facing, uint32_t value) {
    CAgent *a = ClientAgent(agent);
    ASSERTMSG(AgentPointIsValid(targetPoint), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERTMSG(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed");
    ASSERTMSG(InsideWorld(a->m_context, targetPoint.x, targetPoint.y), "targetPoint inside worldDims");
    AgentTrackTakeControl(a->m_context, agent);
    // Bits outside the mask are dropped here, while AgentSetFacing asserts that there are none.
    uint32_t code = facing & AGENT_FACING_MASK;
    if (a->m.speedFraction != moveSpeed || a->m_facingCode != code)
        a->SetSpeedAndFacingCode(moveSpeed, code);
    // Set before the move starts, so anything MoveTo raises at once finds this value and not the
    // previous move's.
    a->m_moveNotifyValue = value;
    a->MoveTo(targetPoint, 0, -1);
}

void AgentStopMoving(uint32_t agent, uint32_t value) {
    CAgent *a = ClientAgent(agent);
    a->m_moveNotifyValue = value;
    a->StopMoving();
}

void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t value) {
    CAgent *a = ClientAgent(agent);
    // An infinite angle skips the range checks and reaches RotateTo as it is; NaN fails them.
    bool infinite = std::isinf(targetAngle);
    ASSERTMSG(infinite || targetAngle >= -PI_F, "infinity || (targetAngle >= -PI)");
    ASSERTMSG(infinite || targetAngle <= PI_F, "infinity || (targetAngle <= PI)");
    ASSERTMSG(rotationRate > 0, "rotationRate > 0");
    // Rates out of range are pulled in, not refused: 0.01 becomes 0.03141593 and 100 becomes
    // 62.831856.
    rotationRate = std::fmin(std::fmax(rotationRate, 0.03141593f), 62.831856f);
    a->m_rotateNotifyValue = value;
    a->RotateTo(targetAngle, rotationRate);
}

void AgentStopRotating(uint32_t agent, uint32_t value) {
    CAgent *a = ClientAgent(agent);
    a->m_rotateNotifyValue = value;
    a->StopRotating();
}

void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facing) {
    CAgent *a = ClientAgent(agent);
    ASSERTMSG(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    AgentTrackTakeControl(a->m_context, agent);
    a->SetFacing(direction, facing);
}

void AgentReleaseControl(uint32_t agent) {
    AgentTrackReleaseControl(AgentContextGet(), agent);
}

void AgentResyncAll() {
    AgentTrackResyncAll(AgentContextGet());
}

// Only the pointer is kept, and AgentClockScale sends through it later, so set null before the
// connection goes away.
void AgentSetConnection(MsgConn *connection) {
    AgentContextGet()->clock.conn = connection;
}

MsgConn *AgentGetConnection() {
    return AgentContextGet()->clock.conn;
}

void AgentDisableSyncCheck() {
    AgentContextGet()->syncCheckOff = 1;
}
