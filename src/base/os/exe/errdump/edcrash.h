// Assertion and crash reports: the assertion reporter behind ErrAssert and
// the fatal-signal handlers, which write the report to "Morvayne.log" and the
// register, stack and module dump "Crash.dmp".
#pragma once
#include <cstdint>

struct ErrReport;

// Installs the assertion reporter and the fatal-signal handlers (on an
// alternate stack), and prepares the report header. Idempotent.
void ErrCrashInstall();
// Gives the calling thread its alternate signal stack; threads other than
// the installing one call it before work that may crash.
void ErrCrashThreadInit();

// Adds a section to reports of crashes on the calling thread (the event
// scheduler names the running context this way); null removes it.
using ErrThreadSectionProc = void (*)(ErrReport *report, void *arg);
void ErrSetThreadCrashSection(ErrThreadSectionProc proc, void *arg);

// The assertion report; ErrAssert ends the process after it.
void ErrReportAssertion(const char *expr, const char *file, int line);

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
