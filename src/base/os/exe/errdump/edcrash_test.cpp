/*
 * Checks the crash, assertion and hang reports by making a child process fail and reading what it
 * left behind. Each death test makes a TempFolder, runs Prepare and the failure in the child, and
 * then inspects the log, and in some tests the dump, from the parent. The way the child ends is
 * part of the check: a signal, or an exit code that carries a result the parent cannot see
 * otherwise. The later tests call the report, trace and filter functions directly in the test
 * process, where no handlers are installed.
 */
#include "base/os/exe/errdump/edcrash.h"

#include "base/os/exe/errdump/eddeadlock.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Shared by parent and child through its path. The child ends by a signal or an exit, neither of
// which unwinds its stack, so the folder is removed by the parent's destructor after the checks.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/kscrashXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempFolder() { std::system(("rm -rf " + m_path).c_str()); }
    // A missing file reads as an empty string, which is how tests check that no log or dump was
    // written.
    std::string Read(const char *name) const {
        std::ifstream in(m_path + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string m_path;
};

// Two functions of the test program itself, which exports no symbols.
[[gnu::noinline]] int TraceFrameA(int v) { return v + 1; }
[[gnu::noinline]] int TraceFrameB(int v) { return v * 3; }

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The casts to uint8_t stop a byte such as 0x90 from being sign-extended where char is signed. The
// caller makes sure that four bytes exist at the offset.
uint32_t Le32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Walks the dump: header, registers, stack, modules; returns the module count
// or -1 when the record does not add up.
int CheckDump(const std::string &dump, uint32_t kind) {
    // 32 bytes reach just past the register count, the last field read before the offsets depend
    // on the content.
    if (dump.size() < 32 || dump.compare(0, 4, "KSDM") != 0)
        return -1;
    if (Le32(dump, 4) != ERR_DUMP_VERSION || Le32(dump, 8) != kind)
        return -1;
    // Magic, version, kind, code, fault address and thread id make 28 bytes. With 18 registers the
    // stack pointer is at 28 + 4 + 144 = 176 and the stack length at 184; a full 65536-byte stack
    // then puts the module count at 65724.
    size_t at = 4 + 4 + 4 + 4 + 8 + 4;
    uint32_t regs = Le32(dump, at);
    at += 4 + size_t(regs) * 8;
    at += 8;  // stack pointer
    uint32_t stackBytes = Le32(dump, at);
    if (!stackBytes)
        return -1;
    at += 4 + stackBytes;
    uint32_t modules = Le32(dump, at);
    at += 4;
    for (uint32_t i = 0; i < modules; ++i) {
        // A module record has at least 10 bytes: 8 of address and 2 of name length.
        if (at + 10 > dump.size())
            return -1;
        uint32_t len = uint8_t(dump[at + 8]) | uint8_t(dump[at + 9]) << 8;
        at += 10 + len;
    }
    // The walk must end exactly at the end of the file, so both a cut dump and trailing bytes
    // fail.
    return at == dump.size() ? int(modules) : -1;
}

// Called inside the child, so the changed environment and the signal handlers do not reach the
// test process.
void Prepare(const TempFolder &folder) {
    // The report ends in the crash dialog when there is a display to show it on.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ErrSetLogFolder(folder.m_path.c_str());
    ErrCrashInstall();
}

TEST(ErrCrashDeath, AssertionWritesFullReportAndExitsOne) {
    TempFolder folder;
    // The last argument is matched against the child's stderr, where ErrReportFinish prints its
    // note about the crash report.
    EXPECT_EXIT(
        {
            Prepare(folder);
            LogQueueCreate(0);
            for (int i = 0; i < 5; ++i)
                LogMsgA(2, "disk %s", "full");
            LogMsgA(1, "second\nline");
            ErrReportAddSection("Open files", "archive.dat");
            ASSERTMSG(false, "Expected failure");
        },
        testing::ExitedWithCode(1), "crash report");
    // The line break logged inside "second\nline" is expected back as a space, which keeps one log
    // entry on one line.
    std::string log = folder.Read("Morvayne.log");
    for (const char *part : {"*--> Crash <--*\r\nAssertion: Expected failure\r\n", "App: Ks.exe\r\n",
                             "ProgramId: 1\r\nBuild: 37043\r\n", "*--> System <--*\r\nName: ", "OSVersion: 6.1 (64 bit)",
                             "Thread 0x", "rip=", "*--> Code <--*", "*--> Trace <--*", "Pc:", "*--> Stack <--*",
                             "*--> Error Logs <--*\r\n", "(2) disk full\r\n", "(1) second line\r\n",
                             "*--> Open files <--*\r\narchive.dat\r\n"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log.substr(0, 2000);
    // Five equal messages in a row are listed once.
    EXPECT_EQ(Count(log, "disk full"), 1u);
    // The error logs are written ahead of the added sections.
    EXPECT_LT(log.find("Error Logs"), log.find("Open files"));
    EXPECT_NE(log.find("edcrash_test.cpp("), std::string::npos);
    EXPECT_GT(CheckDump(folder.Read("Crash.dmp"), ERR_DUMP_KIND_ASSERTION), 0);
}

// Neither address is near the stack pointer, so these faults must not be taken for a stack
// overflow. The volatile accesses keep the compiler from dropping them.
TEST(ErrCrashDeath, AccessViolationNamesAddressAndDirection) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            Prepare(folder);
            *reinterpret_cast<volatile int *>(uintptr_t(0x10)) = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string log = folder.Read("Morvayne.log");
    // The space before the line break comes from the empty text printed after the code, and the
    // address is padded to eight digits.
    EXPECT_NE(log.find("Exception: c0000005 \r\nMemory at address 00000010 could not be written"), std::string::npos)
        << log.substr(0, 600);
    EXPECT_NE(log.find("*--> Trace <--*"), std::string::npos);
    EXPECT_NE(log.find("rip="), std::string::npos);
    EXPECT_GT(CheckDump(folder.Read("Crash.dmp"), ERR_DUMP_KIND_EXCEPTION), 0);

    // A folder of its own keeps the log of the write fault out of this check.
    TempFolder readFolder;
    EXPECT_EXIT(
        {
            Prepare(readFolder);
            int value = *reinterpret_cast<volatile int *>(uintptr_t(0x20));
            _exit(value);
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(readFolder.Read("Morvayne.log").find("could not be read"), std::string::npos);
}

// Deep enough to overflow any stack; the depth test keeps the compiler from
// seeing an endless recursion.
int Recurse(volatile char *previous, uint64_t depth) {
    // At 512 bytes a frame is far smaller than a page, and each call writes to it, so the
    // recursion cannot step over the guard page below the stack.
    volatile char frame[512];
    frame[0] = previous ? previous[0] : 1;
    if (depth == 0)
        return frame[0];
    // The addition after the call keeps this from becoming a tail call, which would use no further
    // stack.
    return Recurse(frame, depth - 1) + frame[1];
}

TEST(ErrCrashDeath, StackOverflowIsReportedFromTheSpareStack) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            Prepare(folder);
            Recurse(nullptr, ~uint64_t(0));
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string log = folder.Read("Morvayne.log");
    // The handler can run here only because ErrCrashInstall gave the thread an alternate stack.
    EXPECT_NE(log.find("Exception: c00000fd"), std::string::npos) << log.substr(0, 300);
    EXPECT_NE(log.find("*--> Stack <--*"), std::string::npos);
    EXPECT_EQ(log.find("rax-32"), std::string::npos);  // no register regions
}

// The trap leaves the instruction pointer after int3, so returning from the handler goes on to
// _exit(7). Any other ending means the breakpoint was treated as a crash.
TEST(ErrCrashDeath, BreakpointIsSteppedOverWithoutReport) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            Prepare(folder);
            asm volatile("int3");
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(folder.Read("Morvayne.log"), "");
}

TEST(ErrCrashDeath, CrashOnWorkerThreadCarriesThreadSection) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            Prepare(folder);
            std::thread worker([] {
                // Alternate stacks belong to single threads, so the one made by Prepare does not
                // serve this worker.
                ErrCrashThreadInit();
                ErrSetThreadCrashSection(
                    [](ErrReport *report, void *) {
                        ErrReportTitle(report, "Game Context");
                        ErrReportPrintf(report, "MapId: %u\r\n", 7u);
                    },
                    nullptr);
                // raise signals the calling thread, so the handler runs on the worker and finds
                // the section registered there.
                raise(SIGILL);
            });
            worker.join();
        },
        testing::KilledBySignal(SIGILL), "");
    std::string log = folder.Read("Morvayne.log");
    EXPECT_NE(log.find("Exception: c000001d"), std::string::npos);
    EXPECT_NE(log.find("*--> Game Context <--*\r\nMapId: 7"), std::string::npos);
}

