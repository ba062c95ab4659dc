// Agent notifications: records queued while the agent layer works and
// delivered in batches at safe points to each agent's registered procedure.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

enum : uint32_t {
    NOTIFY_CREATE = 0,
    NOTIFY_DESTROY = 1,
    NOTIFY_SERVER_FLAGS = 2,
    NOTIFY_TEAM = 3,
    NOTIFY_MOVE_STOP = 4,
    NOTIFY_MOVE_ARRIVE = 5,
    NOTIFY_ROTATE_STOP = 6,
    NOTIFY_ROTATE_ARRIVE = 7,
};

struct AgentNotify {
    uint32_t code;
    uint32_t targetAgent;
    uint32_t targetDef;
    void *targetData;
    uint32_t sourceAgent;
    uint32_t sourceDef;
    void *sourceData;
    uint32_t param;
};

using AgentNotifyProc = void (*)(const AgentNotify *notify);

struct AgentNotifyReg {
    AgentNotifyProc func;
    void *data;
    uint32_t def;
};

struct AgentNotifyQueued {
    AgentNotifyProc func;
    AgentNotify notify;
};

// The owner answers whether an agent's server copy is being destroyed (its
// notifications are dropped) and deletes both copies once its destroy
// notification has been delivered.
using AgentNotifyIsDestroyingProc = bool (*)(void *owner, uint32_t agent);
using AgentNotifyDestroyedProc = void (*)(void *owner, uint32_t agent);

struct AgentNotifyStore {
    uint32_t writeIndex = 0;
    TArray<AgentNotifyReg> regs{64};
    TArray<AgentNotifyQueued> queue[2];
    void *owner = nullptr;
    AgentNotifyIsDestroyingProc isDestroying = nullptr;
    AgentNotifyDestroyedProc destroyed = nullptr;
};

void AgentNotifyRegister(AgentNotifyStore *store, uint32_t agent, uint32_t def, AgentNotifyProc func,
                         void *data);
void AgentNotifyUnregister(AgentNotifyStore *store, uint32_t agent);
// Client data and definition an agent registered; null/0 when none.
const AgentNotifyReg *AgentNotifyGetReg(const AgentNotifyStore *store, uint32_t agent);
void AgentNotifyPush(AgentNotifyStore *store, uint32_t code, uint32_t target, uint32_t source, uint32_t param);
void AgentNotifyDeliver(AgentNotifyStore *store);
bool AgentNotifyIsEmpty(const AgentNotifyStore *store);
void AgentNotifyDestroy(AgentNotifyStore *store);
