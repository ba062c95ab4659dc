// Bit reader and writer: numbers of 0..32 bits packed least significant bit
// first. A 64-bit rack of pending bits keeps every buffer access bytewise.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct CBitReader {
    uint32_t overrun;  // 1 once a read needed bits past the end; sticky
    uint32_t m_rackBitCount;
    uint64_t m_rackData;
    const uint8_t *cursor;
    const uint8_t *start;
    const uint8_t *end;
};

struct CBitWriter {
    uint32_t m_rackBitCount;  // below 8 between calls
    uint64_t m_rackData;
    TArray<uint8_t> *m_targetArray;  // not owned
};

void BitReaderInit(CBitReader *reader);
void BitReaderAttachBytes(CBitReader *reader, const void *data, uint32_t bytes);
void BitReaderAttachArray(CBitReader *reader, const TArray<uint8_t> *array);
uint32_t BitReaderRead(CBitReader *reader, uint32_t bitCount);
uint32_t BitReaderGetBytesRead(const CBitReader *reader);
bool BitReaderIsDone(const CBitReader *reader);

void BitWriterInit(CBitWriter *writer);
void BitWriterAttach(CBitWriter *writer, TArray<uint8_t> *array);
void BitWriterWrite(CBitWriter *writer, uint32_t count, uint32_t value);
void BitWriterFlush(CBitWriter *writer);
