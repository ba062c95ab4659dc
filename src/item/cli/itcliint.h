// The item client's context and item record, shared by its files.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "item/cli/itcliapi.h"
#include "item/cli/itclitimer.h"

namespace ItemClient {

struct CBag;
struct CItem;
struct ItemCliInventory;

inline constexpr uint32_t BAG_SLOTS = 21;
inline constexpr uint32_t EQUIP_SETS = 4;

struct CBag {
    uint32_t kind = 7;
    uint32_t bagSlot = BAG_SLOTS;
    uint32_t bagId = 0;
    struct CItem *bagItem = nullptr;
    uint32_t itemCount = 0;
    ItemCliInventory *inventory = nullptr;
    std::vector<CItem *> slots;
};

struct PvpSpec {
    uint32_t count = 0;
    uint32_t entries[7][7] = {};
    bool valid = false;
};

struct ItemCliInventory {
    uint32_t id = 0;
    CBag *m_bag[BAG_SLOTS] = {};  // by bag slot
    CBag *m_bagEquip = nullptr;
    CItem *held = nullptr;
    uint32_t storageBags = 0;
    CItem *sets[EQUIP_SETS][2] = {};
    uint32_t currentSet = 0;
    PvpSpec *m_equipSpec = nullptr;  // made on first use
    bool nonPlayer = false;
    uint32_t gold = 0;
    uint32_t storageGold = 0;
};

inline constexpr uint32_t INTERNAL_ASSIGNED = 0x1;
inline constexpr uint32_t INTERNAL_DETAIL_HIGH = 0x2;
inline constexpr uint32_t ITEM_FLAG_INTERNAL_INVENTORY = 0x4;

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

struct FileDef {
    bool loaded = false;
};

struct CFileTable {
    std::unordered_map<uint32_t, FileDef> files;  // by file id
    std::vector<uint32_t> waiting;
    std::vector<uint32_t> scratch;  // composite part files
    bool registered = false;
    bool notify = false;
};

using BookPage = std::u16string[4];

struct Context {
    std::vector<CItem *> itemTable;  // by item id; null for an unknown id
    CFileTable fileTable;
    std::vector<std::vector<std::vector<std::u16string>>> bookPages;  // [book][page][0..3]
    void *market = nullptr;  // the market lists, made on first use
    std::vector<CBag *> m_bagArray;
    std::vector<uint32_t> freeBags;
    std::unordered_map<uint32_t, ItemCliInventory *> inventoryTable;
    ItemCliInventory *player = nullptr;
    ItemTimerTable timers;  // assignment timers by item id
    struct ItemNameBuilder *nameBuilder = nullptr;  // made on first use
    std::unordered_set<struct ItemAgent *> agents;
};

// The record of an item agent: agent id (0 until created) and item id.
struct ItemAgent {
    uint32_t agentId;
    uint32_t itemId;
};

Context *ContextGet();
CItem *ItemGet(uint32_t itemId);
// Asserting lookups for queries the client itself makes.
CItem *ItemGetAsserted(uint32_t itemId);
CItem *ItemGetHigh(uint32_t itemId);
void ItemDestroyAll(Context *c);
void FileTableClear(Context *c);
void MarketFree(Context *c);
// Takes an item out of its bag and sets and forgets the bag it provides,
// before the item is destroyed.
void BagForgetItem(Context *c, CItem *item);
void BagsReset(Context *c);
// Bag and inventory messages (321-343, 352); false when refused.
bool BagApply(uint32_t id, const uint8_t *record);
// The player inventory's bag in a bag slot (21: the equipment bag), or null.
CBag *PlayerBag(uint32_t bagSlot);
// The lowest carried bag slot whose bag has room; 21 when none.
uint32_t FirstCarriedBagWithRoom();
bool InventoryExists(uint32_t inventoryId);
// The cached name, single name and description (options 255, value 0).
void RebuildTexts(CItem *item, bool withSingleName);
void NameBuilderFree(Context *c);
// Asks for the part files of the composite in a composite item's file id.
void RequestCompositeFiles(CItem *item);

}  // namespace ItemClient
