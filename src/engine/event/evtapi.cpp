/*
 * Runs event contexts on worker threads and records or replays what they handle. A context is made
 * as the slot value of a property context, put in one run queue and picked from there by
 * EventSchedulerIdle, which runs the earliest due one without the scheduler lock and queues it
 * again with a new due time. A run feeds ticks, posted events, timers and a render to the
 * registered handlers, or plays back a stream of recorded events. Creating the first context
 * registers the idle proc, and destroying the last one requests shutdown.
 */
#include "engine/event/evtapi.h"

#include "base/os/exe/errdump/edcrash.h"
#include "base/os/exe/errdump/eddeadlock.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtexe.h"
#include "engine/event/evtint.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Guards the run queue, the due time and sequence of the contexts, and the plain statics below. It
// is released while a context runs, so that handlers and other threads can create, wake or post.
// The queue helpers do not take it themselves; their callers hold it.
std::recursive_mutex s_lock;  // the scheduler lock
// Unordered; QueueFirst searches it for the next context. A context is absent while it runs, which
// keeps a second worker from picking it up.
std::vector<EventContext *> s_runQueue;
uint32_t s_contextCount;
bool s_quit;
uint32_t s_tickRate;
// Derived from s_tickRate by integer division: a rate of 60 gives 1000000 / 60 = 16666 us. 0 means
// that interactive contexts are not paced.
uint64_t s_periodUs;
EventDeviceReleaseProc s_deviceRelease;
std::atomic<uint32_t> s_sequence;

constexpr uint32_t EVT_STATS_INTERVAL_MS = 2000;
// A paced run that is at most this far off is awaited in a busy loop; with more time left the pass
// ends and the worker waits.
constexpr int64_t EVT_SPIN_US = 250;

const EventExecutive &Exe() {
    return EventGetExecutive();
}

uint32_t NextSequence() {
    return s_sequence.fetch_add(1);
}

// Due time first, then sequence, both by signed difference.
bool RunsBefore(const EventContext *a, const EventContext *b) {
    // The signed difference keeps the order right when the millisecond clock wraps: 0xFFFFFFF0
    // against 0x10 gives -32, so the first is earlier. This holds while the two times lie less
    // than 2^31 ms apart.
    int32_t d = int32_t(a->due - b->due);
    return d < 0 || (d == 0 && int32_t(a->sequence - b->sequence) < 0);
}

EventContext *QueueFirst() {
    EventContext *best = nullptr;
    for (EventContext *c : s_runQueue)
        if (!best || RunsBefore(c, best))
            best = c;
    return best;
}

void QueueInsert(EventContext *context) {
    context->queued = true;
    s_runQueue.push_back(context);
}

void QueueRemove(EventContext *context) {
    for (size_t i = 0; i < s_runQueue.size(); ++i)
        if (s_runQueue[i] == context) {
            // The last element fills the hole, since the order within the vector carries no
            // meaning.
            s_runQueue[i] = s_runQueue.back();
            s_runQueue.pop_back();
            break;
        }
    context->queued = false;
}

// A context became due: the sleeping worker looks at the queue again, and so
// does a token holder waiting between paced runs.
void WakeWorkers() {
    if (Exe().signalWorker)
        Exe().signalWorker();
    if (Exe().wake)
        Exe().wake();
}

// Reaches queued contexts alone. One that is running is not in the queue; if it is a background
// context, NextDue sees s_quit when the run ends.
void WakeAllLocked(uint32_t time) {
    for (EventContext *c : s_runQueue)
        c->due = time;
}

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLe32(const void *data) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool IsPlayback(const EventContext *context) {
    return (context->flags & EVENT_CONTEXT_PLAYBACK) != 0;
}

void StopRecording(EventContext *context) {
    // With the flag and the file name cleared, RunContext does not save the log at exit, so a log
    // that failed midway is not written out.
    EvtRecClose(&context->record);
    context->recordFile.clear();
    context->recording = false;
}

void Record(EventContext *context, uint32_t id, uint32_t bytes, const void *data, bool live) {
    if (!context->recording)
        return;
    const void *payload = data;
    std::vector<uint8_t> masked;
    // The create data may hold a secret (the player's password): the log keeps zeros in its place.
    if (id == EVENT_CREATE && context->mask.bytes && bytes > 16) {
        masked.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + bytes);
        // The mask offset counts from the caller's create data, which follows the 16-byte head:
        // offset 8 and length 32 zero the bytes 24 to 55. The sum is 64 bits wide so that it
        // cannot wrap, and the loop stops at the end of the data. Handlers still get the original
        // bytes, as the copy alone is changed.
        uint64_t from = 16 + uint64_t(context->mask.offset);
        uint64_t to = from + context->mask.bytes;
        for (uint64_t i = from; i < to && i < bytes; ++i)
            masked[i] = 0;
        payload = masked.data();
    }
    if (!EvtRecWrite(&context->record, id, bytes, payload, live))
        StopRecording(context);
}

