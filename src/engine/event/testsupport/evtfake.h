// A fake executive for event tests: clocks that only move when told (or by
// the scheduler's own sleeps and spins), and counters of what was asked.
#pragma once
#include <cstdint>

#include "engine/event/evtexe.h"

struct EvtFakeExecutive {
    uint64_t preciseUs;
    uint32_t spinStepUs;      // each precise-clock read moves time this far
    uint32_t shutdownRequests;
    uint32_t sleeps;
    uint32_t zeroSleeps;
    EventIdleProc idle;       // the registered idle procedure, if any
};

extern EvtFakeExecutive g_evtFake;

// Installs the fake, starting its clocks near the 32-bit millisecond wrap.
void EvtFakeInstall();
void EvtFakeRemove();
uint32_t EvtFakeMs();
void EvtFakeAdvanceMs(uint32_t ms);
// Runs the scheduler as the given worker at the fake time.
uint32_t EvtFakeIdle(uint32_t worker = 1);
