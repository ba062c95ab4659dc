/*
 * Checks the bit writer and reader separately on hand-worked bytes, then against each other over
 * mixed widths, and ends with the writer's rejection of an oversized value.
 */
#include "base/services/bitio.h"

#include <gtest/gtest.h>

TEST(BitIo, WriterPacksLowBitFirst) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    BitWriterInit(&writer);
    BitWriterAttach(&writer, &bytes);
    BitWriterWrite(&writer, 3, 0b101);
    // The 7 bits go above the first 3: 0x7F << 3 | 5 is 0x3FD, so the bytes are FD, then 03 from
    // the flush.
    BitWriterWrite(&writer, 7, 0x7F);
    BitWriterFlush(&writer);
    ASSERT_EQ(bytes.Count(), 2u);
    EXPECT_EQ(bytes[0], 0xFD);
    EXPECT_EQ(bytes[1], 0x03);
    BitWriterFlush(&writer);  // nothing held: nothing appended
    EXPECT_EQ(bytes.Count(), 2u);
}

TEST(BitIo, ReaderEdgesAndOverrun) {
    const uint8_t ab = 0xAB;
    CBitReader reader;
    BitReaderInit(&reader);
    BitReaderAttachBytes(&reader, &ab, 1);
    EXPECT_EQ(BitReaderRead(&reader, 4), 0xBu);
    EXPECT_EQ(BitReaderRead(&reader, 4), 0xAu);
    EXPECT_TRUE(BitReaderIsDone(&reader));
    EXPECT_EQ(BitReaderRead(&reader, 0), 0u);
    EXPECT_EQ(reader.overrun, 0u);

    const uint8_t one = 0x34;
    BitReaderAttachBytes(&reader, &one, 1);
    EXPECT_EQ(BitReaderRead(&reader, 16), 0x0034u);
    EXPECT_EQ(reader.overrun, 1u);
    EXPECT_EQ(BitReaderGetBytesRead(&reader), 1u);
    EXPECT_EQ(BitReaderRead(&reader, 3), 0u);
    EXPECT_EQ(reader.overrun, 1u);
}

TEST(BitIo, RoundTripOfMixedWidths) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    BitWriterInit(&writer);
    BitWriterAttach(&writer, &bytes);
    uint32_t state = 12345;
    for (uint32_t i = 0; i < 200; ++i) {
        // Widths run through 0 to 32. The mask is skipped at 32, since shifting a 32-bit one by 32
        // is undefined.
        uint32_t width = i % 33;
        state = state * 214013 + 2531011;
        uint32_t value = width == 32 ? state : state & ((1u << width) - 1);
        BitWriterWrite(&writer, width, value);
    }
    BitWriterFlush(&writer);

    CBitReader reader;
    BitReaderInit(&reader);
    BitReaderAttachArray(&reader, &bytes);
    // Restarting the generator from the same state reproduces the written values, so none need
    // storing.
    state = 12345;
    for (uint32_t i = 0; i < 200; ++i) {
        uint32_t width = i % 33;
        state = state * 214013 + 2531011;
        uint32_t value = width == 32 ? state : state & ((1u << width) - 1);
        ASSERT_EQ(BitReaderRead(&reader, width), value) << "at " << i;
    }
    EXPECT_EQ(reader.overrun, 0u);
}

TEST(BitIoDeath, ValueWiderThanCount) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    BitWriterInit(&writer);
    BitWriterAttach(&writer, &bytes);
    // The value 4 needs three bits. The check expects the process to end with exit code 1.
    EXPECT_EXIT(BitWriterWrite(&writer, 2, 4), testing::ExitedWithCode(1), "");
}
