// The one routine every failed check ends in. It never returns and the
// process ends with exit code 1, without exit-time clean-up.
#pragma once

[[noreturn]] void ErrAssert(const char *expr, const char *file, int line);

// Hook through which the full crash reporter takes over the assertion report.
// It is called on the failing thread and must not allocate from the tracked
// allocator or take locks; when none is set a single report line goes to stderr.
using ErrAssertReportProc = void (*)(const char *expr, const char *file, int line);
void ErrSetAssertReporter(ErrAssertReportProc proc);

#define ASSERT(expr) \
    ((expr) ? (void)0 : ErrAssert(#expr, __FILE__, __LINE__))
#define ASSERTMSG(expr, msg) \
    ((expr) ? (void)0 : ErrAssert((msg), __FILE__, __LINE__))
