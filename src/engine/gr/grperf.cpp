/*
 * Counts drawing work in running totals and answers how much of it fell into a chosen period.
 * Adders raise the totals; each end of frame copies them, with the time, to the back of a list,
 * and a reader subtracts one copy from another or from the live totals. One mutex guards both
 * totals and list. The front copy is the base for the average and for the figures over about a
 * second.
 */
#include "engine/gr/grperf.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtltime.h"

#include <deque>
#include <mutex>

namespace {

struct PerfSnapshot {
    uint32_t counter[GR_COUNTERS];
    uint32_t time;
};

// The login client reads the frame rate from its own thread while frames end
// on the drawing thread.
std::mutex s_lock;
// Totals only grow between resets, and unsigned subtraction keeps a difference right even after
// one wraps.
uint32_t s_counter[GR_COUNTERS];
// Oldest first; never empty. Nodes are recycled through the deque's storage.
std::deque<PerfSnapshot> s_frameList;
uint32_t (*s_clock)() = TimeGetMs;

// The caller must hold s_lock. The first snapshot has zero counts, so work added before it still
// belongs to the current frame.
void EnsureStarted() {
    if (s_frameList.empty())
        s_frameList.push_back(PerfSnapshot{{}, s_clock()});
}

}  // namespace

void GrPerfReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    for (uint32_t &c : s_counter)
        c = 0;
    s_frameList.clear();
    EnsureStarted();
}

void GrPerfSetClock(uint32_t (*clock)()) {
    s_clock = clock ? clock : TimeGetMs;
}

uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    if (counter >= GR_COUNTERS || period >= GR_PERIODS)
        return 0;
    std::lock_guard<std::mutex> lock(s_lock);
    EnsureStarted();
    const PerfSnapshot &head = s_frameList.front();
    const PerfSnapshot &tail = s_frameList.back();
    switch (period) {
    case 0: {
        uint32_t frames = tail.counter[GR_COUNTER_FRAMES] - head.counter[GR_COUNTER_FRAMES];
        // Before the first end of frame there is no period to average over.
        if (!frames)
            return 0;
        return (tail.counter[counter] - head.counter[counter] + frames / 2) / frames;
    }
    case 1:
        return s_counter[counter] - tail.counter[counter];
    case 2:
        if (s_frameList.size() < 2)
            return 0;
        return tail.counter[counter] - s_frameList[s_frameList.size() - 2].counter[counter];
    case 3:
        return tail.counter[counter] - head.counter[counter];
    default:
        return tail.counter[counter];
    }
}

void GrPerfAddCounter(uint32_t counter, uint32_t amount) {
    ASSERT((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
           (counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
           (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) ||
           (counter == GR_COUNTER_VIDMEM_TOTAL));
    // Called without the lock, since GrPerfAdd takes the non-recursive mutex itself.
    GrPerfAdd(counter, amount);
}

void GrPerfAdd(uint32_t counter, uint32_t amount) {
    ASSERT(counter < GR_COUNTERS);
    if (counter < GR_COUNTERS) {
        std::lock_guard<std::mutex> lock(s_lock);
        s_counter[counter] += amount;
    }
}

void GrPerfEndFrame() {
    std::lock_guard<std::mutex> lock(s_lock);
    EnsureStarted();
    s_counter[GR_COUNTER_FRAMES] += 1;
    // The frame count may rise only here; an add to it from elsewhere would trip this check.
    ASSERT(s_counter[GR_COUNTER_FRAMES] == s_frameList.back().counter[GR_COUNTER_FRAMES] + 1);
    PerfSnapshot node;
    for (uint32_t i = 0; i < GR_COUNTERS; ++i)
        node.counter[i] = s_counter[i];
    node.time = s_clock();
    // At time 1016 the snapshot of time 16 is exactly 1000 old, so the loop below drops the one of
    // time 0.
    s_frameList.push_back(node);
    // Keep the newest snapshot that is at least a second old as the head.
    while (s_frameList.size() > 1 && node.time - s_frameList[1].time >= 1000)
        s_frameList.pop_front();
}

void GrPerfTraceBlt(const char *, int, const char *, uint32_t, uint32_t, uint32_t) {}
