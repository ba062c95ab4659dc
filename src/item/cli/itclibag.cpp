/*
 * Applies the server's inventory messages to the client's model of inventories, bags, slots and
 * weapon sets, and broadcasts UI messages about the changes; the getters further down read that
 * model. BagApply checks a message before it changes anything, then works through helpers: TakeOut
 * and Place move single items, LeaveSets drops an item from weapon sets, and AddToInventory and
 * RemoveFromInventory attach or detach whole bags. Links run both ways between item and slot, bag
 * and inventory, bag and bag item, so both ends have to change together.
 */
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "const/constitempvp.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliint.h"
#include "item/cli/itclibag.h"

using namespace ItemClient;

namespace {

// One past the last index of m_bag. The equipment bag has no place in that array, and the getters
// and messages use this number for it.
constexpr uint32_t NO_SLOT = BAG_SLOTS;
constexpr uint32_t FLAG_HIDES_SLOT1 = 0x200000;

// Takes at most four words, the size of p; words not given go out as 0. The array lives on the
// stack, so a receiver must not keep the pointer.
void Notify(uint32_t msg, std::initializer_list<uint32_t> words) {
    uint32_t p[4] = {};
    uint32_t n = 0;
    for (uint32_t w : words)
        p[n++] = w;
    FrameBroadcastMsg(msg, p, nullptr);
}

// Reads through memcpy, so the record needs no alignment. Word 3 is the four bytes from offset 12.
uint32_t W(const uint8_t *r, uint32_t word) {
    uint32_t v;
    memcpy(&v, r + 4 * word, 4);
    return v;
}

// Returns false so that a case can log and refuse in one statement.
bool Refuse(uint32_t id, const char *what, uint32_t value) {
    LogMsgA(2, "Item message %u dropped: %s %u", id, what, value);
    return false;
}

ItemCliInventory *InvFind(uint32_t id) {
    auto &t = ContextGet()->inventoryTable;
    auto it = t.find(id);
    return it == t.end() ? nullptr : it->second;
}

// The array has null holes where bags were freed, hence the test before the id is read.
CBag *BagFind(uint32_t bagId) {
    for (CBag *b : ContextGet()->m_bagArray) {
        if (b && b->bagId == bagId)
            return b;
    }
    return nullptr;
}

uint32_t ItemId(const CItem *item) { return item ? item->itemId : 0; }

// Gives the 1 or 0 sent as the visibility of an equipped item. Slots 0 and 1 count as hidden while
// the inventory holds an item, and slot 1 also when the item in slot 0 has FLAG_HIDES_SLOT1. An
// item outside an inventory's bag gives 0.
uint32_t Visibility(const CItem *item) {
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY) || !item->holdingBag || !item->holdingBag->inventory)
        return 0;
    const ItemCliInventory *inv = item->holdingBag->inventory;
    if (item->slot == 0)
        return inv->held ? 0 : 1;
    if (item->slot == 1) {
        const CBag *eq = inv->m_bagEquip;
        const CItem *first = eq && !eq->slots.empty() ? eq->slots[0] : nullptr;
        return (inv->held || (first && (first->data.flags & FLAG_HIDES_SLOT1))) ? 0 : 1;
    }
    return 1;
}

// Stores two items as a weapon set and moves the set's bit in their masks: for set 2 that is bit 1
// << 2, or 4. A null item empties its position. Inventories marked nonPlayer keep no sets, so the
// call does nothing for them.
void SetSet(ItemCliInventory *inv, uint32_t set, CItem *item0, CItem *item1) {
    if (inv->nonPlayer || set >= EQUIP_SETS)
        return;
    CItem *items[2] = {item0, item1};
    for (uint32_t pos = 0; pos < 2; ++pos) {
        CItem *old = inv->sets[set][pos];
        // An unchanged position is skipped, so it raises no mask message; the message about the
        // set itself goes out in either case.
        if (old == items[pos])
            continue;
        if (old) {
            old->equipSetMask &= uint8_t(~(1u << set));
            Notify(UI_MSG_ITEM_EQUIP_SET_MASK, {inv->id, old->itemId, old->equipSetMask});
        }
        if (items[pos]) {
            items[pos]->equipSetMask |= uint8_t(1u << set);
            Notify(UI_MSG_ITEM_EQUIP_SET_MASK, {inv->id, items[pos]->itemId, items[pos]->equipSetMask});
        }
        inv->sets[set][pos] = items[pos];
    }
    Notify(UI_MSG_ITEM_EQUIP_SET_CHANGED, {inv->id, set});
}

// The item leaves every set of inv that holds it.
void LeaveSets(ItemCliInventory *inv, CItem *item) {
    // inv is null when the item's bag lay in no inventory; callers pass it on without checking.
    if (!inv || inv->nonPlayer || !item->equipSetMask)
        return;
    for (uint32_t set = 0; set < EQUIP_SETS; ++set) {
        for (uint32_t pos = 0; pos < 2; ++pos) {
            if (inv->sets[set][pos] == item && (item->equipSetMask & (1u << set))) {
                // Only the item's own position is emptied. With the item at position 1, the one at
                // position 0 is passed again and SetSet leaves it alone.
                CItem *keep = inv->sets[set][1 - pos];
                SetSet(inv, set, pos == 0 ? nullptr : keep, pos == 0 ? keep : nullptr);
            }
        }
    }
    // Sets of other inventories never hold it; the mask is now clear here.
    item->equipSetMask &= ITEM_EQUIP_SET_MASK;
}

