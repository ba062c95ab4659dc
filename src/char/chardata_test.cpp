/*
 * Checks the character tables and formulas against worked numbers, with most attention to the
 * edges: bracket limits, the change from the curved to the linear requirement, the 32-bit maximum
 * and the ends of the tables.
 */
#include "char/chardata.h"

#include <gtest/gtest.h>

TEST(CharData, ExperienceBrackets) {
    struct Case {
        uint32_t experience, lower, upper;
    } cases[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {4599, 2000, 4600},
        {4600, 4600, 7800},
        {182599, 168000, 182600},
        {182600, 182600, 197600},
        {197600, 197600, 212600},
        {0xFFFFFFFF, 4294952600u, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        // Starting values that no case expects show that both results were written.
        uint32_t lower = 1, upper = 1;
        CharDataExperienceGetBracket(c.experience, &lower, &upper);
        EXPECT_EQ(lower, c.lower) << c.experience;
        EXPECT_EQ(upper, c.upper) << c.experience;
    }
}

TEST(CharData, EveryExperienceBelowTheLineFallsInsideItsBracket) {
    // Runs past 182600, so both ways of finding the skill points are covered.
    for (uint32_t e = 0; e < 260000; e += 7) {
        uint32_t lower, upper;
        CharDataExperienceGetBracket(e, &lower, &upper);
        ASSERT_LE(lower, e);
        ASSERT_LT(e, upper);
    }
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(21), 168000u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(22), 182600u);
}

TEST(CharData, AttributeCostsAndRefunds) {
    EXPECT_EQ(CharDataAttribGetCost(7), 9u);
    EXPECT_EQ(CharDataAttribGetRefund(8), 9u);
    EXPECT_EQ(CharDataAttribGetRefund(0), 0u);
    EXPECT_EQ(CharDataAttribGetCost(0), 1u);
    EXPECT_EQ(CharDataAttribGetCost(12), CHAR_ATTRIB_NO_COST);
    uint32_t total = 0;
    // Stops at 11, the last level that can be raised; entry 12 is the no-cost mark and would spoil
    // the sum.
    for (uint32_t level = 0; level < 12; ++level)
        total += CharDataAttribGetCost(level);
    EXPECT_EQ(total, 97u);
    EXPECT_DEATH(CharDataAttribGetCost(13), "level < arrsize\\(s_attribPoints\\)");
}

TEST(CharData, AppearanceSlots) {
    EXPECT_EQ(CharDataAppearanceSlotEncode(0, 37), 0x28000u);
    EXPECT_EQ(CharDataAppearanceSlotDecode(3, 0x00A00000), 10u);
    // Every slot round-trips its full width and leaves the others alone.
    const uint32_t bits[CHAR_APPEARANCES] = {5, 5, 6, 4, 2, 4, 1, 5};
    uint32_t word = 0;
    // Even slots get their largest value and odd slots one less, for example 31 and 30, so a
    // shifted or overlapping field shows up as a wrong value.
    for (uint32_t slot = 0; slot < CHAR_APPEARANCES; ++slot)
        word |= CharDataAppearanceSlotEncode(slot, (1u << bits[slot]) - 1 - (slot & 1));
    for (uint32_t slot = 0; slot < CHAR_APPEARANCES; ++slot)
        EXPECT_EQ(CharDataAppearanceSlotDecode(slot, word), (1u << bits[slot]) - 1 - (slot & 1)) << slot;
    EXPECT_EQ(CharDataAppearanceSlotDecode(CHAR_APPEARANCE_RACE, 0xC0000000), 3u);
    EXPECT_DEATH(CharDataAppearanceSlotEncode(8, 0), "slot < arrsize\\(s_appearanceSlot\\)");
}

TEST(CharData, PriceLadder) {
    EXPECT_EQ(CharDataPriceByIndex(0), 50u);
    EXPECT_EQ(CharDataPriceByIndex(6), 125u);
    EXPECT_EQ(CharDataPriceByIndex(20), 1000u);
    // The ladder has 21 entries; an index past them gives the last price.
    EXPECT_EQ(CharDataPriceByIndex(25), 1000u);
}
