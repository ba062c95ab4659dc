/*
 * Turns a fatal signal or a failed assertion into a text report and a binary dump. A signal enters
 * at ErrUnhandledExceptionFilter and goes through ErrExceptionFilter to ErrExceptionReport; an
 * assertion enters at ErrReportAssertion. Both paths claim the single report slot in EnterReport,
 * fill an ErrReport and end in ErrReportFinish, which writes the log, shows the dialog and streams
 * the dump through DumpWriter. The alternate stack and the extra report section are kept per
 * thread, so a thread sets up its own before it can fail. ErrCrashInstall has to run first, since
 * it hooks up both entries.
 */
#include "base/os/exe/errdump/edcrash.h"

#include "base/os/exe/errdump/eddeadlock.h"
#include "base/os/exe/errdump/eddialog.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/errdump/edthread.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"
#include "base/os/osmem.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr size_t ERR_ALT_STACK_BYTES = 256 * 1024;
const int s_fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

std::atomic<bool> s_installed;
// 0 until a report begins, then the id of the thread that claimed it. It is not set back, so a
// process makes at most one crash or assertion report.
std::atomic<pid_t> s_reportingThread;
thread_local ErrThreadSectionProc t_sectionProc;
thread_local void *t_sectionArg;

// Owns the thread's alternate signal stack. The base stays null until the stack is in use, so the
// destructor at thread end does nothing for a thread that never got one.
struct AltStack {
    void *base = nullptr;
    ~AltStack() {
        if (!base)
            return;
        stack_t off{};
        // Disabled before the unmapping, or a signal arriving in between would be delivered onto
        // memory that is gone.
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, ERR_ALT_STACK_BYTES);
    }
};
thread_local AltStack t_altStack;

pid_t CurrentTid() {
    return pid_t(syscall(SYS_gettid));
}

// Small buffered writer over a file descriptor: no heap, no stdio.
struct DumpWriter {
    int fd;
    uint8_t buf[4096];
    size_t used;
    // Turns false on the first failed write and stays so; bytes added later are dropped.
    bool ok;
};

// Goes on after short writes and interrupted calls. A result of 0 counts as a failure, since
// retrying it could loop without end.
void DumpFlush(DumpWriter *w) {
    size_t off = 0;
    while (off < w->used && w->ok) {
        ssize_t n = write(w->fd, w->buf + off, w->used - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            w->ok = false;
        else
            off += size_t(n);
    }
    // Emptied even after a failure, because DumpBytes loops until its data is taken and would
    // never finish against a full buffer.
    w->used = 0;
}

// Copies in pieces that fit: with 4090 bytes used, a 10-byte item puts in 6, flushes the full 4096
// and leaves 4 at the start of the buffer.
void DumpBytes(DumpWriter *w, const void *data, size_t count) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (count) {
        if (w->used == sizeof(w->buf))
            DumpFlush(w);
        size_t take = sizeof(w->buf) - w->used < count ? sizeof(w->buf) - w->used : count;
        memcpy(w->buf + w->used, p, take);
        w->used += take;
        p += take;
        count -= take;
    }
}

void DumpU16(DumpWriter *w, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    DumpBytes(w, b, 2);
}

// Shifting the bytes out low end first fixes the file's byte order: 0x12345678 becomes 78 56 34
// 12.
void DumpU32(DumpWriter *w, uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
    DumpBytes(w, b, 4);
}

void DumpU64(DumpWriter *w, uint64_t v) {
    DumpU32(w, uint32_t(v));
    DumpU32(w, uint32_t(v >> 32));
}

struct ModuleWriter {
    DumpWriter *w;
    // Records still owed to the module count that is already in the dump.
    uint32_t left;
};

// Writes one record: 8 bytes of load address, 2 bytes of name length, then the name without a
// terminator. A nonzero result ends the walk, so modules loaded after the count was taken are left
// out.
int DumpModule(dl_phdr_info *info, size_t, void *data) {
    auto *mw = static_cast<ModuleWriter *>(data);
    if (!mw->left)
        return 1;
    --mw->left;
    DumpWriter *w = mw->w;
    const char *name = info->dlpi_name ? info->dlpi_name : "";
    size_t len = strlen(name);
    // The length field has 16 bits, so a longer name is cut to keep the length and the bytes in
    // agreement.
    if (len > 0xFFFF)
        len = 0xFFFF;
    DumpU64(w, info->dlpi_addr);
    DumpU16(w, uint16_t(len));
    DumpBytes(w, name, len);
    return 0;
}