// The current set mirrors equipment slots 0 and 1, so Place and TakeOut call this whenever one of
// the two changes. With fewer than two slots the set stays as it is.
void SetsFromWeapons(ItemCliInventory *inv) {
    CBag *eq = inv->m_bagEquip;
    if (eq && eq->slots.size() >= 2)
        SetSet(inv, inv->currentSet, eq->slots[0], eq->slots[1]);
}

// Sends a weapon slot's equipped message again, because its visibility depends on the held item
// and, for slot 1, on the item in slot 0.
void AnnounceWeapon(ItemCliInventory *inv, uint32_t slot) {
    CBag *eq = inv->m_bagEquip;
    if (eq && slot < eq->slots.size() && eq->slots[slot]) {
        CItem *item = eq->slots[slot];
        Notify(UI_MSG_ITEM_EQUIPPED, {inv->id, item->itemId, slot, Visibility(item)});
    }
    // A held item of type 6 is announced for slot 0 as visible. It follows the message for the
    // equipped item, which Visibility reports as hidden meanwhile, so the held one has the last
    // word.
    if (slot == 0 && inv->held && inv->held->data.type == 6)
        Notify(UI_MSG_ITEM_EQUIPPED, {inv->id, inv->held->itemId, 0, 1});
}

// True for kinds 1, 3, 4 and 5 in an inventory. Kind 2 is the equipment bag, which raises the
// equipped and unequipped messages instead.
bool Announced(const CBag *b) { return b->inventory && b->kind >= 1 && b->kind <= 5 && b->kind != 2; }

// The slot must exist and be empty, and the item must have left its old bag; nothing is checked
// here, and itemCount would no longer match the slots otherwise. The links are set before the
// messages because Visibility reads the item's bag and slot.
void Place(CBag *bag, uint32_t slot, CItem *item) {
    bag->slots[slot] = item;
    ++bag->itemCount;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->holdingBag = bag;
    item->slot = uint8_t(slot);
    ItemCliInventory *inv = bag->inventory;
    if (!inv)
        return;
    if (bag->kind == 2) {
        Notify(UI_MSG_ITEM_EQUIPPED, {inv->id, item->itemId, slot, Visibility(item)});
        if (slot < 2) {
            AnnounceWeapon(inv, 1 - slot);
            SetsFromWeapons(inv);
        }
    } else if (Announced(bag)) {
        Notify(UI_MSG_ITEM_BAG_ITEM_ADDED, {inv->id, item->itemId, bag->bagSlot, slot});
    }
}

// Does nothing for an item in no bag. It cuts the item's link to its bag, so a caller that needs
// the inventory for LeaveSets has to read it beforehand.
void TakeOut(CItem *item) {
    CBag *bag = item->holdingBag;
    if (!bag)
        return;
    // Kept for the messages below, since item->slot is set to 0 before they go out.
    uint32_t slot = item->slot;
    // The count drops only if the slot really holds this item.
    if (slot < bag->slots.size() && bag->slots[slot] == item) {
        bag->slots[slot] = nullptr;
        --bag->itemCount;
    }
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->holdingBag = nullptr;
    item->slot = 0;
    ItemCliInventory *inv = bag->inventory;
    if (!inv)
        return;
    if (bag->kind == 2) {
        Notify(UI_MSG_ITEM_UNEQUIPPED, {inv->id, item->itemId, slot});
        if (slot < 2)
            AnnounceWeapon(inv, 1 - slot);
        // The equipment bag goes by NO_SLOT as its bag slot in this message.
        Notify(UI_MSG_ITEM_BAG_ITEM_REMOVED, {inv->id, item->itemId, NO_SLOT, slot});
        // Refreshes the current set from what is left in the two weapon slots. Other sets keep the
        // item until LeaveSets is called.
        if (slot < 2)
            SetsFromWeapons(inv);
    } else if (Announced(bag)) {
        Notify(UI_MSG_ITEM_BAG_ITEM_REMOVED, {inv->id, item->itemId, bag->bagSlot, slot});
    }
}

// Attaches a bag at m_bagEquip or at its bagSlot in m_bag. If the place is taken or out of range,
// nothing changes and bag->inventory stays as it was. Only bags of kind 1 are announced, first the
// bag and then its contents.
void AddToInventory(ItemCliInventory *inv, CBag *bag) {
    if (bag->kind == 2) {
        if (inv->m_bagEquip)
            return;
        inv->m_bagEquip = bag;
    } else {
        if (bag->bagSlot >= BAG_SLOTS || inv->m_bag[bag->bagSlot])
            return;
        inv->m_bag[bag->bagSlot] = bag;
    }
    if (bag->kind == 4)
        ++inv->storageBags;
    for (CItem *item : bag->slots) {
        if (item)
            item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    }
    bag->inventory = inv;
    if (bag->kind == 1) {
        Notify(UI_MSG_ITEM_BAG_ADDED, {inv->id, bag->bagSlot, ItemId(bag->bagItem)});
        for (uint32_t s = 0; s < bag->slots.size(); ++s) {
            if (bag->slots[s])
                Notify(UI_MSG_ITEM_BAG_ITEM_ADDED, {inv->id, bag->slots[s]->itemId, bag->bagSlot, s});
        }
    }
}

