/*
 * Checks the character tables and their neighbours through the public functions, using fixed
 * expected values, death tests for refused indexes and exhaustive loops. The fixed cases pin
 * single table cells, while the round-trip test walks every part, profession, sex and chapter to
 * prove that the two appearance functions agree. Rotation tests pass explicit minutes, so they do
 * not depend on the clock. The tests share no state and can run in any order.
 */
#include "const/programmer/constchar.h"

#include <gtest/gtest.h>

#include "const/consthero.h"
#include "const/constcolorchar.h"
#include "const/programmer/constcostume.h"

TEST(ConstChar, ProfessionsAndNamedTables) {
    const uint32_t chapters[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
        EXPECT_EQ(ConstCharGetProfessionChapter(p), chapters[p]);
    // The second argument is a pattern matched against the error output of the dying process, so
    // rewording an assertion can break these tests.
    EXPECT_DEATH(ConstCharGetProfessionNameId(CHAR_PROFESSIONS), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetMissionMedalNameId(CHAR_MISSION_MEDAL_NONE), "missionMedal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_DEATH(ConstCharGetKindSlayingId(CHAR_KINDS), "kind");
    EXPECT_EQ(ConstCharGetMercenaryHeroId(0), 28u);
    EXPECT_EQ(ConstCharGetMercenaryHeroId(7), 35u);
    EXPECT_DEATH(ConstCharGetMercenaryHeroId(8), "id < 8");
    EXPECT_TRUE(ConstCharIsNonTeamToken(0x6E6F6E63));
    EXPECT_TRUE(ConstCharIsNonTeamToken(0x6E6F6E6E));
    // One above the first accepted token, to show that the match is exact.
    EXPECT_FALSE(ConstCharIsNonTeamToken(0x6E6F6E64));
    EXPECT_EQ(ConstHeroGetClientData(0).nameId, CONST_TEXT_NONE);
    EXPECT_EQ(ConstTitleGetClientData(TITLES - 1).id, TITLES - 1);
    EXPECT_DEATH(ConstHeroGetClientData(CHAR_HEROES), "s_heroClientData");
}

TEST(ConstChar, AppearanceChoiceCounts) {
    struct Case {
        uint32_t part, chapter, profession, sex, count;
    } cases[] = {
        {0, 0, 1, 0, 9},  {0, 0, 1, 1, 16}, {0, 1, 6, 1, 8},  {0, 2, 9, 0, 10}, {1, 1, 7, 1, 7},
        {1, 2, 10, 0, 16}, {2, 2, 10, 1, 11}, {2, 0, 4, 1, 11}, {7, 0, 6, 1, 9},  {7, 1, 8, 0, 7},
        {3, 0, 1, 0, 0},  {4, 1, 2, 1, 0},  {5, 2, 3, 0, 0},  {6, 0, 4, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstCharGetAppearanceChoiceCount(c.part, c.chapter, c.profession, c.sex), c.count)
            << c.part << " " << c.chapter << " " << c.profession << " " << c.sex;
    EXPECT_DEATH(ConstCharGetAppearanceChoiceCount(0, 3, 1, 0), "chapter < 3");
    EXPECT_DEATH(ConstCharGetAppearanceChoiceCount(0, 0, 0, 0), "profession");
    // Profession 4 reads column 3, so this catches a lost - 1 as well as swapped sexes.
    EXPECT_EQ(ConstCharGetAppearanceRangeBySex(4, 1), 32u);
    EXPECT_EQ(ConstCharGetAppearanceRangeA(10), 16u);
    EXPECT_EQ(ConstCharGetAppearanceRangeB(1), 22u);
}

TEST(ConstChar, AppearanceIndexMapping) {
    uint32_t group, index;
    // Choice 5 of chapter 1 reuses combined index 0. The way back therefore lands on chapter 0,
    // index 0, as the next lines expect.
    EXPECT_EQ(ConstCharAppearanceFromChapter(7, 5, 1, 1, 0), 0u);
    ASSERT_TRUE(ConstCharAppearanceToChapter(7, 0, 1, &group, &index, 0));
    EXPECT_EQ(group, 0u);
    EXPECT_EQ(index, 0u);
    // 13 is the last of the seven chapter 1 entries, at position 6, and lies beyond the eight
    // choices of chapter 0.
    ASSERT_TRUE(ConstCharAppearanceToChapter(7, 13, 1, &group, &index, 0));
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(index, 6u);
    // Profession 9 has no mapping row, so the index passes through unchanged. Chapters 0 and 1
    // hold no choices for it, which leaves chapter 2 as the answer.
    EXPECT_EQ(ConstCharAppearanceFromChapter(1, 4, 2, 9, 0), 4u);
    ASSERT_TRUE(ConstCharAppearanceToChapter(1, 4, 9, &group, &index, 0));
    EXPECT_EQ(group, 2u);
    EXPECT_EQ(index, 4u);
    // Part 2 differs by sex; profession 3, sex 1, chapter 2 choice 3 reuses 4.
    EXPECT_EQ(ConstCharAppearanceFromChapter(2, 3, 2, 3, 1), 4u);
    EXPECT_EQ(ConstCharAppearanceFromChapter(2, 3, 2, 3, 0), 21u);
    // 32 and above count as 0; an index no list holds is refused.
    ASSERT_TRUE(ConstCharAppearanceToChapter(1, 40, 2, &group, &index, 0));
    EXPECT_EQ(group, 0u);
    EXPECT_EQ(index, 0u);
    // The lists of profession 1 for part 1 end at 23, so 30 is below the limit of 32 yet found
    // nowhere.
    EXPECT_FALSE(ConstCharAppearanceToChapter(1, 30, 1, &group, &index, 0));
}

// Every chapter choice maps to a combined index that maps back to the lowest
// chapter holding it, and a chapter's choices never share an index.
TEST(ConstChar, AppearanceMappingRoundTrips) {
    for (uint32_t part : {1u, 2u, 7u})
        for (uint32_t prof = 1; prof < CHAR_PROFESSIONS; ++prof)
            for (uint32_t sex = 0; sex < 2; ++sex)
                for (uint32_t chapter = 0; chapter < 3; ++chapter) {
                    uint32_t count = ConstCharGetAppearanceChoiceCount(part, chapter, prof, sex);
                    // One bit per combined index. It restarts for each chapter because different
                    // chapters may share an index, while one chapter may not repeat it.
                    uint32_t seen = 0;
                    for (uint32_t i = 0; i < count; ++i) {
                        uint32_t combined = ConstCharAppearanceFromChapter(part, i, chapter, prof, sex);
                        // This has to stop the test on failure, since shifting a 32-bit value by
                        // 32 or more below is undefined.
                        ASSERT_LT(combined, 32u);
                        EXPECT_FALSE(seen & (1u << combined)) << part << " " << prof << " " << chapter;
                        seen |= 1u << combined;
                        uint32_t group, index;
                        ASSERT_TRUE(ConstCharAppearanceToChapter(part, combined, prof, &group, &index, sex));
                        EXPECT_LE(group, chapter);
                        // Compares combined indexes rather than index with i, because a shared
                        // index may come back as a different choice of a lower chapter.
                        EXPECT_EQ(ConstCharAppearanceFromChapter(part, index, group, prof, sex), combined);
                    }
                }
}

TEST(ConstChar, WeeklyRotationTurnsOnTheWeekBoundary) {
    const uint32_t base = 222660;
    EXPECT_EQ(ConstCharGetWeeklyRotationAAt(base), 12u);
    // The last minute of the first week, one before the change.
    EXPECT_EQ(ConstCharGetWeeklyRotationAAt(base + 10079), 12u);
    EXPECT_EQ(ConstCharGetWeeklyRotationAAt(base + 10080), 130u);
    // Nine weeks use up list A and return to its first entry.
    EXPECT_EQ(ConstCharGetWeeklyRotationAAt(base + 9 * 10080), 12u);
    EXPECT_EQ(ConstCharGetWeeklyRotationBAt(base + 3 * 10080 + 5), 92u);
    EXPECT_EQ(ConstCharGetWeeklyRotationBAt(base + 6 * 10080), 28u);
}

TEST(ConstChar, CostumesFeatsStreaksAndColours) {
    uint32_t key = ConstCostumeGetBodyKey(5, 3, 2);
    EXPECT_EQ(ConstCostumeFindBody(key, 2), 5u);
    EXPECT_EQ(ConstCostumeFindBody(0xFFFFFFFF, 2), 0u);
    EXPECT_EQ(ConstCostumeFindHat(ConstCostumeGetHatKey(59, 10), 10), 59u);
    EXPECT_EQ(ConstCostumeFindHat(1, 10), 0u);
    EXPECT_DEATH(ConstCostumeGetBodyValue(0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_DEATH(ConstCostumeGetHatValue(60), "set - 1 < COSTUME_HAT_COUNT");

    // Feat records come in key order, each key's run whole.
    uint32_t total = 0;
    for (uint32_t k = 0; k < CONST_FEATS + 1; ++k) {
        // The cursor carries the position between calls and must start at 0 for each key.
        uint32_t cursor = 0;
        while (const ConstFeatRecord *r = ConstFeatEnumerate(k, &cursor)) {
            EXPECT_EQ(r->key, k);
            ++total;
        }
    }
    // Together with the key check, this shows that enumerating by key reaches the full number of
    // records.
    EXPECT_EQ(total, CONST_FEAT_RECORDS);

    // Nonzero starting values prove that the call really writes both zeros.
    uint32_t first = 9, second = 9;
    ConstStreakGetValues(CONST_STREAK_CLASSES, &first, &second);
    EXPECT_EQ(first | second, 0u);
    EXPECT_DEATH(ConstStreakGetClass(CONST_STREAK_CLASSES), "s_streakClass");

    uint32_t count;
    const ConstColorRecord *hair = ConstColorHairGet(3, 1, 10, &count);
    EXPECT_GT(count, 0u);
    EXPECT_NE(hair, nullptr);
    EXPECT_DEATH(ConstColorSkinGet(4, 0, 1, &count), "race");
}