int CountModule(dl_phdr_info *, size_t, void *data) {
    ++*static_cast<uint32_t *>(data);
    return 0;
}

// "Crash.dmp" in our own format: the failing thread's registers, its stack
// as far as it is readable, and the module list. With no exception the dump
// is of the calling thread as it is now.
bool MiniDumpWriteDump(int fd, const ErrExceptionPointers *exception) {
    ErrThreadRegs regs;
    if (exception && exception->context) {
        ErrRegsFromContext(exception->context, &regs);
    } else {
        // Without a signal context the registers are taken here, so the copied stack starts in
        // this function's own frame.
        ucontext_t uc;
        memset(&uc, 0, sizeof(uc));
        getcontext(&uc);
        ErrRegsFromContext(&uc, &regs);
    }
    DumpWriter w{fd, {}, 0, true};
    DumpBytes(&w, ERR_DUMP_MAGIC, 4);
    DumpU32(&w, ERR_DUMP_VERSION);
    DumpU32(&w, exception ? ERR_DUMP_KIND_EXCEPTION : ERR_DUMP_KIND_ASSERTION);
    DumpU32(&w, exception ? exception->code : 0);
    DumpU64(&w, exception ? exception->faultAddress : 0);
    DumpU32(&w, uint32_t(CurrentTid()));
    // The count precedes the values so that a reader can step over them; regs.r has to hold
    // exactly this many.
    DumpU32(&w, ERR_DUMP_REGISTERS);
    for (uint64_t r : regs.r)
        DumpU64(&w, r);
    uint64_t sp = regs.r[ERR_REG_RSP];
    uint32_t stackBytes = 0;
    uint8_t chunk[256];
    // The length goes into the file ahead of the bytes, so it is measured first. Probing climbs
    // from the stack pointer in 256-byte steps and stops at the first unreadable chunk or after
    // 256 chunks, which is 65536 bytes.
    while (stackBytes < ERR_DUMP_STACK_MAX &&
           ErrReadMemory(reinterpret_cast<const void *>(sp + stackBytes), chunk, sizeof(chunk)))
        stackBytes += sizeof(chunk);
    DumpU64(&w, sp);
    DumpU32(&w, stackBytes);
    for (uint32_t off = 0; off < stackBytes; off += sizeof(chunk)) {
        // A chunk that has become unreadable since the probe is written as zeros, so the length
        // above still holds.
        if (!ErrReadMemory(reinterpret_cast<const void *>(sp + off), chunk, sizeof(chunk)))
            memset(chunk, 0, sizeof(chunk));
        DumpBytes(&w, chunk, sizeof(chunk));
    }
    uint32_t modules = 0;
    dl_iterate_phdr(CountModule, &modules);
    DumpU32(&w, modules);
    ModuleWriter mw{&w, modules};
    dl_iterate_phdr(DumpModule, &mw);
    // Keep the promised count even if a module went away between the walks.
    for (; mw.left; --mw.left) {
        DumpU64(&w, 0);
        DumpU16(&w, 0);
    }
    DumpFlush(&w);
    return w.ok;
}

// One report at a time: a second failing thread waits for the process to end.
bool EnterReport() {
    pid_t self = CurrentTid();
    pid_t expected = 0;
    // A failed exchange loads the owner's id into expected, which tells a nested failure on this
    // thread from a failure on another one.
    if (s_reportingThread.compare_exchange_strong(expected, self))
        return true;
    if (expected == self)
        return false;  // failed inside its own report
    // pause returns whenever a signal handler has run, hence the loop.
    for (;;)
        pause();
}

uint32_t ExceptionCode(int sig, const siginfo_t *info, bool stackOverflow) {
    switch (sig) {
        case SIGSEGV:
        case SIGBUS: return stackOverflow ? ERR_EXCEPTION_STACK_OVERFLOW : ERR_EXCEPTION_ACCESS_VIOLATION;
        case SIGILL: return ERR_EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE: return info && (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF)
                                ? ERR_EXCEPTION_INT_DIVIDE
                                : ERR_EXCEPTION_FLOAT;
        default: return ERR_EXCEPTION_ABORT;
    }
}