// Detaches the bag with its contents: the items keep their slots and holdingBag but lose the
// inventory flag and their places in weapon sets. A bag in no inventory is left alone.
void RemoveFromInventory(CBag *bag) {
    ItemCliInventory *inv = bag->inventory;
    if (!inv)
        return;
    for (CItem *item : bag->slots) {
        if (!item)
            continue;
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        LeaveSets(inv, item);
    }
    if (bag->kind == 2) {
        // The pointer is cleared only if it refers to this bag, so another bag in that place stays
        // attached.
        if (inv->m_bagEquip == bag)
            inv->m_bagEquip = nullptr;
    } else if (bag->bagSlot < BAG_SLOTS && inv->m_bag[bag->bagSlot] == bag) {
        inv->m_bag[bag->bagSlot] = nullptr;
    }
    if (bag->kind == 4)
        --inv->storageBags;
    // Mirrors AddToInventory in reverse: the contents are reported as removed first, then the bag.
    if (bag->kind == 1) {
        for (uint32_t s = 0; s < bag->slots.size(); ++s) {
            if (bag->slots[s])
                Notify(UI_MSG_ITEM_BAG_ITEM_REMOVED, {inv->id, bag->slots[s]->itemId, bag->bagSlot, s});
        }
        Notify(UI_MSG_ITEM_BAG_REMOVED, {inv->id, bag->bagSlot});
    }
    bag->inventory = nullptr;
}

// Frees a bag record; it first leaves its inventory so that nothing points at
// it, and its items lose their bag.
void BagFree(Context *c, CBag *bag) {
    RemoveFromInventory(bag);
    for (CItem *item : bag->slots) {
        // An item may have moved to another bag, whose links must not be cut here.
        if (item && item->holdingBag == bag) {
            item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            item->holdingBag = nullptr;
            item->slot = 0;
        }
    }
    if (bag->bagItem && bag->bagItem->containedBag == bag)
        bag->bagItem->containedBag = nullptr;
    for (uint32_t i = 0; i < c->m_bagArray.size(); ++i) {
        if (c->m_bagArray[i] == bag) {
            // The entry is set to null, not erased: freeBags holds indexes into this array, and
            // BagsReset walks it while calling this function.
            c->m_bagArray[i] = nullptr;
            c->freeBags.push_back(i);
            break;
        }
    }
    delete bag;
}

// Creates a bag with empty slots and registers it in the context, reusing the place freed last if
// there is one. The bag belongs to no inventory until AddToInventory attaches it; bagItem may be
// null.
CBag *BagNew(uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount, CItem *bagItem) {
    Context *c = ContextGet();
    auto *bag = new CBag;
    bag->kind = kind;
    bag->bagSlot = bagSlot;
    bag->bagId = bagId;
    bag->slots.assign(slotCount, nullptr);
    bag->bagItem = bagItem;
    if (bagItem)
        bagItem->containedBag = bag;
    if (!c->freeBags.empty()) {
        c->m_bagArray[c->freeBags.back()] = bag;
        c->freeBags.pop_back();
    } else {
        c->m_bagArray.push_back(bag);
    }
    return bag;
}

// Destroying an inventory raises no notification.
void InventoryDestroy(Context *c, ItemCliInventory *inv) {
    if (c->player == inv)
        c->player = nullptr;
    CBag *bags[BAG_SLOTS + 1];
    memcpy(bags, inv->m_bag, sizeof(inv->m_bag));
    bags[BAG_SLOTS] = inv->m_bagEquip;
    // The items outlive the inventory, so their masks are cleared before the sets disappear with
    // it.
    for (CItem *(&set)[2] : inv->sets) {
        for (CItem *item : set) {
            if (item)
                item->equipSetMask = 0;
        }
    }
    for (CBag *bag : bags) {
        if (!bag)
            continue;
        // With no inventory set, BagFree finds nothing to detach and so sends no messages, yet it
        // still unlinks the items and the bag item.
        bag->inventory = nullptr;
        BagFree(c, bag);
    }
    delete inv->m_equipSpec;
    c->inventoryTable.erase(inv->id);
    delete inv;
}

// Kinds 1 and 4 take the slot from the message, while kinds 3 and 5 have fixed places, 6 and 5.
// The rest get NO_SLOT: kind 2 sits in m_bagEquip, and kind 6 is not attached to an inventory at
// all.
uint32_t BagSlotForKind(uint32_t kind, uint32_t given) {
    switch (kind) {
    case 1:
    case 4:
        return given;
    case 3:
        return 6;
    case 5:
        return 5;
    default:
        return NO_SLOT;
    }
}

// The check that has to precede Place: the bag exists, the slot lies in range and nothing occupies
// it.
bool SlotOk(const CBag *bag, uint32_t slot) { return bag && slot < bag->slots.size() && !bag->slots[slot]; }

}  // namespace

