/*
 * Formats each message into a stack buffer, cutting overlong text, before the observer and then
 * the log receive it.
 */
#include "base/rtl/exe/exelog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "base/rtl/rtllog.h"

static std::atomic<ExeLogObserver> s_observer{nullptr};

void ExeLogSetObserver(ExeLogObserver observer) {
    s_observer.store(observer);
}

void ExeLogMsg(int severity, const char *format, ...) {
    char text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (ExeLogObserver observer = s_observer.load())
        observer(severity, text);
    // Going through "%s" keeps percent signs in text from being read as conversions.
    LogMsgA(severity, "%s", text);
}
