// Reading a fuzz input front to back. Past its end every read gives zeros,
// so a target decodes without checking lengths first; writers of seeds put
// the same little-endian words.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzseed.h"

class CFuzzReader {
public:
    CFuzzReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    size_t Left() const { return m_size - m_at; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() {
        const uint16_t lo = U8();
        return uint16_t(lo | U8() << 8);
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    // Up to *bytes of the input, cut to what is left (*bytes is set to it).
    const uint8_t *Take(size_t *bytes) {
        *bytes = std::min(*bytes, Left());
        const uint8_t *p = m_data + m_at;
        m_at += *bytes;
        return p;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

inline void FuzzPut32(FuzzInput *in, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        in->push_back(uint8_t(v >> (8 * i)));
}