// Clears the pointers to an item from its slot, from held, from the weapon sets and from the bag
// it stands for. That bag itself remains, without a bag item.
void ItemClient::BagForgetItem(Context *c, CItem *item) {
    if (item->holdingBag) {
        ItemCliInventory *inv = item->holdingBag->inventory;
        TakeOut(item);
        LeaveSets(inv, item);
    }
    // Message 330 can put an item in a set and message 340 can make it the held one wherever it
    // lies, so each inventory is searched, not just the one it was in.
    for (auto &entry : c->inventoryTable) {
        ItemCliInventory *inv = entry.second;
        if (inv->held == item)
            inv->held = nullptr;
        for (CItem *(&set)[2] : inv->sets) {
            for (CItem *&s : set) {
                if (s == item)
                    s = nullptr;
            }
        }
    }
    if (item->containedBag) {
        item->containedBag->bagItem = nullptr;
        item->containedBag = nullptr;
    }
}

// Inventories go first and take their bags with them silently; the second loop frees the bags that
// belonged to none.
void ItemClient::BagsReset(Context *c) {
    // InventoryDestroy erases its table entry, so begin() is read anew on each pass.
    while (!c->inventoryTable.empty())
        InventoryDestroy(c, c->inventoryTable.begin()->second);
    for (CBag *bag : c->m_bagArray) {
        if (bag)
            BagFree(c, bag);
    }
    c->m_bagArray.clear();
    c->freeBags.clear();
}

