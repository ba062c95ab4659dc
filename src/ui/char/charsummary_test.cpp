/*
 * Tests the summary's byte forms and its refresh from live state. Most cases start from Fill,
 * which moves every field off its construction value, so a field that was not read, reset or kept
 * as expected shows up. Written and ReadExact carry a summary to bytes and back, the latter
 * through a block of the exact length, and ExpectConstructed checks the state after a refusal. The
 * update tests share a fixture whose state points into its own arrays, so changing an array
 * element changes the state.
 */
#include "ui/char/charsummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "const/constids.h"
#include "const/constitem.h"
#include "const/constmission.h"
#include "mission/msnrecord.h"

namespace {

// A summary with every field away from its construction value.
void Fill(CharSummary *s, uint32_t parts) {
    // Decodes to profession 3. With chapter 3 and secondary profession 9 it stays within the
    // reader's limits, so a filled summary can be read back.
    s->appearance = 0x8A3F5421;
    s->chapter = 3;
    // Gives 0x11111111, 0x22222222, 0x33333333 and 0x44444444, so words in the wrong order would
    // be noticed.
    for (uint32_t i = 0; i < 4; ++i)
        s->guildHallId[i] = 0x11111111u * (i + 1);
    s->level = 20;
    s->map = 148;
    s->locationCode = 0x01020304;
    s->isPvp = 1;
    s->profSecondary = 9;
    s->showParts = 1;
    s->parts.SetCount(parts);
    for (uint32_t i = 0; i < parts; ++i)
        s->parts[i] = {100 + i, 200 + i, 30 + i};
}

// The part count is left out because a failed read keeps the parts; callers check it themselves.
void ExpectConstructed(const CharSummary &s) {
    EXPECT_EQ(s.appearance, 0u);
    EXPECT_EQ(s.chapter, 1u);
    EXPECT_FALSE(CharSummaryHasGuildHall(s));
    EXPECT_EQ(s.level, 0u);
    EXPECT_EQ(s.map, 0u);
    EXPECT_EQ(s.locationCode, CHAR_SUMMARY_LOCATION_NONE);
    EXPECT_EQ(s.isPvp, 0u);
    EXPECT_EQ(s.profSecondary, 0u);
    EXPECT_EQ(s.showParts, 0u);
}

std::vector<uint8_t> Written(const CharSummary &s) {
    std::vector<uint8_t> out;
    CharSummaryWrite(s, &out);
    return out;
}

// Reads from a block of exactly `bytes` bytes, so a read past it is caught.
bool ReadExact(CharSummary *s, const uint8_t *data, uint32_t bytes, uint32_t *needsConversion) {
    // At least one byte is allocated, but for length 0 the reader gets a null pointer instead of
    // the block.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes ? bytes : 1]);
    // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (bytes)
        memcpy(copy.get(), data, bytes);
    return CharSummaryRead(s, bytes, bytes ? copy.get() : nullptr, needsConversion);
}

TEST(CharSummary, ConstructionAndInit) {
    CharSummary s;
    ExpectConstructed(s);
    EXPECT_EQ(s.parts.Count(), 0u);
    EXPECT_EQ(s.parts.Chunk(), CHAR_SUMMARY_PART_CHUNK);
    Fill(&s, 3);
    CharSummaryInit(&s);
    ExpectConstructed(s);
    EXPECT_EQ(s.parts.Count(), 0u);
}

TEST(CharSummary, WrittenSummaryReadsBackWhole) {
    CharSummary in;
    Fill(&in, 5);
    std::vector<uint8_t> bytes = Written(in);
    ASSERT_LE(bytes.size(), NET_CHARACTER_SUMMARY_MAX);

    CharSummary out;
    // Starts at 9 so that the 0 expected below can only come from the call.
    uint32_t needsConversion = 9;
    ASSERT_TRUE(ReadExact(&out, bytes.data(), uint32_t(bytes.size()), &needsConversion));
    EXPECT_EQ(needsConversion, 0u);
    EXPECT_EQ(out.appearance, in.appearance);
    EXPECT_EQ(out.chapter, in.chapter);
    EXPECT_EQ(memcmp(out.guildHallId, in.guildHallId, sizeof(in.guildHallId)), 0);
    EXPECT_EQ(out.level, in.level);
    EXPECT_EQ(out.map, in.map);
    EXPECT_EQ(out.locationCode, in.locationCode);
    EXPECT_EQ(out.isPvp, in.isPvp);
    EXPECT_EQ(out.profSecondary, in.profSecondary);
    EXPECT_EQ(out.showParts, in.showParts);
    ASSERT_EQ(out.parts.Count(), 5u);
    // Ids, colors and thirds come from separate number ranges, so a mix-up between the three
    // arrays would fail here.
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t id = 0, color = 0, third = 0;
        ASSERT_TRUE(CharSummaryGetPart(out, i, &id, &color, &third));
        EXPECT_EQ(id, 100 + i);
        EXPECT_EQ(color, 200 + i);
        EXPECT_EQ(third, 30 + i);
    }
    // Works the profession out by hand: 0x8A3F5421 shifted right by 20 is 0x8A3, whose low four
    // bits are 3.
    EXPECT_EQ(CharSummaryGetProfession(out), (in.appearance >> 20) & 0xF);
}

