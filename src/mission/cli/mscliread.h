// Reading an unpacked mission message record in field order: one u32 word per
// integer field, strings and blocks in their slots.
#pragma once
#include <cstdint>
#include <cstring>

class MissionRecordReader {
public:
    explicit MissionRecordReader(const void *record) : m_p(static_cast<const uint8_t *>(record) + 4) {}
    uint32_t U32() {
        uint32_t v;
        memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    // A string slot of `chars` characters; the message layer terminated it.
    const char16_t *Text(uint32_t chars) {
        const char16_t *t = reinterpret_cast<const char16_t *>(m_p);
        m_p += chars * 2;
        return t;
    }
    const uint8_t *Bytes(uint32_t bytes) {
        const uint8_t *b = m_p;
        m_p += bytes;
        return b;
    }
    // A counted block of at most `max` bytes: its count, then its slot.
    const uint8_t *Blob(uint32_t max, uint32_t *count) {
        *count = U32();
        return Bytes(max);
    }

private:
    const uint8_t *m_p;
};
