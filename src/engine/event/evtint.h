// The event context record and the pieces shared by the event modules.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "engine/event/evtapi.h"
#include "engine/event/evtqueue.h"
#include "engine/event/evtrec.h"

struct PropContext;
class EvtPlayer;

struct EvtHandlerNode {
    bool cursor;
    EventHandler handler;
    int32_t priority;
};

struct EvtTimer {
    EventTimerHandler handler;
    uint32_t key;
    uint32_t start;
    uint32_t due;
};

struct EventContext {
    // Written only by the thread running the context; EventPost and EventSignal
    // read the playback and interactive bits from other threads.
    std::atomic<uint32_t> flags{0};
    PropContext *property = nullptr;
    std::list<EvtHandlerNode> handlers[EVENTS];
    EvtQueue posted;
    EvtQueue stream;
    std::vector<EvtTimer> timers;

    // Run queue membership (under the scheduler lock).
    uint32_t due = 0;
    uint32_t sequence = 0;
    bool queued = false;

    uint32_t renderWords[2] = {0, 0};
    uint32_t longestWait = EVENT_LONGEST_WAIT_MS;
    uint32_t now = 0;
    uint32_t begin = 0;
    uint32_t tickTime = 0;     // context time after the last tick
    uint32_t createTime = 0;   // context time at the create event
    bool orderLogged = false;  // a replayed record out of order was reported

    uint64_t busyCurrentUs = 0;
    uint64_t busyPreviousUs = 0;
    uint32_t intervalStart = 0;
    float load = 0;
    uint64_t lastPacedUs = 0;
    uint32_t mapId = 0;

    EvtPlayer *player = nullptr;
    bool recording = false;
    std::u16string recordFile;
    EvtRecBuffer record;
    EventRecordMask mask = {0, 0};

    std::mutex signalLock;
    std::vector<uint32_t> signalBits;
    uint32_t waitBit = 0;
    uint32_t worker = 0;
};

// The calling thread's context, or null.
EventContext *EvtGetContext();

// Dispatches one event to the context's handlers (table lookup only).
void EvtDispatchHandlers(EventContext *context, uint32_t id, uint32_t flags, uint32_t bytes, const void *data,
                         void *extra);
void EvtHandlerAdd(EventContext *context, uint32_t id, EventHandler handler, int32_t priority);
void EvtHandlerRemove(EventContext *context, uint32_t id, EventHandler handler);

// Runs the timers due at context time now.
void EvtTimersRun(EventContext *context, uint32_t now);
// Ms from now until the earliest timer (negative when overdue); false when none.
bool EvtTimersEarliest(EventContext *context, uint32_t now, int32_t *delta);

// Wakes a context at time: it becomes due then unless it is due earlier.
void EvtWake(EventContext *context, uint32_t time);

// Playback player.
class EvtPlayer {
public:
    explicit EvtPlayer(const char16_t *fileName);
    // Opens and checks the file; on failure the message is in *error.
    bool Attach(EventContext *context, std::u16string *error);
    // Hands the remaining records to the stream queue; false when nothing was taken.
    bool Feed();

private:
    EventContext *m_context = nullptr;
    bool m_open = false;
    std::vector<uint8_t> m_data;
    size_t m_curr = 0;
    std::u16string m_fileName;
};

// Operating-system input of the interactive context (evtos).
void EvtOsDrain(EventContext *context);
void EvtOsApply(uint32_t id, uint32_t bytes, const void *data);
void EvtOsReset();

// The device-release procedure EventSetGrDevice registers (evtgr): closes
// the event layer's handle on the bound device.
void EvtGrRelease();
