/*
 * Pins the order in which a profession's attributes come out, which is not id order and so depends
 * on how the sort leaves equal keys, and checks ids, primary flags and the bounds assertion.
 */
#include "const/constattrib.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ConstAttrib, EnumerationFollowsTheStartupSort) {
    // The row index is the profession. Row 0 is empty, so its first call already returns
    // CHAR_ATTRIBS.
    const std::vector<std::vector<uint32_t>> expected = {
        {},
        {20, 21, 17, 19, 18},
        {25, 22, 23, 24},
        {16, 15, 13, 14},
        {6, 7, 5, 4},
        {0, 3, 1, 2},
        {11, 8, 10, 9, 12},
        {31, 35, 29, 30},
        {36, 32, 34, 33},
        {37, 39, 40, 38},
        {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
    };
    for (uint32_t profession = 0; profession < expected.size(); ++profession) {
        std::vector<uint32_t> got;
        uint32_t cursor = 0;
        for (uint32_t a; (a = ConstAttribEnumerate(profession, &cursor)) != CHAR_ATTRIBS;)
            got.push_back(a);
        EXPECT_EQ(got, expected[profession]) << profession;
        // After a full run the cursor is nonzero, so this call must report the end again instead
        // of starting over.
        EXPECT_EQ(ConstAttribEnumerate(profession, &cursor), CHAR_ATTRIBS);
    }
}

TEST(ConstAttrib, RecordsAndBounds) {
    uint32_t primaries[CHAR_PROFESSIONS + 1] = {};
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a) {
        EXPECT_EQ(ConstAttribData()[a].id, a);
        if (ConstAttribIsPrimary(a))
            ++primaries[ConstAttribGetProfession(a)];
    }
    for (uint32_t p = 1; p <= 10; ++p)
        EXPECT_EQ(primaries[p], 1u) << p;
    EXPECT_EQ(primaries[CHAR_PROFESSION_NONE], 0u);
    EXPECT_EQ(ConstAttribGetProfession(22), 2u);
    EXPECT_DEATH(ConstAttribGetNameId(CHAR_ATTRIBS), "index < arrsize\\(s_attrib\\)");
}
