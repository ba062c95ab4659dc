#include "const/conststore.h"

#include <array>
#include <mutex>

#include "base/os/exe/errdump/ederror.h"
#include "const/constsort.h"

namespace {
// ---- Data. The category of every record is the game's.
constexpr uint32_t s_categoryZero[] = {33, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 43, 65, 64, 66, 36, 0,  48, 47, 46, 45, 44, 67, 31, 32, 63,
                                       34, 35};

// Products sold in six regional variants (regions 1-6), first ids.
constexpr uint32_t s_regionalFirst[] = {0, 7, 31, 37, 43};

// Most units of a product one order may hold; every other product 1.
constexpr uint32_t MaxQuantity(uint32_t i) {
    if (i == 19)
        return 26;  // character slots
    if (i >= 58 && i <= 62)
        return 5;   // storage panes
    if (i == 87)
        return 8;
    if (i == 88)
        return 2;
    return 1;
}

constexpr uint32_t Region(uint32_t i) {
    for (uint32_t first : s_regionalFirst)
        if (i >= first && i < first + 6)
            return i - first + 1;
    return 0;
}

// Texts by product family: title, full name and description at
// STORE_TEXT_BASE + 3 x family.
constexpr uint32_t STORE_TEXT_BASE = 85000;

constexpr uint32_t Family(uint32_t i) {
    if (i <= 15)
        return 0;  // chapter keys
    if (i <= 18 || (i >= 63 && i <= 67))
        return 1;  // bonus packs
    if (i == 19)
        return 2;  // character slots
    if (i <= 30)
        return 3;  // account upgrades
    if (i <= 48)
        return 4;  // skill packs
    if (i <= 57)
        return 5;  // feature unlocks
    if (i <= 62)
        return 6;  // storage
    return 7;      // costume pieces
}

// Every product shows the one tile picture of its layout kind; skill packs
// (layout 3) also the large one.
constexpr uint32_t STORE_ART_TILE = 720000;
constexpr uint32_t STORE_ART_LARGE = 720010;

constexpr std::array<ConstStoreRecord, CONST_STORE_RECORDS> BuildStore() {
    std::array<ConstStoreRecord, CONST_STORE_RECORDS> s{};
    for (uint32_t i = 0; i < CONST_STORE_RECORDS; ++i) {
        uint32_t category = 1;
        for (uint32_t z : s_categoryZero)
            if (z == i)
                category = 0;
        const uint32_t layout = i % 4;
        s[i] = {i,
                category | MaxQuantity(i) << 8,
                Region(i),
                STORE_TEXT_BASE + 3 * Family(i),
                STORE_TEXT_BASE + 3 * Family(i) + 1,
                layout,
                STORE_TEXT_BASE + 3 * Family(i) + 2,
                STORE_ART_TILE + layout,
                {0, 0, layout == 3 ? STORE_ART_LARGE : 0}};
    }
    return s;
}
constexpr std::array<ConstStoreRecord, CONST_STORE_RECORDS> s_store = BuildStore();

const ConstStoreRecord *s_sorted[CONST_STORE_RECORDS];
ConstStoreCategory s_categoryRuns[CONST_STORE_RECORDS + 1];
uint32_t s_categories;
std::once_flag s_indexOnce;

int64_t CategoryKey(const void *record) {
    return static_cast<const ConstStoreRecord *>(record)->kindWord & 0xFF;
}

void BuildIndex() {
    std::call_once(s_indexOnce, [] {
        for (uint32_t i = 0; i < CONST_STORE_RECORDS; ++i)
            s_sorted[i] = &s_store[i];
        ConstSortPointers(reinterpret_cast<const void **>(s_sorted), CONST_STORE_RECORDS, CategoryKey);
        uint32_t runStart = 0;
        for (uint32_t i = 1; i <= CONST_STORE_RECORDS; ++i) {
            if (i == CONST_STORE_RECORDS || CategoryKey(s_sorted[i]) != CategoryKey(s_sorted[runStart])) {
                s_categoryRuns[s_categories++] = {&s_sorted[runStart], &s_sorted[i - 1]};
                runStart = i;
            }
        }
        s_categoryRuns[s_categories] = {nullptr, nullptr};
    });
}
}  // namespace

const ConstStoreRecord &ConstStoreGet(uint32_t index) {
    ASSERTMSG(index < CONST_STORE_RECORDS, "index < arrsize(s_store)");
    return s_store[index];
}

uint32_t ConstStoreGetCategoryCount() {
    BuildIndex();
    return s_categories;
}

ConstStoreCategory ConstStoreGetCategory(uint32_t category) {
    BuildIndex();
    ASSERTMSG(category < s_categories, "category < s_categories");
    return s_categoryRuns[category];
}

uint32_t ConstStoreGetOfferKind(uint32_t kind, uint32_t type) {
    if (kind != 2)
        return 1;
    switch (type) {
        case 2: return 3;
        case 3: return 5;
        case 4: return 4;
        case 5: return 6;
        default: return 2;
    }
}
