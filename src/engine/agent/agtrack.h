// Movement tracks: a short history of moves per agent. Remote agents' client
// copies follow the server world's history on the client clock; the moves of
// agents the client steers are recorded and compared with what the server
// then reports.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/agent/agmove.h"

class CAgent;
struct AgentContext;

inline constexpr uint32_t TOLERANCE_TIME = 250;
inline constexpr uint32_t AGENT_HISTORY_BLOCK_ENTRIES = 256;

struct AgentHistoryEntry {
    uint32_t time;
    AgentHistoryEntry *older;  // null at the end or once its block was recycled
    AgentPoint point;          // where the agent was at time
    float velocity[2];
    float maxSpeed;
    float speedFraction;
    uint32_t facingCode;
};

struct AgentHistoryBlock {
    uint32_t count;
    AgentHistoryEntry entries[AGENT_HISTORY_BLOCK_ENTRIES];
};

struct AgentTrackState {
    uint32_t clientControlled;
    AgentHistoryEntry *history;  // newest entry
    AgentPoint endPoint;         // where the last recorded move ends
    uint32_t endTime;
};

struct AgentTrackStore {
    uint32_t agentCount = 0;
    std::vector<AgentHistoryBlock *> blocks;  // oldest first
    uint32_t lastControlled = 0;
    TArray<AgentTrackState> states{9};
};

void AgentTrackRegister(AgentContext *context, uint32_t agent);
void AgentTrackUnregister(AgentContext *context, uint32_t agent);
void AgentTrackTakeControl(AgentContext *context, uint32_t agent);
void AgentTrackReleaseControl(AgentContext *context, uint32_t agent);
// Whether server changes leave the client copy alone.
bool AgentTrackIsControlled(const AgentContext *context, uint32_t agent);
// Called whenever an agent copy starts a segment or is placed.
void AgentTrackRecordMove(AgentContext *context, CAgent *agent);
// Called when an agent copy stops moving. The server copy of an agent the
// client does not steer records where it stood: otherwise its track still
// ends at the old target, and the client copy would take it up again and
// run on there.
void AgentTrackRecordStop(AgentContext *context, CAgent *agent);
// Makes every remote agent's client copy follow its history at the client time.
void AgentTrackReconcile(AgentContext *context);
// Ends client control of every agent and puts each client copy on its
// server twin's state.
void AgentTrackResyncAll(AgentContext *context);
// A world's clock jumped by shift ms: the tracks kept on that clock (the
// server world's for remote agents, the client world's for steered ones)
// move with it, so their times keep their distance to the clock.
void AgentTrackShiftClock(AgentContext *context, uint32_t world, uint32_t shift);
void AgentTrackDestroy(AgentTrackStore *store);
