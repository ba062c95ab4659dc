/*
 * Turns item requests into messages for ItemCliMsgSend, each a list of pointer-sized words that
 * starts with the message id. Commands that name items look them up in the client's item table
 * first. Some refusals go through Bad and are logged, while others just return false, such as a
 * move to the place the item already has. Whole and counted moves share Move, which also picks a
 * bag when the caller leaves that open.
 */
#include "item/cli/itclicmd.h"

#include <initializer_list>

#include "base/rtl/rtllog.h"
#include "const/constitempvp.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliint.h"
#include "item/cli/itclimsg.h"

using namespace ItemClient;

namespace {

// Words are uintptr_t so that a message can carry an address beside plain numbers, as messages 113
// and 141 do.
bool Send(std::initializer_list<uintptr_t> values) {
    return ItemCliMsgSend(values.begin(), uint32_t(values.size()));
}

// Id 0 fails before the lookup, so it never passes for a known item.
bool Known(uint32_t item) { return item && ItemGet(item); }

// Returns false so that a caller can log and refuse in one return statement.
bool Bad(const char *command) {
    LogMsgA(2, "%s: bad arguments, nothing sent", command);
    return false;
}

// Serves message 121 for a whole item and 124 for part of a stack; count matters only to 124.
bool Move(uint32_t id, uint32_t item, uint32_t count, int32_t bagSlot, uint32_t slot) {
    CItem *it = ItemGet(item);
    if (!it || !ItemCliHasPlayerInventory())
        return Bad("ItemCliItemMove");
    // A negative slot means the first carried bag with room. The cast comes after the sign test,
    // so -1 never turns into a huge slot number.
    uint32_t bs = bagSlot < 0 ? FirstCarriedBagWithRoom() : uint32_t(bagSlot);
    if (bs >= ITEM_BAG_SLOTS)
        return false;
    CBag *bag = PlayerBag(bs);
    // An item already in that bag and slot needs no message.
    if (!bag || (it->holdingBag == bag && it->slot == slot))
        return false;
    if (id == 124) {
        // Moving the full stack is allowed: with quantity 5, a count of 5 is sent and 6 is
        // refused.
        if (it->quantity < count)
            return false;
        return Send({124, item, count, bag->bagId, slot});
    }
    return Send({121, item, bag->bagId, slot});
}

}  // namespace

bool ItemCliBookCommand(uint32_t bookItem) { return Known(bookItem) ? Send({108, bookItem}) : Bad("book"); }

bool ItemCliBookInsertPage(uint32_t sourceItem, uint32_t targetItem, uint32_t page) {
    if (!Known(sourceItem) || !Known(targetItem))
        return Bad("book insert page");
    return Send({109, sourceItem, targetItem, page});
}

// Pages 0 to 17 are accepted.
bool ItemCliBookRemovePage(uint32_t sourceItem, uint32_t page, int32_t bagSlot, uint32_t slot) {
    if (!Known(sourceItem) || page >= 18 || !ItemCliHasPlayerInventory())
        return Bad("book remove page");
    // A negative slot, or exactly ITEM_BAG_SLOTS, names no bag and is sent as bag id 0. Larger
    // values give a null bag below and send nothing.
    if (bagSlot < 0 || uint32_t(bagSlot) == ITEM_BAG_SLOTS)
        return Send({110, sourceItem, page, 0, slot});
    CBag *bag = uint32_t(bagSlot) < ITEM_BAG_SLOTS ? PlayerBag(uint32_t(bagSlot)) : nullptr;
    return bag ? Send({110, sourceItem, page, bag->bagId, slot}) : false;
}

bool ItemCliItemDestroy(uint32_t item) { return Known(item) ? Send({112, item}) : Bad("destroy"); }

bool ItemCliItemDye(uint32_t targetItem, uint32_t dyeCount, const uint32_t *dyeItems) {
    if (!Known(targetItem) || dyeCount == 0 || dyeCount > ITEM_DYE_MIX_MAX)
        return Bad("dye");
    // One unknown dye refuses the whole mix, so no partial list goes out.
    for (uint32_t i = 0; i < dyeCount; ++i) {
        if (!Known(dyeItems[i]))
            return Bad("dye");
    }
    // The message holds the address of the caller's array, which must therefore stay valid during
    // the call.
    return Send({113, targetItem, dyeCount, reinterpret_cast<uintptr_t>(dyeItems)});
}

bool ItemCliBagEquip(uint32_t bagItem, uint32_t bagSlot) {
    CItem *it = ItemGet(bagItem);
    // A bag item that already provides a bag counts as equipped and is refused.
    if (!it || it->data.type != ITEM_TYPE_BAG || it->containedBag)
        return Bad("bag equip");
    // The slot goes out one higher: bag slot 0 is sent as 1.
    return Send({114, bagItem, bagSlot + 1});
}

bool ItemCliItemApplyToItem(uint32_t sourceItem, uint32_t targetItem) {
    if (!Known(sourceItem) || !Known(targetItem))
        return Bad("apply");
    return Send({115, sourceItem, targetItem});
}

