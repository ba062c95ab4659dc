/*
 * Builds, wires up and frees the agent state of each property context, and works out how fast the
 * client clock runs. The create procedure points both timer queues and the notification store back
 * at the context, so the context must stay at its address. The queues call back to deliver
 * notifications, and the store calls back to ask whether an agent is going and to delete it once
 * its destroy notification is out. The remaining functions work on the current context, fetched by
 * AgentContextGet.
 */
#include "engine/agent/agctx.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agagent.h"
#include "net/msg/msgconn.h"

namespace {

void DeliverProc(void *param) {
    AgentNotifyDeliver(&static_cast<AgentContext *>(param)->notifyQueue);
}

// The server copy alone decides; an id without one counts as not being destroyed.
bool IsDestroyingProc(void *owner, uint32_t agent) {
    CAgent *s = AgentWorldGet(static_cast<AgentContext *>(owner), WORLD_SYNC, agent);
    return s && (s->m_flags & INTERNAL_FLAG_DESTROYING);
}

// Both copies go once the destroy notification has been delivered.
void DestroyedProc(void *owner, uint32_t agent) {
    AgentContext *context = static_cast<AgentContext *>(owner);
    // The server copy must still exist at this point, while the client copy may be missing.
    CAgent *s = AgentWorldGet(context, WORLD_SYNC, agent);
    ASSERTMSG(s, "agentPtr");
    delete s;
    if (CAgent *a = AgentWorldGet(context, WORLD_ASYNC, agent))
        delete a;
}

void *ContextCreateProc() {
    AgentContext *context = new AgentContext;
    context->notifyQueue.isDestroying = IsDestroyingProc;
    context->notifyQueue.destroyed = DestroyedProc;
    // Both worlds share one notification store, so a timer in either world's queue delivers from
    // the same place.
    for (AgentWorld &world : context->world) {
        world.timerQueue.deliver = DeliverProc;
        world.timerQueue.deliverParam = context;
    }
    context->notifyQueue.owner = context;
    return context;
}

void ContextDestroyProc(void *value) {
    AgentContext *context = static_cast<AgentContext *>(value);
    // Agents left behind by a caller that did not clear are freed with it.
    for (AgentWorld &world : context->world) {
        for (uint32_t id = 0; id < world.agentArray.Count(); ++id) {
            if (CAgent *agent = world.agentArray[id]) {
                // TakeOutOfWorld is not run here, so the flags are set by hand to those of an
                // agent already out of its world before the delete.
                agent->m_flags = (agent->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
                delete agent;
            }
        }
        world.agentArray.Free();
    }
    // Queues, maps and stores go only after the agents of both worlds, which may still be linked
    // to them.
    for (AgentWorld &world : context->world) {
        AgentTimerQueueDestroy(&world.timerQueue);
        AgentMapDestroy(&world.map);
    }
    AgentNotifyDestroy(&context->notifyQueue);
    AgentTrackDestroy(&context->tracks);
    delete context;
}

// The comma expression is there for its side effects: both procedures are registered during static
// initialisation, for contexts created afterwards.
const bool s_registered = (PropRegisterCreateProc(PROP_SLOT_AGENT, ContextCreateProc),
                           PropRegisterDestroyProc(PROP_SLOT_AGENT, ContextDestroyProc), true);

}  // namespace

AgentContext *AgentContextGet() {
    (void)s_registered;
    AgentContext *context = static_cast<AgentContext *>(PropGetValue(PROP_SLOT_AGENT));
    ASSERTMSG(context, "context");
    return context;
}

uint32_t AgentClockScale(AgentContext *context, uint32_t elapsedMs) {
    AgentClockState &clock = context->clock;
    // Counts real, unscaled time, so the silence keeps growing while the client clock is stopped.
    // A server time message sets it back to 0.
    context->silentMs += elapsedMs;
    uint32_t silent = context->silentMs;
    uint32_t rate;
    // Silence outranks lag. Between the two limits the rate falls in a line, 40000 being 32 x 1250
    // and 2000 the length of the slope: 1250 ms gives 32, 2250 gives 16, 3249 gives 1. Testing the
    // stop limit first keeps the subtraction from going below zero.
    if (silent >= AGENT_SILENT_STOP_MS)
        rate = 0;
    else if (silent >= AGENT_SILENT_SLOW_MS)
        rate = AGENT_RATE_DENOM - (AGENT_RATE_DENOM * silent - 40000) / 2000;
    else if (context->lagMs > 250)
        rate = AGENT_RATE_DENOM + 1;
    else if (context->lagMs < -50)
        rate = AGENT_RATE_DENOM - 1;
    else
        rate = AGENT_RATE_DENOM;
    ASSERTMSG(rate <= AGENT_RATE_DENOM + 1, "rate <= RATE_DENOM + 1");
    // The sum is 64 bits wide because a long step times 33 can pass 32 bits. The remainder carries
    // the lost fractions: at rate 31, 10 ms is 310, giving 9 and 22 left; the next 10 ms makes
    // 332, giving 10 and 12 left. The shift by 5 and the mask both depend on the denominator being
    // 32.
    uint64_t acc = uint64_t(elapsedMs) * rate + clock.remainder;
    clock.remainder = uint32_t(acc & (AGENT_RATE_DENOM - 1));
    uint32_t scaled = uint32_t(acc >> 5);
    uint32_t msg = 0;
    // Comparing the previous silence with this one reports each crossing once, even when a single
    // step jumps past both limits.
    if (silent >= AGENT_SILENT_SLOW_MS && clock.prevSilentMs < AGENT_SILENT_SLOW_MS)
        msg = AGENT_MSG_CLOCK_SILENT;
    else if (silent < AGENT_SILENT_SLOW_MS && clock.prevSilentMs >= AGENT_SILENT_SLOW_MS)
        msg = AGENT_MSG_CLOCK_HEARD;
    if (msg && clock.report)
        clock.report(msg);
    if (msg && clock.conn) {
        const uintptr_t dwords[1] = {msg};
        MsgConnSendDwords(clock.conn, dwords, 1);
        MsgConnFlush(clock.conn);
    }
    clock.prevSilentMs = silent;
    return scaled;
}

void AgentRegisterDefFactory(uint32_t agentDef, AgentFactoryProc factory) {
    ASSERTMSG(agentDef, "agentDef");
    ASSERTMSG(agentDef < AGENT_MAX_DEF_COUNT, "agentDef < AGENT_MAX_DEF_COUNT");
    // The table belongs to the current context, so each context needs its own registrations.
    AgentDef &def = AgentContextGet()->def[agentDef];
    def.classFactoryFunc = factory;
    def.reserved = 0;
    def.spacing = AGENT_DEF_SPACING;
}

void AgentSetClockReport(AgentClockReportProc proc) {
    AgentContextGet()->clock.report = proc;
}

// Rounds down, also below zero. The top is 126 and not 127 so that the caller can add 1 and still
// fit in int8_t.
static int8_t CellOf(float v) {
    float c = std::floor(v / AgentMap::CELL_SIZE);
    return int8_t(std::fmin(std::fmax(c, -128.0f), 126.0f));
}

void AgentSetWorldRect(float x0, float y0, float x1, float y1) {
    AgentContext *context = AgentContextGet();
    const float widen = 1024.0f;
    context->worldDims[0] = x0 - widen;
    context->worldDims[1] = y0 - widen;
    context->worldDims[2] = x1 + widen;
    context->worldDims[3] = y1 + widen;
    // The upper edges lie one past the last cell, as the map's loops stop before them.
    AgentCellRect cells{CellOf(x0 - widen), CellOf(y0 - widen), int8_t(CellOf(x1 + widen) + 1),
                        int8_t(CellOf(y1 + widen) + 1)};
    for (AgentWorld &world : context->world)
        AgentMapSetDims(&world.map, cells);
}

uint32_t AgentGetTime() {
    return AgentTimerQueueGetTime(&AgentContextGet()->world[WORLD_SYNC].timerQueue);
}

void AgentTimerSet(CAgentTimer *timer, uint32_t targetMs) {
    // A timer that has a queue stays in it, and targetMs is then read on that queue's clock; one
    // without joins the server world's.
    AgentTimerQueue *queue = timer->m_queue ? timer->m_queue : &AgentContextGet()->world[WORLD_SYNC].timerQueue;
    AgentTimerQueueSet(queue, timer, targetMs);
}

// Takes the timer's own m_queue and m_heapIndex, read just before the call, since heap positions
// shift as other timers come and go.
void AgentTimerCancel(AgentTimerQueue *queue, uint32_t heapIndex) {
    AgentTimerQueueRemove(queue, heapIndex);
}
