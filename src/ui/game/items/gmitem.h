// Item utilities the item windows of the game screen share: equipment-mask
// tests, the mapping between agents and their item inventories, and the
// item commands the UI issues (use an item on an agent, move an item into a
// bag slot, unequip an item into a bag slot).
#pragma once
#include <cstdint>

// Bit n of an equipment mask stands for equipment slot n: slots 0 and 1
// hold weapons, 2-8 armour.
inline constexpr uint32_t EQUIP_MASK_ALL = 0x1FF;
inline constexpr uint32_t GM_ITEM_EQUIP_MASK_WEAPON = 0x3;
inline constexpr uint32_t GM_ITEM_EQUIP_MASK_ARMOR = 0x1FC;

// UI sound files of the item commands.
inline constexpr uint32_t GM_ITEM_SOUND_USE = 91608;
inline constexpr uint32_t GM_ITEM_SOUND_UNEQUIP = 91625;

// The mask must be a subset of EQUIP_MASK_ALL.
bool GmItemEquipMaskHasArmor(uint32_t equipMask);
bool GmItemEquipMaskHasWeapon(uint32_t equipMask);

// The agent owning an inventory: the controlled character for the player's
// inventory, else the active hero carrying it; 0 when none.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId);
// The inventory of the controlled character or of an active hero; 0 when
// the agent has none.
uint32_t GmItemGetAgentInventory(uint32_t agentId);

// The controlled character uses the item, or a hero is given it. Returns
// false (with a log line) when the agent is neither: the hero may have left
// while the item was dragged.
bool GmItemUseOnAgent(uint32_t sourceItemId, uint32_t targetAgentId);

// A move of `quantity` items of a stack into slot `targetSlot` of the bag in
// bag slot `targetBag` (< ITEM_BAG_SLOTS).
struct GmItemMove {
    uint32_t sourceItemId;
    uint32_t quantity;
    uint32_t targetBag;
    uint32_t targetSlot;
};
// Moves a whole stack, splits part of one off, moves a bag item, or
// unequips an equipped item. Returns true when a request was sent; an item
// the server removed meanwhile is refused with a log line.
bool GmItemMoveToBag(const GmItemMove &move);

// Unequips the item in `equipSlot` of the controlled character or of a hero
// into a bag slot. Returns false (with a log line) for any other agent.
bool GmItemUnequipToBag(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag, uint32_t targetSlot);