TEST(CharSummary, WriteKeepsFivePartsAndAppends) {
    CharSummary in;
    Fill(&in, 7);
    // The byte already in the vector must survive, and the record begins after it, which is why
    // the read below starts at offset 1.
    std::vector<uint8_t> bytes = {0xEE};
    CharSummaryWrite(in, &bytes);
    EXPECT_EQ(bytes[0], 0xEE);
    CharSummary out;
    ASSERT_TRUE(CharSummaryRead(&out, uint32_t(bytes.size() - 1), bytes.data() + 1, nullptr));
    EXPECT_EQ(out.parts.Count(), MISSION_RECORD_ENTRIES);
}

TEST(CharSummary, OlderRecordAsksForConversion) {
    CharSummary in;
    // Filled without parts, since only then can the version byte be changed without changing the
    // layout.
    Fill(&in, 0);
    std::vector<uint8_t> bytes = Written(in);
    bytes[0] = 5;  // without entries, version 5 has the layout of version 6
    CharSummary out;
    uint32_t needsConversion = 0;
    ASSERT_TRUE(CharSummaryRead(&out, uint32_t(bytes.size()), bytes.data(), &needsConversion));
    EXPECT_EQ(needsConversion, 1u);
    EXPECT_EQ(out.appearance, in.appearance);
    EXPECT_EQ(out.level, in.level);
}

TEST(CharSummary, ShortFormsTakeTheAppearanceAlone) {
    // The trailing FF bytes would spoil the result if anything beyond the first four were used.
    const uint8_t eight[8] = {0x21, 0x54, 0x3F, 0x8A, 0xFF, 0xFF, 0xFF, 0xFF};
    CharSummary s;
    Fill(&s, 2);
    uint32_t needsConversion = 9;
    ASSERT_TRUE(ReadExact(&s, eight, 8, &needsConversion));
    EXPECT_EQ(needsConversion, 0u);
    EXPECT_EQ(s.appearance, 0x8A3F5421u);
    EXPECT_EQ(s.map, 0u);
    EXPECT_EQ(s.locationCode, CHAR_SUMMARY_LOCATION_NONE);
    EXPECT_FALSE(CharSummaryHasGuildHall(s));
    // The rest is left as it was.
    EXPECT_EQ(s.level, 20u);
    EXPECT_EQ(s.chapter, 3u);
    EXPECT_EQ(s.parts.Count(), 2u);

    const uint8_t zero = 0;
    // Filled again because the read above has already cleared the location, which would hide a
    // missing reset.
    Fill(&s, 2);
    ASSERT_TRUE(ReadExact(&s, &zero, 1, nullptr));
    EXPECT_EQ(s.appearance, 0u);
    EXPECT_EQ(s.locationCode, CHAR_SUMMARY_LOCATION_NONE);
    EXPECT_EQ(s.level, 20u);
}

