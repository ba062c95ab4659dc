/*
 * Holds the rules behind the creation window without touching a frame. PvpItemListFill walks one
 * of the constant tables and keeps the indices that pass the type rules of PvpItemPageHasType and
 * PvpUpgradeSuits. PvpItemPageFindEntry turns raw table words into an entry whose indices are in
 * range, and PvpItemCreateSend packs a page's selection into one request. No state is kept here
 * between calls.
 */
#include "ui/game/pvpitem/pvpitemint.h"

#include <algorithm>
#include <initializer_list>

#include "account/cli/acctclictx.h"
#include "account/cli/acctcliunlock.h"
#include "base/rtl/rtllog.h"
#include "const/constitempvp.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclicmd.h"
#include "ui/game/gmcli.h"
#include "ui/game/items/gmitem.h"

namespace {

bool In(uint32_t v, std::initializer_list<uint32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

}  // namespace

uint32_t PvpAgentGetInventory(uint32_t agent) {
    return agent ? GmItemGetAgentInventory(agent) : 0;
}

bool PvpItemPageHasType(uint32_t page, uint32_t type) {
    switch (page) {
    case 0: return In(type, {5, 15, 26, 32, 35});
    case 1: return In(type, {2, 22, 27, 28, 36});
    case 2: return In(type, {12, 24, 39});
    case 3: return type == 16;
    case 4: return type == 7;
    case 5: return type == 13;
    case 6: return type == 19;
    case 7: return type == 4;
    default: return false;
    }
}

// The exact match comes before the groups, so a type in no group, such as 8, takes only upgrades
// made for 8. Type 24 takes 24, 39 and 40.
bool PvpUpgradeSuits(uint32_t t, uint32_t u) {
    if (t == PVP_ITEM_TYPE_ANY)
        return true;
    if (u == t)
        return true;
    if (In(t, {2, 5, 15, 27, 32, 35, 36}))
        return In(u, {37, 38, 40});
    if (In(t, {4, 7, 13, 16, 19}))
        return u == 0;
    if (In(t, {12, 24, 39}))
        return In(u, {39, 40});
    if (In(t, {22, 26}))
        return In(u, {37, 40, 41});
    return false;
}

// Agrees with PVP_ITEM_PAGE_SLOT and PvpItemPageHasType: page 4 uses slot 2 and holds only type 7,
// so slot 2 gives 7. Slots 0 and 1 hold several types and give the any type, which suits every
// upgrade.
uint32_t PvpItemTypeOfSlot(uint32_t slot) {
    switch (slot) {
    case 2: return 7;
    case 3: return 19;
    case 4: return 16;
    case 5: return 4;
    case 6: return 13;
    default: return PVP_ITEM_TYPE_ANY;
    }
}

bool PvpUnlockIsLocked(uint32_t unlockIndex) {
    // Returning here keeps an index past the table from reaching the bit test.
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT) {
        LogMsgA(2, "PvP items: unlock %u is beyond the %u unlocks.\n", unlockIndex, ITEM_PVP_UNLOCK_COUNT);
        return true;
    }
    return !AccountBitsTest(AcctCliPvpUnlocksGet(), unlockIndex);
}

std::vector<uint32_t> PvpItemListFill(const PvpItemFilter &f, uint32_t kindMask, bool upgradeList, bool controlled) {
    std::vector<uint32_t> out;
    // Pages 3 to 7 offer items only to the controlled character; upgrade lists are not held back.
    if (!upgradeList && f.page > 2 && !controlled)
        return out;
    const uint32_t count = upgradeList ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT;
    // Index 0 stands for no entry, so the walk starts at 1.
    for (uint32_t i = 1; i < count; ++i) {
        if (upgradeList) {
            const ConstItemPvpUnlock &u = ConstItemPvpGetUnlock(i);
            if (!u.fileId || (u.hidden & 1) || !(u.itemFlags & kindMask))
                continue;
            if (u.profession != PVP_PROFESSION_NONE && u.profession != f.profession)
                continue;
            if (PvpUpgradeSuits(f.itemType, u.itemType))
                out.push_back(i);
        } else {
            const ConstItemPvp &item = ConstItemPvpGet(i);
            if (!item.fileId || !(item.itemFlags & kindMask))
                continue;
            if (item.profession != PVP_PROFESSION_NONE && item.profession != f.profession)
                continue;
            // Pages 0 and 1 share slot 0, so the slot alone cannot tell them apart and the page's
            // types are tested too.
            if (ItemCliTypeGetEquipSlot(item.itemType) == f.slot && PvpItemPageHasType(f.page, item.itemType))
                out.push_back(i);
        }
    }
    return out;
}

