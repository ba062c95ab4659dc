/*
 * Checks the sub-chunk readers and writers against exact bytes. Lists built with MsChunkWrite and
 * MsChunkWriteEnd are read back in each stage, and a table of hand-made inputs takes the three
 * readers through short headers, wrong tags and lengths that run past the data. The table compares
 * the cursor movement and the out-parameters as well as the result, because a failed read can
 * still move the cursor or store a length. The last tests cover null data, the end tag and the
 * asserted preconditions.
 */
#include "engine/map/services/mschunk.h"

#include "engine/map/mapint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A vector gives EXPECT_EQ an element-wise comparison and a readable dump on failure.
Bytes ToBytes(const TArray<uint8_t> &a) {
    return Bytes(a.Ptr(), a.Ptr() + a.Count());
}

// A list of two sub-chunks, the second holding a nested one, then the end tag.
void WriteList(uint32_t stage, TArray<uint8_t> *out) {
    const uint8_t payload[3] = {0xAA, 0xBB, 0xCC};
    uint32_t outer = 0;
    MsChunkWrite(stage, 1, 0, &outer, out);
    ArrayAddBytes(out, payload, 3);
    // Stripped data has no length field to patch, and MsChunkWriteEnd asserts on that stage.
    if (stage != MAP_STAGE_STRIP)
        MsChunkWriteEnd(stage, outer, out);
    // The first sub-chunk is already closed, so its offset variable can be reused.
    MsChunkWrite(stage, 2, 0, &outer, out);
    uint32_t inner = 0;
    MsChunkWrite(stage, 9, 0, &inner, out);
    ArrayAddBytes(out, payload, 2);
    if (stage != MAP_STAGE_STRIP) {
        // MsChunkWriteEnd measures up to the current end of the array, so both sub-chunks have to
        // be closed before the end tag is appended. The inner length becomes 2 and the outer one 5
        // + 2 = 7.
        MsChunkWriteEnd(stage, inner, out);
        MsChunkWriteEnd(stage, outer, out);
    }
    // The end tag has no payload: the length 0 given here is final, so no offset is asked for.
    MsChunkWrite(stage, MS_CHUNK_TAG_END, 0, nullptr, out);
}

