/*
 * Keeps one registration per agent in a table indexed by agent id, and queues notifications until
 * a delivery hands them to the registered procedures. A push copies the procedure, definition and
 * data into the record, so later changes to the registration do not affect it. Two queues
 * alternate through writeIndex, so a procedure that pushes never grows the array being read.
 */
#include "engine/agent/agnotify.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"

void AgentNotifyRegister(AgentNotifyStore *store, uint32_t agent, uint32_t def, AgentNotifyProc func,
                         void *data) {
    ASSERTMSG(agent, "agent");
    ASSERTMSG(func, "func");
    if (store->regs.Count() <= agent) {
        uint32_t old = store->regs.Count();
        store->regs.SetCount(agent + 1);
        // An empty slot is known by its null func, so new slots must be zeroed. Growing from 4
        // entries to 6 for agent 5 clears slots 4 and 5.
        memset(store->regs.Ptr() + old, 0, (agent + 1 - old) * sizeof(AgentNotifyReg));
    }
    store->regs[agent] = {func, data, def};
}

void AgentNotifyUnregister(AgentNotifyStore *store, uint32_t agent) {
    if (agent < store->regs.Count())
        store->regs[agent] = {nullptr, nullptr, 0};
}

const AgentNotifyReg *AgentNotifyGetReg(const AgentNotifyStore *store, uint32_t agent) {
    if (agent >= store->regs.Count() || !store->regs[agent].func)
        return nullptr;
    return &store->regs[agent];
}

// Drops the record if either agent is being destroyed, so an agent's destroy notification must be
// pushed before the owner reports it as such.
void AgentNotifyPush(AgentNotifyStore *store, uint32_t code, uint32_t target, uint32_t source, uint32_t param) {
    ASSERTMSG(target, "target");
    if (store->isDestroying) {
        if (store->isDestroying(store->owner, target))
            return;
        if (source && store->isDestroying(store->owner, source))
            return;
    }
    const AgentNotifyReg *reg = AgentNotifyGetReg(store, target);
    ASSERTMSG(reg, "entry.func");
    AgentNotifyQueued rec{};
    rec.func = reg->func;
    rec.notify.code = code;
    rec.notify.targetAgent = target;
    rec.notify.targetDef = reg->def;
    rec.notify.targetData = reg->data;
    if (source) {
        const AgentNotifyReg *src = AgentNotifyGetReg(store, source);
        rec.notify.sourceAgent = source;
        // An unregistered source keeps its id but gets definition 0 and null data; only the target
        // must be registered.
        rec.notify.sourceDef = src ? src->def : 0;
        rec.notify.sourceData = src ? src->data : nullptr;
    }
    rec.notify.param = param;
    store->queue[store->writeIndex].Add(rec);
}

static void DeliverQueue(AgentNotifyStore *store, uint32_t index) {
    // Procedures may push more records, which land in the other queue.
    TArray<AgentNotifyQueued> &q = store->queue[index];
    for (uint32_t i = 0; i < q.Count(); ++i) {
        AgentNotifyQueued rec = q[i];
        rec.func(&rec.notify);
        // The owner deletes the agent only after its procedure has returned.
        if (rec.notify.code == NOTIFY_DESTROY && store->destroyed)
            store->destroyed(store->owner, rec.notify.targetAgent);
    }
    q.Clear();
}

void AgentNotifyDeliver(AgentNotifyStore *store) {
    uint32_t read = store->writeIndex ^ 1;
    if (store->queue[read].Count()) {
        // Records pushed while this queue is read go to the write queue.
        DeliverQueue(store, read);
    }
    if (store->queue[store->writeIndex].Count()) {
        uint32_t second = store->writeIndex;
        // Flips before reading, so pushes from this pass land in the emptied queue and wait for
        // the next delivery.
        store->writeIndex ^= 1;
        DeliverQueue(store, second);
    }
}

bool AgentNotifyIsEmpty(const AgentNotifyStore *store) {
    return !store->queue[0].Count() && !store->queue[1].Count();
}

void AgentNotifyDestroy(AgentNotifyStore *store) {
    store->regs.Free();
    store->queue[0].Free();
    store->queue[1].Free();
}
