#include "engine/agent/agctx.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"

namespace {

void DeliverProc(void *param) {
    AgentNotifyDeliver(&static_cast<AgentContext *>(param)->notifyQueue);
}

void *ContextCreateProc() {
    AgentContext *context = new AgentContext;
    for (AgentWorld &world : context->world) {
        world.timerQueue.deliver = DeliverProc;
        world.timerQueue.deliverParam = context;
    }
    context->notifyQueue.owner = context;
    return context;
}

void ContextDestroyProc(void *value) {
    AgentContext *context = static_cast<AgentContext *>(value);
    for (AgentWorld &world : context->world) {
        AgentTimerQueueDestroy(&world.timerQueue);
        AgentMapDestroy(&world.map);
    }
    AgentNotifyDestroy(&context->notifyQueue);
    delete context;
}

const bool s_registered = (PropRegisterCreateProc(PROP_SLOT_AGENT, ContextCreateProc),
                           PropRegisterDestroyProc(PROP_SLOT_AGENT, ContextDestroyProc), true);

}  // namespace

AgentContext *AgentContextGet() {
    (void)s_registered;
    AgentContext *context = static_cast<AgentContext *>(PropGetValue(PROP_SLOT_AGENT));
    ASSERTMSG(context, "context");
    return context;
}

uint32_t AgentGetTime() {
    return AgentTimerQueueGetTime(&AgentContextGet()->world[WORLD_SYNC].timerQueue);
}

void AgentTimerSet(CAgentTimer *timer, uint32_t targetMs) {
    AgentTimerQueue *queue = timer->m_queue ? timer->m_queue : &AgentContextGet()->world[WORLD_SYNC].timerQueue;
    AgentTimerQueueSet(queue, timer, targetMs);
}

void AgentTimerCancel(AgentTimerQueue *queue, uint32_t heapIndex) {
    AgentTimerQueueRemove(queue, heapIndex);
}