// Applies one message; r points at its raw record, whose fields start at word 1. False means the
// message was refused with a log line. An id without a case here returns true and changes nothing.
bool ItemClient::BagApply(uint32_t id, const uint8_t *r) {
    Context *c = ContextGet();
    switch (id) {
    case 321: {  // inventory, item, bag, slot
        ItemCliInventory *inv = InvFind(W(r, 1));
        CItem *item = ItemGet(W(r, 2));
        CBag *bag = BagFind(W(r, 3));
        if (!inv || !item || !bag)
            return Refuse(id, "unknown inventory, item or bag of item", W(r, 2));
        if (!SlotOk(bag, W(r, 4)))
            return Refuse(id, "slot", W(r, 4));
        // An item that already lies in a bag leaves it first, so that it never sits in two slots.
        TakeOut(item);
        Place(bag, W(r, 4), item);
        if (item->data.flags & ITEM_FLAG_COMPOSITE)
            RequestCompositeFiles(item);
        return true;
    }
    case 322:    // inventory, kind, bag slot, bag, slot count, bag item
    case 329: {  // inventory, bag slot, bag, slot count, bag item
        // Message 329 is the form for carried bags: its kind is fixed at 1, its slot runs from 0
        // to 4, and its bag item must lie in a bag.
        uint32_t kind = id == 322 ? W(r, 2) : 1;
        ItemCliInventory *inv = InvFind(W(r, 1));
        if (!inv)
            return Refuse(id, "unknown inventory", W(r, 1));
        if (kind < 1 || kind > 6)
            return Refuse(id, "bag kind", kind);
        CItem *bagItem = ItemGet(id == 322 ? W(r, 6) : W(r, 5));
        if (id == 329 && (!bagItem || !bagItem->holdingBag))
            return Refuse(id, "bag item in no bag", W(r, 5));
        uint32_t bagSlot = id == 322 ? BagSlotForKind(kind, W(r, 3)) : W(r, 2);
        if (id == 329 && bagSlot > 4)
            return Refuse(id, "carried bag slot", bagSlot);
        uint32_t bagId = id == 322 ? W(r, 4) : W(r, 3);
        uint32_t slots = id == 322 ? W(r, 5) : W(r, 4);
        // A bag with the same id may occupy the place, since it is freed below and replaced. Kinds
        // 2 and 6 do not use m_bag.
        if (bagSlot < BAG_SLOTS && inv->m_bag[bagSlot] && inv->m_bag[bagSlot]->bagId != bagId && kind != 2 && kind != 6)
            return Refuse(id, "occupied bag slot", bagSlot);
        if (kind == 2 && inv->m_bagEquip && inv->m_bagEquip->bagId != bagId)
            return Refuse(id, "second equipment bag", bagId);
        if (id == 329) {
            // Read before TakeOut clears holdingBag. The bag item gives up its slot because it now
            // stands for the bag itself.
            ItemCliInventory *from = bagItem->holdingBag->inventory;
            TakeOut(bagItem);
            LeaveSets(from, bagItem);
        }
        // A bag with this id that still lies in an inventory leaves it first.
        if (CBag *old = BagFind(bagId))
            BagFree(c, old);
        CBag *bag = BagNew(kind, bagSlot, bagId, slots, bagItem);
        if (bagItem) {
            // The bag item counts as being in the inventory although it lies in no slot;
            // ItemCliItemGetInventoryId finds it through containedBag.
            bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
            bagItem->holdingBag = nullptr;
        }
        if (kind != 6)
            AddToInventory(inv, bag);
        return true;
    }
    case 323:
    case 324:
    case 338:
    case 339: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        if (!inv)
            return Refuse(id, "unknown inventory", W(r, 1));
        uint32_t amount = W(r, 2);
        bool storage = id == 324 || id == 339;
        uint32_t &v = storage ? inv->storageGold : inv->gold;
        // 323 and 324 add, 338 and 339 subtract: with 100 gold, message 338 with amount 30 leaves
        // 70, and the message carries that new total.
        v = (id == 323 || id == 324) ? v + amount : v - amount;
        Notify(storage ? UI_MSG_ITEM_GOLD_STORAGE : UI_MSG_ITEM_GOLD, {inv->id, v});
        return true;
    }
    case 325:
    case 328: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        if (!inv)
            return Refuse(id, "unknown inventory", W(r, 1));
        InventoryDestroy(c, inv);
        return true;
    }
    case 326: {  // compact
        CBag *bag = BagFind(W(r, 2));
        if (!bag || !InvFind(W(r, 1)))
            return Refuse(id, "unknown bag", W(r, 2));
        // Moves the items to the front in their old order: A, empty, B, empty becomes A, B, empty,
        // empty, and B gets slot 1. The item count does not change.
        uint32_t to = 0;
        for (uint32_t s = 0; s < bag->slots.size(); ++s) {
            CItem *item = bag->slots[s];
            if (!item)
                continue;
            // The old slot is emptied before the new one is filled. When both are the same slot,
            // the reverse order would lose the item.
            bag->slots[s] = nullptr;
            bag->slots[to] = item;
            item->slot = uint8_t(to++);
        }
        if (bag->kind == 1 && bag->inventory)
            Notify(UI_MSG_ITEM_BAG_COMPACTED, {bag->inventory->id, bag->bagSlot});
        return true;
    }
    case 327: {
        if (InvFind(W(r, 1)))
            return Refuse(id, "inventory exists", W(r, 1));
        auto *inv = new ItemCliInventory;
        inv->id = W(r, 1);
        // Bit 0 marks an inventory that is not the player's. Without it the new inventory becomes
        // the one the player getters read, in place of an earlier one.
        inv->nonPlayer = W(r, 2) & 1;
        c->inventoryTable[inv->id] = inv;
        if (!inv->nonPlayer)
            c->player = inv;
        return true;
    }
    case 330: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        if (!inv || W(r, 2) >= EQUIP_SETS)
            return Refuse(id, "inventory or set", W(r, 2));
        SetSet(inv, W(r, 2), ItemGet(W(r, 3)), ItemGet(W(r, 4)));
        return true;
    }
    case 331: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        if (!inv || W(r, 2) >= EQUIP_SETS)
            return Refuse(id, "inventory or set", W(r, 2));
        // Only the number of the current set changes; the sets and the equipment slots stay as
        // they are. For a nonPlayer inventory the message is accepted without effect.
        if (!inv->nonPlayer && W(r, 2) != inv->currentSet) {
            inv->currentSet = W(r, 2);
            Notify(UI_MSG_ITEM_EQUIP_SET_CURRENT, {inv->id, inv->currentSet});
        }
        return true;
    }
    case 332: {  // resize
        CBag *bag = BagFind(W(r, 2));
        if (!bag || !InvFind(W(r, 1)))
            return Refuse(id, "unknown bag", W(r, 2));
        // Going from 10 slots to 8 first empties slots 8 and 9. When the bag grows, the loop has
        // nothing to do and the new slots start empty.
        uint32_t count = W(r, 3);
        // Items on removed slots leave the bag as if taken out of the
        // inventory, so none is left pointing at a slot that is gone.
        for (uint32_t s = count; s < bag->slots.size(); ++s) {
            if (CItem *item = bag->slots[s]) {
                ItemCliInventory *inv = bag->inventory;
                TakeOut(item);
                LeaveSets(inv, item);
            }
        }
        bag->slots.resize(count, nullptr);
        if (bag->inventory)
            Notify(UI_MSG_ITEM_BAG_RESIZED, {bag->inventory->id, bag->bagSlot, count});
        return true;
    }
    case 334: {  // move: inventory, item, bag, slot
        CItem *item = ItemGet(W(r, 2));
        CBag *bag = BagFind(W(r, 3));
        if (!item || !bag || !InvFind(W(r, 1)))
            return Refuse(id, "unknown item or bag", W(r, 2));
        if (!SlotOk(bag, W(r, 4)))
            return Refuse(id, "slot", W(r, 4));
        ItemCliInventory *from = item->holdingBag ? item->holdingBag->inventory : nullptr;
        TakeOut(item);
        Place(bag, W(r, 4), item);
        // An item that moves into a bag of kind 4 leaves its weapon sets; a move to another kind
        // keeps them, apart from the current set, which follows the weapon slots. If the item came
        // from no inventory, the target's is used.
        if (bag->kind == 4)
            LeaveSets(from ? from : bag->inventory, item);
        return true;
    }
    case 335: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        uint32_t a = W(r, 2), b = W(r, 3);
        if (!inv || a > 4 || b > 4)
            return Refuse(id, "carried bag slot", a > 4 ? a : b);
        if (a == b)
            return true;
        // Either place may be empty. Items refer to their bag and not to its number, so only
        // bagSlot has to follow the swap.
        std::swap(inv->m_bag[a], inv->m_bag[b]);
        if (inv->m_bag[a])
            inv->m_bag[a]->bagSlot = a;
        if (inv->m_bag[b])
            inv->m_bag[b]->bagSlot = b;
        Notify(UI_MSG_ITEM_BAGS_SWAPPED, {inv->id, a, b});
        return true;
    }
    case 336: {
        CItem *item = ItemGet(W(r, 2));
        // Nothing has to be removed for an unknown item, so this passes without a log line.
        if (!item)
            return true;
        ItemCliInventory *inv = item->holdingBag ? item->holdingBag->inventory : nullptr;
        TakeOut(item);
        LeaveSets(inv, item);
        return true;
    }
    case 337: {
        CBag *bag = BagFind(W(r, 2));
        if (!bag || !InvFind(W(r, 1)))
            return Refuse(id, "unknown bag", W(r, 2));
        if (bag->bagItem) {
            bag->bagItem->containedBag = nullptr;
            bag->bagItem = nullptr;
        }
        // The bag record stays in the context with its items and can still be found by id; it is
        // freed when a new bag arrives under that id or on a reset.
        RemoveFromInventory(bag);
        return true;
    }
    case 340: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        if (!inv)
            return Refuse(id, "unknown inventory", W(r, 1));
        inv->held = W(r, 2) ? ItemGet(W(r, 2)) : nullptr;
        // The visibility of both weapon slots depends on held, so both are announced again, also
        // when a zero word has just cleared it.
        AnnounceWeapon(inv, 0);
        AnnounceWeapon(inv, 1);
        return true;
    }
    case 341: {
        CItem *a = ItemGet(W(r, 2));
        CItem *b = ItemGet(W(r, 3));
        if (!a || !b || a == b || !a->holdingBag || !b->holdingBag)
            return Refuse(id, "items to exchange", W(r, 2));
        // Bags and slots are saved because TakeOut clears them in the items. If a lies in slot 3
        // of one bag and b in slot 0 of another, a ends in slot 0 and b in slot 3.
        CBag *bagA = a->holdingBag, *bagB = b->holdingBag;
        uint32_t slotA = a->slot, slotB = b->slot;
        // An item about to enter a bag of kind 4 leaves its weapon sets first, while holdingBag
        // still leads to its inventory.
        if (bagA->kind == 4)
            LeaveSets(bagB->inventory, b);
        if (bagB->kind == 4)
            LeaveSets(bagA->inventory, a);
        TakeOut(a);
        // Both items must be out before either is placed, since Place needs an empty slot.
        TakeOut(b);
        Place(bagB, slotB, a);
        Place(bagA, slotA, b);
        return true;
    }
    case 343: {  // inventory, bag item, target bag, slot
        ItemCliInventory *inv = InvFind(W(r, 1));
        CItem *item = ItemGet(W(r, 2));
        CBag *target = BagFind(W(r, 3));
        CBag *bag = item ? item->containedBag : nullptr;
        // Accepts a bag of this inventory in carried slots 0 to 4. The target must be a different
        // bag, or the bag's item would end up inside the bag itself.
        if (!inv || !bag || bag->bagSlot > 4 || bag->inventory != inv || !target || target == bag ||
            !SlotOk(target, W(r, 4)))
            return Refuse(id, "bag item or target", W(r, 2));
        RemoveFromInventory(bag);
        // Undoes what message 329 did to the item: it no longer stands for a bag and lies in a
        // slot again. The emptied place in m_bag is free for another bag.
        bag->bagItem = nullptr;
        item->containedBag = nullptr;
        Place(target, W(r, 4), item);
        return true;
    }
    case 352: {
        ItemCliInventory *inv = InvFind(W(r, 1));
        // Entries are accepted only after ItemCliInventoryClearPvpSpec has created the record;
        // before that the message passes without effect.
        if (!inv || !inv->m_equipSpec)
            return true;
        uint32_t count = W(r, 2);
        if (count > 7)
            return Refuse(id, "entries", count);
        for (uint32_t e = 0; e < count; ++e) {
            // Entries follow three header words and take seven words each, so entry 1 starts at
            // byte 12 + 28 = 40.
            const uint8_t *p = r + 12 + 28 * e;
            // All entries are checked before the first is stored, so a refused message leaves the
            // old record whole. The limit of 3 keeps the copied words in places 3 to 5, clear of
            // word 6.
            if (W(p, 2) > 3)
                return Refuse(id, "unlock count", W(p, 2));
        }
        inv->m_equipSpec->count = count;
        for (uint32_t e = 0; e < count; ++e) {
            const uint8_t *p = r + 12 + 28 * e;
            uint32_t *out = inv->m_equipSpec->entries[e];
            // With a count of 1, places 4 and 5 stay 0 instead of keeping values from an earlier
            // message.
            memset(out, 0, 7 * 4);
            out[0] = W(p, 0);
            out[1] = W(p, 1);
            out[2] = W(p, 2);
            for (uint32_t u = 0; u < out[2]; ++u)
                out[3 + u] = W(p, 3 + u);
            out[6] = W(p, 6);
        }
        inv->m_equipSpec->valid = true;
        Notify(UI_MSG_ITEM_PVP_EQUIPMENT, {inv->id});
        return true;
    }
    default:
        return true;
    }
}

