// Reads a packed message record field by field, little-endian.
#pragma once
#include <cstdint>
#include <cstring>

// Decodes fields in call order through a cursor that only moves forward. It knows no length, so
// the caller must make sure the record holds every field asked for and outlives the reader.
class GcRecordReader {
public:
    explicit GcRecordReader(const void *record) : m_p(static_cast<const uint8_t *>(record)) {}
    uint32_t U32() {
        uint32_t v = uint32_t(m_p[0]) | uint32_t(m_p[1]) << 8 | uint32_t(m_p[2]) << 16 | uint32_t(m_p[3]) << 24;
        m_p += 4;
        return v;
    }
    uint64_t U64() {
        uint64_t lo = U32();
        // The low word was read in its own statement because C++ leaves operand order open.
        return lo | uint64_t(U32()) << 32;
    }
    void Bytes(void *out, uint32_t bytes) {
        memcpy(out, m_p, bytes);
        m_p += bytes;
    }
    const uint8_t *Skip(uint32_t bytes) {
        const uint8_t *at = m_p;
        m_p += bytes;
        return at;
    }
    // A string slot of `slotChars` characters into `out` (outChars, terminated).
    void Text(char16_t *out, uint32_t slotChars, uint32_t outChars) {
        for (uint32_t i = 0; i < slotChars; ++i) {
            char16_t c = char16_t(m_p[2 * i] | m_p[2 * i + 1] << 8);
            if (i < outChars)
                out[i] = c;
        }
        // With slotChars 4 and outChars 8, index 3 becomes zero and out[4] onward stays untouched.
        // Neither size may be zero.
        uint32_t last = (slotChars < outChars ? slotChars : outChars) - 1;
        out[last] = 0;
        m_p += 2 * slotChars;
    }

private:
    const uint8_t *m_p;
};
