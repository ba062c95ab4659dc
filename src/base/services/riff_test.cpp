/*
 * Exercises the chunk file code through its public calls: header checks, damaged and duplicate
 * chunks, writing, and random corruption. The helpers build raw file images byte by byte,
 * independently of the serialiser, so that parsing is not tested merely against its own output.
 * Expected sizes are spelled out as 5 header bytes plus 8 and the data length per chunk.
 */
#include "base/services/riff.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {
std::vector<uint8_t> Header(uint8_t type) {
    return {'f', 'f', 'v', 'm', type};
}

// The claimed size is written as given and may differ from the data length, which lets a test
// forge a truncated chunk. Both header fields go out low byte first.
void AddChunk(std::vector<uint8_t> *file, uint32_t id, uint32_t claimed, const std::vector<uint8_t> &data) {
    for (uint32_t v : {id, claimed})
        for (int i = 0; i < 4; ++i)
            file->push_back(uint8_t(v >> (8 * i)));
    file->insert(file->end(), data.begin(), data.end());
}

void Write(HRiff riff, uint32_t id, const char *text) {
    TArray<uint8_t> *array = RiffChunkBeginWrite(riff, id);
    ASSERT_NE(array, nullptr);
    array->AddRange(reinterpret_cast<const uint8_t *>(text), uint32_t(strlen(text)));
    RiffChunkEndWrite(riff, id);
}
}  // namespace

TEST(Riff, GetTypeChecksHeader) {
    const uint8_t four[] = {'f', 'f', 'v', 'm'};
    EXPECT_EQ(RiffGetType(4, four), 0);
    // 9 equals RIFF_TYPES, the first value past the valid range.
    auto bad = Header(9);
    EXPECT_EQ(RiffGetType(uint32_t(bad.size()), bad.data()), 0);
    auto good = Header(3);
    EXPECT_EQ(RiffGetType(uint32_t(good.size()), good.data()), 3);
    EXPECT_EQ(RiffOpen(0, uint32_t(bad.size()), bad.data()), nullptr);
}

TEST(Riff, OpenDropsTruncatedAndEmptyChunks) {
    auto file = Header(2);
    AddChunk(&file, 1, 3, {1, 2, 3});
    AddChunk(&file, 2, 0, {});
    AddChunk(&file, 3, 100, {9, 9});  // claims more than remains
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    ASSERT_NE(riff, nullptr);
    uint32_t bytes = 0;
    const auto *data = static_cast<const uint8_t *>(RiffChunkLock(riff, 1, &bytes));
    ASSERT_EQ(bytes, 3u);
    EXPECT_EQ(data[2], 3);
    RiffChunkUnlock(riff, 1);
    // A null result holds no lock, so there is no unlock to match it.
    EXPECT_EQ(RiffChunkLock(riff, 2, &bytes), nullptr);
    EXPECT_EQ(RiffChunkLock(riff, 3, &bytes), nullptr);
    // Only chunk 1 counts: the empty and the truncated chunk add neither data nor header bytes.
    EXPECT_EQ(RiffGetBytes(riff), 5u + 8 + 3);
    HandleClose(HandleToRec(riff));
}

TEST(Riff, DuplicateChunkIdsSerialiseConsistently) {
    auto file = Header(1);
    AddChunk(&file, 4, 2, {1, 1});
    AddChunk(&file, 4, 3, {2, 2, 2});
    // Opened in place, so the chunks point into the vector, which must stay unchanged until the
    // handle is closed.
    HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, uint32_t(file.size()), file.data());
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(RiffGetBytes(riff), 5u + 8 + 3);
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    EXPECT_EQ(out.Count(), 5u + 8 + 3);
    // Offset 13 is 5 + 8, the first data byte; the value 2 shows that the later duplicate won.
    EXPECT_EQ(out[13], 2);
    HandleClose(HandleToRec(riff));
}

TEST(Riff, CreateWriteAndRoundTrip) {
    HRiff riff = RiffCreate(5);
    TArray<uint8_t> empty;
    RiffSerialize(riff, &empty);
    EXPECT_EQ(empty.Count(), 5u);

    Write(riff, 7, "first");
    Write(riff, 7, "second!");
    Write(riff, 9, "x");
    RiffChunkBeginWrite(riff, 11);  // begun, not ended: adds nothing
    // Rewriting chunk 7 replaced its 5 bytes with 7 instead of adding to them, so the total is 5 +
    // 15 + 9 = 29.
    EXPECT_EQ(RiffGetBytes(riff), 5u + (8 + 7) + (8 + 1));
    // Ended with nothing written, so chunk 11 stays out of the serialised file.
    RiffChunkEndWrite(riff, 11);

    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(HandleToRec(riff));

    HRiff back = RiffOpen(0, out.Count(), out.Ptr());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RiffGetFileType(back), 5);
    uint32_t bytes = 0;
    const void *data = RiffChunkLock(back, 7, &bytes);
    ASSERT_EQ(bytes, 7u);
    EXPECT_EQ(memcmp(data, "second!", 7), 0);
    RiffChunkUnlock(back, 7);
    HandleClose(HandleToRec(back));
}

TEST(Riff, FuzzedFilesNeverFault) {
    auto file = Header(2);
    AddChunk(&file, 1, 4, {1, 2, 3, 4});
    AddChunk(&file, 2, 2, {5, 6});
    // The fixed seed makes every run produce the same sequence of damaged files.
    uint32_t state = 1;
    for (int round = 0; round < 500; ++round) {
        auto copy = file;
        for (int k = 0; k < 3; ++k) {
            state = state * 214013 + 2531011;
            // Only bytes from offset 5 on are changed. The header stays valid, which is why every
            // open below must succeed.
            copy[5 + (state >> 16) % (copy.size() - 5)] = uint8_t(state >> 8);
        }
        // Cuts the 27-byte image to between 5 and 27 bytes, so the header survives and the cut may
        // fall inside a chunk.
        copy.resize(5 + (state >> 4) % (copy.size() - 4));
        HRiff riff = RiffOpen(0, uint32_t(copy.size()), copy.data());
        ASSERT_NE(riff, nullptr);
        TArray<uint8_t> out;
        RiffSerialize(riff, &out);
        EXPECT_EQ(out.Count(), RiffGetBytes(riff));
        HandleClose(HandleToRec(riff));
    }
}
