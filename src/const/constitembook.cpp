/*
 * Holds the book table and returns its rows by book number. A row points at the start and the end
 * of a static page array, written out by hand or generated by Series. Some books share one array,
 * such as 8 and 9, so a page definition does not tell which book it belongs to. Row takes both
 * pointers from the array itself, which keeps the page count in step with the data.
 */
#include "const/constitembook.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"

namespace {

constexpr uint32_t NO = ITEM_PAGE_NO_ITEM;
// Equal to CONST_TEXT_NONE in const/constids.h; the two have to change together.
constexpr uint32_t NONE_TEXT = 100298;

// Pages that are no item, with art every second file id from the first.
template <uint32_t N>
constexpr std::array<ConstItemPageDef, N> Series(uint32_t firstFile) {
    // Series<13>(332817) gives files 332817, 332819 and so on to 332841. A firstFile of 0 means no
    // art, and the file id then stays 0 on each page instead of counting up.
    std::array<ConstItemPageDef, N> pages{};
    for (uint32_t i = 0; i < N; ++i)
        pages[i] = {NO, i, 0, firstFile ? firstFile + 2 * i : 0};
    return pages;
}

constexpr ConstItemPageDef s_book0[] = {
    {26, 0, 7, 281705}, {27, 1, 5, 281702}, {28, 2, 5, 281699}, {29, 3, 5, 281696}};
constexpr ConstItemPageDef s_book1[] = {{1699, 0, 5, 284836}, {6134, 1, 1, 9403}, {1700, 2, 5, 284839}};
constexpr ConstItemPageDef s_book2[] = {{2982, 0, 0, 0}, {2983, 1, 0, 0}, {2984, 2, 0, 0}};
constexpr ConstItemPageDef s_book3[] = {{477, 0, 1, 281760}};
constexpr ConstItemPageDef s_book4[] = {{5585, 0, 7, 281760},  {910, 1, 7, 152253},   {15477, 2, 7, 152253},
                                        {19172, 3, 7, 175493}, {19173, 4, 7, 153945}, {2513, 5, 7, 175689},
                                        {24593, 6, 7, 152253}};
constexpr ConstItemPageDef s_book6[] = {{26478, 0, 5, 175680}, {26504, 1, 5, 205933}, {26505, 2, 5, 153960},
                                        {26502, 3, 5, 175683}, {26784, 4, 5, 135916}, {19194, 5, 5, 175587}};
// Nine pages name three items, three pages each, so an item key does not identify a page here; the
// index does.
constexpr ConstItemPageDef s_book12[] = {{27976, 0, 5, 153951}, {27976, 1, 5, 153951}, {27976, 2, 5, 153951},
                                         {27977, 3, 5, 153951}, {27977, 4, 5, 153951}, {27977, 5, 5, 153951},
                                         {27978, 6, 5, 153951}, {27978, 7, 5, 153951}, {27978, 8, 5, 153951}};
constexpr auto s_book7 = Series<13>(332817);
constexpr auto s_book8 = Series<18>(332843);
constexpr auto s_book10 = Series<16>(332879);
// One page without art, shared by books 13, 14, 15 and 32.
constexpr auto s_scroll = Series<1>(0);
constexpr auto s_book20 = Series<6>(337395);
constexpr auto s_book21 = Series<6>(337407);
constexpr auto s_book22 = Series<6>(337419);
constexpr auto s_book23 = Series<6>(337431);
constexpr auto s_book24 = Series<5>(346499);
constexpr auto s_book25 = Series<11>(347797);
constexpr auto s_book27 = Series<17>(347819);
constexpr auto s_book29 = Series<18>(347853);
constexpr auto s_book31 = Series<13>(347889);

template <class T>
constexpr ConstItemBookDef Row(uint32_t book, uint32_t kind, uint32_t flags, const T &pages,
                               uint32_t description = NONE_TEXT, uint32_t cover = 0) {
    // The end pointer is one past the last page, so end minus start is the count. The row keeps
    // bare pointers, so pages must be an array with static storage.
    return {book, kind, flags, description, cover, std::data(pages), std::data(pages) + std::size(pages)};
}
// Two null pointers give a page count of 0, so a loop from start to end does nothing.
constexpr ConstItemBookDef Empty() { return {ITEM_BOOKS, ITEM_BOOK_KIND_NONE, 0, NONE_TEXT, 0, nullptr, nullptr}; }

// The getter uses the book number as the position, so the Empty rows at 5 and 16 to 19 hold places
// open. Dropping one would shift the later books and leave a zeroed row at the end, which would
// pass for book 0.
const ConstItemBookDef s_books[ITEM_BOOKS] = {
    Row(0, 0, 1, s_book0),
    Row(1, 3, 0, s_book1),
    Row(2, 2, 0, s_book2),
    Row(3, 1, 0, s_book3),
    Row(4, 2, 0, s_book4),
    Empty(),
    Row(6, 2, 1, s_book6),
    Row(7, 0, 1, s_book7),
    Row(8, 0, 0, s_book8),
    Row(9, 0, 0, s_book8),
    Row(10, 0, 0, s_book10),
    Row(11, 0, 0, s_book10),
    Row(12, 1, 0, s_book12),
    Row(13, 3, 0, s_scroll),
    Row(14, 3, 0, s_scroll),
    Row(15, 3, 0, s_scroll),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Row(20, 0, 3, s_book20, 77031, 339651),
    Row(21, 0, 3, s_book21, 77195, 339653),
    Row(22, 0, 3, s_book22, 76972, 339655),
    Row(23, 0, 3, s_book23, 77149, 339657),
    Row(24, 0, 3, s_book24, 82779, 346497),
    Row(25, 0, 0, s_book25),
    Row(26, 0, 0, s_book25),
    Row(27, 0, 0, s_book27),
    Row(28, 0, 0, s_book27),
    Row(29, 0, 0, s_book29),
    Row(30, 0, 0, s_book29),
    Row(31, 0, 0, s_book31),
    Row(32, 3, 0, s_scroll),
};

}  // namespace

const ConstItemBookDef &ConstItemGetBookDef(uint32_t book) {
    ASSERTMSG(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return s_books[book];
}
