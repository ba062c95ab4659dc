/*
 * Turns a thread's registers and return addresses into report text, and stops other threads of the
 * process so that both can be read. ErrSnapshotTake signals one thread at a time; SnapshotHandler,
 * running on that thread, fills the slot, answers and then spins until ErrSnapshotRelease. The two
 * sides share only the atomics below and the slot they point to. A snapshot's registers and frames
 * have the form ErrReportDumpThread takes. ErrSnapshotInstall has to run before the first take,
 * since the default action of a real-time signal ends the process.
 */
#include "base/os/exe/errdump/edthread.h"

#include "base/os/exe/errdump/edreport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// One request at a time: the reporter names a thread, signals it and waits
// until the handler has filled the slot; the handler then holds its thread
// until the release.
std::atomic<ErrSnapshot *> s_request;
std::atomic<int> s_answered;
std::atomic<uint32_t> s_generation;
std::atomic<bool> s_holding;

// A function because SIGRTMIN is a run-time value in glibc, not a constant. Installing and sending
// both use it, so the two cannot disagree.
int SnapshotSignal() {
    return SIGRTMIN + 4;
}

// The monotonic clock keeps a change of the system time from stretching or cutting a wait. 2 s and
// 500000000 ns give 2500.
uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void SnapshotHandler(int, siginfo_t *, void *context) {
    int savedErrno = errno;
    ErrSnapshot *snap = s_request.load();
    // A thread that answers after its wait ran out finds null or another thread's slot here and
    // leaves without writing.
    if (!snap || snap->tid != pid_t(syscall(SYS_gettid))) {
        errno = savedErrno;
        return;
    }
    // Read before answering: ErrSnapshotRelease may run soon after the answer, and the loop below
    // must notice that change.
    uint32_t generation = s_generation.load();
    ErrRegsFromContext(static_cast<ucontext_t *>(context), &snap->regs);
    snap->frameCount = backtrace(snap->frames, ERR_SNAPSHOT_FRAMES);
    snap->taken = true;
    // Stored last, so that a reporter that sees the answer also sees the complete slot. The
    // generation test below frees a thread held at generation 3 once it becomes 4, even if a new
    // take has already set s_holding again.
    s_answered.store(1);
    // Held here, as a suspended thread, until the reporter releases all.
    while (s_holding.load() && s_generation.load() == generation)
        sched_yield();
    errno = savedErrno;
}

char16_t Narrow(char16_t c) {
    return c < 0x80 ? c : u'?';
}

}  // namespace

void ErrRegsFromContext(const ucontext_t *uc, ErrThreadRegs *regs) {
    memset(regs, 0, sizeof(*regs));
    const greg_t *g = uc->uc_mcontext.gregs;
    regs->r[ERR_REG_RAX] = uint64_t(g[REG_RAX]);
    regs->r[ERR_REG_RBX] = uint64_t(g[REG_RBX]);
    regs->r[ERR_REG_RCX] = uint64_t(g[REG_RCX]);
    regs->r[ERR_REG_RDX] = uint64_t(g[REG_RDX]);
    regs->r[ERR_REG_RSI] = uint64_t(g[REG_RSI]);
    regs->r[ERR_REG_RDI] = uint64_t(g[REG_RDI]);
    regs->r[ERR_REG_RBP] = uint64_t(g[REG_RBP]);
    regs->r[ERR_REG_RSP] = uint64_t(g[REG_RSP]);
    regs->r[ERR_REG_R8] = uint64_t(g[REG_R8]);
    regs->r[ERR_REG_R9] = uint64_t(g[REG_R9]);
    regs->r[ERR_REG_R10] = uint64_t(g[REG_R10]);
    regs->r[ERR_REG_R11] = uint64_t(g[REG_R11]);
    regs->r[ERR_REG_R12] = uint64_t(g[REG_R12]);
    regs->r[ERR_REG_R13] = uint64_t(g[REG_R13]);
    regs->r[ERR_REG_R14] = uint64_t(g[REG_R14]);
    regs->r[ERR_REG_R15] = uint64_t(g[REG_R15]);
    regs->r[ERR_REG_RIP] = uint64_t(g[REG_RIP]);
    regs->r[ERR_REG_EFL] = uint64_t(g[REG_EFL]);
    // Selectors are packed 16 bits apiece from the low end: 0x0000000300020001 gives cs 1, gs 2
    // and fs 3.
    uint64_t seg = uint64_t(g[REG_CSGSFS]);
    regs->cs = uint16_t(seg);
    regs->gs = uint16_t(seg >> 16);
    regs->fs = uint16_t(seg >> 32);
}

