// Event contexts: each owns a property context, a handler table for the
// engine's event ids, a queue of posted events, a stream queue of recorded
// events to replay, one-shot timers and a context clock. The scheduler, the
// executive's idle procedure, runs the due contexts one at a time.
#pragma once
#include <cstdint>

inline constexpr uint32_t EVENTS = 40;
inline constexpr uint32_t EVENT_TIMER = 39;

enum EventId : uint32_t {
    EVENT_APP_ACTIVATE = 0,
    EVENT_TICK = 1,
    EVENT_RENDER = 2,
    EVENT_CHAR = 3,
    EVENT_CREATE = 4,
    EVENT_RELATIVE_MOUSE = 5,
    EVENT_EXIT = 6,
    EVENT_RENDER_MISMATCH = 7,
    EVENT_DEVICE_MSG_0 = 8,
    EVENT_DEVICE_MSG_1 = 9,
    EVENT_IME_COMPOSITION = 15,
    EVENT_IME_16 = 16,
    EVENT_IME_17 = 17,
    EVENT_IME_CHAR = 18,
    EVENT_IME_19 = 19,
    EVENT_IME_20 = 20,
    EVENT_IME_21 = 21,
    EVENT_IME_22 = 22,
    EVENT_IME_23 = 23,
    EVENT_CREATE_DATA = 24,
    EVENT_KEY_DOWN = 25,
    EVENT_KEY_UP = 26,
    EVENT_FOCUS_LOST = 27,
    EVENT_MOUSE_RELATIVE = 28,
    EVENT_BUTTON_DOWN = 29,
    EVENT_MOUSE_LEAVE = 30,
    EVENT_MOUSE_MOVE = 31,
    EVENT_BUTTON_UP = 32,
    EVENT_WHEEL = 33,
    EVENT_WINDOW_MOVED = 34,
    EVENT_MESSAGE = 35,
    EVENT_FOCUS_GAINED = 36,
    EVENT_WINDOW_SIZE = 37,
    EVENT_MARKER = 38,
    EVENT_WAIT_SIGNAL = 40,
    EVENT_RENDER_WORDS = 41,
};

// Dispatch flags of EventInfo.
inline constexpr uint32_t EVENT_FLAG_REPLAYED = 1;
inline constexpr uint32_t EVENT_FLAG_LIVE = 2;

// Context flags.
inline constexpr uint32_t EVENT_CONTEXT_INTERACTIVE = 0x1;
inline constexpr uint32_t EVENT_CONTEXT_PLAYBACK = 0x4;
inline constexpr uint32_t EVENT_CONTEXT_EXIT_AT_END = 0x10;
inline constexpr uint32_t EVENT_CONTEXT_STARTED = 0x40;
inline constexpr uint32_t EVENT_CONTEXT_EXITED = 0x80;
inline constexpr uint32_t EVENT_CONTEXT_REPLAYED = 0x100;
inline constexpr uint32_t EVENT_CONTEXT_LIVE = 0x200;
inline constexpr uint32_t EVENT_CONTEXT_TICK_WAIT = 0x400;
inline constexpr uint32_t EVENT_CONTEXT_MARKER = 0x800;
inline constexpr uint32_t EVENT_CONTEXT_NO_TICK_WAIT = 0x1000;

inline constexpr uint32_t EVENT_LONGEST_WAIT_MS = 600000;

struct EventInfo {
    uint32_t flags;   // EVENT_FLAG_*
    uint32_t id;
    uint32_t bytes;
    uint32_t *stop;   // a handler that sets it ends the dispatch
    void *extra;      // render: the context's two render words
};
using EventHandler = void (*)(const EventInfo *info, const void *data);

struct EventTimerInfo {
    uint32_t key;
    float seconds;
    float ms;
};
using EventTimerHandler = void (*)(const EventInfo *info, const EventTimerInfo *timer);

// Payload of the message event 35 (followed by the data).
struct EventMessageHeader {
    uint32_t code;
    uint32_t origin;
    uint32_t bytes;
};

// Bytes of the create data that a record file must not keep (a password):
// they are written as zeros.
struct EventRecordMask {
    uint32_t offset;
    uint32_t bytes;
};

struct EventContext;

EventContext *EventContextCreate(EventHandler createHandler, uint32_t bytes, const void *data,
                                 const char16_t *recordFile, const EventRecordMask *mask = nullptr);
EventContext *EventContextCreatePlayback(EventHandler createHandler, const char16_t *recordFile);
// A context that is neither paced nor interactive: it runs when its timers
// are due or something is posted to it.
EventContext *EventContextCreateBackground(EventHandler createHandler, uint32_t bytes, const void *data);
EventContext *EventContextGetActive();
bool EventContextIsPlayback();
uint32_t EventContextGetFlags(const EventContext *context);
// Load of the previous 2000 ms interval (busy time / interval).
float EventContextGetLoad(const EventContext *context);

void EventQuit();
// True once EventQuit was called (until the scheduler is reset): long loops
// inside a handler, such as the update window's, end on it.
bool EventIsQuitting();
void EventPostExit();
void EventSignal(EventContext *context, uint32_t bit);
void EventSetNoTickWait();
using EventDeviceReleaseProc = void (*)();
void EventSetDeviceReleaseProc(EventDeviceReleaseProc proc);

void EventRegister(uint32_t id, EventHandler handler, int32_t priority);
void EventUnregister(uint32_t id, EventHandler handler);
bool EventPost(EventContext *context, uint32_t origin, uint32_t code, const void *data, uint32_t bytes);
bool EventStreamWrite(EventContext *context, const void *bytes, uint32_t *count);
void EventTimerAdd(float seconds, EventTimerHandler handler, uint32_t key);
void EventTimerRemove(EventTimerHandler handler, uint32_t key);

void EventSetTickRate(uint32_t rate);
uint32_t EventGetTickRate();
// The scheduler: the idle procedure registered with the executive while a
// context lives. Returns the ms until it must run again.
uint32_t EventSchedulerIdle(uint32_t nowMs, uint32_t worker);

// With no context alive, clears the quit flag, the tick rate and the
// device-release procedure, so a new set of contexts can start.
void EventSchedulerReset();