bool SignalIsSet(EventContext *context, uint32_t bit) {
    std::lock_guard<std::mutex> lock(context->signalLock);
    uint32_t word = bit / 32;
    // A bit beyond the end of the array counts as not set; EventSignal grows the array on demand.
    return word < context->signalBits.size() && (context->signalBits[word] & (1u << (bit % 32)));
}

void DispatchToHandlers(EventContext *context, uint32_t id, bool replayed, bool live, uint32_t bytes,
                        const void *data, void *extra) {
    uint32_t flags = (replayed ? EVENT_FLAG_REPLAYED : 0) | (live ? EVENT_FLAG_LIVE : 0);
    // The two origin bits show in the context's flags while its handlers run and are put back
    // afterwards, so a nested dispatch does not change what the outer one sees. Other bits that a
    // handler sets, such as the no-tick-wait bit, survive.
    uint32_t saved = context->flags & (EVENT_CONTEXT_REPLAYED | EVENT_CONTEXT_LIVE);
    context->flags = (context->flags & ~(EVENT_CONTEXT_REPLAYED | EVENT_CONTEXT_LIVE)) |
                     (replayed ? EVENT_CONTEXT_REPLAYED : 0) | (live ? EVENT_CONTEXT_LIVE : 0);
    EvtDispatchHandlers(context, id, flags, bytes, data, extra);
    context->flags = (context->flags & ~(EVENT_CONTEXT_REPLAYED | EVENT_CONTEXT_LIVE)) | saved;
}

void DispatchQueued(EventContext *context, const EvtQueuedEvent &event, bool replayed) {
    uint32_t id = event.id;
    uint32_t bytes = uint32_t(event.data.size());
    const uint8_t *data = event.data.data();
    EvtOsApply(id, bytes, data);
    void *extra = nullptr;
    const bool started = (context->flags & EVENT_CONTEXT_STARTED) != 0;
    // A replayed file's clock starts at its one create record of full size:
    // ticks before it and creates after it are damage, dropped with a line.
    if (replayed && ((id == EVENT_TICK && !started) || (id == EVENT_CREATE && (started || bytes < 16)))) {
        if (!context->orderLogged) {
            // Keeps the log to one line per context, however many records are dropped.
            context->orderLogged = true;
            LogMsgA(2, "Event log file out of order: record %u %s", id,
                    id == EVENT_TICK ? "before the create record" : "is not the first full create record");
        }
        return;
    }
    switch (id) {
        case EVENT_TICK:
            if (bytes >= 4)
                context->tickTime = TimeAdvanceContext(GetLe32(data));
            break;
        case EVENT_RENDER:
            // Keeps the order of a live frame: timers up to the tick time first, then the render
            // handlers. They receive the zeroed renderWords as extra, and a recorded
            // EVENT_RENDER_WORDS after this event is compared with what they leave there.
            EvtTimersRun(context, context->tickTime);
            context->longestWait = EVENT_LONGEST_WAIT_MS;
            context->renderWords[0] = context->renderWords[1] = 0;
            extra = context->renderWords;
            break;
        case EVENT_CREATE:
            if (bytes >= 16) {
                // Reads the head that CreateContext writes: file time low word, high word, then
                // milliseconds. The started flag set below is what lets RunContext produce ticks
                // from the next run on.
                uint64_t fileTime = uint64_t(GetLe32(data)) | (uint64_t(GetLe32(data + 4)) << 32);
                uint32_t ms = GetLe32(data + 8);
                TimeSetContext(fileTime ? fileTime : 1, ms);
                context->flags |= EVENT_CONTEXT_STARTED;
                context->tickTime = context->createTime = ms;
            }
            break;
        case EVENT_EXIT:
            context->flags |= EVENT_CONTEXT_EXITED;
            break;
        case EVENT_MARKER:
            context->flags |= EVENT_CONTEXT_MARKER;
            break;
        case EVENT_RENDER_WORDS:
            if (bytes >= 8 && (GetLe32(data) != context->renderWords[0] || GetLe32(data + 4) != context->renderWords[1])) {
                // The recorded pair goes first and the computed pair second: recorded 5, 7 against
                // computed 5, 9 gives the words 5, 7, 5, 9.
                uint8_t pair[16];
                memcpy(pair, data, 8);
                PutLe32(pair + 8, context->renderWords[0]);
                PutLe32(pair + 12, context->renderWords[1]);
                DispatchToHandlers(context, EVENT_RENDER_MISMATCH, replayed, event.live, sizeof(pair), pair, nullptr);
            }
            break;
        default:
            break;
    }
    // An event whose length does not match the fixed size of its id is left out of the log but can
    // still be dispatched below.
    if (id < EVT_REC_IDS && (EvtRecSizeOf(id) == EVT_REC_VARIABLE || EvtRecSizeOf(id) == bytes))
        Record(context, id, bytes, data, event.live);
    if (id < EVENTS)
        DispatchToHandlers(context, id, replayed, event.live, bytes, data, extra);
}