bool PvpItemPageFindEntry(const ItemPvpSpec &spec, uint32_t page, PvpEquipEntry *out) {
    if (page >= PVP_ITEM_PAGES)
        return false;
    // The count comes from the table itself; 0xFFFFFFFF still reads only 7 rows.
    const uint32_t entries = std::min(spec.count, PVP_EQUIP_ENTRIES);
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t *w = spec.entries[e];
        if (w[0] != PVP_ITEM_PAGE_SLOT[page])
            continue;
        uint32_t item = w[1];
        if (item >= ITEM_PVP_ITEM_COUNT) {
            LogMsgA(2, "PvP items: equipment entry %u names item %u, beyond the %u items; ignored.\n", e, item,
                    ITEM_PVP_ITEM_COUNT);
            // Only the item is dropped: with 0 the entry skips the type test below and still
            // matches by slot, keeping its unlocks.
            item = 0;
        }
        if (item && !PvpItemPageHasType(page, ConstItemPvpGet(item).itemType))
            continue;
        PvpEquipEntry entry{w[0], item, 0, {}};
        for (uint32_t k = 0; k < std::min(w[2], PVP_UPGRADE_LISTS); ++k) {
            const uint32_t unlock = w[3 + k];
            if (!unlock || unlock >= ITEM_PVP_UNLOCK_COUNT) {
                if (unlock)
                    LogMsgA(2, "PvP items: equipment entry %u names unlock %u, beyond the %u unlocks; ignored.\n",
                            e, unlock, ITEM_PVP_UNLOCK_COUNT);
                continue;
            }
            // The count grows only for a kept unlock, so words 500, 12, 0 give one unlock, 12, at
            // position 0.
            entry.unlocks[entry.unlockCount++] = unlock;
        }
        *out = entry;
        return true;
    }
    return false;
}

PvpCreateOutcome PvpItemCreateSend(uint32_t inventory, uint32_t page, const PvpItemSelection &sel, bool equipMode,
                                   bool confirmed) {
    if (page >= PVP_ITEM_PAGES)
        return PvpCreateOutcome::FAILED;
    // These values ask for the item to be made without equipping it.
    uint32_t slot = PVP_EQUIP_SLOT_NONE, flag = PVP_EQUIP_FLAG_KEEP;
    if (equipMode) {
        slot = PVP_ITEM_PAGE_SLOT[page];
        flag = 0;
        uint32_t visible = 0;
        const uint32_t current = ItemCliInventoryGetEquipSlot(inventory, slot, &visible);
        const ItemCliData *data = current ? ItemCliGetItemData(current) : nullptr;
        if (data && !confirmed) {
            if (!(data->flags & PVP_ITEM_FLAG_PVP))
                return PvpCreateOutcome::CONFIRM;
            // A selection with item 0 passes this test even when the slot holds a locked PvP item.
            if ((data->flags & PVP_ITEM_FLAG_LOCKED) && sel.item)
                return PvpCreateOutcome::REFUSED;
        }
    }
    // Zeros are squeezed out: a selection of 0, 12, 14 is sent as count 2 with 12, 14.
    uint32_t upgrades[PVP_UPGRADE_LISTS] = {}, count = 0;
    for (uint32_t u : sel.upgrades)
        if (u)
            upgrades[count++] = u;
    return ItemCliPvpItemCreate(inventory, sel.item, count, upgrades, sel.colour, slot, flag)
               ? PvpCreateOutcome::SENT
               : PvpCreateOutcome::FAILED;
}
