#pragma once
// The system's DirectSound results as the library's device interfaces give
// them (sono_dsound_api.h): every success is 0, a lost buffer is the code
// the library restores on, other failures pass unchanged.

#include <cstdint>

int32_t DSoundSystemResult(long result);