void DrainPosted(EventContext *context) {
    std::deque<EvtQueuedEvent> events;
    // Takes the whole batch at once, so events that handlers post during the loop wait for the
    // next drain.
    EvtQueueTakeAll(&context->posted, &events);
    for (const EvtQueuedEvent &event : events)
        DispatchQueued(context, event, false);
}

// Ends a context without an exit event in its queue, for a general quit or a finished playback.
// The flag makes RunContext destroy the context at the end of the same run, after the handlers
// have seen the exit.
void TakeExit(EventContext *context) {
    bool live = !IsPlayback(context);
    context->flags |= EVENT_CONTEXT_EXITED;
    Record(context, EVENT_EXIT, 0, nullptr, live);
    DispatchToHandlers(context, EVENT_EXIT, false, live, 0, nullptr, nullptr);
}

// Plays recorded events up to and including one render, then returns so that the scheduler can
// pace the frames. An event that has to wait stays at the front and is tried again on the next
// run.
void Replay(EventContext *context) {
    std::deque<EvtQueuedEvent> events;
    EvtQueueTakeAll(&context->stream, &events);
    while (!events.empty() && !(context->flags & EVENT_CONTEXT_EXITED)) {
        EvtQueuedEvent &event = events.front();
        bool endRun = false;
        switch (event.id) {
            case EVENT_TICK: {
                if (!(context->flags & EVENT_CONTEXT_NO_TICK_WAIT) && event.data.size() >= 4) {
                    // Compares the tick's place in the recording with the real time since this
                    // context began. With createTime 5000, tickTime 5100 and a tick of 50 the
                    // recorded time is 150 ms; if 120 ms have passed, the tick waits another 30
                    // ms, which NextDue takes from longestWait.
                    uint32_t recorded = context->tickTime + GetLe32(event.data.data()) - context->createTime;
                    uint32_t ran = context->now - context->begin;
                    if (int32_t(ran - recorded) < 0) {
                        context->flags |= EVENT_CONTEXT_TICK_WAIT;
                        context->longestWait = recorded - ran;
                        endRun = true;
                        break;
                    }
                }
                context->flags &= ~EVENT_CONTEXT_TICK_WAIT;
                DispatchQueued(context, event, true);
                events.pop_front();
                break;
            }
            case EVENT_EXIT:
            case EVENT_CREATE_DATA:
            case EVENT_MARKER:
                events.pop_front();  // the context makes these itself
                break;
            case EVENT_RENDER:
                // Events posted during playback are handled ahead of the frame, as in a live run,
                // and an exit among them cancels the render.
                DrainPosted(context);
                if (!(context->flags & EVENT_CONTEXT_EXITED))
                    DispatchQueued(context, event, true);
                events.pop_front();
                endRun = true;  // one frame per run
                break;
            case EVENT_WAIT_SIGNAL: {
                uint32_t bit = event.data.size() >= 4 ? GetLe32(event.data.data()) : 0;
                bool set = SignalIsSet(context, bit);
                {
                    // EventSignal on another thread reads the wait bit under this lock.
                    std::lock_guard<std::mutex> lock(context->signalLock);
                    context->waitBit = set ? 0 : bit;
                }
                // A recorded signal holds the playback until EventSignal has set the same bit
                // here, so later events do not overtake the work they depended on.
                if (!set) {
                    endRun = true;
                    break;
                }
                DispatchQueued(context, event, true);
                events.pop_front();
                break;
            }
            default:
                DispatchQueued(context, event, true);
                events.pop_front();
                break;
        }
        if (endRun)
            break;
    }
    // Events not yet played go back before the player is asked for more. Once Feed returns false
    // the player is deleted, and the following runs work off what is left in the stream.
    EvtQueuePutBack(&context->stream, &events);
    if (context->player && !context->player->Feed()) {
        delete context->player;
        context->player = nullptr;
    }
}