bool ItemCliHasPlayerInventory() { return ContextGet()->player != nullptr; }

// 0 stands for no player inventory; ItemCliHasPlayerInventory asks the same question directly.
uint32_t ItemCliGetPlayerInventoryId() {
    ItemCliInventory *p = ContextGet()->player;
    return p ? p->id : 0;
}

uint32_t ItemCliGetGold() {
    ItemCliInventory *p = ContextGet()->player;
    return p ? p->gold : 0;
}

uint32_t ItemCliGetGoldStorage() {
    ItemCliInventory *p = ContextGet()->player;
    return p ? p->storageGold : 0;
}

uint32_t ItemCliGetCurrentEquipSet() {
    ItemCliInventory *p = ContextGet()->player;
    return p ? p->currentSet : 0;
}

// Both ids are 0 without a player inventory or for a set out of range.
void ItemCliGetEquipSetItems(uint32_t set, uint32_t *item0, uint32_t *item1) {
    *item0 = *item1 = 0;
    ItemCliInventory *p = ContextGet()->player;
    if (!p || set >= EQUIP_SETS)
        return;
    *item0 = ItemId(p->sets[set][0]);
    *item1 = ItemId(p->sets[set][1]);
    // Follows the rule in Visibility: the second item is reported as 0 when the first hides it,
    // although the set still holds it.
    if (p->sets[set][0] && (p->sets[set][0]->data.flags & FLAG_HIDES_SLOT1))
        *item1 = 0;
}

