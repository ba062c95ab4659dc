// CRC-32 (reflected polynomial 0xEDB88320, register inverted before and after).
// Calls chain: CrcCompute(CrcCompute(0, a), b) == CrcCompute(0, a followed by b).
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t CrcCompute(uint32_t previous, const void *data, size_t bytes);