void CrashSection(ErrReport *report, void *arg) {
    auto *context = static_cast<EventContext *>(arg);
    uint32_t seconds = (context->now - context->begin) / 1000;
    ErrReportTitle(report, "Game Context");
    ErrReportPrintf(report, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->mapId,
                    context->flags.load(), seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// One run of a context; false when it has ended (and is destroyed).
bool RunContext(EventContext *context, uint32_t now) {
    if (now - context->intervalStart > EVT_STATS_INTERVAL_MS) {
        // The load comes from the interval before the one just closed: 500000 us of busy time is
        // 500 ms, and 500 / 2000 gives 0.25. The counters move on afterwards, so the new interval
        // starts from zero.
        context->load = float(context->busyPreviousUs / 1000) / float(EVT_STATS_INTERVAL_MS);
        context->busyPreviousUs = context->busyCurrentUs;
        context->busyCurrentUs = 0;
        context->intervalStart = now;
    }
    uint64_t startUs = Exe().preciseUs();
    int32_t diff = int32_t(now - context->now);
    // A clock that stood still or went back counts as 0 ms, and a long gap is cut to
    // EVENT_LONGEST_WAIT_MS, so a stall does not reach the handlers as one huge tick.
    uint32_t elapsed = diff < 1 ? 0 : diff > int32_t(EVENT_LONGEST_WAIT_MS - 1) ? EVENT_LONGEST_WAIT_MS : uint32_t(diff);
    context->now = now;
    // Makes this context the current one, which is how EvtGetContext finds it when a handler calls
    // the API. EventSchedulerIdle clears it after the pass.
    PropContextSet(context->property);

    bool interactive = (context->flags & EVENT_CONTEXT_INTERACTIVE) != 0;
    if (interactive) {
        ErrSetThreadCrashSection(CrashSection, context);
        EvtOsDrain(context);
    }
    bool quit;
    {
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        // Copied under the lock and tested after its release, because the handlers run below must
        // not be called with the lock held.
        quit = s_quit;
    }
    bool live = !IsPlayback(context);
    // The order of the cases matters. A quit ends even a playback; recorded events are used up
    // before the end of a playback counts as an exit; and a live context that has not started
    // drains its queue, where the create event waits, so its first frame comes with a later run.
    if (quit) {
        TakeExit(context);
    } else if (context->player || !EvtQueueIsEmpty(&context->stream)) {
        Replay(context);
    } else if (IsPlayback(context) && (context->flags & EVENT_CONTEXT_EXIT_AT_END)) {
        TakeExit(context);
    } else if (context->flags & EVENT_CONTEXT_STARTED) {
        context->tickTime = TimeAdvanceContext(elapsed);
        uint8_t word[4];
        PutLe32(word, elapsed);
        Record(context, EVENT_TICK, 4, word, live);
        DispatchToHandlers(context, EVENT_TICK, false, live, 4, word, nullptr);
        DrainPosted(context);
        if (!(context->flags & EVENT_CONTEXT_EXITED)) {
            EvtTimersRun(context, context->tickTime);
            context->longestWait = EVENT_LONGEST_WAIT_MS;
            context->renderWords[0] = context->renderWords[1] = 0;
            Record(context, EVENT_RENDER, 4, word, live);
            DispatchToHandlers(context, EVENT_RENDER, false, live, 4, word, context->renderWords);
            uint8_t words[8];
            PutLe32(words, context->renderWords[0]);
            PutLe32(words + 4, context->renderWords[1]);
            // Written after the handlers have filled the words, so that a playback can compare its
            // own results with them.
            Record(context, EVENT_RENDER_WORDS, 8, words, live);
        }
    } else {
        DrainPosted(context);
    }
    if (interactive)
        ErrSetThreadCrashSection(nullptr, nullptr);

    if (context->flags & EVENT_CONTEXT_EXITED) {
        // The log has to be saved before the property context is destroyed, since that closes the
        // record and deletes this context. The caller must not touch the pointer after a false
        // result.
        if (interactive && context->recording && !context->recordFile.empty())
            if (!EvtRecSave(context->record, context->recordFile.c_str()))
                LogMsgA(2, "Event log could not be saved");
        PropContextDestroy(context->property);
        return false;
    }
    context->busyCurrentUs += Exe().preciseUs() - startUs;
    return true;
}

// Expects s_lock to be held. An interactive context gets the rest of its period in whole
// milliseconds, 8400 us giving 8; a background context gets the first case below that applies.
uint32_t NextDue(EventContext *context, int64_t remainingUs) {
    uint32_t now = context->now;
    if (context->flags & EVENT_CONTEXT_INTERACTIVE)
        return now + (remainingUs > 0 ? uint32_t(remainingUs / 1000) : 0);
    if (s_quit)
        return now;
    // The tick wait and the signal wait are tested before the stream because the event they hold
    // back still sits in it; the other order would report the context as due at once and make it
    // spin.
    if (context->flags & EVENT_CONTEXT_TICK_WAIT)
        return now + context->longestWait;
    if (context->waitBit && !SignalIsSet(context, context->waitBit))
        return now + EVENT_LONGEST_WAIT_MS;
    if (!EvtQueueIsEmpty(&context->stream))
        return now;
    if (context->player)
        return now + EVENT_LONGEST_WAIT_MS;
    if (!EvtQueueIsEmpty(&context->posted))
        return now;
    int32_t delta = 0;
    if (EvtTimersEarliest(context, context->tickTime, &delta) && delta < int32_t(context->longestWait))
        return now + uint32_t(delta);
    return now + context->longestWait;
}

// Slot 3 of a property context is the event context.
void *ContextCreateProc() {
    // The count covers contexts from their allocation on, even before they are queued. The first
    // one switches the time source to context mode and registers the idle proc; ContextDestroyProc
    // undoes both with the last one.
    auto *context = new EventContext();
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    if (s_contextCount++ == 0) {
        TimeSetModeContext();
        if (Exe().startReports)
            Exe().startReports();
        Exe().registerIdle(EventSchedulerIdle);
    }
    return context;
}

void ContextDestroyProc(void *value) {
    auto *context = static_cast<EventContext *>(value);
    if (context->flags & EVENT_CONTEXT_INTERACTIVE) {
        // The proc is taken out under the lock and called without it, so it runs once at most and
        // may itself use the scheduler.
        EventDeviceReleaseProc release;
        {
            std::lock_guard<std::recursive_mutex> lock(s_lock);
            release = s_deviceRelease;
            s_deviceRelease = nullptr;
        }
        if (release)
            release();
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        // The end of an interactive context ends the others too: they become due now and find
        // s_quit set on their next run.
        if (!s_quit) {
            s_quit = true;
            WakeAllLocked(context->now);
            WakeWorkers();
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        // A context that ended in its own run has already been taken off the queue by the
        // scheduler.
        if (context->queued)
            QueueRemove(context);
    }
    delete context->player;
    context->player = nullptr;
    EvtRecClose(&context->record);
    delete context;

    std::lock_guard<std::recursive_mutex> lock(s_lock);
    ASSERTMSG(s_contextCount, "s_contextCount");
    // Counted down after the delete, so the shutdown request is made when no context is left.
    if (--s_contextCount == 0) {
        Exe().unregisterIdle(EventSchedulerIdle);
        TimeSetModeSystem();
        Exe().requestShutdown();
    }
}

// Registers the two procs during static initialization, before a context can be created through
// the property system; the comma expression exists to give the initializer a value.
const bool s_registered = (PropRegisterCreateProc(PROP_SLOT_EVENT, ContextCreateProc),
                           PropRegisterDestroyProc(PROP_SLOT_EVENT, ContextDestroyProc), true);

EventContext *CreateContext(uint32_t flags, EventHandler createHandler, uint32_t bytes, const void *data,
                            EvtPlayer *player, const char16_t *recordFile, const EventRecordMask *mask) {
    (void)s_registered;
    // The new property context is current during the setup, and the caller's one is put back at
    // the end.
    PropContext *previous = PropContextGet();
    PropContext *property = PropContextCreate((flags & EVENT_CONTEXT_INTERACTIVE) ? PROP_CONTEXT_INTERACTIVE : 0);
    ASSERTMSG(property, "property");
    PropContextSet(property);
    auto *context = static_cast<EventContext *>(property->slots[PROP_SLOT_EVENT]);
    ASSERTMSG(context, "property");
    context->longestWait = EVENT_LONGEST_WAIT_MS;
    context->flags = flags;
    context->property = property;
    context->now = context->begin = context->intervalStart = Exe().systemMs();
    // Events posted to a playback context are not marked live, which tells its handlers apart what
    // is real input.
    context->posted.markLive = !(flags & EVENT_CONTEXT_PLAYBACK);
    {
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        context->sequence = NextSequence();
        context->due = context->now;
    }
    if (recordFile && *recordFile) {
        context->recordFile.assign(recordFile);
        context->record.limit = EVT_REC_CLIENT_LIMIT;
        context->recording = true;
        if (mask)
            context->mask = *mask;
    }
    if (player) {
        std::u16string error;
        // A successful Attach hands the player to the context, which deletes it when it is used up
        // or when the context is destroyed. On failure it is deleted here, and the error text is
        // logged with characters beyond ASCII turned into question marks.
        if (player->Attach(context, &error)) {
            context->player = player;
        } else {
            // The playback ends in order: the context finds nothing to replay and exits.
            std::string narrow;
            for (char16_t c : error)
                narrow.push_back(c < 0x80 ? char(c) : '?');
            LogMsgA(2, "%s", narrow.c_str());
            delete player;
        }
    }
    // The create handler is an ordinary handler of EVENT_CREATE. A live context gets that event
    // posted below, with the caller's data behind the 16-byte head; a playback gets it from the
    // recording.
    EvtHandlerAdd(context, EVENT_CREATE, createHandler, 0);
    if (!(flags & EVENT_CONTEXT_PLAYBACK)) {
        uint8_t head[16];
        uint64_t fileTime = Exe().fileTime();
        PutLe32(head, uint32_t(fileTime));
        PutLe32(head + 4, uint32_t(fileTime >> 32));
        PutLe32(head + 8, context->now);
        PutLe32(head + 12, 0);
        EvtQueuePost(&context->posted, EVENT_CREATE, sizeof(head), head, bytes, data);
    }
    PropContextSet(previous);

    bool queued = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        // After a quit no context is queued any more: the new one is destroyed and the caller gets
        // null.
        if (!s_quit) {
            QueueInsert(context);
            queued = true;
        }
    }
    if (!queued) {
        PropContextDestroy(property);
        PropContextSet(previous);
        return nullptr;
    }
    WakeWorkers();
    return context;
}

}  // namespace

EventContext *EvtGetContext() {
    return static_cast<EventContext *>(PropGetValue(PROP_SLOT_EVENT));
}

void EvtWake(EventContext *context, uint32_t time) {
    {
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        // A wake can bring the due time forward but not push it back. The fresh sequence number
        // places the context behind others due at the same time and defers it to the next
        // scheduler pass. During the context's own run the new time lasts until NextDue replaces
        // it, and for background contexts that looks at the queues itself.
        if (int32_t(time - context->due) >= 1)
            return;
        context->sequence = NextSequence();
        context->due = time;
    }
    WakeWorkers();
}

EventContext *EventContextCreate(EventHandler createHandler, uint32_t bytes, const void *data,
                                 const char16_t *recordFile, const EventRecordMask *mask) {
    ASSERTMSG(!PropContextGet(), "!PropContextGet()");
    ASSERTMSG(createHandler, "createHandler");
    return CreateContext(EVENT_CONTEXT_INTERACTIVE, createHandler, bytes, data, nullptr, recordFile, mask);
}

EventContext *EventContextCreatePlayback(EventHandler createHandler, const char16_t *recordFile) {
    ASSERTMSG(!PropContextGet() || PropContextGet() == GetContextSafe(), "PropIsDefault()");
    ASSERTMSG(createHandler, "createHandler");
    ASSERTMSG(recordFile, "recordFilename");
    // The player belongs to CreateContext from here on. A playback is not recorded again and exits
    // when its stream runs out.
    return CreateContext(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_EXIT_AT_END,
                         createHandler, 0, nullptr, new EvtPlayer(recordFile), nullptr, nullptr);
}

EventContext *EventContextCreateBackground(EventHandler createHandler, uint32_t bytes, const void *data) {
    ASSERTMSG(!PropContextGet(), "!PropContextGet()");
    ASSERTMSG(createHandler, "createHandler");
    return CreateContext(0, createHandler, bytes, data, nullptr, nullptr, nullptr);
}

EventContext *EventContextGetActive() {
    return EvtGetContext();
}

bool EventContextIsPlayback() {
    EventContext *context = EvtGetContext();
    return context && IsPlayback(context);
}

uint32_t EventContextGetFlags(const EventContext *context) {
    ASSERTMSG(context, "context");
    return context->flags.load();
}

float EventContextGetLoad(const EventContext *context) {
    ASSERTMSG(context, "context");
    return context->load;
}

void EventQuit() {
    // A quit asked for by replayed handlers is ignored, so the playback goes on to the end of its
    // log.
    if (EventContextIsPlayback())
        return;
    bool shutdown = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s_lock);
        s_quit = true;
        // With contexts alive, destroying the last of them requests the shutdown. Without any,
        // nothing else would, so it is requested here.
        if (s_contextCount)
            WakeAllLocked(Exe().systemMs());
        else
            shutdown = true;
    }
    if (shutdown)
        Exe().requestShutdown();
    else
        WakeWorkers();
}

