// A clock tests drive by hand. While one exists, every executive clock reads
// it; the millisecond clock starts at the given value.
#pragma once
#include <cstdint>

class CExeFakeClock {
public:
    explicit CExeFakeClock(uint32_t startMs);
    ~CExeFakeClock();
    CExeFakeClock(const CExeFakeClock &) = delete;
    CExeFakeClock &operator=(const CExeFakeClock &) = delete;

    // Moves the millisecond tick and the counter together and wakes the timer thread.
    void Advance(uint32_t ms);
    // Moves only one of them, to make them disagree.
    void AdvanceTick(uint32_t ms);
    void AdvanceCounterUs(uint64_t us);
};

// Polls cond (real time) up to timeoutMs; true once it holds.
bool ExeTestWaitFor(bool (*cond)(void *), void *arg, uint32_t timeoutMs = 5000);
template <class F>
bool ExeTestWaitUntil(F f, uint32_t timeoutMs = 5000) {
    return ExeTestWaitFor([](void *p) { return (*static_cast<F *>(p))(); }, &f, timeoutMs);
}