// The exception report behind both filters.
int ErrExceptionReport(ErrExceptionPointers *pointers) {
    int sig = pointers->signal;
    siginfo_t *info = pointers->info;
    // A stray breakpoint is stepped over: the trap already left the
    // instruction pointer after it.
    if (sig == SIGTRAP && info && info->si_code != TRAP_TRACE)
        return ERR_EXCEPTION_CONTINUE_EXECUTION;
    // After a nested failure this verdict still makes the signal filter end the process, without a
    // second report.
    if (!EnterReport())
        return ERR_EXCEPTION_EXECUTE_HANDLER;
    MemSetCrashing();
    ucontext_t *uc = pointers->context;
    ErrThreadRegs regs;
    ErrRegsFromContext(uc, &regs);
    uintptr_t fault = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    // A fault within 64 KiB of the stack pointer, on either side, counts as a stack overflow. With
    // sp at 0x7ffc00001000 a push to 0x7ffc00000ff8 qualifies, while a write to 0x10 is far away
    // and stays an access violation.
    uint64_t sp = regs.r[ERR_REG_RSP];
    // The handler already runs on the thread's alternate stack, which serves
    // as the spare stack of a stack overflow.
    bool stackOverflow = (sig == SIGSEGV || sig == SIGBUS) && fault + 65536 >= sp && fault < sp + 65536;
    pointers->code = ExceptionCode(sig, info, stackOverflow);
    pointers->faultAddress = fault;

    ErrReport *report = ErrReportCreate();
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine);
    if (report) {
        ErrReportTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %08x %s\r\n", "Exception", pointers->code, "");
        if (pointers->code == ERR_EXCEPTION_ACCESS_VIOLATION) {
            // Bit 1 of the x86 page-fault error code marks a write: 6 & 2 is nonzero, 4 & 2 is 0.
            bool written = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
            ErrReportPrintf(report, "Memory at address %08lx could not be %s\r\n", static_cast<unsigned long>(fault),
                            written ? "written" : "read");
        }
        ErrReportWriteHeader(report);
        void *frames[100];
        int count = backtrace(frames, 100);
        // Skip the handler's own frames: start at the faulting instruction.
        int first = 0;
        // A match at index 3 of 20 frames passes on the last 17. Without a match first stays 0 and
        // the whole trace is shown.
        for (int i = 0; i < count; ++i)
            if (reinterpret_cast<uint64_t>(frames[i]) == regs.r[ERR_REG_RIP]) {
                first = i;
                break;
            }
        ErrReportDumpThread(report, &engine, u"", CurrentTid(), regs, !stackOverflow, frames + first,
                            count - first);
        ErrReportWriteErrorLogs(report);
        ErrReportWriteSections(report);
        // This runs on the failing thread, so the thread-local slot holds that thread's own
        // section.
        if (t_sectionProc)
            t_sectionProc(report, t_sectionArg);
    }
    ErrReportFinish(report, &engine, pointers, "Exception", __FILE__, __LINE__);
    ErrSymbolEngineClose(&engine);
    ErrReportRelease(report);
    return ERR_EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// A failed mmap or sigaltstack leaves the base null, so the thread goes without an alternate stack
// and a later call tries again.
void ErrCrashThreadInit() {
    if (t_altStack.base)
        return;
    void *base = mmap(nullptr, ERR_ALT_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return;
    stack_t ss{};
    ss.ss_sp = base;
    ss.ss_size = ERR_ALT_STACK_BYTES;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(base, ERR_ALT_STACK_BYTES);
        return;
    }
    t_altStack.base = base;
}

