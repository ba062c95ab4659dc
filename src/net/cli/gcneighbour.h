// Services of neighbouring subsystems that the login client calls.
#pragma once
#include <cstdint>

struct MsgConn;

// Graphics core: a performance counter over a period.
inline constexpr uint32_t GR_COUNTERS = 18;
inline constexpr uint32_t GR_PERIODS = 5;
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
