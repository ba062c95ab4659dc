/*
 * Formats log messages, optionally drops recent repeats, and passes the text to a small table of
 * sinks. One sink, installed while a reader is open, stores lines in a list where readers sit as
 * nodes among the lines; a reader's position marks what it has read, and lines ahead of the first
 * reader are freed. The sink table, lines and throttle entries share one LogState and are used
 * under its lock.
 */
#include "base/rtl/rtllog.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/os/oslock.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"

#include <new>

namespace {

// Shares LogNode::kind with severities, so no severity may equal it: Prune and LogQueueRead would
// take such a line for a reader.
constexpr uint32_t LOG_NODE_READER = 4;
constexpr int LOG_NUM_SINKS = 4;

using LogSinkProc = void (*)(int severity, const char16_t *text);

struct LogNode {
    TLink link;
    uint32_t kind;  // a line's severity, or LOG_NODE_READER
};

struct LogLine : LogNode {
    char16_t *Text() { return reinterpret_cast<char16_t *>(this + 1); }
};

}  // namespace

struct LogQueue : LogNode {
    uint32_t spare;
    uint32_t returned;  // the line just after the reader was the last one returned
};

namespace {

struct ThrottleEntry {
    TLink link;
    const char *file;
    int line;
    uint32_t time;
    char16_t *Text() { return reinterpret_cast<char16_t *>(this + 1); }
};

struct LogState {
    CRITICAL_SECTION lock;
    LogSinkProc sinks[LOG_NUM_SINKS] = {};
    TList<LogNode> lines{LIST_LINK_OFFSET(LogNode, link)};
    TList<ThrottleEntry> throttle{LIST_LINK_OFFSET(ThrottleEntry, link)};
    uint32_t queueCount = 0;
};

// Built on first use so logging works from any static initialiser.
LogState &State() {
    static LogState *s_state = new LogState;
    return *s_state;
}

void QueueSink(int severity, const char16_t *text) {
    LogState &state = State();
    uint32_t bytes = StrBytes(text);
    // One block holds the header with the text right behind it. It is filled before the lock is
    // taken, which covers only the linking.
    void *block = MemAlloc(sizeof(LogLine) + bytes, 0, __FILE__, __LINE__);
    auto *line = new (block) LogLine;
    line->kind = uint32_t(severity);
    memcpy(line->Text(), text, bytes);
    CCritSectLock lock(&state.lock);
    state.lines.LinkTail(line);
}

void FreeLine(LogLine *line) {
    // The TLink destructor takes the line out of the list, so Prune finds a new head next time.
    // Callers hold the state lock.
    line->~LogLine();
    MemFree(line);
}

// Frees lines every open reader has passed.
void Prune(LogState &state) {
    for (LogNode *head; (head = state.lines.Head()) && head->kind != LOG_NODE_READER;)
        FreeLine(static_cast<LogLine *>(head));
}

void Dispatch(int severity, const char16_t *text) {
    LogState &state = State();
    LogSinkProc sinks[LOG_NUM_SINKS];
    {
        CCritSectLock lock(&state.lock);
        // Sinks are called from this copy with the lock released; QueueSink takes it itself. A
        // change to the table counts from the next message.
        memcpy(sinks, state.sinks, sizeof(sinks));
    }
    for (LogSinkProc sink : sinks) {
        if (sink)
            sink(severity, text);
    }
}

void CheckArgs(int severity, const void *format) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

void Widen(char16_t *dest, const char *text) {
    // Here %S takes a narrow string. Passing text as an argument keeps percent signs in it from
    // being formatted again.
    StrPrintf(dest, LOG_MAX_CHARS, u"%S", text);
}

bool IsThrottled(const char *file, int line, const char16_t *text) {
    LogState &state = State();
    CCritSectLock lock(&state.lock);
    uint32_t now = TimeGetMs();
    // Entries are appended in time order, so the first fresh one ends the expiry. The unsigned
    // difference survives a clock wrap: now 5 and time 0xFFFFFFFB give 10.
    for (ThrottleEntry *entry; (entry = state.throttle.Head()) && now - entry->time >= LOG_THROTTLE_MS;) {
        entry->~ThrottleEntry();
        MemFree(entry);
    }
    for (ThrottleEntry *entry = state.throttle.Head(); entry; entry = state.throttle.Next(entry)) {
        // The file is compared by address, the text by content. A hit leaves entry->time alone, so
        // a steadily repeated message gets through again once LOG_THROTTLE_MS has passed.
        if (entry->file == file && entry->line == line && !StrCmp(entry->Text(), text))
            return true;
    }
    uint32_t bytes = StrBytes(text);
    void *block = MemAlloc(sizeof(ThrottleEntry) + bytes, 0, __FILE__, __LINE__);
    auto *entry = new (block) ThrottleEntry;
    entry->file = file;
    entry->line = line;
    entry->time = now;
    memcpy(entry->Text(), text, bytes);
    state.throttle.LinkTail(entry);
    return false;
}

}  // namespace