bool ItemCliItemUseSkillTome(uint32_t item, uint32_t skill) {
    return Known(item) ? Send({116, item, skill}) : Bad("skill tome");
}

bool ItemCliItemCommand119(uint32_t item) { return Known(item) ? Send({119, item}) : Bad("119"); }

bool ItemCliItemMove(uint32_t item, int32_t bagSlot, uint32_t slot) { return Move(121, item, 0, bagSlot, slot); }

bool ItemCliItemMoveCount(uint32_t item, uint32_t count, int32_t bagSlot, uint32_t slot) {
    return Move(124, item, count, bagSlot, slot);
}

bool ItemCliBag6Command(uint32_t bagSlot) {
    if (bagSlot != 6)
        return false;
    CBag *bag = PlayerBag(6);
    return bag ? Send({122, bag->bagId}) : false;
}

bool ItemCliBagSetValue(int32_t bagSlot, int32_t value) {
    // Negative numbers are refused before the casts. The bag must exist, yet the message names it
    // by slot, not by bag id.
    if (bagSlot < 0 || value < 0 || uint32_t(bagSlot) >= ITEM_BAG_SLOTS)
        return false;
    return PlayerBag(uint32_t(bagSlot)) ? Send({123, uint32_t(bagSlot), uint32_t(value)}) : false;
}

bool ItemCliItemApplyToInventoryItem(uint32_t sourceItem, uint32_t targetInventory, uint32_t targetItem) {
    if (!targetInventory || !InventoryExists(targetInventory) || !Known(sourceItem) || !Known(targetItem))
        return Bad("apply to inventory item");
    return Send({126, targetInventory, sourceItem, targetItem});
}

// Messages 127 to 131 name no item, so nothing is looked up.
bool ItemCliSend127() { return Send({127}); }
bool ItemCliSend128() { return Send({128}); }
bool ItemCliSend129() { return Send({129}); }
bool ItemCliSend130(uint32_t value) { return Send({130, value}); }
bool ItemCliChangeGold(uint32_t carried, uint32_t storage) { return Send({131, carried, storage}); }

bool ItemCliBagUnequip(uint32_t bagItem, uint32_t bagSlot, uint32_t slot) {
    CItem *it = ItemGet(bagItem);
    // The reverse of bag equip: the item must provide a bag now.
    if (!it || it->data.type != ITEM_TYPE_BAG || !it->containedBag || !ItemCliHasPlayerInventory() ||
        bagSlot >= ITEM_BAG_SLOTS)
        return Bad("bag unequip");
    CBag *bag = PlayerBag(bagSlot);
    // An empty destination bag slot is sent as bag id 0, and slot goes out one higher, so 0
    // becomes 1.
    return Send({132, bagItem, bag ? bag->bagId : 0, slot + 1});
}

bool ItemCliItemUse(uint32_t item) { return Known(item) ? Send({133, item}) : Bad("use"); }

bool ItemCliSendUpgrade(uint32_t value, uint32_t upgradeItem) {
    return Known(upgradeItem) ? Send({134, value, upgradeItem}) : Bad("upgrade");
}

bool ItemCliInventoryItemCommand(uint32_t targetInventory, uint32_t targetItem) {
    if (!targetInventory || !InventoryExists(targetInventory) || !Known(targetItem))
        return Bad("inventory item");
    return Send({135, targetInventory, targetItem});
}

bool ItemCliSend136() { return Send({136}); }
bool ItemCliSend137() { return Send({137}); }

bool ItemCliDyeEquipped(uint32_t equipSlot, uint32_t color) {
    if (equipSlot >= ITEM_EQUIP_SLOTS || color >= ITEM_COLORS)
        return Bad("creation colour");
    return Send({139, equipSlot, color});
}

bool ItemCliPvpEquipClear(uint32_t inventory) {
    if (!InventoryExists(inventory))
        return Bad("PvP equipment clear");
    // Clears the client's side before sending instead of waiting for the answer.
    ItemCliInventoryClearPvpSpec(inventory);
    return Send({140, inventory});
}

bool ItemCliPvpItemCreate(uint32_t inventory, uint32_t pvpItem, uint32_t unlockCount, const uint32_t *unlocks,
                          uint32_t color, uint32_t equipSlot, uint32_t flag) {
    // Equip slots run 0-8; 9 asks for the item without equipping it.
    if (!InventoryExists(inventory) || unlockCount > ITEM_UPGRADE_SLOTS || pvpItem >= ITEM_PVP_ITEM_COUNT ||
        equipSlot > ITEM_EQUIP_SLOTS)
        return Bad("PvP item");
    // unlockCount is at most 3, so the last entry stays 0. With a count of 0, unlocks is not read.
    // The message carries the address of this local array, which ends with the call.
    uint16_t ids[4] = {};
    for (uint32_t i = 0; i < unlockCount; ++i) {
        if (unlocks[i] >= ITEM_PVP_UNLOCK_COUNT)
            return Bad("PvP item");
        ids[i] = uint16_t(unlocks[i]);
    }
    return Send({141, inventory, pvpItem, unlockCount, reinterpret_cast<uintptr_t>(ids), color, equipSlot, flag});
}
