// Logging: a message with a severity is formatted into at most 1024
// characters and handed to the registered sinks. The one sink is the log
// queue, a shared time-ordered list of recent lines from which any number of
// readers read at their own pace; lines are freed once every reader passed.
#pragma once
#include <cstdarg>
#include <cstdint>

inline constexpr int LOG_NUM_LOGTYPES = 4;
inline constexpr int LOG_MAX_CHARS = 1024;
inline constexpr uint32_t LOG_THROTTLE_MS = 10000;

// LogQueueCreate flag: start before every line still held (else after the newest).
inline constexpr uint32_t LOG_QUEUE_FROM_START = 1;

struct LogQueue;
using HLogQueue = LogQueue *;

void LogMsg(int severity, const char16_t *format, ...);
void LogMsgA(int severity, const char *format, ...);
void LogMsgV(int severity, const char16_t *format, va_list args);
// Drops a repeat of the same text from the same source line within 10 s.
void LogMsgThrottled(int severity, const char *file, int line, const char16_t *format, ...);
void LogMsgThrottledA(int severity, const char *file, int line, const char *format, ...);
// Forgets the lines held back so far (a test that looks for a throttled
// line starts from none, whatever ran before it).
void LogThrottleReset();

#define LOG_THROTTLED(severity, ...) LogMsgThrottled((severity), __FILE__, __LINE__, __VA_ARGS__)
#define LOG_THROTTLED_A(severity, ...) LogMsgThrottledA((severity), __FILE__, __LINE__, __VA_ARGS__)

HLogQueue LogQueueCreate(uint32_t flags);
// Next line for this queue, or null (severity 4) when it has read everything.
// The text stays valid until the queue's next read or its destruction.
const char16_t *LogQueueRead(HLogQueue queue, int *severity);
void LogQueueDestroy(HLogQueue queue);
