#pragma once
// What each platform's operating-system layer gives the parts of it both
// platforms share (sono_os_common.cpp): the clock, the system's sound device
// count and thread priorities.

#include <pthread.h>

#include <cstdint>

uint64_t SonoOsPlatformMicroseconds();
int32_t SonoOsPlatformDeviceCount();
void SonoOsPlatformThreadPriority(pthread_t thread, int32_t priority);
