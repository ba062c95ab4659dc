// Registers and per-thread report sections shared by the crash, assertion and
// deadlock reports, and the snapshot signal through which another thread is
// stopped and its registers and return addresses are read.
#pragma once
#include <cstdint>
#include <sys/types.h>
#include <ucontext.h>

struct ErrReport;
struct ErrSymbolEngine;

enum ErrReg : uint32_t {
    ERR_REG_RAX, ERR_REG_RBX, ERR_REG_RCX, ERR_REG_RDX, ERR_REG_RSI, ERR_REG_RDI, ERR_REG_RBP,
    ERR_REG_RSP, ERR_REG_R8, ERR_REG_R9, ERR_REG_R10, ERR_REG_R11, ERR_REG_R12, ERR_REG_R13,
    ERR_REG_R14, ERR_REG_R15, ERR_REG_RIP, ERR_REG_EFL, ERR_REG_COUNT,
};

struct ErrThreadRegs {
    uint64_t r[ERR_REG_COUNT];
    uint16_t cs, gs, fs;
};

void ErrRegsFromContext(const ucontext_t *uc, ErrThreadRegs *regs);

// Thread section: title with the thread's name and id, registers, the
// memory the general registers point at (when regions is set), code, trace
// and stack.
void ErrReportDumpThread(ErrReport *report, ErrSymbolEngine *engine, const char16_t *name, pid_t tid,
                         const ErrThreadRegs &regs, bool regions, void *const *frames, int count);

// Installs the snapshot signal's handler (part of ErrCrashInstall).
void ErrSnapshotInstall();

inline constexpr int ERR_SNAPSHOT_FRAMES = 64;
struct ErrSnapshot {
    pid_t tid;
    ErrThreadRegs regs;
    void *frames[ERR_SNAPSHOT_FRAMES];
    int frameCount;
    bool taken;
};

// Stops each thread (in order) in the snapshot handler and records its state;
// threads that do not answer within waitMs are marked not taken. The threads
// stay stopped until ErrSnapshotRelease.
void ErrSnapshotTake(ErrSnapshot *snaps, uint32_t count, uint32_t waitMs);
void ErrSnapshotRelease();
