// The agent state of the current event context (property slot 2): the
// notification store and, per world, the agent map and the timer queue.
#pragma once
#include <cstdint>

#include "engine/agent/agmap.h"
#include "engine/agent/agnotify.h"
#include "engine/agent/agtimer.h"

enum : uint32_t { WORLD_SYNC = 0, WORLD_ASYNC = 1, AGENT_WORLDS = 2 };

struct AgentWorld {
    AgentMap map;
    AgentTimerQueue timerQueue;
};

struct AgentContext {
    AgentBitSet scratch{64};
    uint32_t apiClearing = 0;
    AgentBitSet scratch2{64};
    AgentNotifyStore notifyQueue;
    AgentWorld world[AGENT_WORLDS];
    float worldDims[4] = {0, 0, 0, 0};
    int32_t lagMs = 0;
    uint32_t silentMs = 0;
    uint32_t syncCheckOff = 0;
};

// The current context's agent state; created with the property context.
AgentContext *AgentContextGet();

// Timer services for other libraries: the server world's clock and queue.
uint32_t AgentGetTime();
void AgentTimerSet(CAgentTimer *timer, uint32_t targetMs);
void AgentTimerCancel(AgentTimerQueue *queue, uint32_t heapIndex);
