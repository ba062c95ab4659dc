// Windows side of the assertion routine: one report line on the standard
// error (and the debugger's output), then the process ends with exit code 1
// without running exit-time clean-up.
#include "base/os/exe/errdump/ederror.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

static std::atomic<ErrAssertReportProc> s_reporter{nullptr};

void ErrSetAssertReporter(ErrAssertReportProc proc) {
    s_reporter.store(proc);
}

void ErrAssert(const char *expr, const char *file, int line) {
    if (ErrAssertReportProc proc = s_reporter.load()) {
        proc(expr, file, line);
    } else {
        char text[1400];
        snprintf(text, sizeof(text), "%s(%d): assertion failed: %s\n", file, line, expr);
        OutputDebugStringA(text);
        fputs(text, stderr);
        fflush(stderr);
    }
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);
}

void ErrFatalA(const char *file, int line, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrAssert(text, file, line);
}