bool EventIsQuitting() {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    return s_quit;
}

void EventPostExit() {
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    EvtQueuePost(&context->posted, EVENT_EXIT, 0, nullptr);
    EvtWake(context, Exe().systemMs());
}

void EventSignal(EventContext *context, uint32_t bit) {
    ASSERTMSG(context, "context");
    // A playback does not post the signal, because the event is already in its stream; it just
    // notes that the bit is set and wakes the context if Replay is waiting for that bit. A live
    // context posts the event, and its record is what a later playback waits at.
    if (IsPlayback(context)) {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(context->signalLock);
            // Bit 37, for example, is bit 5 of word 1, so the array needs two words.
            uint32_t word = bit / 32;
            if (context->signalBits.size() <= word)
                context->signalBits.resize(word + 1, 0);
            context->signalBits[word] |= 1u << (bit % 32);
            wake = context->waitBit == bit;
        }
        if (wake)
            EvtWake(context, Exe().systemMs());
        return;
    }
    uint8_t word[4];
    PutLe32(word, bit);
    EvtQueuePost(&context->posted, EVENT_WAIT_SIGNAL, 4, word);
    EvtWake(context, Exe().systemMs());
}

void EventSetNoTickWait() {
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    // Makes Replay skip the comparison with the real clock, so ticks are played as fast as the
    // runs come.
    context->flags |= EVENT_CONTEXT_NO_TICK_WAIT;
}

