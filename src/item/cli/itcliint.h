// The item client's context and item record, shared by its files.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "item/cli/itcliapi.h"

namespace ItemClient {

struct CBag;

inline constexpr uint32_t INTERNAL_ASSIGNED = 0x1;
inline constexpr uint32_t INTERNAL_DETAIL_HIGH = 0x2;
inline constexpr uint32_t INTERNAL_INVENTORY = 0x4;

struct CItem {
    uint32_t itemId = 0;
    uint32_t agentId = 0;
    CBag *containedBag = nullptr;
    CBag *holdingBag = nullptr;
    std::vector<uint32_t> modifiers;  // terminated; empty while low detail
    std::u16string extraText;
    bool hasExtraText = false;
    ItemCliData data{};
    uint32_t defId = 0;
    std::u16string description;
    std::u16string baseName;
    std::u16string name;
    std::u16string singleName;
    uint32_t internalFlags = 0;
    uint32_t offerPrice = 0;
    uint16_t formula = 1498;
    uint8_t formulaParam = 0;
    uint16_t quantity = 0;
    uint8_t equipSetMask = 0;
    uint8_t profession = ITEM_PROFESSION_NONE;
    uint8_t slot = 0;

    bool IsDetailHigh() const { return internalFlags & INTERNAL_DETAIL_HIGH; }
    bool IsAssigned() const { return internalFlags & INTERNAL_ASSIGNED; }
};

struct CFileTable {
    std::unordered_map<uint32_t, bool> files;  // file id -> loaded
    std::vector<uint32_t> waiting;
    bool registered = false;
    bool notify = false;
};

using BookPage = std::u16string[4];

struct Context {
    std::vector<CItem *> items;
    CFileTable fileTable;
    std::vector<std::vector<std::vector<std::u16string>>> bookPages;  // [book][page][0..3]
    void *market = nullptr;  // the market lists, made on first use
};

Context *ContextGet();
CItem *ItemGet(uint32_t itemId);
// Asserting lookups for queries the client itself makes.
CItem *ItemGetAsserted(uint32_t itemId);
CItem *ItemGetHigh(uint32_t itemId);
void ItemDestroyAll(Context *c);
void FileTableClear(Context *c);
void MarketFree(Context *c);

}  // namespace ItemClient