TEST(CharSummary, MalformedSummaryFailsAndResetsAllButParts) {
    CharSummary good;
    Fill(&good, 2);
    const std::vector<uint8_t> valid = Written(good);
    std::vector<uint8_t> badVersion = valid;
    // The writer produces version 6, so 7 is one the decoder does not know.
    badVersion[0] = 7;
    std::vector<uint8_t> tooManyParts = valid;
    // Byte 32 of the written record holds the part count; 6 is one more than its five entries.
    tooManyParts[32] = 6;
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"empty", {}},
        {"one non-zero byte", {1}},
        {"version only", {6, 0}},
        {"unknown version", badVersion},
        {"more parts than a record holds", tooManyParts},
        {"cut in the last part", std::vector<uint8_t>(valid.begin(), valid.end() - 1)},
        {"cut in the header", std::vector<uint8_t>(valid.begin(), valid.begin() + 20)},
    };
    for (const Case &c : cases) {
        CharSummary s;
        Fill(&s, 3);
        // Has to become 0 even though the read fails.
        uint32_t needsConversion = 9;
        EXPECT_FALSE(ReadExact(&s, c.bytes.data(), uint32_t(c.bytes.size()), &needsConversion)) << c.what;
        EXPECT_EQ(needsConversion, 0u) << c.what;
        ExpectConstructed(s);
        // Three parts were filled in while the bad records carry two or another count, so 3 means
        // the old parts were left alone.
        EXPECT_EQ(s.parts.Count(), 3u) << c.what;
    }
    CharSummary s;
    Fill(&s, 1);
    // The length matches the appearance form but there is no data, so the call must fail without
    // reading through the pointer.
    EXPECT_FALSE(CharSummaryRead(&s, 8, nullptr, nullptr));
    ExpectConstructed(s);
}

// Character select dresses the model by profession and chapter: values past
// their tables refuse the summary instead of ending the client.
TEST(CharSummary, OutOfRangeProfessionOrChapterIsRefused) {
    struct Case {
        const char *what;
        uint32_t appearance;
        uint32_t chapter;
        uint32_t secondary;
    } const cases[] = {
        {"profession", 0x00B00000u, 1, 0},
        {"profession", 0x00F00000u, 0, 0},
        {"chapter", 0x00300000u, MISSION_CHAPTER_COUNT + 1, 0},
        {"chapter", 0x00300000u, 0x7FFFFFFF, 0},
        {"secondary profession", 0x00300000u, 1, CHAR_PROFESSIONS},
    };
    for (const Case &c : cases) {
        CharSummary in;
        Fill(&in, 2);
        in.appearance = c.appearance;
        in.chapter = c.chapter;
        in.profSecondary = c.secondary;
        // The writer does not check ranges, which lets these values reach the reader in a
        // well-formed record.
        const std::vector<uint8_t> bytes = Written(in);
        CharSummary s;
        Fill(&s, 3);
        EXPECT_FALSE(ReadExact(&s, bytes.data(), uint32_t(bytes.size()), nullptr)) << c.what;
        ExpectConstructed(s);
        EXPECT_EQ(s.parts.Count(), 3u) << c.what;
    }
    // The appearance-only form is checked too.
    const uint8_t eight[8] = {0, 0, 0xB0, 0, 0, 0, 0, 0};
    CharSummary s;
    EXPECT_FALSE(ReadExact(&s, eight, 8, nullptr));
    ExpectConstructed(s);
    // The last valid values still read.
    CharSummary edge;
    Fill(&edge, 1);
    // Each of the three values sits exactly on its last accepted number: the appearance gives
    // profession 10, and the chapter equals MISSION_CHAPTER_COUNT because chapters count from 0 to
    // that value inclusive.
    edge.appearance = 0x00A00000u;
    edge.chapter = MISSION_CHAPTER_COUNT;
    edge.profSecondary = CHAR_PROFESSIONS - 1;
    const std::vector<uint8_t> bytes = Written(edge);
    EXPECT_TRUE(ReadExact(&s, bytes.data(), uint32_t(bytes.size()), nullptr));
    EXPECT_EQ(CharSummaryGetProfession(s), 10u);
}

