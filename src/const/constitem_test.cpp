/*
 * Checks the item, PvP and composite tables for bounds and for the rules their readers lean on.
 * The death tests pass the first index past a table, or a chapter on either side of 1 to 5, and
 * match the assertion's text. The other tests walk whole tables or swap in a formula table and put
 * the built-in one back.
 */
#include "const/constitem.h"

#include <gtest/gtest.h>

#include <vector>

#include "const/constids.h"
#include "const/constitempvp.h"
#include "const/tool/constcomposite.h"

TEST(ConstItem, BoundsOfTheItemTables) {
    EXPECT_DEATH(ConstItemGetAttributeNameId(ITEM_ATTRIBUTES), "attribute < ITEM_ATTRIBUTES");
    EXPECT_DEATH(ConstItemGetBook(ITEM_BOOKS), "book < ITEM_BOOKS");
    EXPECT_DEATH(ConstItemGetDescriptionId(ITEM_DESCRIPTIONS), "description < ITEM_DESCRIPTIONS");
    EXPECT_DEATH(ConstItemGetElement(ITEM_ELEMENTS), "element < ITEM_ELEMENTS");
    EXPECT_DEATH(ConstItemGetFormula(ITEM_FORMULAS), "formula < ITEM_FORMULAS");
    EXPECT_DEATH(ConstItemGetStarterItem(0, 1, 0, nullptr), "chapter");
    EXPECT_DEATH(ConstItemGetStarterItem(6, 1, 0, nullptr), "chapter <= MISSION_CHAPTER_COUNT");
    EXPECT_DEATH(ConstItemPvpGet(ITEM_PVP_ITEM_COUNT), "index < ITEM_PVP_ITEM_COUNT");
    EXPECT_DEATH(ConstItemPvpGetUnlock(ITEM_PVP_UNLOCK_COUNT), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    uint32_t second = 7;
    // The highest valid chapter, profession and type together: this must pass without an
    // assertion.
    ConstItemGetStarterItem(5, 10, 5, &second);
    // Leaving out the second value must not change the first.
    EXPECT_EQ(ConstItemGetStarterItem(1, 0, 0, nullptr), ConstItemGetStarterItem(1, 0, 0, &second));
}

TEST(ConstItem, FormulasNameAtMostFourMaterialsAndTestTablesReplaceThem) {
    for (uint32_t f = 0; f < ITEM_FORMULAS; ++f) {
        const ConstItemFormula &formula = ConstItemGetFormula(f);
        ASSERT_LE(formula.elementCount, ITEM_FORMULA_ELEMENTS_MAX) << f;
        // A formula's material has to be a valid index for ConstItemGetElement.
        for (uint32_t e = 0; e < formula.elementCount; ++e)
            ASSERT_LT(formula.elements[e].element, ITEM_ELEMENTS) << f;
    }
    std::vector<ConstItemFormula> table(ITEM_FORMULAS, ConstItemFormula{0.0f, 7, 0, 0, nullptr});
    ConstItemUseFormulas(table.data());
    EXPECT_EQ(ConstItemGetFormula(5).goldCost, 7u);
    // The getter reads through the vector's memory, so the built-in table must be back before the
    // vector is destroyed.
    ConstItemUseFormulas(nullptr);
    EXPECT_NE(&ConstItemGetFormula(5), &table[5]);
}

TEST(ConstItem, EmptyFirstEntriesAndUniqueUnlockSortKeys) {
    EXPECT_EQ(ConstItemPvpGet(0).fileId, 0u);
    EXPECT_EQ(ConstItemPvpGetUnlock(0).nameId, CONST_TEXT_NONE);
    // Compares each pair once, leaving out the empty unlock 0.
    for (uint32_t a = 1; a < ITEM_PVP_UNLOCK_COUNT; ++a)
        for (uint32_t b = a + 1; b < ITEM_PVP_UNLOCK_COUNT; ++b)
            ASSERT_NE(ConstItemPvpGetUnlock(a).sortKey, ConstItemPvpGetUnlock(b).sortKey);
}

TEST(ConstComposite, SlotsAndBlits) {
    const uint32_t slots[COMPOSITE_COMPONENT_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t t = 0; t < COMPOSITE_COMPONENT_TYPES; ++t)
        EXPECT_EQ(ConstCompositeGetComponentSlot(t), slots[t]);
    const uint32_t formats[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 23, 23, 23};
    for (uint32_t b = 0; b < MODEL_NUM_TEX_BLITIDS; ++b)
        EXPECT_EQ(ConstCompositeGetBlitFormat(b), formats[b]);
    // The pattern is a regular expression, so the parentheses of the message are escaped.
    EXPECT_DEATH(ConstCompositeGetComponentSlot(20), "type < arrsize\\(s_components\\)");
    EXPECT_DEATH(ConstCompositeGetBlitSize(6), "blitId < arrsize\\(s_dims\\)");
    // A starting value that the check below rejects, so a call that leaves count unwritten fails.
    uint32_t count = 99;
    ConstCompositeGetEntries(10, 1, 5, 7, &count);
    EXPECT_LT(count, 99u);
}
