// The in-game store catalogue and its index by category.
#pragma once
#include <cstdint>

inline constexpr uint32_t CONST_STORE_RECORDS = 100;

struct ConstStoreRecord {
    uint32_t index;
    uint32_t kindWord;  // low byte the category, second byte a further kind
    uint32_t offerKind;  // 0 = every kind
    uint32_t nameId;
    uint32_t textId;
    uint32_t viewKind;
    uint32_t detailId;
    uint32_t pictureFileId;
    uint32_t fileIds[3];
};

// The records of a category, first and last both inclusive, in sorted order.
struct ConstStoreCategory {
    const ConstStoreRecord *const *first;
    const ConstStoreRecord *const *last;
};

const ConstStoreRecord &ConstStoreGet(uint32_t index);
uint32_t ConstStoreGetCategoryCount();
ConstStoreCategory ConstStoreGetCategory(uint32_t category);
uint32_t ConstStoreGetOfferKind(uint32_t kind, uint32_t type);
