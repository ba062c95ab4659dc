#include "base/rtl/rtlcrc.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

// Eight tables: s_table[0] is the classic byte table, s_table[k] advances a
// byte that is followed by k more bytes, so eight bytes fold in one round.
struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

constexpr CrcTables s_crc;

}  // namespace

uint32_t CrcCompute(uint32_t previous, const void *data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t c = ~previous;
    while (bytes >= 8) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = s_crc.t[7][lo & 0xFF] ^ s_crc.t[6][(lo >> 8) & 0xFF] ^ s_crc.t[5][(lo >> 16) & 0xFF] ^
            s_crc.t[4][lo >> 24] ^ s_crc.t[3][p[4]] ^ s_crc.t[2][p[5]] ^ s_crc.t[1][p[6]] ^ s_crc.t[0][p[7]];
        p += 8;
        bytes -= 8;
    }
    while (bytes--)
        c = s_crc.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}
