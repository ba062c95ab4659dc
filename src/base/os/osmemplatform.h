// What the tracked allocator asks of its platform: the C heap's size of a
// block and a way for a thread to park for good.
#pragma once
#include <cstddef>

size_t MemPlatformBlockSize(void *block);
[[noreturn]] void MemPlatformParkThread();
