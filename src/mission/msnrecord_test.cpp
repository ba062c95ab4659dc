/*
 * Checks the record reader against hand-built records of versions 3 to 6, against damaged ones,
 * and against the writer's own output. Old lays out the bytes itself and does not call Pack, so a
 * layout mistake shared by Pack and Unpack would still show. The first test fixes what each
 * conversion adds, the second the failure result, and the third the round trip.
 */
#include "mission/msnrecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record as the server's older versions wrote it: header, the bit field
// (versions 4-6), n entries of `entryBytes` at `entriesAt`.
std::vector<uint8_t> Old(uint32_t version, uint32_t word8, uint32_t bits, uint32_t n, uint32_t entryBytes,
                         uint32_t entriesAt) {
    // entriesAt must be at least 33, as the count is written at byte 32 even when there are no
    // entries.
    std::vector<uint8_t> r(entriesAt + entryBytes * n, 0);
    r[0] = uint8_t(version);
    r[2] = 0x34;
    r[3] = 0x12;
    r[4] = 0x78;
    memcpy(&r[8], &word8, 4);
    for (uint32_t i = 0; i < 4; ++i)
        r[12 + 4 * i] = uint8_t(0x40 + i);
    memcpy(&r[28], &bits, 4);
    r[32] = uint8_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *e = &r[entriesAt + entryBytes * i];
        // Each field has its own base, so swapped fields or entries give a wrong number: entry 1
        // holds 11, 21 and, in the five-byte form, 31.
        e[0] = uint8_t(10 + i);
        e[2] = uint8_t(20 + i);
        if (entryBytes == 5)
            e[4] = uint8_t(30 + i);
    }
    return r;
}

TEST(MissionRecord, EveryVersionUnpacksToTheSameForm) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint32_t a, b, c, d, e, third;
    };
    // Makes 0x2713, with bit 14 clear. The v4 case still expects e as 1 because the conversion to
    // version 5 sets that bit, the v5 case sets it itself, and v6 shows it as 0.
    const uint32_t bits = 3 | 17 << 4 | 1 << 9 | 9 << 10;
    const Case cases[] = {
        {"v3, class 8", Old(3, 8u << 20, 0, 2, 4, 33), 2, 0, 0, 0, 1, 0},
        {"v3, class 7", Old(3, 7u << 20, 0, 2, 4, 33), 2, 0, 0, 0, 1, 0},
        {"v3, class 1", Old(3, 1u << 20, 0, 2, 4, 33), 1, 0, 0, 0, 1, 0},
        {"v4", Old(4, 0, bits, 2, 4, 37), 3, 17, 1, 9, 1, 0},
        {"v5", Old(5, 0, bits | 1 << 14, 2, 4, 37), 3, 17, 1, 9, 1, 0},
        {"v6", Old(6, 0, bits, 2, 5, 37), 3, 17, 1, 9, 0, 30},
    };
    for (const Case &c : cases) {
        MissionCliRecord out;
        // Starts at neither result value, so the 0 below must have been written by the call.
        uint32_t error = 9;
        ASSERT_TRUE(MissionCliRecordUnpack(uint32_t(c.bytes.size()), c.bytes.data(), &out, &error)) << c.what;
        EXPECT_EQ(error, 0u);
        const uint32_t *w = out.words;
        EXPECT_EQ(w[1], c.a) << c.what;
        EXPECT_EQ(w[22], c.b) << c.what;
        EXPECT_EQ(w[25], c.c) << c.what;
        EXPECT_EQ(w[26], c.d) << c.what;
        EXPECT_EQ(w[27], c.e) << c.what;
        EXPECT_EQ(w[6], 2u) << c.what;
        // The second entry is read, which also checks the step from one entry to the next.
        EXPECT_EQ(w[7 + 1], 11u) << c.what;
        EXPECT_EQ(w[12 + 1], 21u) << c.what;
        EXPECT_EQ(w[17], c.third) << c.what;
        EXPECT_EQ(w[23], 0x1234u) << c.what;
        EXPECT_EQ(w[24], 0x78u) << c.what;
        EXPECT_EQ(w[2], 0x40u) << c.what;
    }
}

TEST(MissionRecord, UnreadableRecordsFailWithAZeroedForm) {
    std::vector<uint8_t> six = Old(6, 0, 0, 5, 5, 37);
    // The bytes still hold five entries, so the count is out of range and the record is too short
    // for it as well.
    six[32] = 6;  // n above 5
    std::vector<uint8_t> shortSix = Old(6, 0, 0, 3, 5, 37);
    // Three entries need 37 + 15 = 52 bytes; this leaves 51.
    shortSix.pop_back();
    std::vector<uint8_t> shortThree = Old(3, 0, 0, 0, 4, 33);  // more than 36 bytes are needed
    // The last three are a lone byte, too short for a version, and the versions just above and
    // just below the readable range.
    const std::vector<uint8_t> bad[] = {six, shortSix, shortThree, {6}, Old(7, 0, 0, 0, 5, 37), Old(2, 0, 0, 0, 4, 37)};
    for (const std::vector<uint8_t> &b : bad) {
        MissionCliRecord out;
        // Filled with a non-zero pattern, so the zeros checked below come from the call.
        memset(&out, 0xCC, sizeof(out));
        uint32_t error = 0;
        EXPECT_FALSE(MissionCliRecordUnpack(uint32_t(b.size()), b.data(), &out, &error)) << b.size();
        EXPECT_EQ(out.words[0] | out.words[27], 0u);
        EXPECT_NE(error, 0u);
    }
}

TEST(MissionRecord, PackWritesVersionSixThatUnpacksBack) {
    MissionCliRecord in{};
    // Different values in all words, so a field that lands in the wrong word breaks the final
    // comparison.
    for (uint32_t i = 0; i < MISSION_RECORD_WORDS; ++i)
        in.words[i] = i + 1;
    // Each bit field gets its largest value, which would expose a mask that is too narrow.
    in.words[1] = 0xF, in.words[22] = 0x1F, in.words[25] = 1, in.words[26] = 0xF, in.words[27] = 1;
    in.words[6] = 5;
    for (uint32_t i = 0; i < 5; ++i)
        in.words[17 + i] = 200 + i;
    in.words[23] = 0xFFFF;
    std::vector<uint8_t> packed;
    MissionCliRecordPack(in, &packed);
    ASSERT_EQ(packed.size(), 37u + 5 * 5);
    EXPECT_EQ(packed[0], 6);
    EXPECT_EQ(packed[33] | packed[34] | packed[35] | packed[36], 0);
    MissionCliRecord out;
    uint32_t error;
    ASSERT_TRUE(MissionCliRecordUnpack(uint32_t(packed.size()), packed.data(), &out, &error));
    // The form is only an array of 32-bit words without padding, so comparing bytes compares all
    // fields.
    EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);
}

}  // namespace