void EventSetDeviceReleaseProc(EventDeviceReleaseProc proc) {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    s_deviceRelease = proc;
}

void EventRegister(uint32_t id, EventHandler handler, int32_t priority) {
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    EvtHandlerAdd(context, id, handler, priority);
}

void EventUnregister(uint32_t id, EventHandler handler) {
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    EvtHandlerRemove(context, id, handler);
}

bool EventPost(EventContext *context, uint32_t origin, uint32_t code, const void *data, uint32_t bytes) {
    ASSERTMSG(context, "contextPtr");
    {
        // Tested first so that a closed queue is reported as a failure for a playback too, ahead
        // of the early success below.
        std::lock_guard<std::mutex> lock(context->posted.lock);
        if (context->posted.closed)
            return false;
    }
    if (IsPlayback(context) && origin == 0)
        return true;  // network results are in the log already
    if (!EvtQueuePostMessage(&context->posted, origin, code, data, bytes))
        return false;
    // An interactive context is not woken, since it drains its queue on its regular runs; a
    // background one could otherwise sleep until its next timer.
    if (!(context->flags & EVENT_CONTEXT_INTERACTIVE))
        EvtWake(context, Exe().systemMs());
    return true;
}

bool EventStreamWrite(EventContext *context, const void *bytes, uint32_t *count) {
    ASSERTMSG(context, "contextPtr");
    bool ok = EvtQueueStreamWrite(&context->stream, static_cast<const uint8_t *>(bytes), count);
    EvtWake(context, Exe().systemMs());
    return ok;
}

