// Event log files "rtve": an 8-byte header {magic, build id} and records
// {header byte: id | 0x80 when live, 16-bit length for variable-size ids,
// payload}, little-endian, back to back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t EVT_REC_IDS = 42;
inline constexpr uint32_t EVT_REC_BUILD = 37043;
inline constexpr uint8_t HDR_ID_FLAG_SOURCE = 0x80;
inline constexpr uint32_t EVT_REC_VARIABLE = 0xFFFFFFFF;
inline constexpr uint32_t EVT_REC_HEADER_BYTES = 8;
inline constexpr uint32_t EVT_REC_CLIENT_LIMIT = 0x500000;

// Payload size of an id, or EVT_REC_VARIABLE.
uint32_t EvtRecSizeOf(uint32_t id);

struct EvtRecBuffer {
    std::vector<uint8_t> bytes;
    uint32_t limit = 0;   // 0 = closed
};

// False when the record would pass the size limit (or the buffer is closed).
bool EvtRecWrite(EvtRecBuffer *buffer, uint32_t id, uint32_t bytes, const void *data, bool live);
bool EvtRecSave(const EvtRecBuffer &buffer, const char16_t *fileName);
void EvtRecClose(EvtRecBuffer *buffer);

struct EvtRecRecord {
    uint32_t id;
    uint32_t bytes;
    const uint8_t *data;
    bool live;
};
enum EvtRecParseResult { EVT_REC_OK, EVT_REC_INCOMPLETE, EVT_REC_INVALID };
// Takes the record at *cursor; the cursor moves only past a complete record.
EvtRecParseResult EvtRecParse(const uint8_t **cursor, const uint8_t *end, EvtRecRecord *record);

enum EvtRecHeaderResult { EVT_REC_HEADER_OK, EVT_REC_HEADER_BAD, EVT_REC_HEADER_BUILD };
EvtRecHeaderResult EvtRecCheckHeader(const uint8_t *data, uint32_t bytes, uint32_t *buildId);

// Whole-file helpers over the platform's files.
bool EvtFileReadAll(const char16_t *fileName, std::vector<uint8_t> *out);
bool EvtFileWriteAll(const char16_t *fileName, const uint8_t *head, uint32_t headBytes, const uint8_t *data,
                     size_t bytes);
