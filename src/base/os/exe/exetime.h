// The executive's clocks. Every millisecond time of the system comes from
// ExeTimeGetMs, which starts close to a 32-bit wrap: compare by signed difference.
#pragma once
#include <cstdint>

uint32_t ExeTimeGetMs();
// System time as 100-ns units since 1601-01-01 UTC.
uint64_t ExeTimeGetFileTime();
