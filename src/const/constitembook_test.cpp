#include "const/constitembook.h"

#include <gtest/gtest.h>

// Every row keeps its pages in order, inside the reader's page limit, and
// names its own book unless it is empty.
TEST(ConstItemBook, RowsAreConsistent) {
    uint32_t books = 0;
    for (uint32_t b = 0; b < ITEM_BOOKS; ++b) {
        const ConstItemBookDef &row = ConstItemGetBookDef(b);
        if (row.book == ITEM_BOOKS) {
            EXPECT_EQ(row.bookType, ITEM_BOOK_KIND_NONE) << b;
            EXPECT_EQ(row.pageStart, row.pageTerm) << b;
            continue;
        }
        ++books;
        EXPECT_EQ(row.book, b);
        EXPECT_LT(row.bookType, ITEM_BOOK_KIND_NONE) << b;
        const auto count = uint32_t(row.pageTerm - row.pageStart);
        EXPECT_GE(count, 1u) << b;
        EXPECT_LE(count, ITEM_BOOK_PAGES_MAX) << b;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(row.pageStart[i].index, i) << b;
    }
    EXPECT_EQ(books, 28u);
    EXPECT_EQ(ConstItemGetBookDef(4).pageTerm - ConstItemGetBookDef(4).pageStart, 7);
    EXPECT_EQ(ConstItemGetBookDef(12).pageStart[3].itemKey, 27977u);
    EXPECT_EQ(ConstItemGetBookDef(31).pageStart[12].fileId, 347913u);
}
