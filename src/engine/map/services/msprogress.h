// Progress of a map load or bloat run: a stack of open tasks, each a share
// of the task below it, reported through the caller's callback.
#pragma once

#include "engine/map/mapapi.h"

#include <vector>

struct MsProgressTask {
    float start, end;
};

struct MsProgress {
    MapProgressProc callback = nullptr;
    uint32_t user = 0;
    float progress = 0;
    float base = 0;
    float lastReported = 0;
    std::vector<MsProgressTask> m_tasks;
};

void MsProgressInit(MsProgress *p, MapProgressProc callback, uint32_t user);
// The new task takes `cost` of the span of the task below it, starting where
// progress stands.
void MsProgressPush(MsProgress *p, float cost);
void MsProgressPop(MsProgress *p);
// Progress at a fraction of the top task, reported like a pop.
void MsProgressSetFraction(MsProgress *p, float fraction);

// Runs work() inside a sub-task of `cost` when there is progress; its result.
template <class F>
bool MsProgressRun(MsProgress *p, float cost, F work) {
    if (p)
        MsProgressPush(p, cost);
    const bool ok = work();
    if (p)
        MsProgressPop(p);
    return ok;
}