TEST(CharSummary, RandomBytesOfEveryLengthNeverReadPast) {
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(77);
    CharSummary good;
    Fill(&good, 5);
    const std::vector<uint8_t> valid = Written(good);
    for (uint32_t bytes = 0; bytes <= NET_CHARACTER_SUMMARY_MAX; ++bytes) {
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> data(bytes);
            for (uint8_t &b : data)
                b = uint8_t(rng());
            // Steer half the rounds to known versions so the decoder gets past its first test.
            if (bytes >= 2 && round % 2) {
                // Only odd rounds get here, where round % 4 is 1 or 3, so the version is 4 or 6.
                data[0] = uint8_t(3 + round % 4);
                data[1] = 0;
                // The count byte exists only from length 33 on. Values 0 to 6 cover each valid
                // count and one that is too large.
                if (bytes > 32)
                    data[32] = uint8_t(round % 7);
            }
            CharSummary s;
            // Random bytes may be accepted or refused; either way the outcome must be consistent,
            // with construction values after a refusal and a bounded part count after success.
            if (!ReadExact(&s, data.data(), bytes, nullptr)) {
                ExpectConstructed(s);
                continue;
            }
            EXPECT_LE(s.parts.Count(), MISSION_RECORD_ENTRIES);
        }
        // Every cut of a valid record.
        CharSummary s;
        const bool ok = ReadExact(&s, valid.data(), bytes < valid.size() ? bytes : uint32_t(valid.size()), nullptr);
        // A cut of exactly eight bytes succeeds although the record is incomplete, because that
        // length is taken as the appearance form. The other cuts must fail.
        EXPECT_EQ(ok, bytes >= valid.size() || bytes == 8) << bytes;
    }
}

TEST(CharSummary, GetPartPastTheEndGivesZeros) {
    CharSummary s;
    Fill(&s, 1);
    // Non-zero starting values show that the call itself writes the zeros.
    uint32_t id = 9, color = 9, third = 9;
    EXPECT_FALSE(CharSummaryGetPart(s, 1, &id, &color, &third));
    EXPECT_EQ(id + color + third, 0u);
    // Also covers the optional third output being null on the successful path.
    EXPECT_TRUE(CharSummaryGetPart(s, 0, &id, &color, nullptr));
    EXPECT_EQ(id, 100u);
}

TEST(CharSummary, GuildHallIsAnyNonZeroWord) {
    CharSummary s;
    EXPECT_FALSE(CharSummaryHasGuildHall(s));
    // Only the last word is set, so a check that stopped at the first word would fail.
    s.guildHallId[3] = 1;
    EXPECT_TRUE(CharSummaryHasGuildHall(s));
}

// The first mission with (or without) the client flag that keeps it from being remembered.
uint32_t MissionWithTransientFlag(bool set) {
    // The search starts at 1, as 0 is the map of a summary without a location. MISSIONS as result
    // means that no mission matched.
    for (uint32_t m = 1; m < MISSIONS; ++m)
        if (bool(ConstMissionGetClientData(m).flags & CHAR_SUMMARY_MISSION_FLAG_TRANSIENT) == set)
            return m;
    return MISSIONS;
}

struct CharSummaryUpdateTest : ::testing::Test {
    uint32_t hall[4] = {1, 2, 3, 4};
    uint32_t ids[2] = {11, 12};
    uint32_t colors[2] = {21, 22};
    uint32_t thirds[2] = {31, 32};
    // Value-initialised, so the tests start with isPvp at 0.
    CharSummaryState state{};
    CharSummary s;
    void SetUp() override {
        state.storeLocation = 1;
        // A mission without the flag, so the location is stored by default.
        state.map = MissionWithTransientFlag(false);
        state.locationCode = 0xABCD;
        state.guildHallId = hall;
        state.appearance = 0x00300001;
        state.chapter = 2;
        state.partCount = 2;
        state.partIds = ids;
        state.partColors = colors;
        state.partThirds = thirds;
        state.level = 12;
        state.profSecondary = 4;
        state.showParts = 1;
    }
};

