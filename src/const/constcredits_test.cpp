/*
 * Walks the credits table through CreditsGetNext and checks what comes back for real, empty and
 * out-of-range chapters. Chapter gathers one chapter's run of entries into a vector, and both
 * tests build on it. The first test checks how many entries a chapter has and the range of their
 * text ids; the second compares opening rows field by field through Same and pins how the index
 * moves.
 */
#include "const/constcredits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CreditsEntry> Chapter(uint32_t chapter) {
    std::vector<CreditsEntry> out;
    uint32_t index = 0;
    // The same index goes into each call, so a search resumes where the last one stopped; null
    // ends the run.
    while (const CreditsEntry *e = CreditsGetNext(chapter, &index))
        out.push_back(*e);
    return out;
}

bool Same(const CreditsEntry &a, const CreditsEntry &b) {
    return a.chapter == b.chapter && a.heading == b.heading && a.subheading == b.subheading && a.names == b.names &&
           a.pairedNames == b.pairedNames;
}

TEST(ConstCreditsTest, ChaptersHoldTheirEntriesWithTextsInTheirRanges) {
    struct Case {
        uint32_t chapter;
        size_t count;
        uint32_t low, high;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 41, 32430, 37392}, {3, 85, 55533, 56684},
                 {4, 83, 72197, 72585}, {5, 0, 0, 0}, {6, 0, 0, 0}, {0xffffffff, 0, 0, 0}};
    // Counts the texts present per field, summed over the chapters: 33 of the 209 entries carry a
    // heading.
    uint32_t set[4] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chapter);
        const std::vector<CreditsEntry> entries = Chapter(c.chapter);
        // 41 + 85 + 83 = 209 = CREDITS_ENTRIES, so chapters 2 to 4 account for the whole table.
        ASSERT_EQ(entries.size(), c.count);
        for (const CreditsEntry &e : entries) {
            EXPECT_EQ(e.chapter, c.chapter);
            const uint32_t texts[4] = {e.heading, e.subheading, e.names, e.pairedNames};
            for (int i = 0; i < 4; ++i) {
                if (texts[i] == CREDITS_TEXT_NONE)
                    continue;
                ++set[i];
                EXPECT_GE(texts[i], c.low);
                EXPECT_LE(texts[i], c.high);
            }
        }
    }
    EXPECT_EQ(set[0], 33u);
    EXPECT_EQ(set[1], 192u);
    EXPECT_EQ(set[2], 151u);
    EXPECT_EQ(set[3], 191u);
}

TEST(ConstCreditsTest, ChaptersOpenWithTheirGivenRows) {
    constexpr uint32_t N = CREDITS_TEXT_NONE;
    EXPECT_TRUE(Same(Chapter(2)[0], {2, 34088, 32430, N, 32431}));
    EXPECT_TRUE(Same(Chapter(2)[1], {2, N, 32432, 32433, 32434}));
    EXPECT_TRUE(Same(Chapter(3)[0], {3, 55533, 55534, N, 55535}));
    EXPECT_TRUE(Same(Chapter(4)[0], {4, 72197, 72198, N, 72199}));
    // The index moves past each entry given: the first of chapter 3 follows
    // the last of chapter 2.
    uint32_t index = 0;
    ASSERT_NE(CreditsGetNext(3, &index), nullptr);
    // Chapter 2 fills places 0 to 40, so chapter 3 opens at 41 and the index is left at 42.
    EXPECT_EQ(index, 42u);
    index = CREDITS_ENTRIES;
    EXPECT_EQ(CreditsGetNext(4, &index), nullptr);
}

}  // namespace
