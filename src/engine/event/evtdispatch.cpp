/*
 * Keeps a priority-sorted handler list per event id and walks it to deliver an event. The walk
 * marks its place with a cursor node in the list itself, so adding and removing have to step
 * around such nodes.
 */
#include "base/os/exe/errdump/ederror.h"
#include "engine/event/evtint.h"

void EvtHandlerAdd(EventContext *context, uint32_t id, EventHandler handler, int32_t priority) {
    ASSERTMSG(id < EVENTS, "id < EVENTS");
    ASSERTMSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERTMSG(handler, "handler");
    auto &list = context->handlers[id];
    // Highest priority first; equal priorities in the order of registration.
    auto it = list.begin();
    // With priorities 5, 3, 3 listed, a new 3 goes last and a new 4 lands behind the 5. Cursors
    // carry no real priority and are stepped over.
    while (it != list.end() && (it->cursor || it->priority >= priority))
        ++it;
    list.insert(it, EvtHandlerNode{false, handler, priority});
}

void EvtHandlerRemove(EventContext *context, uint32_t id, EventHandler handler) {
    ASSERTMSG(id < EVENTS, "id < EVENTS");
    ASSERTMSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERTMSG(handler, "handler");
    auto &list = context->handlers[id];
    // Takes out the first match, so a handler added twice stays registered once; an unknown
    // handler changes nothing.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (!it->cursor && it->handler == handler) {
            list.erase(it);
            return;
        }
}

void EvtDispatchHandlers(EventContext *context, uint32_t id, uint32_t flags, uint32_t bytes, const void *data,
                         void *extra) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    auto &list = context->handlers[id];
    // A cursor node walks the list, so handlers may add and remove handlers
    // (themselves too) while the event is being dispatched.
    auto cursor = list.insert(list.begin(), EvtHandlerNode{true, nullptr, 0});
    uint32_t stop = 0;
    EventInfo info{flags, id, bytes, &stop, extra};
    for (;;) {
        auto next = std::next(cursor);
        if (next == list.end() || next->cursor)
            break;
        // The cursor moves past the handler before the call, so the walk still has its place if
        // the handler removes itself.
        list.splice(std::next(next), list, cursor);
        next->handler(&info, data);
        if (stop)
            break;
    }
    list.erase(cursor);
}
