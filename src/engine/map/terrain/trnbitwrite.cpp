#include "engine/map/terrain/trncodec.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

// Bytes past the writer's range are dropped, so a short range never spills.
void StoreBytes(TrnBitWriter *writer, uint32_t acc, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (writer->cursor >= writer->end)
            return;
        *writer->cursor++ = uint8_t(acc >> (24 - 8 * i));
    }
}

}  // namespace

void TrnBitWriterInit(TrnBitWriter *writer, uint8_t *bytes, uint32_t length) {
    ASSERT(writer);
    ASSERT(bytes || !length);
    writer->cursor = bytes;
    writer->end = bytes + length;
    writer->acc = 0;
    writer->bits = 0;
}

void TrnBitWriterWrite(TrnBitWriter *writer, uint32_t value, uint32_t bitCount) {
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    ASSERT(!(value & ~((1u << bitCount) - 1)));
    if (!bitCount)
        return;
    const uint32_t space = 32 - writer->bits;
    if (bitCount < space) {
        writer->acc |= value << (space - bitCount);
        writer->bits += bitCount;
        return;
    }
    // The accumulator fills: store it and keep the bits that did not fit.
    const uint32_t rest = bitCount - space;
    StoreBytes(writer, writer->acc | (value >> rest), 4);
    writer->acc = rest ? value << (32 - rest) : 0;
    writer->bits = rest;
}

void TrnBitWriterFlush(TrnBitWriter *writer) {
    StoreBytes(writer, writer->acc, (writer->bits + 7) / 8);
    writer->acc = 0;
    writer->bits = 0;
}
