// The book table: one row per book number with its kind, flags and page
// definitions.
#pragma once
#include <cstdint>

#include "const/constitem.h"  // ITEM_BOOKS

inline constexpr uint32_t ITEM_BOOK_PAGES_MAX = 18;
inline constexpr uint32_t ITEM_BOOK_KIND_NONE = 4;
inline constexpr uint32_t ITEM_PAGE_NO_ITEM = 0xFFFFFFFF;

struct ConstItemPageDef {
    uint32_t itemKey;  // ITEM_PAGE_NO_ITEM: the page is present only through the page mask
    uint32_t index;
    uint32_t flags;
    uint32_t fileId;
};

struct ConstItemBookDef {
    uint32_t book;  // ITEM_BOOKS in an empty row
    uint32_t bookType;
    uint32_t flags;
    uint32_t descriptionId;
    uint32_t coverFileId;
    const ConstItemPageDef *pageStart;
    const ConstItemPageDef *pageTerm;
};

// book < ITEM_BOOKS.
const ConstItemBookDef &ConstItemGetBookDef(uint32_t book);
