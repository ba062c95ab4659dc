// A growable bit sink, most significant bit first, for writing terrain
// streams in tests (including deliberately damaged ones).
#pragma once

#include <cstdint>
#include <vector>

struct TrnTestBits {
    std::vector<uint8_t> bytes;
    uint32_t used = 0;  // bits used in the last byte (0: none open)

    // The low `count` bits of value, highest first (zeros above bit 63);
    // count may be 0.
    void Put(uint64_t value, uint32_t count) {
        while (count) {
            --count;
            if (!used)
                bytes.push_back(0);
            if (count < 64 && (value >> count & 1))
                bytes.back() |= uint8_t(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
    // Pads the last byte with zero bits.
    void Align() { used = 0; }
};
