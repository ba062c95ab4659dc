// A fake executive for event tests: clocks that only move when told (or by
// the scheduler's own sleeps and spins), and counters of what was asked.
// Socket and worker threads read the clocks too, so every field is atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/event/evtexe.h"

struct EvtFakeExecutive {
    std::atomic<uint64_t> preciseUs;
    std::atomic<uint32_t> spinStepUs;      // each precise-clock read moves time this far
    std::atomic<uint32_t> shutdownRequests;
    std::atomic<uint32_t> sleeps;
    std::atomic<uint32_t> zeroSleeps;
    std::atomic<uint32_t> waits;           // the scheduler's waits between paced runs
    std::atomic<uint32_t> wakes;
    std::atomic<uint32_t> preciseReads;
    std::atomic<EventIdleProc> idle;       // the registered idle procedure, if any
};

extern EvtFakeExecutive g_evtFake;

// Installs the fake, starting its clocks near the 32-bit millisecond wrap.
void EvtFakeInstall();
void EvtFakeRemove();
uint32_t EvtFakeMs();
void EvtFakeAdvanceMs(uint32_t ms);
// Quits every context and runs the idle work, stepping the clock, until the
// contexts have ended (at most ten steps).
void EvtFakeQuitAndDrain(uint32_t stepMs = 20);
// Runs the scheduler as the given worker at the fake time.
uint32_t EvtFakeIdle(uint32_t worker = 1);

// The input state takes the event as a dispatch would (window size, keys,
// buttons, pointer), for tests that hand events to handlers directly.
void EvtFakeApply(uint32_t id, uint32_t bytes, const void *data);
void EvtFakeSetWindowSize(uint32_t width, uint32_t height);
// Forgets the input state.
void EvtFakeResetInput();
