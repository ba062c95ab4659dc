/*
 * Applies the server's agent messages to two copies of the agent world, one kept on the server's
 * clock and one that may run ahead or behind. Recv reads the message number; time and enter
 * messages have their own handlers, while most others need both copies of a live agent. Fields are
 * checked before they are applied, a bad record is logged and dropped, and queued notifications
 * are delivered once the change is complete. The tables at the top describe the records, and
 * AgentMsgRegister hands them to the message channel.
 */
#include "engine/agent/agmsg.h"

#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "engine/agent/agagent.h"
#include "engine/agent/agapi.h"

namespace {

constexpr float PI_F = 3.14159265f;

// Field words: 0x404 u32, 0x204 u16, 0x104 u8; 0x1 and 0x21 one word, 0x2
// and 0x12 two words (floats travel as their bit patterns).
const uint32_t s_send12[] = {12};
// In each table the message number comes first, followed by one field word per field in record
// order. The handlers read in that same order, so a table and its handler must change together.
const uint32_t s_send13[] = {13};
const uint32_t s_r31[] = {31, 0x404};
const uint32_t s_r32[] = {32, 0x404};
// These 23 field words, five of them two words wide, make the 28 words that RecvEnter reads after
// the message number.
const uint32_t s_r33[] = {33,    0x404, 0x404, 0x104, 0x104, 0x12,  0x204, 0x2,   0x104, 0x21,  0x1,   0x404, 0x404,
                          0x404, 0x404, 0x404, 0x404, 0x404, 0x2,   0x12,  0x204, 0x404, 0x12,  0x204};
const uint32_t s_r34[] = {34, 0x404};
const uint32_t s_r35[] = {35, 0x404, 0x404};
const uint32_t s_r36[] = {36, 0x404, 0x404};
const uint32_t s_r37[] = {37, 0x404, 0x404};
const uint32_t s_r38[] = {38, 0x404, 0x2, 0x104};
const uint32_t s_r39[] = {39, 0x404, 0x104};
const uint32_t s_r40[] = {40, 0x404, 0x21};
const uint32_t s_r41[] = {41, 0x404};
const uint32_t s_r42[] = {42, 0x404, 0x12, 0x204, 0x204};
const uint32_t s_r43[] = {43, 0x404, 0x12, 0x204, 0x204, 0x404};
const uint32_t s_r44[] = {44, 0x404, 0x1, 0x104};
const uint32_t s_r45[] = {45, 0x404, 0x12, 0x204};
const uint32_t s_r46[] = {46, 0x404};
const uint32_t s_r47[] = {47, 0x404, 0x404, 0x404};
const uint32_t s_r48[] = {48, 0x404, 0x404};

// Walks a record from front to back. It knows no length, so the record must hold every word its
// handler reads; u8 and u16 fields also take a full word here. memcpy lets the record sit at any
// alignment.
class Reader {
public:
    explicit Reader(const void *record) : m_p(static_cast<const uint8_t *>(record)) {}
    uint32_t U32() {
        uint32_t v;
        memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    float F32() {
        float v;
        memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    AgentPoint Point() {
        AgentPoint p;
        p.x = F32();
        p.y = F32();
        // The plane is not part of the two words read here; callers that need it read it as the
        // next word.
        p.plane = 0;
        p.reserved = 0;
        return p;
    }

private:
    const uint8_t *m_p;
};

// Returns 1, the same value as a handled message, so that a handler can log and leave in one
// statement.
int Drop(uint32_t msg, uint32_t agent, const char *why) {
    LogMsgA(2, "Agent message %u dropped: %s (agent %u)", msg, why, agent);
    return 1;
}

bool Finite(float v) {
    return std::isfinite(v);
}

// Inside the world rectangle and the agent map's area (a huge map's cells
// are clamped, so the two can differ).
bool InsideWorld(const AgentContext *context, const AgentPoint &p) {
    // The finite tests come first, so NaN or infinity never reaches AgentMapContains. All four
    // edges of the rectangle count as inside.
    return Finite(p.x) && Finite(p.y) && p.x >= context->worldDims[0] && p.y >= context->worldDims[1] &&
           p.x <= context->worldDims[2] && p.y <= context->worldDims[3] &&
           AgentMapContains(&context->world[WORLD_SYNC].map, p.x, p.y);
}

// Both copies of a live agent, or null with a log line.
bool Lookup(AgentContext *context, uint32_t msg, uint32_t agent, CAgent **sync, CAgent **async) {
    *sync = AgentWorldGet(context, WORLD_SYNC, agent);
    *async = AgentWorldGet(context, WORLD_ASYNC, agent);
    // Being in only one world is not enough, since the callers change both copies. The two
    // pointers are written even on failure, so callers must go by the return value.
    if (!*sync || !*async || ((*sync)->m_flags & INTERNAL_FLAG_DESTROYING) ||
        ((*async)->m_flags & INTERNAL_FLAG_DESTROYING) || !(*sync)->IsInWorld() || !(*async)->IsInWorld()) {
        Drop(msg, agent, "unknown agent");
        return false;
    }
    return true;
}

void Deliver(AgentContext *context) {
    AgentNotifyDeliver(&context->notifyQueue);
}

// Moves a world to time t; every event and stored time of its agents keeps
// its distance to the world's clock.
void ShiftWorld(AgentContext *context, uint32_t world, uint32_t t) {
    AgentWorld &w = context->world[world];
    // Unsigned wraparound makes this work backwards too: from clock 5000 to t = 3000, a pointTime
    // of 4800 becomes 2800. It must be taken before the queue's clock is set at the end.
    uint32_t shift = t - w.timerQueue.m_time;
    for (uint32_t id = 1; id < w.agentArray.Count(); ++id) {
        CAgent *a = w.agentArray[id];
        if (!a)
            continue;
        a->m.pointTime += shift;
        for (uint32_t *time : {&a->m.m_timeStopMovement, &a->m.rotationStopTime, &a->m_timeMapCell, &a->m_timeObstacle,
                               &a->m_timeRadiusEvent}) {
            // Zero means "not set" and has to stay zero; a set time that lands on 0 is stored as
            // 1. pointTime has no such marker and is shifted plainly.
            if (*time)
                *time = AgentTimeNonZero(*time + shift);
        }
    }
    AgentTrackShiftClock(context, world, shift);
    AgentTimerQueueSetTime(&w.timerQueue, t);
}

// A server step or a lag longer than this is not run timer by timer: a
// moving agent re-arms its timers every few milliseconds, so days of server
// time would stall the client for minutes. What is due within the first
// stretch runs; the world then jumps by the rest, its agents with it.
constexpr uint32_t AGENT_STEP_RUN_MAX_MS = 60000;

void AdvanceWorld(AgentContext *context, uint32_t world, uint32_t ms) {
    AgentTimerQueue &queue = context->world[world].timerQueue;
    if (ms <= AGENT_STEP_RUN_MAX_MS) {
        AgentTimerQueueAdvance(&queue, ms);
        return;
    }
    LogMsgA(1, "Agent world %u: a step of %u ms runs %u ms and jumps the rest", world, ms, AGENT_STEP_RUN_MAX_MS);
    AgentTimerQueueAdvance(&queue, AGENT_STEP_RUN_MAX_MS);
    // Measured from the clock after the run: a step of 90000 runs 60000 and then jumps 30000.
    ShiftWorld(context, world, queue.m_time + (ms - AGENT_STEP_RUN_MAX_MS));
}

int RecvTimeStep(Reader &r, AgentContext *context) {
    uint32_t elapsed = r.U32();
    if (int32_t(elapsed) < 0)
        return Drop(AGENT_MSG_TIME_STEP, 0, "negative time step");
    if (elapsed > AGENT_TIME_STEP_MAX_MS)
        return Drop(AGENT_MSG_TIME_STEP, 0, "time step past the limit");
    AgentTimerQueue &sync = context->world[WORLD_SYNC].timerQueue;
    AgentTimerQueue &async = context->world[WORLD_ASYNC].timerQueue;
    AdvanceWorld(context, WORLD_SYNC, elapsed);
    context->silentMs = 0;
    // Positive when the async world is behind. From -10000 to 1000 the difference is just kept in
    // lagMs. With sync at 20000 and async at 18500 the lag is 1500, and the async world runs those
    // 1500 ms at once.
    context->lagMs = int32_t(sync.m_time - async.m_time);
    if (context->lagMs < -10000) {
        // The client world ran far ahead: fire what is due and put it back
        // on the server clock.
        AgentTimerQueueAdvance(&async, 0);
        ShiftWorld(context, WORLD_ASYNC, sync.m_time);
        context->lagMs = 0;
    } else if (context->lagMs > 1000) {
        AdvanceWorld(context, WORLD_ASYNC, uint32_t(context->lagMs));
        context->lagMs = 0;
    }
    // Delivered once, after both worlds have reached their new times.
    Deliver(context);
    return 1;
}

int RecvTimeSet(Reader &r, AgentContext *context) {
    uint32_t t = r.U32();
    // What is already queued goes out before either clock jumps.
    Deliver(context);
    context->lagMs = 0;
    context->silentMs = 0;
    ShiftWorld(context, WORLD_SYNC, t);
    ShiftWorld(context, WORLD_ASYNC, t);
    return 1;
}

int RecvEnter(Reader &r, AgentContext *context) {
    AgentCreateArgs a{};
    a.agent = r.U32();
    a.serverWord = r.U32();
    a.def = r.U32();
    // Keeps the low byte, so a record cannot set the INTERNAL_FLAG bits, which start at 0x10000.
    a.flags = r.U32() & 0xFF;
    a.position = r.Point();
    a.position.plane = r.U32();
    a.facing[0] = r.F32();
    a.facing[1] = r.F32();
    a.facingCode = r.U32();
    a.maxSpeed = r.F32();
    a.speedFraction = r.F32();
    a.boundingRadius = r.F32();
    a.teamToken = r.U32();
    a.teamRadius = r.F32();
    a.stopTime = r.U32();
    a.rotationStopTime = r.U32();
    a.pointTime = r.U32();
    a.detourCount = r.U32();
    a.velocity[0] = r.F32();
    a.velocity[1] = r.F32();
    a.targetPoint = r.Point();
    a.targetPoint.plane = r.U32();
    a.segmentAgent = r.U32();
    a.segmentPoint = r.Point();
    a.segmentPoint.plane = r.U32();

    const uint32_t msg = AGENT_MSG_ENTER;
    // Id 0 is no agent: the server flags message uses it to clear the world, and ShiftWorld starts
    // its walk at 1.
    if (!a.agent || a.agent >= AGENT_MAX_ID)
        return Drop(msg, a.agent, "agent id out of range");
    // The range test has to come before def is used as an index.
    if (!a.def || a.def >= AGENT_MAX_DEF_COUNT || !context->def[a.def].classFactoryFunc)
        return Drop(msg, a.agent, "unknown definition");
    if (!InsideWorld(context, a.position))
        return Drop(msg, a.agent, "position outside the world");
    if (a.facingCode & ~AGENT_FACING_MASK)
        return Drop(msg, a.agent, "facing code out of range");
    // NaN fails every comparison, so a test such as maxSpeed < 0 would let it through; Finite has
    // to catch it.
    if (!Finite(a.facing[0]) || !Finite(a.facing[1]) || !Finite(a.maxSpeed) || a.maxSpeed < 0 ||
        !Finite(a.speedFraction) || !Finite(a.boundingRadius) || a.boundingRadius < 0 || !Finite(a.teamRadius) ||
        a.teamRadius < 0 || a.teamRadius > a.boundingRadius)
        return Drop(msg, a.agent, "bad speed, facing or radius");
    // A fraction out of range is pulled in here, so 0 becomes 0.01, while the later speed message
    // refuses it.
    a.speedFraction = std::fmin(std::fmax(a.speedFraction, AGENT_MIN_MOVE_SPEED), AGENT_MAX_MOVE_SPEED);
    // A stop time of 0 means the agent stands. Its movement fields are then not checked but
    // overwritten with neutral values, so whatever the record held there has no effect.
    if (a.stopTime) {
        if (!Finite(a.velocity[0]) || !Finite(a.velocity[1]) || !InsideWorld(context, a.targetPoint) ||
            !InsideWorld(context, a.segmentPoint))
            return Drop(msg, a.agent, "bad movement");
        if (a.detourCount > AGENT_MAX_DETOURS)
            a.detourCount = AGENT_MAX_DETOURS;
    } else {
        a.targetPoint = a.segmentPoint = AGENT_INVALID_POSITION;
        a.velocity[0] = a.velocity[1] = 0;
        a.detourCount = 0;
        a.segmentAgent = 0;
    }
    // A clear the server sent earlier leaves the old copies until the next
    // delivery; deliver now so the id is free again.
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        CAgent *old = AgentWorldGet(context, world, a.agent);
        if (old && (old->m_flags & INTERNAL_FLAG_DESTROYING))
            Deliver(context);
        // Looked up again, because the delivery may have removed the copy that old points to.
        if (AgentWorldGet(context, world, a.agent))
            return Drop(msg, a.agent, "agent already present");
    }
    uint32_t serverTime = context->world[WORLD_SYNC].timerQueue.m_time;
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        AgentCreateArgs w = a;
        // The record's stop times are on the server's clock. With sync at 10000 and async at 9400,
        // a stop time of 10500 becomes 9900 in the async world, so the same time remains in both.
        // In the sync world the shift is 0.
        uint32_t shift = context->world[world].timerQueue.m_time - serverTime;
        if (w.stopTime)
            w.stopTime = AgentTimeNonZero(w.stopTime + shift);
        if (w.rotationStopTime)
            w.rotationStopTime = AgentTimeNonZero(w.rotationStopTime + shift);
        CAgent *agent = CAgent::Create(context, world, w);
        ASSERTMSG(agent->IsInWorld(), "ptr->IsInWorld()");
    }
    Deliver(context);
    return 1;
}

// Handles every message of the table. The order matters: time messages carry no agent id, an
// entering agent has no copies yet, and server flags may come with id 0, so all of these are dealt
// with before Lookup.
int Recv(const void *record, void *) {
    AgentContext *context = AgentContextGet();
    Reader r(record);
    uint32_t msg = r.U32();
    switch (msg) {
    case AGENT_MSG_TIME_STEP: return RecvTimeStep(r, context);
    case AGENT_MSG_TIME_SET: return RecvTimeSet(r, context);
    case AGENT_MSG_ENTER: return RecvEnter(r, context);
    default: break;
    }
    uint32_t id = r.U32();
    if (msg == AGENT_MSG_SERVER_FLAGS) {
        uint32_t value = r.U32();
        if (!id) {
            AgentClear(0);
            return 1;
        }
        CAgent *s = AgentWorldGet(context, WORLD_SYNC, id);
        // A missing agent is passed over without a log line, and the async copy is not asked for.
        if (s && !(s->m_flags & INTERNAL_FLAG_DESTROYING)) {
            AgentNotifyPush(&context->notifyQueue, NOTIFY_SERVER_FLAGS, id, id, value);
            Deliver(context);
        }
        return 1;
    }
    CAgent *s, *a;
    if (!Lookup(context, msg, id, &s, &a))
        return 1;
    // For a controlled agent, facing and rotation messages change the sync copy alone, so the
    // async copy keeps its own turn.
    bool controlled = AgentTrackIsControlled(context, id);
    switch (msg) {
    case AGENT_MSG_LEAVE:
        s->TakeOutOfWorld();
        a->TakeOutOfWorld();
        break;
    case AGENT_MSG_CHECKSUM: {
        uint32_t checksum = r.U32();
        // Compared with the sync copy, the one on the server's clock. A mismatch is logged and
        // nothing is corrected, so there is nothing to deliver either.
        if (checksum != s->Checksum() && !context->syncCheckOff)
            LogMsgA(2, "Agent %u position out of sync with server", id);
        return 1;
    }
    case AGENT_MSG_SERVER_WORD:
        s->m_serverWord = a->m_serverWord = r.U32();
        break;
    case AGENT_MSG_FACING: {
        // A braced list is evaluated from left to right, so x is read before y; as function
        // arguments the two reads would have no fixed order.
        float dir[2] = {r.F32(), r.F32()};
        uint32_t code = r.U32();
        // A zero vector is refused because it points nowhere. Codes up to 15 pass; 16 has a bit
        // outside the mask.
        if (!Finite(dir[0]) || !Finite(dir[1]) || (!dir[0] && !dir[1]) || (code & ~AGENT_FACING_MASK))
            return Drop(msg, id, "bad facing");
        s->SetFacing(dir, code);
        if (!controlled)
            a->SetFacing(dir, code);
        break;
    }
    case AGENT_MSG_FLAGS: {
        uint32_t flags = r.U32() & 0xFF;
        s->SetFlags(flags);
        a->SetFlags(flags);
        break;
    }
    case AGENT_MSG_MAX_SPEED: {
        float speed = r.F32();
        if (!Finite(speed) || speed < 0)
            return Drop(msg, id, "bad max speed");
        s->SetMaxSpeed(speed);
        a->SetMaxSpeed(speed);
        break;
    }
    case AGENT_MSG_STOP:
        s->StopMoving();
        a->StopMoving();
        break;
    case AGENT_MSG_MOVE:
    case AGENT_MSG_MOVE_TO_AGENT: {
        AgentPoint target = r.Point();
        target.plane = r.U32();
        uint32_t plane = r.U32();
        // The extra word is read for the move-to-agent message alone; for a plain move, 0 stands
        // for no agent.
        uint32_t segmentAgent = msg == AGENT_MSG_MOVE_TO_AGENT ? r.U32() : 0;
        if (!InsideWorld(context, target))
            return Drop(msg, id, "target outside the world");
        // Moves the sync copy only, as does the speed message below; the async copy is not touched
        // here.
        s->MoveTo(target, segmentAgent, int32_t(plane));
        break;
    }
    case AGENT_MSG_SPEED: {
        float fraction = r.F32();
        uint32_t code = r.U32();
        // Negating the range test refuses NaN as well.
        if (!(fraction >= AGENT_MIN_MOVE_SPEED && fraction <= AGENT_MAX_MOVE_SPEED) || (code & ~AGENT_FACING_MASK))
            return Drop(msg, id, "bad speed fraction or facing code");
        s->SetSpeedAndFacingCode(fraction, code);
        break;
    }
    case AGENT_MSG_TELEPORT: {
        AgentPoint p = r.Point();
        p.plane = r.U32();
        if (!InsideWorld(context, p))
            return Drop(msg, id, "point outside the world");
        // Control is given up first, so both copies are placed, even those of an agent that was
        // controlled until now.
        AgentTrackReleaseControl(context, id);
        s->PlaceAt(p);
        a->PlaceAt(p);
        break;
    }
    case AGENT_MSG_STOP_ROTATING:
        s->StopRotating();
        if (!controlled)
            a->StopRotating();
        break;
    case AGENT_MSG_ROTATE: {
        float angle = r.F32();
        float rate = r.F32();
        bool infinite = std::isinf(angle);
        // An infinite angle is allowed, as AgentMotionFacingAt takes an infinite target as a mere
        // direction. A finite one must lie within half a turn either way, and the rate must be
        // above zero.
        if (std::isnan(angle) || (!infinite && (angle < -PI_F || angle > PI_F)) || !(rate > 0) || !Finite(rate))
            return Drop(msg, id, "bad rotation");
        // The limits are pi / 100 and 20 * pi, so a rate of 100 becomes about 62.8.
        rate = std::fmin(std::fmax(rate, 0.03141593f), 62.831856f);
        s->RotateTo(angle, rate);
        if (!controlled)
            a->RotateTo(angle, rate);
        break;
    }
    case AGENT_MSG_TEAM: {
        uint32_t token = r.U32();
        s->SetTeamToken(token);
        a->SetTeamToken(token);
        break;
    }
    default:
        // Reached when the agent is live but the number has no case; with an unknown agent, Lookup
        // has already logged and dropped the message.
        return Drop(msg, id, "unknown message");
    }
    // Reached by the cases that changed something; dropped messages and the checksum have returned
    // before.
    Deliver(context);
    return 1;
}

// The count includes the message number at the head of the table. Each entry gets the same Recv,
// which tells messages apart by the record's first word.
#define AGENT_RECV(cmds) {cmds, uint32_t(sizeof(cmds) / sizeof(cmds[0])), Recv}

bool s_registered = false;

}  // namespace