void ErrCrashInstall() {
    if (ErrUnderFuzzer())
        return;
    // Done ahead of the installed check, so a thread that calls this later still gets its own
    // stack.
    ErrCrashThreadInit();
    if (s_installed.exchange(true))
        return;
    ErrReportPrepare();
    ErrSnapshotInstall();
    ErrSetAssertReporter(ErrReportAssertion);
    ExeSetDeadlockReporter(ErrDeadlockReportThreadList);
    struct sigaction sa{};
    sa.sa_sigaction = ErrUnhandledExceptionFilter;
    // Without SA_ONSTACK the handler's frame would go onto the exhausted stack after an overflow
    // and the report could not run. SA_SIGINFO supplies the fault address and registers.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask a different fatal signal raised during the report enters the handler
    // again, where EnterReport recognises the thread.
    sigemptyset(&sa.sa_mask);
    for (int sig : s_fatalSignals)
        sigaction(sig, &sa, nullptr);
}

int ErrExceptionFilter(ErrExceptionPointers *pointers) {
    return ErrExceptionReport(pointers);
}

void ErrUnhandledExceptionFilter(int sig, siginfo_t *info, void *context) {
    // The two zeros are the code and fault address, which ErrExceptionReport fills in before the
    // dump reads them.
    ErrExceptionPointers pointers{sig, info, static_cast<ucontext_t *>(context), 0, 0};
    if (ErrExceptionFilter(&pointers) == ERR_EXCEPTION_CONTINUE_EXECUTION)
        return;
    // Die of the same signal so the parent sees what happened: it stays
    // blocked until the handler returns and then takes the default action.
    signal(sig, SIG_DFL);
    raise(sig);
}

void ErrReportFinish(ErrReport *report, ErrSymbolEngine *engine, const ErrExceptionPointers *pointers,
                     const char *title, const char *sourceFile, int line) {
    if (report) {
        // The log comes before the dialog, so trouble in the dialog cannot cost the text.
        ErrReportAppendToLog(report);
        static const char s_note[] = "A crash report was written to Morvayne.log.\n";
        ssize_t ignored = write(2, s_note, sizeof(s_note) - 1);
        (void)ignored;
        OsHideTopmostWindow();
        ErrDialogShow(engine->fileName, title, sourceFile, unsigned(line), ERR_REPORT_TEXT_BYTES, report->text);
    }
    char path[ERR_PATH_BYTES];
    ErrLogFolderPath("Crash.dmp", path, sizeof(path));
    // O_TRUNC makes the file hold one dump, replacing that of an earlier run.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    MiniDumpWriteDump(fd, pointers);
    close(fd);
}

// Only the pointers are kept, so arg must stay valid until the section is replaced or removed by
// the same thread.
void ErrSetThreadCrashSection(ErrThreadSectionProc proc, void *arg) {
    t_sectionProc = proc;
    t_sectionArg = arg;
}

void ErrReportAssertion(const char *expr, const char *file, int line) {
    char head[1024];
    // snprintf returns the length the full text would have had: for 1500 the write below is held
    // to the 1023 characters really stored.
    int n = snprintf(head, sizeof(head), "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    if (n > 0) {
        ssize_t ignored = write(2, head, size_t(n) < sizeof(head) ? size_t(n) : sizeof(head) - 1);
        (void)ignored;
    }
    // Checked after the stderr line, so an assertion that fails inside a report is at least
    // printed.
    if (!EnterReport())
        return;
    // getcontext saves only what a call preserves; the rest reads as 0.
    ucontext_t uc;
    memset(&uc, 0, sizeof(uc));
    getcontext(&uc);
    ErrThreadRegs regs;
    ErrRegsFromContext(&uc, &regs);
    ErrReport *report = ErrReportCreate();
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine);
    if (report) {
        ErrReportTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expr, file, line);
        ErrReportWriteHeader(report);
        void *frames[100];
        // There is no faulting instruction to look for, so the trace keeps this function's own
        // frames.
        int count = backtrace(frames, 100);
        ErrReportDumpThread(report, &engine, u"", CurrentTid(), regs, true, frames, count);
        ErrReportWriteErrorLogs(report);
        ErrReportWriteSections(report);
        if (t_sectionProc)
            t_sectionProc(report, t_sectionArg);
    }
    // The null exception makes the dump one of the assertion kind, with code and fault address 0.
    ErrReportFinish(report, &engine, nullptr, "Assertion", file, line);
    ErrSymbolEngineClose(&engine);
    ErrReportRelease(report);
}
