/*
 * Checks item actions asked for by the item windows and passes them on as client commands. Agents
 * are matched against the controlled character first and the active heroes second, and that choice
 * decides which form of a command is sent. A move into a bag slot is sorted by what the item is at
 * that moment: a bag in a bag slot, a loose stack or part of one, or a worn item, which goes
 * through the unequip path. Nothing here changes the item data itself; the functions read client
 * state, send a request and report back.
 */
#include "ui/game/items/gmitem.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "ui/uiservices.h"

namespace {

// UiArtPath writes the encoded file id into the caller's small buffer, which lives only until this
// function returns.
void PlaySoundFile(uint32_t file) {
    char16_t path[3];
    UiPlaySound(UiArtPath(file, path), 0);
}

}  // namespace

bool GmItemEquipMaskHasArmor(uint32_t equipMask) {
    // Any shared bit is enough, so a mask for several slots can count as both armour and weapon. A
    // bit past slot 8, such as 0x200, trips the assertion.
    ASSERTMSG(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & GM_ITEM_EQUIP_MASK_ARMOR) != 0;
}

bool GmItemEquipMaskHasWeapon(uint32_t equipMask) {
    ASSERTMSG(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & GM_ITEM_EQUIP_MASK_WEAPON) != 0;
}

// The player's inventory is not in the hero list, so it is compared first. The heroes are then
// walked with a cursor that must start at 0.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId) {
    ASSERT(inventoryId);
    if (inventoryId == ItemCliGetPlayerInventoryId())
        return CharCliAgentGetControlled();
    uint32_t cursor = 0;
    while (const CharCliHeroActive *hero = CharCliHeroEnum(&cursor)) {
        if (hero->inventoryId == inventoryId)
            return hero->agent;
    }
    return 0;
}

// The reverse of GmItemGetInventoryAgent.
uint32_t GmItemGetAgentInventory(uint32_t agentId) {
    ASSERT(agentId);
    if (agentId == CharCliAgentGetControlled())
        return ItemCliGetPlayerInventoryId();
    if (const CharCliHeroActive *hero = CharCliHeroGetByAgent(agentId))
        return hero->inventoryId;
    return 0;
}

bool GmItemUseOnAgent(uint32_t sourceItemId, uint32_t targetAgentId) {
    ASSERT(sourceItemId);
    ASSERT(targetAgentId);
    const bool controlled = targetAgentId == CharCliAgentGetControlled();
    // Checked before the sound is played, so a refused use stays silent.
    if (!controlled && !CharCliHeroGetByAgent(targetAgentId)) {
        LogMsgA(2, "Item use refused: agent %u is neither the character nor a hero", targetAgentId);
        return false;
    }
    PlaySoundFile(GM_ITEM_SOUND_USE);
    if (controlled)
        CharCliItemUse(sourceItemId);
    else
        CharCliHeroItemUse(targetAgentId, sourceItemId);
    // Reports that the command was issued; the commands' own results are not looked at.
    return true;
}

bool GmItemUnequipToBag(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag, uint32_t targetSlot) {
    ASSERT(sourceAgentId);
    const bool controlled = sourceAgentId == CharCliAgentGetControlled();
    if (!controlled && !CharCliHeroGetByAgent(sourceAgentId)) {
        LogMsgA(2, "Unequip refused: agent %u is neither the character nor a hero", sourceAgentId);
        return false;
    }
    PlaySoundFile(GM_ITEM_SOUND_UNEQUIP);
    // Callers name the bag by its slot, while the commands want the id of the bag standing there.
    const uint32_t bagId = ItemCliGetBagId(targetBag);
    const CharCmdResult sent = controlled ? CharCliItemUnequip(equipSlot, bagId, targetSlot)
                                          : CharCliHeroItemUnequip(sourceAgentId, equipSlot, bagId, targetSlot);
    // Unlike GmItemUseOnAgent, this passes on whether the command really went out, though the
    // sound has played by then.
    return sent == CHAR_CMD_SENT;
}

bool GmItemMoveToBag(const GmItemMove &move) {
    ASSERT(move.sourceItemId);
    ASSERTMSG(move.targetBag < ITEM_BAG_SLOTS, "targetBag < ITEM_BAG_SLOTS");
    // The server may remove the item while it is being dragged.
    if (!ItemCliValidate(move.sourceItemId)) {
        LogMsgA(2, "Item move refused: item %u no longer exists", move.sourceItemId);
        return false;
    }
    // Asserted only after the item is known to exist, so a removed item is refused without
    // reaching this check.
    ASSERT(move.quantity);
    // ITEM_BAG_SLOTS, one past the last slot, stays in place when the item is not a bag standing
    // in a bag slot.
    uint32_t bagSlot = ITEM_BAG_SLOTS, contents = 0;
    ItemCliItemGetContainedBag(move.sourceItemId, &bagSlot, &contents);
    // A bag that still holds items cannot be moved; this is refused without a log line.
    if (bagSlot != ITEM_BAG_SLOTS && contents)
        return false;
    const uint32_t equipped = ItemCliItemGetEquippedSlot(move.sourceItemId);
    const uint32_t total = ItemCliGetItemQuantity(move.sourceItemId);
    // ITEM_EQUIP_SLOTS means the item is not worn.
    if (equipped == ITEM_EQUIP_SLOTS) {
        if (bagSlot != ITEM_BAG_SLOTS)
            return ItemCliBagUnequip(move.sourceItemId, move.targetBag, move.targetSlot);
        // For a stack of 5, asking for 5 moves the stack and asking for 2 splits two off.
        if (move.quantity == total)
            return ItemCliItemMove(move.sourceItemId, int32_t(move.targetBag), move.targetSlot);
        return ItemCliItemMoveCount(move.sourceItemId, move.quantity, int32_t(move.targetBag), move.targetSlot);
    }
    // The stack may have changed since the move was asked for.
    if (move.quantity != total) {
        LogMsgA(2, "Item move refused: equipped item %u moves whole (%u of %u asked)", move.sourceItemId,
                move.quantity, total);
        return false;
    }
    const uint32_t inventory = ItemCliItemGetInventoryId(move.sourceItemId);
    // An inventory id of 0 must not reach GmItemGetInventoryAgent, which asserts on it.
    const uint32_t owner = inventory ? GmItemGetInventoryAgent(inventory) : 0;
    if (!owner) {
        LogMsgA(2, "Item move refused: equipped item %u has no owner", move.sourceItemId);
        return false;
    }
    return GmItemUnequipToBag(owner, equipped, move.targetBag, move.targetSlot);
}
