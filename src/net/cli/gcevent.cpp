/*
 * Holds the event context in one atomic pointer, read once per post so that a reset between test
 * and use cannot yield null; with none set, posts return false.
 */
#include "net/cli/gcevent.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<EventContext *> s_context{nullptr};

}  // namespace

void GcEventSetContext(EventContext *context) {
    s_context = context;
}

EventContext *GcEventGetContext() {
    return s_context.load();
}

bool GcEventPost(uint32_t origin, uint32_t code, const void *data, uint32_t bytes) {
    EventContext *context = s_context.load();
    return context && EventPost(context, origin, code, data, bytes);
}

const void *GcEventMessage(const void *eventData, EventMessageHeader *header) {
    memcpy(header, eventData, sizeof(*header));
    // Points into eventData, so it lives no longer than that buffer.
    return static_cast<const uint8_t *>(eventData) + sizeof(*header);
}
