/*
 * Keeps open tasks as absolute start and end positions on one 0 to 1 scale. Popping moves both
 * progress and base to the task's end, so the next push starts there. MsProgressInit must come
 * first, as it adds the root task that the other calls assert on.
 */
#include "engine/map/services/msprogress.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

void Report(MsProgress *p) {
    if (!p->callback)
        return;
    p->lastReported = p->progress;
    p->callback(0, p->user, p->progress);
}

}  // namespace

void MsProgressInit(MsProgress *p, MapProgressProc callback, uint32_t user) {
    p->callback = callback;
    p->user = user;
    p->progress = p->base = p->lastReported = 0;
    p->m_tasks.assign(1, MsProgressTask{0.0f, 1.0f});
}

void MsProgressPush(MsProgress *p, float cost) {
    ASSERTMSG(cost <= 1.0f, "cost <= 1.0f");
    ASSERTMSG(!p->m_tasks.empty(), "m_tasks.Count()");
    const MsProgressTask &top = p->m_tasks.back();
    const float span = top.end - top.start;
    // With base 0.25 inside a task from 0.25 to 0.5, cost 0.5 gives 0.25 to 0.375.
    p->m_tasks.push_back({p->base, p->base + cost * span});
}

void MsProgressPop(MsProgress *p) {
    ASSERTMSG(p->m_tasks.size() > 1, "m_tasks.Count() > 1");
    p->progress = p->base = p->m_tasks.back().end;
    p->m_tasks.pop_back();
    Report(p);
}

void MsProgressSetFraction(MsProgress *p, float fraction) {
    ASSERTMSG(!p->m_tasks.empty(), "m_tasks.Count()");
    const MsProgressTask &top = p->m_tasks.back();
    p->progress = top.start + (top.end - top.start) * fraction;
    Report(p);
}