uint32_t EventGetTickRate() {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    return s_tickRate;
}

void EventSetTickRate(uint32_t rate) {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    if (s_tickRate == rate)
        return;
    s_tickRate = rate;
    // 1000000 / 30 = 33333 us for a rate of 30; a rate of 0 turns pacing off and avoids the
    // division.
    s_periodUs = rate ? 1000000ull / rate : 0;
    if (Exe().wake)
        Exe().wake();  // a shorter period may end the current wait sooner
}

namespace {

// How long the token holder of an interactive pass may wait, in us: until the
// first paced context pinned to it is within the spin margin of its next run,
// or another context falls due. Under the scheduler lock.
int64_t PacedWaitUs(uint32_t worker) {
    constexpr int64_t EVT_WAIT_CAP_US = 100000;
    int64_t wait = EVT_WAIT_CAP_US;
    uint64_t nowUs = Exe().preciseUs();
    uint32_t nowMs = Exe().systemMs();
    for (const EventContext *c : s_runQueue) {
        int64_t until;
        if (c->flags & EVENT_CONTEXT_INTERACTIVE) {
            // A context pinned to another worker is that worker's concern; one not yet pinned may
            // still be taken here.
            if (c->worker && c->worker != worker)
                continue;
            if (!s_periodUs)
                return 0;  // unpaced: runs as often as it can
            // With a period of 16666 us and the last run 10000 us ago this gives 16666 - 10000 -
            // 250 = 6416 us. An overdue context gives a negative value, which the final max turns
            // into no wait.
            until = int64_t(s_periodUs) - int64_t(nowUs - c->lastPacedUs) - EVT_SPIN_US;
        } else {
            until = int64_t(int32_t(c->due - nowMs)) * 1000;
        }
        wait = std::min(wait, until);
    }
    return std::max<int64_t>(wait, 0);
}

}  // namespace