void LogMsgV(int severity, const char16_t *format, va_list args) {
    CheckArgs(severity, format);
    char16_t text[LOG_MAX_CHARS];
    StrVPrintf(text, LOG_MAX_CHARS, format, args);
    Dispatch(severity, text);
}

void LogMsg(int severity, const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgA(int severity, const char *format, ...) {
    CheckArgs(severity, format);
    char narrow[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintfA(narrow, LOG_MAX_CHARS, format, args);
    va_end(args);
    char16_t text[LOG_MAX_CHARS];
    Widen(text, narrow);
    Dispatch(severity, text);
}

void LogMsgThrottled(int severity, const char *file, int line, const char16_t *format, ...) {
    CheckArgs(severity, format);
    char16_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, LOG_MAX_CHARS, format, args);
    va_end(args);
    // Throttling compares the finished text, so the same call with other arguments counts as a new
    // message.
    if (!IsThrottled(file, line, text))
        Dispatch(severity, text);
}

void LogMsgThrottledA(int severity, const char *file, int line, const char *format, ...) {
    CheckArgs(severity, format);
    char narrow[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintfA(narrow, LOG_MAX_CHARS, format, args);
    va_end(args);
    char16_t text[LOG_MAX_CHARS];
    Widen(text, narrow);
    if (!IsThrottled(file, line, text))
        Dispatch(severity, text);
}

void LogThrottleReset() {
    LogState &state = State();
    CCritSectLock lock(&state.lock);
    while (ThrottleEntry *entry = state.throttle.Head()) {
        entry->~ThrottleEntry();
        MemFree(entry);
    }
}

HLogQueue LogQueueCreate(uint32_t flags) {
    LogState &state = State();
    void *block = MemAlloc(sizeof(LogQueue), 0, __FILE__, __LINE__);
    auto *queue = new (block) LogQueue;
    queue->kind = LOG_NODE_READER;
    queue->spare = 0;
    queue->returned = 0;
    CCritSectLock lock(&state.lock);
    // At the head the reader also gets lines still kept for other readers; at the tail it gets
    // only later ones.
    state.lines.Link(queue, (flags & LOG_QUEUE_FROM_START) ? LIST_LINK_AFTER : LIST_LINK_BEFORE, nullptr);
    // Only the first reader installs QueueSink, so a message is stored once however many readers
    // are open.
    if (!state.queueCount++) {
        for (LogSinkProc &sink : state.sinks) {
            if (!sink) {
                sink = QueueSink;
                break;
            }
        }
    }
    return queue;
}

const char16_t *LogQueueRead(HLogQueue queue, int *severity) {
    ASSERT(queue);
    LogState &state = State();
    CCritSectLock lock(&state.lock);
    LogNode *result = nullptr;
    for (LogNode *node = state.lines.Next(queue); node; node = state.lines.Next(node)) {
        if (node->kind == LOG_NODE_READER)
            continue;
        // Steps over the line handed out last time. With R A B the first read returns A and sets
        // returned; the second skips A, returns B and leaves A R B, after which Prune can free A.
        if (queue->returned) {
            queue->returned = 0;  // returned by the previous read
            continue;
        }
        result = node;
        break;
    }
    // Parking the reader just before the result makes Prune stop there, so the returned text stays
    // valid until this queue is read again or destroyed. Without a result the reader goes to the
    // tail.
    state.lines.Link(queue, LIST_LINK_BEFORE, result);
    Prune(state);
    if (!result) {
        queue->returned = 0;
        if (severity)
            *severity = int(LOG_NODE_READER);
        return nullptr;
    }
    queue->returned = 1;
    if (severity)
        *severity = int(result->kind);
    return static_cast<LogLine *>(result)->Text();
}

void LogQueueDestroy(HLogQueue queue) {
    ASSERTMSG(queue, "logQ");
    LogState &state = State();
    CCritSectLock lock(&state.lock);
    // Unlinks the reader, which must happen before Prune or it would still hold its lines back.
    // After the last reader, Prune empties the list.
    queue->~LogQueue();
    MemFree(queue);
    Prune(state);
    if (!--state.queueCount) {
        for (LogSinkProc &sink : state.sinks) {
            if (sink == QueueSink)
                sink = nullptr;
        }
    }
}
