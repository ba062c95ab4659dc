// The process's random pool: 20 bytes stirred with clocks and counters and
// mixed through SHA-1 on every draw. It feeds nonces and key material.
#pragma once
#include <cstdint>

// XORs fresh bytes into the buffer; the buffer's previous content is mixed
// into the pool first.
void GmRandomGet(uint32_t bytes, void *buffer);