uint32_t EventSchedulerIdle(uint32_t time, uint32_t worker) {
    ASSERTMSG(worker, "threadId");
    ErrCrashThreadInit();
    // Contexts queued or woken from now on get a higher number than this, which marks them as
    // belonging to the next pass.
    uint32_t pass = NextSequence();
    bool interactivePass = false;
    bool nextDueSet = false;
    uint32_t nextDue = 0xFFFFFFFF;
    uint32_t result = 0xFFFFFFFF;
    int64_t waitUs = 0;
    {
        std::unique_lock<std::recursive_mutex> lock(s_lock);
        while (EventContext *p = QueueFirst()) {
            bool interactive = (p->flags & EVENT_CONTEXT_INTERACTIVE) != 0;
            uint32_t t;
            if (interactive) {
                // The first worker to take an interactive context keeps it for good. Another
                // worker that finds it at the head of the queue backs off with a result of 1.
                if (p->worker && p->worker != worker) {
                    result = 1;
                    break;
                }
                p->worker = worker;
                interactivePass = true;
                result = 0;
                t = time;
            } else {
                t = Exe().systemMs();
            }
            // Stops at a context that is not due or whose sequence is newer than this pass. As a
            // finished run gets a fresh number, a context that is due again at once cannot keep
            // the loop going.
            if (int32_t(pass - p->sequence) < 1 || int32_t(t - p->due) < 0) {
                int32_t wait = int32_t(p->due - t);
                if (wait > 0)
                    result = (interactivePass && !s_periodUs) ? 0 : uint32_t(wait);
                else
                    result = 0;
                break;
            }
            int64_t remaining = 0;
            if (s_periodUs && interactivePass) {
                remaining = int64_t(s_periodUs) - int64_t(Exe().preciseUs() - p->lastPacedUs);
                // Too early for the busy loop below, so the pass ends here and the wait after the
                // loop covers the time.
                if (remaining > EVT_SPIN_US) {
                    result = 1;
                    break;
                }
                while (remaining > 0)
                    remaining = int64_t(s_periodUs) - int64_t(Exe().preciseUs() - p->lastPacedUs);
                // Ticks keep to their schedule: a late wake-up shortens the next
                // period instead of moving every later tick. A context a whole
                // period behind (a stall) starts a new schedule rather than
                // running a burst of ticks.
                uint64_t nowUs = Exe().preciseUs();
                uint64_t scheduled = p->lastPacedUs + s_periodUs;
                // With a period of 16666 and a last run at 1000000 the schedule says 1016666. A
                // start at 1017000 is 334 late and keeps 1016666; a start at 1040000 is more than
                // a period late and becomes the new base.
                p->lastPacedUs = nowUs - scheduled < s_periodUs ? scheduled : nowUs;
            }
            // Taken off the queue before the lock is released, so no other worker can run the same
            // context meanwhile.
            QueueRemove(p);
            lock.unlock();
            ErrHangWatchEnter(u"W9xWorker");
            bool goesOn = RunContext(p, t);
            ErrHangWatchLeave();
            lock.lock();
            // After a false result the context is already deleted, so p is used in this branch
            // alone.
            if (goesOn) {
                if (s_periodUs && interactive)
                    remaining = int64_t(s_periodUs) - int64_t(Exe().preciseUs() - p->lastPacedUs);
                p->sequence = NextSequence();
                p->due = NextDue(p, remaining);
                QueueInsert(p);
            }
            if (interactivePass) {
                if (goesOn && s_periodUs && remaining > 0)
                    result = uint32_t(remaining / 1000);
            } else if (EventContext *first = QueueFirst()) {
                // Remembers when the next background context is due, so that the worker's sleep
                // can be shortened to it.
                nextDueSet = true;
                nextDue = first->due;
            }
        }
        // Worked out while the lock is still held, because it walks the run queue; the wait itself
        // happens after the release.
        if (interactivePass && result)
            waitUs = PacedWaitUs(worker);
    }
    PropContextSet(nullptr);
    // An interactive pass never returns a wait: the worker keeps the idle
    // token. It waits here instead, for real, until the spin margin before
    // the next paced run, or until a wake.
    if (interactivePass && result) {
        if (waitUs > 0) {
            // The wait hook takes microseconds. The fallback sleeps in whole milliseconds and at
            // least 1, so 400 us become 1 ms.
            if (Exe().wait)
                Exe().wait(uint32_t(waitUs));
            else
                Exe().sleep(uint32_t(std::max<int64_t>(waitUs / 1000, 1)));
        }
        result = 0;
    }
    if (nextDueSet) {
        // Measured from the time the pass was called with, and capped at 16 ms: a context due in
        // 40 ms gives 16, one due in 5 ms gives 5, an overdue one 0.
        int32_t wait = int32_t(nextDue - time);
        if (wait <= 0)
            result = 0;
        else
            result = std::min({result, uint32_t(wait), 16u});
    }
    ASSERTMSG(!interactivePass || !result, "!isInteractive || !sleep");
    return result;
}

void EventSchedulerReset() {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    // Resetting is allowed once the contexts are gone, when the run queue is empty too. The
    // sequence counter simply goes on.
    ASSERT(!s_contextCount);
    s_quit = false;
    s_tickRate = 0;
    s_periodUs = 0;
    s_deviceRelease = nullptr;
}
