/*
 * Keeps a context's one-shot timers in an unsorted list. EventTimerAdd appends to it; EvtTimersRun
 * takes out the earliest due entry and calls its handler, over and over until none is due. Times
 * are 32-bit milliseconds that wrap, so the sign of a difference decides which is earlier.
 */
#include "base/os/exe/errdump/ederror.h"
#include "engine/event/evtint.h"

namespace {

// Index of the earliest timer, or -1.
int Earliest(const EventContext *context) {
    int best = -1;
    // The strict comparison keeps the first of equal due times, so timers due together run in the
    // order they were added.
    for (size_t i = 0; i < context->timers.size(); ++i)
        if (best < 0 || int32_t(context->timers[i].due - context->timers[size_t(best)].due) < 0)
            best = int(i);
    return best;
}

}  // namespace

void EvtTimersRun(EventContext *context, uint32_t now) {
    static const EventInfo s_timerInfo = {0, EVENT_TIMER, 0, nullptr, nullptr};
    for (;;) {
        int index = Earliest(context);
        // With due 0xFFFFFFF0 and now 0x10 the difference is -32, so the timer is overdue although
        // its number is larger.
        if (index < 0 || int32_t(context->timers[size_t(index)].due - now) > 0)
            return;
        // Copied and erased before the call, because the handler may add or remove timers and so
        // shift the list.
        EvtTimer timer = context->timers[size_t(index)];
        context->timers.erase(context->timers.begin() + index);
        ASSERTMSG(timer.handler, "handler");
        uint32_t elapsed = now - timer.start;
        EventTimerInfo info{timer.key, float(elapsed) / 1000.0f, float(elapsed)};
        timer.handler(&s_timerInfo, &info);
    }
}

bool EvtTimersEarliest(EventContext *context, uint32_t now, int32_t *delta) {
    int index = Earliest(context);
    if (index < 0)
        return false;
    *delta = int32_t(context->timers[size_t(index)].due - now);
    return true;
}

void EventTimerAdd(float seconds, EventTimerHandler handler, uint32_t key) {
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    ASSERTMSG(handler, "handler");
    uint32_t now = context->tickTime;
    context->timers.push_back(EvtTimer{handler, key, now, now + uint32_t(int32_t(seconds * 1000.0f))});
    if (!(context->flags & (EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK))) {
        int32_t delta = 0;
        ASSERTMSG(EvtTimersEarliest(context, now, &delta), "timerValid");
        // The wake is for the earliest timer, which need not be the new one; an overdue one counts
        // as 0 ms away.
        EvtWake(context, context->now + uint32_t(delta > 0 ? delta : 0));
    }
}

void EventTimerRemove(EventTimerHandler handler, uint32_t key) {
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    for (size_t i = 0; i < context->timers.size(); ++i)
        if (context->timers[i].handler == handler && context->timers[i].key == key) {
            context->timers.erase(context->timers.begin() + long(i));
            return;
        }
}