// BAG_SLOTS itself asks for the equipment bag; anything above it gives 0.
uint32_t ItemCliGetBagId(uint32_t bagSlot) {
    ItemCliInventory *p = ContextGet()->player;
    if (!p || bagSlot > BAG_SLOTS)
        return 0;
    CBag *bag = bagSlot == BAG_SLOTS ? p->m_bagEquip : p->m_bag[bagSlot];
    return bag ? bag->bagId : 0;
}

// Empty slots are returned as 0, so an index into ids is also the slot number. A missing bag
// leaves the list empty.
void ItemCliBagGetItems(uint32_t bagSlot, std::vector<uint32_t> *ids) {
    ids->clear();
    ItemCliInventory *p = ContextGet()->player;
    if (!p || bagSlot > BAG_SLOTS)
        return;
    CBag *bag = bagSlot == BAG_SLOTS ? p->m_bagEquip : p->m_bag[bagSlot];
    if (!bag)
        return;
    for (CItem *item : bag->slots)
        ids->push_back(ItemId(item));
}

// NO_SLOT comes back both for an item in no bag and for one in the equipment bag, whose bagSlot
// has that value.
uint32_t ItemCliItemGetBagSlot(uint32_t itemId) {
    CItem *item = ItemGetAsserted(itemId);
    return item->holdingBag ? item->holdingBag->bagSlot : NO_SLOT;
}

uint32_t ItemCliItemGetEquippedSlot(uint32_t itemId) {
    CItem *item = ItemGetAsserted(itemId);
    return item->holdingBag && item->holdingBag->kind == 2 ? item->slot : ITEM_EQUIP_SLOT_NONE;
}

uint32_t ItemCliItemGetEquipSetMask(uint32_t itemId) { return ItemGetAsserted(itemId)->equipSetMask; }

// A hidden item still returns its id, with visible set to 0; an empty or missing slot gives 0 for
// both.
uint32_t ItemCliInventoryGetEquipSlot(uint32_t inventoryId, uint32_t slot, uint32_t *visible) {
    *visible = 0;
    ItemCliInventory *inv = InvFind(inventoryId);
    if (!inv || !inv->m_bagEquip || slot >= inv->m_bagEquip->slots.size() || !inv->m_bagEquip->slots[slot])
        return 0;
    *visible = Visibility(inv->m_bagEquip->slots[slot]);
    return inv->m_bagEquip->slots[slot]->itemId;
}

// The first call creates the record that message 352 needs; later calls mark it invalid, which
// hides its entries from the getters until that message fills it again.
void ItemCliInventoryClearPvpSpec(uint32_t inventoryId) {
    ItemCliInventory *inv = InvFind(inventoryId);
    if (inv && !inv->m_equipSpec)
        inv->m_equipSpec = new PvpSpec;
    else if (inv)
        inv->m_equipSpec->valid = false;
}

bool ItemCliInventoryGetPvpEntry(uint32_t inventoryId, uint32_t entry, uint32_t out[7]) {
    ItemCliInventory *inv = InvFind(inventoryId);
    if (!inv || !inv->m_equipSpec || !inv->m_equipSpec->valid || entry >= inv->m_equipSpec->count)
        return false;
    memcpy(out, inv->m_equipSpec->entries[entry], 7 * 4);
    return true;
}

// Takes BAG_SLOTS for the equipment bag, as ItemCliGetBagId does.
CBag *ItemClient::PlayerBag(uint32_t bagSlot) {
    ItemCliInventory *p = ContextGet()->player;
    if (!p || bagSlot > BAG_SLOTS)
        return nullptr;
    return bagSlot == BAG_SLOTS ? p->m_bagEquip : p->m_bag[bagSlot];
}

uint32_t ItemClient::FirstCarriedBagWithRoom() {
    for (uint32_t s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
        CBag *bag = PlayerBag(s);
        // Relies on itemCount and does not look at the slots, so code that fills or empties a slot
        // must keep the count right.
        if (bag && bag->itemCount < bag->slots.size())
            return s;
    }
    return NO_SLOT;
}

bool ItemClient::InventoryExists(uint32_t inventoryId) { return InvFind(inventoryId) != nullptr; }

uint32_t ItemCliGetBagItemCount(uint32_t bagSlot) {
    // Unlike PlayerBag, this getter and the next two treat BAG_SLOTS as no bag, so the equipment
    // bag reports 0.
    CBag *bag = bagSlot < BAG_SLOTS ? PlayerBag(bagSlot) : nullptr;
    return bag ? bag->itemCount : 0;
}

