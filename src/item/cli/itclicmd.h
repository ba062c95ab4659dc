// The player's item commands: each checks its arguments against the client's
// copy and sends one message to the game server; the copy changes only when
// the server answers. Commands return false when they send nothing.
#pragma once
#include <cstdint>

#include "const/tool/constitemcolor.h"  // ITEM_COLORS

inline constexpr uint32_t ITEM_DYE_MIX_MAX = 4;
inline constexpr uint32_t ITEM_UPGRADE_SLOTS = 3;
inline constexpr int32_t ITEM_BAG_SLOT_ANY = -1;

bool ItemCliBookCommand(uint32_t bookItem);
bool ItemCliBookInsertPage(uint32_t sourceItem, uint32_t targetItem, uint32_t page);
bool ItemCliBookRemovePage(uint32_t sourceItem, uint32_t page, int32_t bagSlot, uint32_t slot);
bool ItemCliItemDestroy(uint32_t item);
bool ItemCliItemDye(uint32_t targetItem, uint32_t dyeCount, const uint32_t *dyeItems);
bool ItemCliBagEquip(uint32_t bagItem, uint32_t bagSlot);
bool ItemCliItemApplyToItem(uint32_t sourceItem, uint32_t targetItem);
bool ItemCliItemUseSkillTome(uint32_t item, uint32_t skill);
bool ItemCliItemCommand119(uint32_t item);
bool ItemCliItemMove(uint32_t item, int32_t bagSlot, uint32_t slot);
bool ItemCliItemMoveCount(uint32_t item, uint32_t count, int32_t bagSlot, uint32_t slot);
bool ItemCliBag6Command(uint32_t bagSlot);
bool ItemCliBagSetValue(int32_t bagSlot, int32_t value);
bool ItemCliItemApplyToInventoryItem(uint32_t sourceItem, uint32_t targetInventory, uint32_t targetItem);
bool ItemCliSend127();
bool ItemCliSend128();
bool ItemCliSend129();
bool ItemCliSend130(uint32_t value);
bool ItemCliChangeGold(uint32_t carried, uint32_t storage);
bool ItemCliBagUnequip(uint32_t bagItem, uint32_t bagSlot, uint32_t slot);
bool ItemCliItemUse(uint32_t item);
bool ItemCliSendUpgrade(uint32_t value, uint32_t upgradeItem);
bool ItemCliInventoryItemCommand(uint32_t targetInventory, uint32_t targetItem);
bool ItemCliSend136();
bool ItemCliSend137();
// Character creation: dyes the creation character's item in an equipment slot.
bool ItemCliDyeEquipped(uint32_t equipSlot, uint32_t color);
bool ItemCliPvpEquipClear(uint32_t inventory);
bool ItemCliPvpItemCreate(uint32_t inventory, uint32_t pvpItem, uint32_t unlockCount, const uint32_t *unlocks,
                          uint32_t color, uint32_t equipSlot, uint32_t flag);
