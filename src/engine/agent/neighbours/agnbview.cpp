/*
 * Drives the agent layer through its public calls and appends a line of text per action to one
 * shared list. Tick and clear lines are written before the call they describe. Resetting empties
 * the list and leaves the agents alone.
 */
#include "engine/agent/neighbours/agnbview.h"

#include <cmath>
#include <cstdio>

#include "engine/agent/agapi.h"

namespace {
std::vector<std::string> s_records;

void Record(const char *line) {
    s_records.emplace_back(line);
}
}  // namespace

void AvNbFrame(float seconds) {
    // 0.0167 s becomes 17 ms, while 0.0004 s becomes 0 and is neither recorded nor passed on.
    uint32_t ms = uint32_t(std::lround(seconds * 1000.0f));
    if (!ms)
        return;
    char line[48];
    snprintf(line, sizeof(line), "AgentUpdate(%u)", ms);
    Record(line);
    AgentUpdate(ms);
}

void AvNbClear() {
    Record("AgentClear(1)");
    AgentClear(1);
}

void AvNbReadAgent(uint32_t agent) {
    char line[96];
    if (!AgentIsValid(agent)) {
        snprintf(line, sizeof(line), "agent %u gone", agent);
        Record(line);
        return;
    }
    float x, y, fx, fy;
    AgentGetPositionXY(agent, &x, &y);
    AgentGetFacing(agent, &fx, &fy);
    snprintf(line, sizeof(line), "agent %u at %.1f,%.1f facing %.2f,%.2f", agent, double(x), double(y), double(fx),
             double(fy));
    Record(line);
}

std::vector<std::string> AvNbRecords() {
    return s_records;
}

void AvNbReset() {
    s_records.clear();
}
