/*
 * Supplies the scheduler with a table of callbacks that run on simulated time. They share
 * g_evtFake: one 64-bit microsecond clock, from which the millisecond and file times are derived,
 * plus counters of the calls made. EvtFakeInstall must come first, as it sets the clock and the
 * counters before handing over the table.
 */
#include "engine/event/testsupport/evtfake.h"

#include "engine/event/evtapi.h"
#include "engine/event/evtgr.h"
#include "engine/event/evtint.h"

EvtFakeExecutive g_evtFake;

namespace {

// Starts within a minute of the wrap so every comparison must be signed.
constexpr uint64_t EVT_FAKE_START_US = uint64_t(0xFFFFFFFFu - 30000) * 1000;

void Register(EventIdleProc proc) {
    g_evtFake.idle = proc;
}

void Unregister(EventIdleProc proc) {
    // Clears the slot only if it still holds proc, so a late call can't drop a newer registration.
    g_evtFake.idle.compare_exchange_strong(proc, nullptr);
}

void Shutdown() {
    ++g_evtFake.shutdownRequests;
}

void Sleep(uint32_t ms) {
    ++g_evtFake.sleeps;
    if (!ms)
        ++g_evtFake.zeroSleeps;
    // A zero sleep still costs 100 microseconds, so a loop that only yields moves the clock.
    g_evtFake.preciseUs += ms ? uint64_t(ms) * 1000 : 100;
}

// The wait takes its whole time: the fake's clock only moves when told.
void Wait(uint32_t us) {
    ++g_evtFake.waits;
    g_evtFake.preciseUs += us;
}

void Wake() {
    ++g_evtFake.wakes;
}

uint64_t PreciseUs() {
    ++g_evtFake.preciseReads;
    // The step taken on each read lets a loop that spins until a given time come to an end.
    return g_evtFake.preciseUs += g_evtFake.spinStepUs;
}

uint64_t FileTime() {
    return 0x01D0000000000000ull + g_evtFake.preciseUs * 10;
}

const EventExecutive s_fake = {Register, Unregister, Shutdown, Sleep, nullptr, EvtFakeMs,
                               PreciseUs, FileTime,   nullptr,  Wait,  Wake};

}  // namespace

void EvtFakeInstall() {
    g_evtFake.preciseUs = EVT_FAKE_START_US;
    g_evtFake.spinStepUs = 10;
    g_evtFake.shutdownRequests = 0;
    g_evtFake.sleeps = 0;
    g_evtFake.zeroSleeps = 0;
    g_evtFake.waits = 0;
    g_evtFake.wakes = 0;
    g_evtFake.preciseReads = 0;
    g_evtFake.idle = nullptr;
    EventSetExecutive(&s_fake);
}

void EvtFakeRemove() {
    EventSetExecutive(nullptr);
}

uint32_t EvtFakeMs() {
    // Wraps to 32 bits: 30001 ms after the start value it reads 0.
    return uint32_t(g_evtFake.preciseUs / 1000);
}

void EvtFakeAdvanceMs(uint32_t ms) {
    g_evtFake.preciseUs += uint64_t(ms) * 1000;
}

uint32_t EvtFakeIdle(uint32_t worker) {
    return EventSchedulerIdle(EvtFakeMs(), worker);
}

void EvtFakeApply(uint32_t id, uint32_t bytes, const void *data) {
    EvtOsApply(id, bytes, data);
}

void EvtFakeSetWindowSize(uint32_t width, uint32_t height) {
    const uint32_t size[2] = {width, height};
    EvtOsApply(EVENT_WINDOW_SIZE, sizeof(size), size);
}

void EvtFakeResetInput() {
    EvtOsReset();
}

void EvtFakeQuitAndDrain(uint32_t stepMs) {
    EventQuit();
    // Stops early once the idle procedure has been unregistered.
    for (int i = 0; i < 10 && g_evtFake.idle; ++i) {
        EvtFakeAdvanceMs(stepMs);
        EvtFakeIdle();
    }
}
