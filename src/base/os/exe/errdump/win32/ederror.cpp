// Windows side of the assertion routine: one report line and the stack
// trace from the assertion up through the failing check, on the standard
// error (and the debugger's output), then the process ends with exit code 1
// without running exit-time clean-up.
#include "base/os/exe/errdump/ederror.h"

#include "base/os/exe/errdump/win32/edtrace.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

static std::atomic<ErrAssertReportProc> s_reporter{nullptr};

void ErrSetAssertReporter(ErrAssertReportProc proc) {
    s_reporter.store(proc);
}

// The trace's text lives in pages of its own: the heap may be what broke.
static void WriteTrace(const CONTEXT &context) {
    const size_t bytes = 16384;
    auto *trace = static_cast<char *>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!trace)
        return;
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine);
    ErrSymbolWriteTrace(&engine, GetCurrentThread(), context, trace, bytes);
    ErrSymbolEngineClose(&engine);
    OutputDebugStringA(trace);
    fputs(trace, stderr);
    fflush(stderr);
    VirtualFree(trace, 0, MEM_RELEASE);
}

void ErrAssert(const char *expr, const char *file, int line) {
    // The trace starts here and walks up through the failing check.
    CONTEXT context{};
    RtlCaptureContext(&context);
    if (ErrAssertReportProc proc = s_reporter.load()) {
        proc(expr, file, line);
    } else {
        char text[1400];
        snprintf(text, sizeof(text), "%s(%d): assertion failed: %s\n", file, line, expr);
        OutputDebugStringA(text);
        fputs(text, stderr);
        fflush(stderr);
        WriteTrace(context);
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