uint32_t ItemCliGetBagSlotCount(uint32_t bagSlot) {
    CBag *bag = bagSlot < BAG_SLOTS ? PlayerBag(bagSlot) : nullptr;
    return bag ? uint32_t(bag->slots.size()) : 0;
}

uint32_t ItemCliGetBagItemId(uint32_t bagSlot) {
    CBag *bag = bagSlot < BAG_SLOTS ? PlayerBag(bagSlot) : nullptr;
    return bag ? ItemId(bag->bagItem) : 0;
}

// An unknown item gives 0 here instead of an assertion.
uint32_t ItemCliItemGetInventoryId(uint32_t itemId) {
    CItem *item = ItemGet(itemId);
    if (!item)
        return 0;
    if (item->holdingBag && item->holdingBag->inventory)
        return item->holdingBag->inventory->id;
    // An item that stands for an attached bag lies in no slot, so its bag tells the inventory.
    if (item->containedBag && item->containedBag->inventory)
        return item->containedBag->inventory->id;
    return 0;
}

// Writes at most max ids, from the bags of kind 1 first and the equipment bag last, and returns
// how many were written. Further items are left out without notice.
uint32_t ItemCliInventoryGetItems(uint32_t inventoryId, uint32_t max, uint32_t *ids) {
    ItemCliInventory *inv = InvFind(inventoryId);
    uint32_t n = 0;
    if (!inv)
        return 0;
    auto take = [&](const CBag *bag) {
        for (const CItem *item : bag->slots) {
            if (item && n < max)
                ids[n++] = item->itemId;
        }
    };
    for (const CBag *bag : inv->m_bag) {
        if (bag && bag->kind == 1)
            take(bag);
    }
    if (inv->m_bagEquip)
        take(inv->m_bagEquip);
    return n;
}

// Counts the attached bags of kind 4, as kept by AddToInventory and RemoveFromInventory. The
// player inventory must exist.
uint32_t ItemCliGetStorageBagCount() {
    ItemCliInventory *p = ContextGet()->player;
    ASSERTMSG(p, "inventory");
    return p->storageBags;
}

bool ItemCliIsInventoryBagSlot(uint32_t bagSlot) { return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; }

void ItemCliItemGetContainedBag(uint32_t itemId, uint32_t *bagSlot, uint32_t *count) {
    CItem *item = ItemGetAsserted(itemId);
    *bagSlot = NO_SLOT;
    *count = 0;
    // Both conditions are needed for a result; otherwise the caller gets NO_SLOT and a count of 0.
    if (item->data.type == ITEM_TYPE_BAG && item->containedBag) {
        *bagSlot = item->containedBag->bagSlot;
        *count = item->containedBag->itemCount;
    }
}

// Searches carried bags for an item of a definition. Pass 0 to start and the returned id to go on:
// after a match in bag 0, slot 3, the search resumes at slot 4. The previous item must still lie
// in the player's inventory, and 0 means no further match.
uint32_t ItemCliFindCarriedByDef(uint32_t defId, uint32_t prevItemId) {
    ItemCliInventory *p = ContextGet()->player;
    ASSERTMSG(p, "inventory");
    uint32_t bagSlot = 0, slot = 0;
    if (prevItemId) {
        CItem *prev = ItemGetAsserted(prevItemId);
        CBag *bag = prev->holdingBag;
        ASSERTMSG(bag && bag->inventory == p, "prevItem->GetInventory() == this");
        if (bag->kind != 1)
            return 0;
        bagSlot = bag->bagSlot;
        slot = prev->slot + 1u;
    }
    // The resumed slot applies to the first bag only; the step to the next bag resets it to 0.
    for (; bagSlot < BAG_SLOTS; ++bagSlot, slot = 0) {
        CBag *bag = p->m_bag[bagSlot];
        if (!bag)
            continue;
        // A bag of a higher kind ends the search, while an empty place is merely skipped.
        if (bag->kind > 1)
            break;
        for (; slot < bag->slots.size(); ++slot) {
            CItem *item = bag->slots[slot];
            if (item && item->IsDetailHigh() && item->defId == defId)
                return item->itemId;
        }
    }
    return 0;
}

// The inventory must exist. On false the output is zeroed, so its count reads 0; on true the whole
// entry array is copied and count tells how many entries apply.
bool ItemCliInventoryGetPvpSpec(uint32_t inventoryId, ItemPvpSpec *out) {
    ItemCliInventory *inv = InvFind(inventoryId);
    ASSERTMSG(inv, "inventory");
    memset(out, 0, sizeof(*out));
    if (!inv->m_equipSpec || !inv->m_equipSpec->valid)
        return false;
    out->count = inv->m_equipSpec->count;
    memcpy(out->entries, inv->m_equipSpec->entries, sizeof(out->entries));
    return true;
}

// Accepts an unknown inventory and returns false, so it can be asked before
// ItemCliInventoryGetPvpSpec, which asserts.
bool ItemCliInventoryHasPvpSpec(uint32_t inventoryId) {
    ItemCliInventory *inv = InvFind(inventoryId);
    return inv && inv->m_equipSpec && inv->m_equipSpec->valid;
}
