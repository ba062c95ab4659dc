/*
 * Packs and unpacks numbers of up to 32 bits through a 64-bit rack. The writer puts new bits above
 * those pending and moves whole bytes to the target array; the reader loads bytes above the bits
 * it holds and takes numbers from the bottom. Both must be attached before use, and a writer
 * flushed at the end, or its last partial byte is lost.
 */
#include "base/services/bitio.h"

#include "base/os/exe/errdump/ederror.h"

namespace {
uint32_t LowBits(uint64_t value, uint32_t count) {
    return count >= 32 ? uint32_t(value) : uint32_t(value & ((uint64_t(1) << count) - 1));
}
}  // namespace

void BitReaderInit(CBitReader *reader) {
    *reader = CBitReader{};
}

void BitReaderAttachBytes(CBitReader *reader, const void *data, uint32_t bytes) {
    // The reader keeps pointers into the caller's bytes, which have to outlive it.
    reader->start = reader->cursor = static_cast<const uint8_t *>(data);
    reader->end = reader->start + bytes;
    reader->m_rackData = 0;
    reader->m_rackBitCount = 0;
    reader->overrun = 0;
}

void BitReaderAttachArray(CBitReader *reader, const TArray<uint8_t> *array) {
    BitReaderAttachBytes(reader, array->Ptr(), array->Count());
}

uint32_t BitReaderRead(CBitReader *reader, uint32_t bitCount) {
    ASSERT(bitCount <= 32);
    if (!reader->m_rackBitCount && reader->cursor == reader->end) {
        // Asking for no bits at the end is not an overrun.
        if (bitCount)
            reader->overrun = 1;
        return 0;
    }
    while (reader->m_rackBitCount < bitCount) {
        ASSERT(reader->m_rackBitCount + 8 <= 8 * sizeof(reader->m_rackData));
        if (reader->cursor == reader->end) {
            // Missing high bits read as zero.
            reader->overrun = 1;
            // Counts the missing bits as present so the subtraction below ends at zero: 16 bits
            // asked of the single byte 0x34 return 0x0034.
            reader->m_rackBitCount = bitCount;
            break;
        }
        reader->m_rackData |= uint64_t(*reader->cursor++) << reader->m_rackBitCount;
        reader->m_rackBitCount += 8;
    }
    uint32_t result = LowBits(reader->m_rackData, bitCount);
    reader->m_rackData >>= bitCount;
    reader->m_rackBitCount -= bitCount;
    return result;
}

uint32_t BitReaderGetBytesRead(const CBitReader *reader) {
    // A byte counts as soon as it is loaded, even if only some of its bits were taken.
    return uint32_t(reader->cursor - reader->start);
}

bool BitReaderIsDone(const CBitReader *reader) {
    return !reader->m_rackBitCount && reader->cursor == reader->end;
}

void BitWriterInit(CBitWriter *writer) {
    *writer = CBitWriter{};
}

void BitWriterAttach(CBitWriter *writer, TArray<uint8_t> *array) {
    writer->m_targetArray = array;
    writer->m_rackData = 0;
    writer->m_rackBitCount = 0;
}

void BitWriterWrite(CBitWriter *writer, uint32_t count, uint32_t value) {
    ASSERT(count <= 8 * sizeof(unsigned));
    // Excess bits would be ORed into the place of the next number.
    ASSERTMSG(LowBits(value, count) == value, "!(value & ~MathBitMaskCreate(bitCount))");
    ASSERT(writer->m_targetArray);
    ASSERT(writer->m_rackBitCount + count <= 8 * sizeof(writer->m_rackData));
    writer->m_rackData |= uint64_t(value) << writer->m_rackBitCount;
    writer->m_rackBitCount += count;
    while (writer->m_rackBitCount >= 8) {
        writer->m_targetArray->Add(uint8_t(writer->m_rackData));
        writer->m_rackData >>= 8;
        writer->m_rackBitCount -= 8;
    }
}

void BitWriterFlush(CBitWriter *writer) {
    ASSERT(writer->m_targetArray);
    ASSERT(writer->m_rackBitCount < 8);
    if (writer->m_rackBitCount)
        writer->m_targetArray->Add(uint8_t(writer->m_rackData));
    writer->m_rackData = 0;
    writer->m_rackBitCount = 0;
}
