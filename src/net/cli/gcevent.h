// The client's event context as the login client reaches it: the context
// that was current at start-up, to which any thread may post messages
// (event 35). Handlers and timers are the event system's own and run on
// that context.
#pragma once
#include <cstdint>

#include "engine/event/evtapi.h"

void GcEventSetContext(EventContext *context);
EventContext *GcEventGetContext();
// False when no context is set or it no longer takes posts.
bool GcEventPost(uint32_t origin, uint32_t code, const void *data, uint32_t bytes);
// The message of an event-35 dispatch: header and data.
const void *GcEventMessage(const void *eventData, EventMessageHeader *header);
