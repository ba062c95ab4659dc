// The agent state of the current event context (property slot 2): the
// notification store and, per world, the agent map and the timer queue.
#pragma once
#include <cstdint>

#include "engine/agent/agmap.h"
#include "engine/agent/agnotify.h"
#include "engine/agent/agtimer.h"
#include "engine/agent/agtrack.h"

class CAgent;
struct MsgConn;

enum : uint32_t { WORLD_SYNC = 0, WORLD_ASYNC = 1, AGENT_WORLDS = 2 };

inline constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;
// Definitions in use: 1 characters, 2 and 3 gadgets, 4 items, 5 cut-scene
// actors; 6 to 8 are free.
inline constexpr uint32_t KS_AGENTDEF_CHAR = 1;
inline constexpr uint32_t KS_AGENTDEF_GADGET = 2;
inline constexpr float AGENT_DEF_SPACING = 56.0f;

// Called once per new agent of a definition, in the server world: stores the
// notification procedure and the library's record of the agent.
using AgentFactoryProc = void (*)(uint32_t agent, uint32_t serverWord, uint32_t zero, AgentNotifyProc *func,
                                  void **data, float visibilityRadius[3], uint32_t visibilityDefMask[3]);

struct AgentDef {
    AgentFactoryProc classFactoryFunc;
    uint32_t reserved;
    float spacing;  // added to the bounding radii when two agents of it meet
};

struct AgentWorld {
    TArray<CAgent *> agentArray{64};  // by agent id; null for a free id
    AgentMap map;
    AgentTimerQueue timerQueue;
};

// Sends the clock report: message 12 when the server has gone quiet, 13 when
// it is heard again. Stands where the game connection's send will go.
using AgentClockReportProc = void (*)(uint32_t msgId);

struct AgentClockState {
    uint32_t remainder = 0;  // in 1/32 ms
    uint32_t prevSilentMs = 0;
    AgentClockReportProc report = nullptr;
    MsgConn *conn = nullptr;  // where messages 12 and 13 go
};

inline constexpr uint32_t AGENT_RATE_DENOM = 32;
inline constexpr uint32_t AGENT_SILENT_SLOW_MS = 1250;
inline constexpr uint32_t AGENT_SILENT_STOP_MS = 3250;
inline constexpr uint32_t AGENT_MSG_CLOCK_SILENT = 12;
inline constexpr uint32_t AGENT_MSG_CLOCK_HEARD = 13;

struct AgentContext {
    AgentBitSet scratch{64};
    uint32_t apiClearing = 0;
    AgentDef def[AGENT_MAX_DEF_COUNT] = {};
    AgentBitSet scratch2{64};
    AgentNotifyStore notifyQueue;
    AgentWorld world[AGENT_WORLDS];
    float worldDims[4] = {0, 0, 0, 0};
    int32_t lagMs = 0;
    uint32_t silentMs = 0;
    uint32_t syncCheckOff = 0;
    AgentClockState clock;
    AgentTrackStore tracks;
};

// The current context's agent state; created with the property context.
AgentContext *AgentContextGet();

// Registers the factory of an agent definition (1..8); a second call
// replaces the first for agents created afterwards.
void AgentRegisterDefFactory(uint32_t agentDef, AgentFactoryProc factory);

// Scales a frame's elapsed milliseconds by the client clock rate: 1/32
// faster while the client lags the server by more than 250 ms, 1/32 slower
// while ahead by more than 50 ms, slowing to a stop between 1.25 s and
// 3.25 s without a server time message; reports the quiet clock.
uint32_t AgentClockScale(AgentContext *context, uint32_t elapsedMs);
void AgentSetClockReport(AgentClockReportProc proc);

// Stores the map's rectangle widened by 1024 units on every side as the
// world rectangle and sizes both worlds' agent maps to its cells.
void AgentSetWorldRect(float x0, float y0, float x1, float y1);

// Timer services for other libraries: the server world's clock and queue.
uint32_t AgentGetTime();
void AgentTimerSet(CAgentTimer *timer, uint32_t targetMs);
void AgentTimerCancel(AgentTimerQueue *queue, uint32_t heapIndex);
