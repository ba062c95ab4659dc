/*
 * Checks the library's lock, semaphore, dynamic library, device count, clock and thread calls
 * against known answers. The clock and device count are swapped for functions that return
 * file-level variables, so a test moves time or adds devices by assigning to them. The fixture
 * puts the real sources back after each test, because those hooks outlast a single test. The
 * thread test passes a record to a second thread and waits on a semaphore before reading what that
 * thread wrote.
 */
#include "Sono/src/sono_os.h"

#include <gtest/gtest.h>

#include "Sono/src/sono_memory.h"

namespace {

// Each test that installs FakeClock sets this first, as the value carries over from one test to
// the next.
uint64_t s_fakeMicroseconds;
uint64_t FakeClock() {
    return s_fakeMicroseconds;
}

int32_t s_fakeDevices;
int32_t FakeDevices() {
    return s_fakeDevices;
}

class SonoOs : public ::testing::Test {
protected:
    // Null puts the built-in sources back, and the remembered device count is dropped so that a
    // fake count is not compared with a real one in a later test.
    void TearDown() override {
        SonoOsSetClock(nullptr);
        SonoOsSetDeviceCount(nullptr);
        SonoOsResetDevicesSeen();
    }
};

TEST_F(SonoOs, LocksAndSemaphoresCheckTheirHandles) {
    // Null handles and null outputs must come back as an error code, not a crash.
    EXPECT_EQ(SonoLockCreate(nullptr, false), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoLockEnter(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoLockLeave(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoLockDelete(nullptr), SONO_RESULT_BAD_ARGUMENT);
    HSonoLock lock = nullptr;
    ASSERT_EQ(SonoLockCreate(&lock, false), SONO_RESULT_OK);
    // Recursive, like the critical sections the library was written for.
    EXPECT_EQ(SonoLockEnter(lock), SONO_RESULT_OK);
    // A second enter by the same thread must not block, and each enter is paired with a leave
    // before the lock is deleted.
    EXPECT_EQ(SonoLockEnter(lock), SONO_RESULT_OK);
    SonoLockLeave(lock);
    SonoLockLeave(lock);
    EXPECT_EQ(SonoLockDelete(lock), SONO_RESULT_OK);

    HSonoLock a = nullptr;
    HSonoLock b = nullptr;
    // Two static requests must give one handle. Deleting it through a leaves the lock in place, so
    // b needs no delete of its own.
    SonoLockCreate(&a, true);
    SonoLockCreate(&b, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(SonoLockDelete(a), SONO_RESULT_OK);

    EXPECT_EQ(SonoSemaphoreCreate(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSemaphoreWait(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSemaphoreSignal(nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoSemaphoreDelete(nullptr), SONO_RESULT_BAD_ARGUMENT);
    HSonoSemaphore sem = nullptr;
    ASSERT_EQ(SonoSemaphoreCreate(&sem), SONO_RESULT_OK);
    // Two signals made before anyone waits must both be counted, so the two waits below return at
    // once and the count is back at 0.
    SonoSemaphoreSignal(sem);
    SonoSemaphoreSignal(sem);
    EXPECT_EQ(SonoSemaphoreWait(sem), SONO_RESULT_OK);
    EXPECT_EQ(SonoSemaphoreWait(sem), SONO_RESULT_OK);
    // Starts at -1 so that the 0 expected below shows the call wrote the earlier count even though
    // it refused the signal.
    int32_t previous = -1;
    EXPECT_EQ(SonoMeteredSectionSignal(sem, 70000, &previous), 0);  // past the maximum: refused
    EXPECT_EQ(previous, 0);
    // The count is still 0, so adding 65535 reaches the maximum exactly and is accepted. One more
    // is then refused, with 65535 reported as the earlier count.
    EXPECT_EQ(SonoMeteredSectionSignal(sem, 65535, &previous), 1);
    EXPECT_EQ(SonoMeteredSectionSignal(sem, 1, &previous), 0);
    EXPECT_EQ(previous, 65535);
    EXPECT_EQ(SonoSemaphoreDelete(sem), SONO_RESULT_OK);
}

TEST_F(SonoOs, DynamicLibraries) {
    void *module = nullptr;
    EXPECT_EQ(SonoLibraryLoad(nullptr, &module), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoLibraryLoad("libc.so.6", nullptr), SONO_RESULT_BAD_ARGUMENT);
    // A missing library and a missing symbol give different result codes, which lets a caller tell
    // the two apart.
    EXPECT_EQ(SonoLibraryLoad("libnothing-here.so", &module), SONO_RESULT_NOT_FOUND);
    ASSERT_EQ(SonoLibraryLoad("libc.so.6", &module), SONO_RESULT_OK);
    void *address = reinterpret_cast<void *>(1);
    EXPECT_EQ(SonoLibraryGetSymbol(module, "strlen", &address), SONO_RESULT_OK);
    EXPECT_NE(address, nullptr);
    // The address still holds strlen from the call before, so the null check after this one shows
    // that a failed look-up clears the output.
    EXPECT_EQ(SonoLibraryGetSymbol(module, "no_such_symbol_here", &address), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(SonoLibraryGetSymbol(nullptr, "strlen", &address), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoLibraryFree(module), SONO_RESULT_OK);
    EXPECT_EQ(SonoLibraryFree(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST_F(SonoOs, DeviceCountChangeIsNotReportedAtFirstLook) {
    SonoOsSetDeviceCount(FakeDevices);
    // Forgets any count seen earlier in the process, so the next call really is a first look.
    SonoOsResetDevicesSeen();
    s_fakeDevices = 3;
    // Preset to true, so the false expected below must have been written by the call.
    bool changed = true;
    EXPECT_EQ(SonoDevicesChanged(&changed), SONO_RESULT_OK);
    EXPECT_FALSE(changed);
    SonoDevicesChanged(&changed);
    EXPECT_FALSE(changed);
    // Going from 3 to 2 is reported once. The look after it compares 2 with 2 and reports nothing.
    s_fakeDevices = 2;
    SonoDevicesChanged(&changed);
    EXPECT_TRUE(changed);
    SonoDevicesChanged(&changed);
    EXPECT_FALSE(changed);
}

TEST_F(SonoOs, ClocksAreThirtyTwoBitsWide) {
    SonoOsSetClock(FakeClock);
    // This is 4294972296 microseconds. The low 32 bits leave 5000 for the microsecond clock, while
    // the millisecond clock must divide the full value first and give 4294972. Dividing the
    // wrapped value would give 5.
    s_fakeMicroseconds = (1ull << 32) + 5000;
    uint32_t us = 0;
    uint32_t ms = 0;
    EXPECT_EQ(SonoOsGetMicroseconds(&us), SONO_RESULT_OK);
    EXPECT_EQ(SonoOsGetMilliseconds(&ms), SONO_RESULT_OK);
    EXPECT_EQ(us, 5000u);
    EXPECT_EQ(ms, static_cast<uint32_t>(((1ull << 32) + 5000) / 1000));
    EXPECT_EQ(SonoOsGetMicroseconds(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// Lives on the test's stack, so the test must wait on done before it reads id or returns.
struct ThreadRun {
    HSonoSemaphore done;
    uint32_t id;
};

uint32_t RecordThread(void *arg) {
    ThreadRun *run = static_cast<ThreadRun *>(arg);
    SonoOsGetCurrentThreadId(&run->id);
    // Signalled only after the id is stored, which is what lets the waiting test read it.
    SonoSemaphoreSignal(run->done);
    return 0;
}

// Keeps the pointer and not a copy, so the test can check that the caller's own string was passed
// on.
const char *s_createdName;
void RecordCreation(void *, int32_t kind, const char *text, intptr_t) {
    if (kind == SONO_NOTIFY_THREAD_CREATED)
        s_createdName = text;
}

TEST_F(SonoOs, ThreadsRunTheirRoutineAndAreAnnounced) {
    HSonoOsThread thread = nullptr;
    // Without a place for the handle, creation is refused.
    EXPECT_EQ(SonoOsThreadCreate("x", RecordThread, nullptr, 0, 0, 0, nullptr), SONO_RESULT_BAD_ARGUMENT);
    ThreadRun run = {};
    SonoSemaphoreCreate(&run.done);
    // The hook is set only around the creation call. The name is checked straight afterwards, so
    // the announcement must come before SonoOsThreadCreate returns.
    SonoGetGlobals()->notify = RecordCreation;
    s_createdName = nullptr;
    const char *name = "Sono test thread";
    ASSERT_EQ(SonoOsThreadCreate(name, RecordThread, &run, SONO_THREAD_PRIORITY_ABOVE_NORMAL, 0, 0, &thread),
              SONO_RESULT_OK);
    SonoGetGlobals()->notify = nullptr;
    // Compares addresses, not characters.
    EXPECT_EQ(s_createdName, name);
    SonoSemaphoreWait(run.done);
    EXPECT_EQ(SonoOsThreadClose(thread), SONO_RESULT_OK);
    uint32_t self = 0;
    SonoOsGetCurrentThreadId(&self);
    // The record started zeroed, so a non-zero id shows the routine ran, and an id unlike this
    // thread's shows it ran elsewhere.
    EXPECT_NE(run.id, 0u);
    EXPECT_NE(run.id, self);
    SonoSemaphoreDelete(run.done);
}

}  // namespace