TEST(MsChunk, WriteFramesByStage) {
    const uint8_t payload[6] = {1, 2, 3, 4, 5, 6};
    {
        TArray<uint8_t> out;
        // 77 is a marker that shows whether the call stored an offset.
        uint32_t offset = 77;
        MsChunkWrite(MAP_STAGE_BLOAT, 3, 0, &offset, &out);
        ArrayAddBytes(&out, payload, 6);
        MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, &out);
        // The tag went to index 0 of an empty array, so the length field starts at 1. Closing then
        // stores 11 - 1 - 4 = 6.
        EXPECT_EQ(offset, 1u);
        EXPECT_EQ(ToBytes(out), (Bytes{3, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    }
    {
        TArray<uint8_t> out;
        uint32_t offset = 77;
        MsChunkWrite(MAP_STAGE_STRIP, 3, 0, &offset, &out);
        ArrayAddBytes(&out, payload, 6);
        EXPECT_EQ(offset, 77u);  // no length field to patch
        EXPECT_EQ(ToBytes(out), (Bytes{3, 1, 2, 3, 4, 5, 6}));
    }
    {
        // Appending after earlier bytes: the offset is that of the length field,
        // and a length given up front is stored as it is.
        TArray<uint8_t> out;
        ArrayAddBytes(&out, payload, 2);
        uint32_t offset = 0;
        MsChunkWrite(MAP_STAGE_RAW, 200, 0x01020304, &offset, &out);
        // Two bytes precede the header, which puts the tag at index 2 and the length at 3. Nothing
        // closes this sub-chunk, so the given length stays, lowest byte first.
        EXPECT_EQ(offset, 3u);
        EXPECT_EQ(ToBytes(out), (Bytes{1, 2, 200, 4, 3, 2, 1}));
    }
}

TEST(MsChunk, WrittenListsReadBackInEveryStage) {
    for (uint32_t stage : {uint32_t(MAP_STAGE_RAW), uint32_t(MAP_STAGE_STRIP), uint32_t(MAP_STAGE_BLOAT)}) {
        SCOPED_TRACE(stage);
        TArray<uint8_t> out;
        WriteList(stage, &out);
        const uint8_t *cursor = out.Ptr();
        const uint8_t *end = out.Term();
        const bool lengths = stage != MAP_STAGE_STRIP;
        uint32_t bytes = 0;
        // For stripped data MsChunkRead asserts that the length pointer is null, hence the choice
        // here and in the table test below.
        ASSERT_TRUE(MsChunkRead(stage, &cursor, end, 1, lengths ? &bytes : nullptr));
        EXPECT_EQ(cursor[0], 0xAA);  // left at the payload
        if (lengths) {
            EXPECT_EQ(bytes, 3u);
        }
        // The step is fixed because stripped data does not say how long a payload is; the reader
        // has to know it.
        cursor += 3;
        uint32_t tag = 0;
        ASSERT_TRUE(MsChunkReadNext(stage, &cursor, end, &tag, lengths ? &bytes : nullptr));
        EXPECT_EQ(tag, 2u);
        if (lengths) {
            EXPECT_EQ(bytes, 7u);  // the nested header and its payload
            const uint8_t *nested = cursor;
            // A copy of the cursor reads the nested header, bounded by the outer payload. The main
            // cursor stays in front of that header, so the skip below passes 5 + 2 = 7 bytes,
            // which is the whole outer payload.
            ASSERT_TRUE(MsChunkRead(stage, &nested, cursor + bytes, 9, &bytes));
            EXPECT_EQ(bytes, 2u);
            ASSERT_TRUE(MsChunkSkip(stage, &cursor, end));
        } else {
            // With no length to skip by, the nested tag is read on the main cursor and its two
            // payload bytes are stepped over by hand.
            ASSERT_TRUE(MsChunkRead(stage, &cursor, end, 9, nullptr));
            cursor += 2;
        }
        const MapImportContext context{stage};
        EXPECT_TRUE(MapImportEnd(&context, &cursor, end));
        EXPECT_EQ(cursor, end);
    }
}

enum Op { READ, READ_NEXT, SKIP };

// One reader call on hand-made data, with everything it should leave behind.
struct ReadCase {
    const char *name;
    uint32_t stage;
    Bytes data;
    Op op;
    uint32_t tag;        // READ: expected tag
    bool result;
    ptrdiff_t moved;     // cursor movement
    uint32_t bytesOut;   // the length out-pointer afterwards (starts at 0xDEAD)
    uint32_t tagOut;     // READ_NEXT
};

TEST(MsChunk, ReadersCheckBoundsAndTags) {
    const uint32_t U = 0xDEAD;  // untouched
    // A header cut short moves nothing and stores nothing. A wrong tag still moves the cursor past
    // the header but stores no length, while a payload that is too short does store the claimed
    // length. A skip goes by the claim even when it fails: 5 + 10 = 15, one past the 14 bytes
    // present.
    const ReadCase cases[] = {
        {"end tag exactly fills", MAP_STAGE_BLOAT, {255, 0, 0, 0, 0}, READ, 255, true, 5, 0, 0},
        {"4 bytes: read", MAP_STAGE_BLOAT, {7, 0, 0, 0}, READ, 7, false, 0, U, 0},
        {"4 bytes: next", MAP_STAGE_BLOAT, {7, 0, 0, 0}, READ_NEXT, 0, false, 0, U, U},
        {"4 bytes: skip", MAP_STAGE_BLOAT, {7, 0, 0, 0}, SKIP, 0, false, 0, U, 0},
        {"wrong tag", MAP_STAGE_BLOAT, {8, 1, 0, 0, 0, 9}, READ, 7, false, 5, U, 0},
        {"payload short: read", MAP_STAGE_BLOAT, {7, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, READ, 7, false, 5, 10, 0},
        {"payload short: next", MAP_STAGE_RAW, {7, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, READ_NEXT, 0, false, 5, 10, 7},
        {"payload short: skip", MAP_STAGE_BLOAT, {7, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, SKIP, 0, false, 15, U, 0},
        {"skip whole", MAP_STAGE_RAW, {7, 2, 0, 0, 0, 1, 2, 255}, SKIP, 0, true, 7, U, 0},
        {"huge length", MAP_STAGE_BLOAT, {7, 0xFF, 0xFF, 0xFF, 0xFF, 1}, READ, 7, false, 5, 0xFFFFFFFF, 0},
        {"stripped match", MAP_STAGE_STRIP, {7, 1}, READ, 7, true, 1, U, 0},
        {"stripped mismatch", MAP_STAGE_STRIP, {8}, READ, 7, false, 1, U, 0},
        {"stripped empty", MAP_STAGE_STRIP, {}, READ, 7, false, 0, U, 0},
        {"stripped next", MAP_STAGE_STRIP, {200}, READ_NEXT, 0, true, 1, U, 200},
        {"other stage is stripped", 3, {7, 0, 0, 0, 0}, READ_NEXT, 0, true, 1, U, 7},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t *start = c.data.data();
        const uint8_t *cursor = start;
        uint32_t bytes = U;
        uint32_t tag = U;
        const bool lengths = c.stage == MAP_STAGE_RAW || c.stage == MAP_STAGE_BLOAT;
        bool result = false;
        switch (c.op) {
        case READ:
            result = MsChunkRead(c.stage, &cursor, start + c.data.size(), c.tag, lengths ? &bytes : nullptr);
            break;
        case READ_NEXT:
            // The length pointer is passed in every stage here, so the stripped cases also show
            // that MsChunkReadNext leaves it untouched.
            result = MsChunkReadNext(c.stage, &cursor, start + c.data.size(), &tag, &bytes);
            EXPECT_EQ(tag, c.tagOut);
            break;
        case SKIP:
            result = MsChunkSkip(c.stage, &cursor, start + c.data.size());
            break;
        }
        EXPECT_EQ(result, c.result);
        // The movement is compared on failure too, since only a header cut short leaves the cursor
        // in place.
        EXPECT_EQ(cursor - start, c.moved);
        EXPECT_EQ(bytes, c.bytesOut);
    }
}

// A null cursor counts as zero bytes remaining, so the readers return before they dereference it
// and the cursor stays null.
TEST(MsChunk, NoDataIsAFailure) {
    const uint8_t *cursor = nullptr;
    uint32_t tag = 0;
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_BLOAT, &cursor, nullptr, 255, nullptr));
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_STRIP, &cursor, nullptr, 255, nullptr));
    EXPECT_FALSE(MsChunkReadNext(MAP_STAGE_BLOAT, &cursor, nullptr, &tag, nullptr));
    EXPECT_FALSE(MsChunkSkip(MAP_STAGE_RAW, &cursor, nullptr));
    EXPECT_EQ(cursor, nullptr);
}

TEST(MsChunk, ImportEndLooksOnlyAtTheEndTag) {
    const Bytes bloated = {255, 0, 0, 0, 0, 0x11, 0x22};  // trailing bytes are not looked at
    const Bytes wrong = {254, 0, 0, 0, 0};
    const Bytes longEnd = {255, 1, 0, 0, 0};  // claims a payload that is not there
    const Bytes stripped = {255, 0x33};
    // The end check is a plain MsChunkRead for tag 255, so the cursor passes the header (5 bytes
    // framed, 1 stripped) even when the tag is wrong or the claimed payload is absent.
    struct {
        uint32_t stage;
        const Bytes *data;
        bool result;
        ptrdiff_t moved;
    } cases[] = {
        {MAP_STAGE_BLOAT, &bloated, true, 5},  {MAP_STAGE_BLOAT, &wrong, false, 5},
        {MAP_STAGE_BLOAT, &longEnd, false, 5}, {MAP_STAGE_STRIP, &stripped, true, 1},
        {MAP_STAGE_STRIP, &wrong, false, 1},
    };
    for (const auto &c : cases) {
        const MapImportContext context{c.stage};
        const uint8_t *cursor = c.data->data();
        EXPECT_EQ(MapImportEnd(&context, &cursor, c.data->data() + c.data->size()), c.result);
        EXPECT_EQ(cursor - c.data->data(), c.moved);
    }
}

TEST(MsChunkDeathTest, MisuseIsFatal) {
    // The check comes first and fails without allocating or locking: a fork
    // of this process (the default style) serves, no fresh start is needed.
    const uint8_t data[5] = {1, 0, 0, 0, 0};
    const uint8_t *cursor = data;
    uint32_t bytes = 0;
    TArray<uint8_t> out;
    // 256 is the first value that does not fit the one-byte tag.
    EXPECT_DEATH(MsChunkRead(MAP_STAGE_BLOAT, &cursor, data + 5, 256, nullptr), "tag < 256");
    EXPECT_DEATH(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 5, 1, &bytes), "bytes == NULL");
    EXPECT_DEATH(MsChunkSkip(MAP_STAGE_STRIP, &cursor, data + 5), "stage != MAP_STAGE_STRIP");
    EXPECT_DEATH(MsChunkWrite(MAP_STAGE_RAW, 300, 0, nullptr, &out), "tag < 256");
    // The stage is asserted before the offset is compared with the count, so the empty array does
    // not change which message appears.
    EXPECT_DEATH(MsChunkWriteEnd(MAP_STAGE_STRIP, 0, &out), "stage != MAP_STAGE_STRIP");
}

}  // namespace
