// Executive timers: procedures run one at a time on the "ExeTimer" thread at
// a due time on the executive millisecond clock; each run returns its next delay.
#pragma once
#include <cstdint>

struct PropContext;
struct ExeTimer;
using HExeTimer = ExeTimer *;

// Returns the next delay in ms: EXE_TIMER_STOP leaves the timer unarmed, any
// other negative value is logged once per timer and taken as 120000.
using ExeTimerProc = int32_t (*)(void *param);
inline constexpr int32_t EXE_TIMER_STOP = -1;
inline constexpr int32_t EXE_TIMER_NEGATIVE_DELAY = 120000;

// ExeTimerSet flag: only ever move the due time earlier.
inline constexpr uint32_t EXE_TIMER_SET_EARLIER_ONLY = 1;
// ExeTimerDelete flag: return only once no call of the timer's procedure runs.
inline constexpr uint32_t EXE_TIMER_DELETE_WAIT = 1;

// Creates a timer due after delayMs (EXE_TIMER_STOP: not armed); context is
// made current while the procedure runs. Starts the timer thread on first use.
void ExeTimerCreate(HExeTimer *timer, ExeTimerProc proc, int32_t delayMs, void *param, PropContext *context);
// Arms or moves the timer (EXE_TIMER_STOP disarms it unless EARLIER_ONLY).
void ExeTimerSet(HExeTimer timer, int32_t delayMs, uint32_t flags);
// Removes the timer; the timer thread frees it, so the handle is dead at once.
void ExeTimerDelete(HExeTimer timer, uint32_t flags);
// Threads inside a waiting delete that found the procedure running; tests wait
// on it to know the deleting thread has begun to wait.
uint32_t ExeTimerDeleteWaiters();
// Makes the timer thread look at the clock again now (after the clock source
// changed under it, as tests do).
void ExeTimerWake();