TEST(ErrCrashDeath, HungWorkerGetsDeadlockReportAndProcessGoesOn) {
    TempFolder folder;
    EXPECT_EXIT(
        {
            Prepare(folder);
            std::atomic<bool> release{false};
            std::thread worker([&] {
                // From here the worker is watched; it then spins without reporting progress, which
                // is the hang to be found.
                ErrHangWatchEnter(u"W9xWorker");
                while (!release.load())
                    std::this_thread::yield();
                ErrHangWatchLeave();
            });
            ErrHangWatchStart(100, 10);
            for (int i = 0; i < 400 && !ErrHangWatchReports(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            release = true;
            worker.join();
            ErrHangWatchStop();
            _exit(ErrHangWatchReports() == 1 ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
    // Exit code 3 stands for exactly one report and 4 for any other number. The wait for it lasts
    // at least 4 seconds, 400 sleeps of 10 ms, before giving up.
    std::string log = folder.Read("Morvayne.log");
    EXPECT_NE(log.find("*--> Crash <--*\r\nCheck Deadlock\r\nStuck: W9xWorker\r\n"), std::string::npos)
        << log.substr(0, 400);
    EXPECT_NE(log.find("*--> W9xWorkerThread 0x"), std::string::npos);
    EXPECT_NE(log.find("*--> Trace <--*"), std::string::npos);
    EXPECT_EQ(log.find("Error Logs"), std::string::npos);
    // A hang report leaves the process running and writes no dump.
    EXPECT_EQ(folder.Read("Crash.dmp"), "");
}

TEST(ErrCrashDeath, AModalLoopThatSaysItTurnsIsNoHang) {
#if defined(__SANITIZE_THREAD__)
    // The checker does not support threads started in the child of a
    // threaded fork: there they can stall for seconds. The ASan half runs it.
    GTEST_SKIP() << "threads in the child of a threaded fork under the thread checker";
#endif
    TempFolder folder;
    EXPECT_EXIT(
        {
            Prepare(folder);
            std::atomic<bool> release{false};
            std::thread worker([&] {
                ErrHangWatchEnter(u"W9xWorker");
                while (!release.load()) {
                    // Each turn renews the thread's mark; without this call the loop would look
                    // the same as the hang in the previous test.
                    ErrHangWatchAlive();
                    std::this_thread::yield();
                }
                ErrHangWatchLeave();
            });
            // Twice the limit and more, with the loop saying it turns. The
            // limit is long: a loaded machine under a thread checker can keep
            // the turning thread off the processor for a second.
            ErrHangWatchStart(4000, 10);
            // The watch has looked over twice the limit and more (850 looks
            // 10 ms apart at the least) while the loop turned.
            while (ErrHangWatchPasses() < 850)
                std::this_thread::yield();
            release = true;
            worker.join();
            ErrHangWatchStop();
            _exit(ErrHangWatchReports() == 0 ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(folder.Read("Morvayne.log"), "");
}

// A forked child inherits the parent's watched threads but not the threads:
// their slots are freed, not reported as hangs.
TEST(ErrCrashDeath, AThreadOnlyTheParentHasIsNoHangInTheChild) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "threads in the child of a threaded fork under the thread checker";
#endif
    TempFolder folder;
    std::atomic<bool> entered{false}, release{false};
    std::thread busy([&] {
        ErrHangWatchEnter(u"ParentBusy");
        entered = true;
        while (!release.load())
            std::this_thread::yield();
        ErrHangWatchLeave();
    });
    // The child must be started after the thread has entered the watch, or there would be no
    // inherited slot to test.
    while (!entered.load())
        std::this_thread::yield();
    // 40 looks at 5 ms cover about 200 ms, four times the limit of 50, so a slot left in use would
    // have been reported by then.
    EXPECT_EXIT(
        {
            Prepare(folder);
            ErrHangWatchStart(50, 5);
            while (ErrHangWatchPasses() < 40)
                std::this_thread::yield();
            ErrHangWatchStop();
            _exit(ErrHangWatchReports() == 0 ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
    // Released after the child has ended, so the slot is occupied for the whole test.
    release = true;
    busy.join();
    EXPECT_EQ(folder.Read("Morvayne.log"), "");
}

// The watch reads its clock, then each thread's mark: a thread that turns in
// between leaves a mark newer than the reading, which is no overrun.
TEST(ErrHangWatch, OnlyAMarkOlderThanTheLimitIsOverdue) {
    // With a limit of 4000 an age of exactly 4000 is overdue (10000 - 6000) and 3999 is not. Marks
    // newer than the clock reading would wrap to a huge age in a plain unsigned subtraction, so
    // the last two cases guard against that.
    struct Case {
        uint64_t now, since;
        bool overdue;
    } const cases[] = {
        {10000, 5999, true}, {10000, 6000, true}, {10000, 6001, false},
        {10000, 10000, false}, {10000, 10001, false}, {10000, 20000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrHangWatchOverdue(c.now, c.since, 4000), c.overdue) << c.now << " " << c.since;
}

TEST(ErrReport, PrintfKeepsLineStructureAndStopsAtCapacity) {
    ErrReport *report = ErrReportCreate();
    ASSERT_NE(report, nullptr);
    ErrReportPrintf(report, "%s", "a\nb\r\nc\n");
    // A lone line feed becomes a space, while a carriage return and line feed pair stays a line
    // break.
    EXPECT_STREQ(report->text, "a b\r\nc ");
    // Bytes that are not printable ASCII, here 0 and 200, appear as dots.
    const uint8_t bytes[] = {'A', 0, 200, '~'};
    ErrReportAppendBytes(report, bytes, 4);
    EXPECT_STREQ(report->text, "a b\r\nc A..~");
    std::string chunk(1000, 'x');
    // Offers 600,000 characters, more than the text can hold, so the last calls meet a full
    // buffer.
    for (int i = 0; i < 600; ++i)
        ErrReportPrintf(report, "%s", chunk.c_str());
    EXPECT_EQ(report->used, ERR_REPORT_TEXT_BYTES - 1);
    EXPECT_EQ(report->text[ERR_REPORT_TEXT_BYTES], 0);
    uint32_t used = report->used;
    ErrReportAppendBytes(report, bytes, 4);  // a dump that does not fit is dropped whole
    EXPECT_EQ(report->used, used);
    ErrReportRelease(report);
}

TEST(ErrReport, RepeatedLogLineListedAgainOnlyAfterFourOthers) {
    HLogQueue hold = LogQueueCreate(0);
    ErrReport *report = ErrReportCreate();
    // The second and third x follow the first with at most a and b between, so they are skipped.
    // Before the last x come a, b, c, d and e, so it is listed again, which makes two. The skipped
    // ones must not restart the count, or only c, d and e would lie between.
    for (const char *line : {"x", "x", "a", "b", "x", "c", "d", "e", "x"})
        LogMsgA(0, "%s", line);
    ErrReportWriteErrorLogs(report);
    std::string text = report->text;
    EXPECT_EQ(Count(text, "(0) x\r\n"), 2u) << text;
    EXPECT_EQ(Count(text, "(0) e\r\n"), 1u);
    ErrReportRelease(report);
    LogQueueDestroy(hold);
}

TEST(ErrReport, TraceNamesFramesAndIsEmptyWithoutSymbolEngine) {
    // Plain function addresses stand in for return addresses, so the trace has two known frames
    // inside this program.
    void *frames[] = {reinterpret_cast<void *>(&TraceFrameA), reinterpret_cast<void *>(&TraceFrameB)};
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine);
    EXPECT_NE(std::string(engine.fileName).find("tests"), std::string::npos);
    ErrReport *report = ErrReportCreate();
    ErrStackSource thread{frames, 2, 0};
    ErrReportWriteTrace(report, &engine, &thread);
    std::string text = report->text;
    EXPECT_EQ(Count(text, "Pc:"), 2u) << text;
    // Without exported symbols the frame is named by its module and offset.
    EXPECT_EQ(Count(text, std::string(" (") + engine.fileName + ")\r\n"), 2u) << text;
    ErrReportRelease(report);

    ErrSymbolEngineClose(&engine);  // only fallbacks now: no frames
    report = ErrReportCreate();
    // The first trace advanced this position to the end; without the reset the second would be
    // empty for the wrong reason.
    thread.next = 0;
    ErrReportWriteTrace(report, &engine, &thread);
    EXPECT_STREQ(report->text, "*--> Trace <--*\r\n\r\n");
    ErrReportRelease(report);
}

TEST(ErrReport, BreakpointFilterContinuesWithoutReport) {
    siginfo_t info{};
    // Linux on x86 reports int3 with this code. The filter returns before EnterReport, so the test
    // process makes no report and does not use up its one claim.
    info.si_code = SI_KERNEL;
    ucontext_t uc{};
    ErrExceptionPointers pointers{SIGTRAP, &info, &uc, 0, 0};
    EXPECT_EQ(ErrExceptionFilter(&pointers), ERR_EXCEPTION_CONTINUE_EXECUTION);
}

TEST(ErrReport, UnreadableMemoryIsLeftOut) {
    uint32_t value = 0;
    // Address 16 lies in the unmapped first page: the read has to return false instead of
    // faulting, as the stack probe of the dump relies on this.
    EXPECT_FALSE(ErrReadMemory(reinterpret_cast<const void *>(uintptr_t(16)), &value, 4));
    uint32_t source = 0x12345678;
    EXPECT_TRUE(ErrReadMemory(&source, &value, 4));
    EXPECT_EQ(value, source);
}

}  // namespace
