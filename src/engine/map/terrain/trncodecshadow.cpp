#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/trncodec.h"

// A row is runs of equal bits, the first of 0 bits. A byte below 255 is a run
// of that many bits after which the value flips; 255 is 254 bits without a
// flip, so long runs need no wider code.

namespace {

constexpr uint32_t LONG_RUN = 254;
constexpr uint8_t LONG_RUN_CODE = 255;

struct Output {
    uint8_t *out;
    uint32_t limit;
    uint32_t count;
    bool dropped;

    void Put(uint8_t byte) {
        if (count < limit)
            out[count++] = byte;
        else
            dropped = true;
    }
    void PutRun(uint32_t length) {
        while (length > LONG_RUN) {
            Put(LONG_RUN_CODE);
            length -= LONG_RUN;
        }
        Put(uint8_t(length));
    }
};

inline uint32_t BitAt(const uint8_t *row, uint32_t i) {
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

// The first bit at or after i that differs from value, or bits. Whole bytes
// of the run's value are passed at once: shadows come in wide runs.
uint32_t RunEnd(const uint8_t *row, uint32_t i, uint32_t bits, uint32_t value) {
    const uint8_t fill = value ? 0xFF : 0;
    while (i < bits) {
        if (!(i & 7) && bits - i >= 8 && row[i >> 3] == fill) {
            i += 8;
            continue;
        }
        if (BitAt(row, i) != value)
            break;
        ++i;
    }
    return i;
}

// Writes `count` bits of `value` (0 or 1) in pieces the writer takes.
void WriteRun(TrnBitWriter *writer, uint32_t value, uint32_t count) {
    constexpr uint32_t PIECE = 31;
    const uint32_t ones = value ? (1u << PIECE) - 1 : 0;
    for (; count >= PIECE; count -= PIECE)
        TrnBitWriterWrite(writer, ones, PIECE);
    if (count)
        TrnBitWriterWrite(writer, value ? (1u << count) - 1 : 0, count);
}

// Decodes one row from *cursor; false when the stream ends first or the runs
// pass the row's end.
bool TrnShadowDecodeRow(const uint8_t **cursor, const uint8_t *end, uint8_t *row, uint32_t bitsPerRow) {
    TrnBitWriter writer;
    TrnBitWriterInit(&writer, row, (bitsPerRow + 7) / 8);
    uint32_t value = 0, written = 0;
    while (written < bitsPerRow) {
        if (*cursor >= end)
            return false;
        const uint8_t code = *(*cursor)++;
        const uint32_t run = code == LONG_RUN_CODE ? LONG_RUN : code;
        if (run > bitsPerRow - written)
            return false;
        WriteRun(&writer, value, run);
        written += run;
        if (code != LONG_RUN_CODE)
            value ^= 1;
    }
    TrnBitWriterFlush(&writer);
    return true;
}

}  // namespace

uint32_t TrnShadowEncode(const uint8_t *bitmap, uint32_t bitsPerRow, uint32_t bytesPerRow, uint32_t rowCount,
                         uint32_t limit, uint8_t *out, uint32_t *outBytes) {
    ASSERT(bitmap || !rowCount);
    ASSERT(out || !limit);
    ASSERT(outBytes);
    ASSERT(bytesPerRow >= (bitsPerRow + 7) / 8);
    Output output{out, limit, 0, false};
    for (uint32_t r = 0; r < rowCount; ++r) {
        const uint8_t *row = bitmap + size_t(r) * bytesPerRow;
        if (!bitsPerRow)
            continue;
        uint32_t value = BitAt(row, 0);
        if (value)
            output.Put(0);  // rows open with a run of 0 bits, here empty
        for (uint32_t i = 0; i < bitsPerRow; value ^= 1) {
            const uint32_t end = RunEnd(row, i, bitsPerRow, value);
            output.PutRun(end - i);
            i = end;
        }
    }
    *outBytes = output.count;
    // A stream cut at the limit would not decode: tell the caller.
    return output.dropped ? 0 : 1;
}

bool TrnShadowDecode(uint32_t size, const uint8_t *stream, uint8_t *bitmap, uint32_t bitsPerRow,
                     uint32_t bytesPerRow, uint32_t rowCount) {
    ASSERT(stream || !size);
    ASSERT(bitmap || !rowCount);
    ASSERT(bytesPerRow >= (bitsPerRow + 7) / 8);
    const uint8_t *cursor = stream;
    const uint8_t *end = stream + size;
    for (uint32_t r = 0; r < rowCount; ++r)
        if (!TrnShadowDecodeRow(&cursor, end, bitmap + size_t(r) * bytesPerRow, bitsPerRow))
            return false;
    return true;
}