const MsgSendDef g_agentSendDefs[AGENT_MSG_SEND_COUNT] = {{s_send12, 1}, {s_send13, 1}};

// Entries stand in ascending message number, 31 to 48, without a gap.
const MsgRecvDef g_agentRecvDefs[AGENT_MSG_RECV_COUNT] = {
    AGENT_RECV(s_r31), AGENT_RECV(s_r32), AGENT_RECV(s_r33), AGENT_RECV(s_r34), AGENT_RECV(s_r35), AGENT_RECV(s_r36),
    AGENT_RECV(s_r37), AGENT_RECV(s_r38), AGENT_RECV(s_r39), AGENT_RECV(s_r40), AGENT_RECV(s_r41), AGENT_RECV(s_r42),
    AGENT_RECV(s_r43), AGENT_RECV(s_r44), AGENT_RECV(s_r45), AGENT_RECV(s_r46), AGENT_RECV(s_r47), AGENT_RECV(s_r48),
};

// Later calls do nothing until AgentMsgForgetRegistration clears the flag.
void AgentMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(AGENT_MSG_PROTOCOL, 0, g_agentSendDefs, AGENT_MSG_SEND_COUNT, g_agentRecvDefs,
                       AGENT_MSG_RECV_COUNT);
}

// Clears the flag alone and tells the channel nothing; the next AgentMsgRegister then registers
// the tables again.
void AgentMsgForgetRegistration() {
    s_registered = false;
}

// Runs a record through the same handler the channel is given, for callers outside this unit;
// param is not used.
int AgentMsgDispatch(const void *record, void *param) {
    return Recv(record, param);
}
