/*
 * Checks the skill lookups, scaling, bar conflicts and links against results written out by hand.
 * The tests of single records and of the whole table read the built-in data, so they also guard
 * edits to it, while the bar and link tests describe the records they need through a
 * CTestSkillTable. Ids out of range are death tests that match the assertion text, so rewording a
 * message in the accessors breaks them.
 */
#include "const/constskill.h"

#include <gtest/gtest.h>

#include "const/testsupport/constskilltable.h"

TEST(ConstSkill, EnergyTableMapsIndexToPoints) {
    const uint32_t expected[SKILL_ENERGY_ENTRIES] = {0,  1,  2,  3,  4,  5,   6,   7,   8,         9,
                                                     10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
    for (uint32_t i = 0; i < SKILL_ENERGY_ENTRIES; ++i)
        EXPECT_EQ(*ConstSkillGetEnergyTable(i), expected[i]) << i;
    EXPECT_DEATH(ConstSkillGetEnergyTable(SKILL_ENERGY_ENTRIES), "index < arrsize\\(s_energyTable\\)");
}

TEST(ConstSkill, ScaleFollowsTheLineAndStopsAtZero) {
    // Level 20 goes past the second value, 5 + 20 = 25, because the line is extended rather than
    // capped at 15. A falling line works the same way: level 2 from 10 to 0 is 10 - 1.33, which
    // rounds to 9.
    struct Case {
        uint32_t level;
        int32_t v0, v15, expected;
    } cases[] = {
        {0, 5, 20, 5},     {15, 5, 20, 20},  {12, 5, 20, 17},    {20, 5, 20, 25},
        {10, -30, -10, 0},  // -17 is returned as 0
        {1, 0, 15, 1},     {5, 0, 3, 1},     {5, 0, 9, 3},       {1, 0, 10, 1},
        {3, 0, 5, 1},      // 15 / 15 exactly
        {7, 0, 15, 7},     {1, 0, 22, 1},    {1, 0, 7, 0},       {2, 10, 0, 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstSkillScale(c.level, c.v0, c.v15), c.expected) << c.level << " " << c.v0 << " " << c.v15;
}

// The two falling cases tell rounding to nearest from its neighbours: truncation would turn the
// third result into 10, and rounding down would turn the fourth into 9.
TEST(ConstSkill, ScaleRoundsToTheNearestStepBothWays) {
    EXPECT_EQ(ConstSkillScale(1, 0, 7), 0);    // 0.47
    EXPECT_EQ(ConstSkillScale(1, 0, 8), 1);    // 0.53
    EXPECT_EQ(ConstSkillScale(1, 10, 2), 9);   // -0.53
    EXPECT_EQ(ConstSkillScale(1, 10, 3), 10);  // -0.47
    EXPECT_EQ(ConstSkillScale(30, 0, 15), 30);  // extrapolated, no clamp on the level
}

TEST(ConstSkill, SkillZeroIsEmpty) {
    const ConstSkill &s = ConstSkillGet(0);
    EXPECT_EQ(s.energyCost, 0);
    EXPECT_EQ(s.adrenaline, 0);
    // Absence is marked by the count constants here, not by zero, and the same goes for the title
    // and the effects.
    EXPECT_EQ(s.attribute, CHAR_ATTRIBS);
    EXPECT_EQ(s.title, TITLES);
    EXPECT_EQ(s.profession, 0);
    for (uint32_t e : s.effect)
        EXPECT_EQ(e, CONST_EFFECTS);
    // The last valid id must still be readable, so that the assertion below proves the limit is
    // exactly SKILLS.
    EXPECT_EQ(ConstSkillGet(SKILLS - 1).id, SKILLS - 1);
    EXPECT_DEATH(ConstSkillGet(SKILLS), "index < arrsize\\(s_skill\\)");
}

TEST(ConstSkill, BuiltInRecordsHoldTheirIdAndNeverMixEnergyWithAdrenaline) {
    for (uint32_t id = 0; id < SKILLS; ++id) {
        const ConstSkill &s = ConstSkillGet(id);
        // A wrong id ends the test at once, since the later checks would then report on a record
        // under the wrong number.
        ASSERT_EQ(s.id, id);
        EXPECT_FALSE(s.energyCost && s.adrenaline) << id;
        EXPECT_FALSE((s.flags & SKILLFLAG_TOUCH) && (s.flags & SKILLFLAG_HALF_RANGE)) << id;
        // energyCost is an index into the energy table, so a larger value would trip the assertion
        // in ConstSkillGetEnergyTable.
        EXPECT_LT(s.energyCost, SKILL_ENERGY_ENTRIES) << id;
        // SKILLS itself is allowed: it is the mark for no link.
        EXPECT_LE(s.linkedSkill, SKILLS) << id;
    }
}

TEST(ConstSkill, TypesThatKeepMoving) {
    // Running on to 29 also catches a type above 20 that starts to count as moving.
    for (uint32_t type = 0; type < 30; ++type)
        EXPECT_EQ(ConstSkillTypeKeepsMoving(type), type == 3 || type == 15 || type == 16 || type == 20) << type;
}

class ConstSkillBar : public testing::Test {
protected:
    CTestSkillTable table;
    void SetUp() override {
        table.Add(1, 1);
        table.Add(2, 1, SKILLFLAG_REPEATABLE);
        table.Add(3, 1, SKILLFLAG_ELITE);
        table.Add(4, 1, SKILLFLAG_ELITE);
        // Four restricted skills allow three on the bar while a fourth is being placed.
        for (uint32_t id = 10; id < 14; ++id)
            table.Add(id, 2, SKILLFLAG_RESTRICTED);
        table.Add(20, 0).title = 5;
        table.Add(21, 0).title = 6;
        // A second skill with title 5 lets the cases show that equal titles do not conflict, and
        // that one placement can mark two slots.
        table.Add(22, 0).title = 5;
    }
};

// In the restricted cases slots 7 and 5 are counted first, so slot 2 holds the third and is
// marked. Placing into slot 2 itself leaves that one out, the count stops at two and the mask is
// 0. The same skill in its own slot is still marked, because the duplicate rule does not look at
// the target slot.
TEST_F(ConstSkillBar, ConflictsAsPlacementRulesSay) {
    struct Case {
        const char *what;
        uint32_t skill, slot;
        uint32_t bar[8];
        uint32_t mask;
    } cases[] = {
        {"same skill elsewhere", 1, 0, {0, 0, 0, 1, 0, 0, 0, 0}, 1u << 3},
        {"same skill in its own slot", 1, 3, {0, 0, 0, 1, 0, 0, 0, 0}, 1u << 3},
        {"repeatable skill", 2, 0, {0, 2, 0, 2, 0, 0, 0, 0}, 0},
        {"second elite", 4, 0, {0, 0, 0, 0, 0, 3, 0, 0}, 1u << 5},
        {"elite replacing elite in place", 4, 5, {0, 0, 0, 0, 0, 3, 0, 0}, 0},
        {"fourth restricted", 13, 0, {0, 0, 12, 0, 0, 11, 0, 10}, 1u << 2},
        {"third restricted is fine", 13, 0, {0, 0, 0, 0, 0, 11, 0, 10}, 0},
        {"restricted replacing in place", 13, 2, {0, 0, 12, 0, 0, 11, 0, 10}, 0},
        {"title 5 against 6", 20, 0, {0, 21, 0, 0, 0, 0, 0, 0}, 1u << 1},
        {"title 6 against 5", 21, 0, {0, 20, 0, 0, 22, 0, 0, 0}, (1u << 1) | (1u << 4)},
        {"title 5 against 5", 20, 0, {0, 22, 0, 0, 0, 0, 0, 0}, 0},
        {"empty bar", 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstSkillGetBarConflicts(c.skill, c.slot, c.bar), c.mask) << c.what;
}

TEST_F(ConstSkillBar, IdsPastTheTableAssert) {
    uint32_t bar[8] = {0, 0, 0, 0, 0, 0, 0, SKILLS};
    EXPECT_DEATH(ConstSkillGetBarConflicts(1, 0, bar), "hotkeySkills\\[hotkey\\] < arrsize\\(s_skill\\)");
    // With an empty bar, only the placed skill's own id can set off the assertion.
    uint32_t empty[8] = {};
    EXPECT_DEATH(ConstSkillGetBarConflicts(SKILLS, 0, empty), "skill < arrsize\\(s_skill\\)");
}

TEST(ConstSkillLinks, VariantsStandForTheirBaseSkills) {
    CTestSkillTable table;
    table.Add(30, 1).linkedSkill = 31;                     // base naming its variant
    table.Add(31, 1, SKILLFLAG_VARIANT).linkedSkill = 30;  // the variant
    table.Add(32, 1, SKILLFLAG_VARIANT).linkedSkill = 33;  // a variant whose base names none
    table.Add(33, 1);
    // This record has neither the variant flag nor a link, which shows that the 411 expected below
    // comes from the fixed alias and not from the record.
    table.Add(3068, 2).linkedSkill = SKILLS;
    EXPECT_EQ(ConstSkillGetBaseSkill(31), 30u);
    EXPECT_EQ(ConstSkillGetBaseSkill(30), 30u);
    EXPECT_EQ(ConstSkillGetBaseSkill(32), 33u);
    EXPECT_EQ(ConstSkillGetShownSkill(30), 31u);
    EXPECT_EQ(ConstSkillGetShownSkill(31), 31u);
    EXPECT_EQ(ConstSkillGetShownSkill(33), 33u);
    EXPECT_EQ(ConstSkillGetTemplateSkill(31), 30u);
    EXPECT_EQ(ConstSkillGetTemplateSkill(3068), 411u);
    EXPECT_EQ(ConstSkillGetTemplateSkill(0), 0u);
}
