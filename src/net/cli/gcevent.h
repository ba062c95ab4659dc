// The client's event context as the login client uses it: message events
// (event 35) posted from any thread, their handlers by descending priority,
// and keyed one-shot timers. Everything is dispatched on the thread that runs
// the context (GcEventRun).
#pragma once
#include <cstdint>

// Returns true when the event is handled; lower priorities then see nothing.
using GcEventProc = bool (*)(uint32_t code, uint32_t origin, const void *data, uint32_t bytes);
using GcTimerProc = void (*)(uint32_t key);

void GcEventRegister(GcEventProc proc, int32_t priority);
void GcEventUnregister(GcEventProc proc);
// Queues a message; false while the context is closed (GcEventClose).
bool GcEventPost(uint32_t origin, uint32_t code, const void *data, uint32_t bytes);
// One-shot timer; a timer with the same procedure and key is replaced.
void GcEventTimerAdd(float seconds, GcTimerProc proc, uint32_t key);
void GcEventTimerRemove(GcTimerProc proc, uint32_t key);
bool GcEventTimerIsSet(GcTimerProc proc, uint32_t key);

// Dispatches the queued messages and the due timers; returns how many ran.
uint32_t GcEventRun();
// Opens the context for posts, or closes it and drops what is queued.
void GcEventOpen();
void GcEventClose();
// Drops every handler, timer and queued message.
void GcEventReset();

// The context's millisecond clock (the executive's unless replaced).
uint32_t GcEventGetMs();
void GcEventSetClock(uint32_t (*clock)());