TEST_F(CharSummaryUpdateTest, StoresOnceThenReportsNoChange) {
    // Fails here if the table has no such mission, since the location checks below would otherwise
    // rest on a map outside it.
    ASSERT_LT(state.map, MISSIONS);
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.map, state.map);
    EXPECT_EQ(s.locationCode, 0xABCDu);
    EXPECT_EQ(s.guildHallId[3], 4u);
    EXPECT_EQ(s.chapter, 2u);
    EXPECT_EQ(s.level, 12u);
    EXPECT_EQ(s.showParts, 1u);
    ASSERT_EQ(s.parts.Count(), 2u);
    EXPECT_EQ(s.parts[1].third, 32u);
    EXPECT_FALSE(CharSummaryUpdate(&s, state));

    // The part-visibility flag alone is no change.
    state.showParts = 0;
    EXPECT_FALSE(CharSummaryUpdate(&s, state));
    // Any part value is.
    thirds[1] = 33;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    state.partCount = 1;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.parts.Count(), 1u);
    // The location counts only when it is to be stored.
    state.storeLocation = 0;
    // With storeLocation at 0 the new code is neither compared nor stored; the same code counts as
    // a change once the flag is back.
    state.locationCode = 1;
    EXPECT_FALSE(CharSummaryUpdate(&s, state));
    state.storeLocation = 1;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.locationCode, 1u);
    // A map past the table is stored.
    state.map = MISSIONS;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.map, MISSIONS);
}

TEST_F(CharSummaryUpdateTest, PvpCharacterOfCampaignOneIsStoredWithChapterZero) {
    state.isPvp = 1;
    state.chapter = 1;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.chapter, 0u);
    EXPECT_EQ(s.isPvp, 1u);
    // The given chapter 1 never equals the stored 0.
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    // Chapter 2 is stored as given, so the update after it finds nothing changed.
    state.chapter = 2;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.chapter, 2u);
    EXPECT_FALSE(CharSummaryUpdate(&s, state));
}

TEST_F(CharSummaryUpdateTest, TransientMapIsNotRemembered) {
    ASSERT_TRUE(CharSummaryUpdate(&s, state));
    const uint32_t previous = state.map;
    state.map = MissionWithTransientFlag(true);
    if (state.map >= MISSIONS)
        GTEST_SKIP() << "the mission table holds no mission with client flag 0x400";
    state.locationCode = 0x5555;
    // The level changes along with the place, to show that the rest is stored even when the
    // location is held back.
    state.level = 13;
    EXPECT_TRUE(CharSummaryUpdate(&s, state));
    EXPECT_EQ(s.map, previous);
    // The code must stay with the old map: storing 0x5555 beside it would describe a place that
    // never existed.
    EXPECT_EQ(s.locationCode, 0xABCDu);
    EXPECT_EQ(s.level, 13u);
}

TEST_F(CharSummaryUpdateTest, UpdatedSummaryWritesWhatItStored) {
    state.isPvp = 1;
    state.chapter = 1;
    ASSERT_TRUE(CharSummaryUpdate(&s, state));
    std::vector<uint8_t> bytes = Written(s);
    CharSummary back;
    ASSERT_TRUE(CharSummaryRead(&back, uint32_t(bytes.size()), bytes.data(), nullptr));
    // The stored 0 has to survive the reader's chapter check, or such a character's summary would
    // be refused on the next read.
    EXPECT_EQ(back.chapter, 0u);
    EXPECT_EQ(back.isPvp, 1u);
    EXPECT_EQ(back.map, state.map);
    EXPECT_EQ(back.parts.Count(), 2u);
}

}  // namespace
