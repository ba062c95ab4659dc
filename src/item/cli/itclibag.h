// Bags, inventories and equip sets as the game server reports them.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr uint32_t ITEM_BAG_SLOTS = 21;  // also "no bag slot" / the equipment bag
inline constexpr uint32_t ITEM_EQUIP_SLOTS = 9;
inline constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
// Carried bags sit in the player's bag slots 0-4.
inline constexpr uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
inline constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
// Every equip-set bit of an item's mask.
inline constexpr uint32_t ITEM_EQUIP_SET_MASK = 15;

inline constexpr uint32_t UI_MSG_ITEM_BAG_ADDED = 0x100000e1;
inline constexpr uint32_t UI_MSG_ITEM_BAG_COMPACTED = 0x100000e2;
inline constexpr uint32_t UI_MSG_ITEM_BAGS_SWAPPED = 0x100000e3;
inline constexpr uint32_t UI_MSG_ITEM_BAG_REMOVED = 0x100000e4;
inline constexpr uint32_t UI_MSG_ITEM_BAG_RESIZED = 0x100000e5;
inline constexpr uint32_t UI_MSG_ITEM_EQUIP_SET_CURRENT = 0x100000e7;
inline constexpr uint32_t UI_MSG_ITEM_EQUIP_SET_CHANGED = 0x100000e9;
inline constexpr uint32_t UI_MSG_ITEM_GOLD = 0x100000ea;
inline constexpr uint32_t UI_MSG_ITEM_GOLD_STORAGE = 0x100000eb;
inline constexpr uint32_t UI_MSG_ITEM_BAG_ITEM_ADDED = 0x100000ec;
inline constexpr uint32_t UI_MSG_ITEM_EQUIPPED = 0x100000ed;
inline constexpr uint32_t UI_MSG_ITEM_EQUIP_SET_MASK = 0x100000ee;
inline constexpr uint32_t UI_MSG_ITEM_BAG_ITEM_REMOVED = 0x100000ef;
inline constexpr uint32_t UI_MSG_ITEM_UNEQUIPPED = 0x100000f0;
inline constexpr uint32_t UI_MSG_ITEM_PVP_EQUIPMENT = 0x100000f8;

bool ItemCliHasPlayerInventory();
uint32_t ItemCliGetPlayerInventoryId();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetCurrentEquipSet();
// Item 1 reads 0 while item 0 hides it.
void ItemCliGetEquipSetItems(uint32_t set, uint32_t *item0, uint32_t *item1);
// Bag slot 0-20, or 21 for the equipment bag; 0 when none.
uint32_t ItemCliGetBagId(uint32_t bagSlot);
// Item ids by slot (0 = empty); empty when there is no such bag.
void ItemCliBagGetItems(uint32_t bagSlot, std::vector<uint32_t> *ids);
uint32_t ItemCliItemGetBagSlot(uint32_t itemId);
uint32_t ItemCliItemGetEquippedSlot(uint32_t itemId);
uint32_t ItemCliItemGetEquipSetMask(uint32_t itemId);
uint32_t ItemCliInventoryGetEquipSlot(uint32_t inventoryId, uint32_t slot, uint32_t *visible);
// Makes the PvP equipment record (invalid until the server fills it).
void ItemCliInventoryClearPvpSpec(uint32_t inventoryId);
bool ItemCliInventoryGetPvpEntry(uint32_t inventoryId, uint32_t entry, uint32_t out[7]);
// Bag slots 0-20 of the player inventory; 0 when there is no bag.
uint32_t ItemCliGetBagItemCount(uint32_t bagSlot);
uint32_t ItemCliGetBagSlotCount(uint32_t bagSlot);
uint32_t ItemCliGetBagItemId(uint32_t bagSlot);
// The inventory of the item's bag, or of the bag it provides; 0 when none.
uint32_t ItemCliItemGetInventoryId(uint32_t itemId);
// Items of the carried bags (by bag slot, then slot), then the worn ones; at
// most max. Returns the count written.
uint32_t ItemCliInventoryGetItems(uint32_t inventoryId, uint32_t max, uint32_t *ids);
uint32_t ItemCliGetStorageBagCount();
bool ItemCliIsInventoryBagSlot(uint32_t bagSlot);
// For a bag item providing a bag: that bag's slot and item count; else 21, 0.
void ItemCliItemGetContainedBag(uint32_t itemId, uint32_t *bagSlot, uint32_t *count);
// The next item of a definition in the player's carried bags after prevItem
// (0: from the start); 0 when none, or when prevItem is not carried.
uint32_t ItemCliFindCarriedByDef(uint32_t defId, uint32_t prevItemId);

struct ItemPvpSpec {
    uint32_t count;
    uint32_t entries[7][7];
};
// Copies a valid PvP equipment record; else zeroes out and returns false.
bool ItemCliInventoryGetPvpSpec(uint32_t inventoryId, ItemPvpSpec *out);
bool ItemCliInventoryHasPvpSpec(uint32_t inventoryId);