void ErrReportDumpThread(ErrReport *report, ErrSymbolEngine *engine, const char16_t *name, pid_t tid,
                         const ErrThreadRegs &regs, bool regions, void *const *frames, int count) {
    char narrow[32];
    size_t n = 0;
    // Keeps at most 31 characters and the closing zero. A null name leaves an empty string, and a
    // code unit of 0x80 or above becomes '?'.
    for (; name && name[n] && n + 1 < sizeof(narrow); ++n)
        narrow[n] = char(Narrow(name[n]));
    narrow[n] = 0;
    const uint64_t *r = regs.r;
    ErrReportPrintf(report,
                    "*--> %sThread %#x <--*\r\n"
                    "rax=%016lx rbx=%016lx rcx=%016lx rdx=%016lx rsi=%016lx rdi=%016lx\r\n"
                    "r8=%016lx r9=%016lx r10=%016lx r11=%016lx r12=%016lx r13=%016lx r14=%016lx r15=%016lx\r\n"
                    "rip=%016lx rsp=%016lx rbp=%016lx\r\n"
                    "cs=%04x fs=%04x gs=%04x efl=%08lx\r\n\r\n",
                    narrow, unsigned(tid), r[ERR_REG_RAX], r[ERR_REG_RBX], r[ERR_REG_RCX], r[ERR_REG_RDX],
                    r[ERR_REG_RSI], r[ERR_REG_RDI], r[ERR_REG_R8], r[ERR_REG_R9], r[ERR_REG_R10], r[ERR_REG_R11],
                    r[ERR_REG_R12], r[ERR_REG_R13], r[ERR_REG_R14], r[ERR_REG_R15], r[ERR_REG_RIP], r[ERR_REG_RSP],
                    r[ERR_REG_RBP], unsigned(regs.cs), unsigned(regs.fs), unsigned(regs.gs), r[ERR_REG_EFL]);
    if (regions) {
        // Labels follow the order of the first six ErrReg values, because i indexes both.
        static const char *const s_labels[] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi"};
        for (uint32_t i = 0; i < 6; ++i)
            ErrReportDumpRegion(report, s_labels[i], uintptr_t(r[i]));
    }
    ErrReportPrintf(report, "\r\n");
    ErrReportDumpCode(report, uintptr_t(r[ERR_REG_RIP]));
    ErrStackSource thread{frames, count, 0};
    ErrReportWriteTrace(report, engine, &thread);
    ErrReportDumpStack(report, uintptr_t(r[ERR_REG_RSP]));
}

void ErrSnapshotInstall() {
    struct sigaction sa{};
    sa.sa_sigaction = SnapshotHandler;
    // SA_ONSTACK uses a thread's alternate stack where it has one, and SA_RESTART lets an
    // interrupted call such as read resume instead of failing with EINTR.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SnapshotSignal(), &sa, nullptr);
}

void ErrSnapshotTake(ErrSnapshot *snaps, uint32_t count, uint32_t waitMs) {
    // Set before the first signal; otherwise a handler would fill its slot and run on at once.
    s_holding.store(true);
    for (uint32_t i = 0; i < count; ++i) {
        ErrSnapshot *snap = &snaps[i];
        snap->taken = false;
        snap->frameCount = 0;
        // The caller skips itself: held in its own handler, it could never reach the release. Its
        // slot stays not taken.
        if (snap->tid == pid_t(syscall(SYS_gettid)))
            continue;
        s_answered.store(0);
        s_request.store(snap);
        if (syscall(SYS_tgkill, getpid(), snap->tid, SnapshotSignal()) != 0)
            continue;
        // The limit applies to each thread, so ten silent threads at 200 ms take about two
        // seconds.
        uint64_t start = NowMs();
        while (!s_answered.load() && NowMs() - start < waitMs)
            sched_yield();
    }
    s_request.store(nullptr);
}

void ErrSnapshotRelease() {
    s_holding.store(false);
    s_generation.fetch_add(1);
}
