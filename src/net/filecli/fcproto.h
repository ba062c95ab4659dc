// The file-server packets: a 21-byte client preamble, then packets of
// {u8 sequence, u8 type, u16 length including the header, body}, all
// integers little-endian.
#pragma once
#include <cstdint>

enum : uint8_t {
    FILECLI_PKT_HELLO = 0,
    FILECLI_PKT_NOTE = 1,
    FILECLI_PKT_SERVER_INFO = 2,
    FILECLI_PKT_REQUEST = 3,
    FILECLI_PKT_FILE_HEADER = 5,
    FILECLI_PKT_FILE_DATA = 6,
    FILECLI_PKT_ACK = 7,
    FILECLI_PKT_KEEPALIVE = 8,
    FILECLI_PKT_KEEPALIVE_REPLY = 9,
    FILECLI_PKT_CANCEL = 15,
    FILECLI_PKT_WINDOW = 16,
};

inline constexpr uint32_t FC_PACKET_MIN = 4;
inline constexpr uint32_t FC_PACKET_MAX = 32772;
inline constexpr uint32_t FC_PREAMBLE_BYTES = 21;
inline constexpr uint8_t FC_FIRST_SEQUENCE = 0xF1;
inline constexpr uint32_t FC_PROGRAM_ID = 1;
inline constexpr uint32_t FC_REQUESTS_PER_PACKET = 16;
inline constexpr uint32_t FC_DEFAULT_PORT = 6112;
// A connection that failed before the server answered is tried next on the other port.
inline constexpr uint32_t FC_ALTERNATE_PORT = 80;
// Archive file holding the file client's settings (section "File", key "ClientPort").
inline constexpr uint32_t FC_SETTINGS_FILE_ID = 1;

struct FcRequestEntry {
    uint32_t fileId;
    uint32_t oldFileId;  // 0 asks for the whole file
};

inline void FcPutU32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t FcGetU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void FcPacketHeader(uint8_t *p, uint8_t sequence, uint8_t type, uint16_t length) {
    p[0] = sequence;
    p[1] = type;
    p[2] = uint8_t(length);
    p[3] = uint8_t(length >> 8);
}

inline void FcBuildPreamble(uint8_t out[FC_PREAMBLE_BYTES]) {
    out[0] = 1;
    FcPutU32(out + 1, 0);
    FcPacketHeader(out + 5, FC_FIRST_SEQUENCE, FILECLI_PKT_HELLO, 16);
    FcPutU32(out + 9, FC_PROGRAM_ID);
    FcPutU32(out + 13, 0);
    FcPutU32(out + 17, 0);
}
