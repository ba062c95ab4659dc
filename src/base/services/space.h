// Process-wide pool of scratch buffers: released blocks of up to 64 KiB are
// kept and the largest one serves the next request.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SPACE_KEEP_MAX = 65536;

void *SpaceAlloc(size_t bytes, bool zero);
void SpaceFree(void *data);
// Frees every kept block; asserts that none is still handed out.
void SpaceDestroy();
// Released blocks currently kept (for tests and diagnostics).
uint32_t SpaceGetKeptCount();
