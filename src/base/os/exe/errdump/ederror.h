// The one routine every failed check ends in. It never returns and the
// process ends with exit code 1, without exit-time clean-up.
#pragma once

[[noreturn]] void ErrAssert(const char *expr, const char *file, int line);

// Formats a message (at most 1023 characters, on the stack) and fails with it
// as the expression text; for failures whose text carries a system error.
[[noreturn]] void ErrFatalA(const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Hook through which the full crash reporter takes over the assertion report.
// It is called on the failing thread and must not allocate from the tracked
// allocator or take locks; when none is set a single report line goes to stderr.
// The process ends with exit code 1 once the hook returns.
using ErrAssertReportProc = void (*)(const char *expr, const char *file, int line);
void ErrSetAssertReporter(ErrAssertReportProc proc);

#define ASSERT(expr) \
    ((expr) ? (void)0 : ErrAssert(#expr, __FILE__, __LINE__))
#define ASSERTMSG(expr, msg) \
    ((expr) ? (void)0 : ErrAssert((msg), __FILE__, __LINE__))
#define ERRFATAL(...) ErrFatalA(__FILE__, __LINE__, __VA_ARGS__)
