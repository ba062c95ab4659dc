// Assertion and crash reports: the assertion reporter behind ErrAssert and
// the fatal-signal handlers, which write the report to "Morvayne.log" and the
// register, stack and module dump "Crash.dmp".
#pragma once
#include <csignal>
#include <cstdint>
#include <ucontext.h>

struct ErrReport;
struct ErrSymbolEngine;

// Installs the assertion reporter and the fatal-signal handlers (on an
// alternate stack), and prepares the report header. Idempotent. Does
// nothing under a fuzzer.
void ErrCrashInstall();
// True only in a libFuzzer program of a fuzz build (KS_FUZZ): there an
// assertion aborts without the reporter, so the fuzzer's own signal handler
// keeps the input, and the crash handler leaves that handler in place.
bool ErrUnderFuzzer();
// Gives the calling thread its alternate signal stack; threads other than
// the installing one call it before work that may crash.
void ErrCrashThreadInit();

// Adds a section to reports of crashes on the calling thread (the event
// scheduler names the running context this way); null removes it.
using ErrThreadSectionProc = void (*)(ErrReport *report, void *arg);
void ErrSetThreadCrashSection(ErrThreadSectionProc proc, void *arg);

// The assertion report; ErrAssert ends the process after it.
void ErrReportAssertion(const char *expr, const char *file, int line);

// A fatal signal as the report sees it: the handler's arguments, and the
// exception code and faulting address the report derives from them.
struct ErrExceptionPointers {
    int signal;
    siginfo_t *info;
    ucontext_t *context;
    uint32_t code;
    uintptr_t faultAddress;
};

// Filter verdicts.
inline constexpr int ERR_EXCEPTION_CONTINUE_EXECUTION = -1;
inline constexpr int ERR_EXCEPTION_EXECUTE_HANDLER = 1;

// The fatal-signal handler: reports through ErrExceptionFilter, then ends the
// process by the same signal unless the verdict is to continue.
void ErrUnhandledExceptionFilter(int sig, siginfo_t *info, void *context);
// Writes the exception report of the calling thread (a stray breakpoint is
// stepped over without one) and returns the verdict.
int ErrExceptionFilter(ErrExceptionPointers *pointers);

// Ends a report: appends it to "Morvayne.log", offers it in the crash dialog
// and writes "Crash.dmp" (with the exception when there is one). A report
// that could not be created (null) still gets its dump.
void ErrReportFinish(ErrReport *report, ErrSymbolEngine *engine, const ErrExceptionPointers *pointers,
                     const char *title, const char *sourceFile, int line);

// "Crash.dmp": a small record format of our own, little-endian.
inline constexpr char ERR_DUMP_MAGIC[4] = {'K', 'S', 'D', 'M'};
inline constexpr uint32_t ERR_DUMP_VERSION = 1;
inline constexpr uint32_t ERR_DUMP_KIND_EXCEPTION = 1;
inline constexpr uint32_t ERR_DUMP_KIND_ASSERTION = 2;
// Registers in dump order: rax rbx rcx rdx rsi rdi rbp rsp r8-r15 rip eflags.
inline constexpr uint32_t ERR_DUMP_REGISTERS = 18;
inline constexpr uint32_t ERR_DUMP_STACK_MAX = 65536;

// Exception codes printed in reports for the signals that end the process.
inline constexpr uint32_t ERR_EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr uint32_t ERR_EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
inline constexpr uint32_t ERR_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr uint32_t ERR_EXCEPTION_INT_DIVIDE = 0xC0000094;
inline constexpr uint32_t ERR_EXCEPTION_FLOAT = 0xC0000090;
inline constexpr uint32_t ERR_EXCEPTION_ABORT = 0x40000015;
