/*
 * Pins the exact contents and order of the store catalogue, the offer-kind lookup and the built-in
 * text and font tables. Small helpers turn a category's pointer range and hand-written spans into
 * plain index lists, so one comparison covers a whole category. Out-of-range calls are death tests
 * whose patterns match the assertion text, so rewording an assertion makes them fail.
 */
#include "const/conststore.h"

#include <gtest/gtest.h>

#include <vector>

#include "const/consttext.h"

namespace {
std::vector<uint32_t> CategoryRun(uint32_t category) {
    ConstStoreCategory c = ConstStoreGetCategory(category);
    std::vector<uint32_t> ids;
    // The last pointer is the final record, not one past it, so the loop needs <=; with < the
    // final index would go missing.
    for (const ConstStoreRecord *const *r = c.first; r <= c.last; ++r)
        ids.push_back((*r)->index);
    return ids;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    // Both ends are included, so Range(51, 62) gives twelve values.
    for (uint32_t i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> v;
    for (const auto &p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}
}  // namespace

// The order within a category is what the start-up sort makes of table order.
TEST(ConstStore, CategoriesComeOutInTheSortsOrder) {
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    // The two runs hold 36 and 64 indices, together the 100 of CONST_STORE_RECORDS, with no index
    // in both.
    EXPECT_EQ(CategoryRun(0), Join({{33}, Range(1, 18), {43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35}}));
    EXPECT_EQ(CategoryRun(1), Join({{29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23},
                            Range(51, 62),
                            {22, 42, 20, 19, 50},
                            Range(68, 99)}));
    // Compares addresses, so the category index must point into the very table ConstStoreGet
    // reads.
    EXPECT_EQ(*ConstStoreGetCategory(1).last, &ConstStoreGet(99));
    EXPECT_DEATH(ConstStoreGetCategory(2), "category < s_categories");
    EXPECT_DEATH(ConstStoreGet(CONST_STORE_RECORDS), "index < arrsize\\(s_store\\)");
}

TEST(ConstStore, OfferKinds) {
    EXPECT_EQ(ConstStoreGetOfferKind(1, 3), 1u);
    const uint32_t want[] = {2, 2, 3, 5, 4, 6, 2};
    for (uint32_t type = 0; type < 7; ++type)
        EXPECT_EQ(ConstStoreGetOfferKind(2, type), want[type]) << type;
}

TEST(ConstText, BuiltInTextsFollowLanguageAndCodePage) {
    EXPECT_STREQ(ConstTextEmbGetFor(5, 3, 6), "> Uninstall Kestrune");  // German on code page 1250
    EXPECT_STREQ(ConstTextEmbGetFor(5, 3, 1), "> Kestrune deinstallieren");
    // Column 0 is English and skips the translation search.
    EXPECT_STREQ(ConstTextEmbGetFor(5, 0, 1), "> Uninstall Kestrune");
    EXPECT_STREQ(ConstTextEmbGetFor(17, 3, 1), "Downloading %u.%uMB (%uKB/sec)");  // no translation yet
    // 71 is TEXTEMBS - 1, the last valid text.
    EXPECT_STREQ(ConstTextEmbGetFor(71, 0, 0), "&View results");
    EXPECT_NE(ConstTextEmbGet(0), nullptr);
    EXPECT_DEATH(ConstTextEmbGetFor(TEXTEMBS, 0, 0), "textEmb < TEXTEMBS");
    EXPECT_DEATH(ConstTextGetFileIds(TEXT_LANGUAGES), "index < arrsize\\(s_fileId\\)");
    uint32_t count;
    const ConstCharRange *ranges = ConstFontGetCharRanges(&count);
    ASSERT_EQ(count, 13u);
    EXPECT_EQ(ranges[9].first, 44032u);
    EXPECT_EQ(ranges[12].last, 65511u);
    EXPECT_DEATH(ConstFontGet(CONST_FONTS), "index < arrsize\\(s_font\\)");
    EXPECT_DEATH(ConstTextStyleGet(CONST_TEXT_STYLES), "index < arrsize\\(s_textStyle\\)");
}
