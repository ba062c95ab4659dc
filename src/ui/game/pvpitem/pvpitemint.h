// The rules the PvP item creation window and its item and upgrade lists
// share: which item types belong to an equipment page, which upgrades fit
// an item type, what a list offers, which entry of the server's PvP
// equipment table a page starts from, and how a creation request is made.
#pragma once
#include <cstdint>
#include <vector>

#include "item/cli/itclibag.h"

inline constexpr uint32_t PVP_ITEM_PAGES = 8;
inline constexpr uint32_t PVP_ITEM_PAGE_SLOT[PVP_ITEM_PAGES] = {0, 0, 1, 4, 2, 6, 3, 5};
inline constexpr uint32_t PVP_ITEM_PAGE_TEXTS[PVP_ITEM_PAGES] = {54107, 54108, 50509, 54109,
                                                                 54110, 54111, 54112, 54113};
inline constexpr uint32_t PVP_EQUIP_SLOT_NONE = 9;
inline constexpr uint32_t PVP_EQUIP_FLAG_KEEP = 255;
inline constexpr uint32_t PVP_ITEM_TYPE_ANY = 46;
inline constexpr uint32_t PVP_PROFESSION_NONE = 11;
inline constexpr uint32_t PVP_UPGRADE_LISTS = 3;
// Kind masks of the three upgrade lists, in page order 5, 6, 3.
inline constexpr uint32_t PVP_UPGRADE_KIND_MASKS[PVP_UPGRADE_LISTS] = {0x10000, 0x100000, 0x4000000};
inline constexpr uint32_t PVP_ITEM_KIND_MASK = 0xFFFFFFFF;
// Item flag bits the creation checks on the item in the slot.
inline constexpr uint32_t PVP_ITEM_FLAG_PVP = 0x10000000;
inline constexpr uint32_t PVP_ITEM_FLAG_LOCKED = 0x10;
inline constexpr uint32_t PVP_EQUIP_ENTRIES = 7;

struct PvpItemFilter {
    uint32_t agent;
    uint32_t page;
    uint32_t itemType;
    uint32_t profession;
    uint32_t slot;
};

// One entry of the PvP equipment table.
struct PvpEquipEntry {
    uint32_t slot;
    uint32_t item;  // PvP item index, 0 none
    uint32_t unlockCount;
    uint32_t unlocks[PVP_UPGRADE_LISTS];
};

// What a page has selected (page message 71).
struct PvpItemSelection {
    uint32_t item;
    uint32_t upgrades[PVP_UPGRADE_LISTS];
    uint32_t colour;
};

enum class PvpCreateOutcome {
    SENT,
    CONFIRM,  // the slot holds a non-PvP item: ask first
    REFUSED,  // a new PvP item over a locked PvP item
    FAILED,   // the client refused the request
};

// The agent's inventory; 0 for no agent (a roster with nobody chosen).
uint32_t PvpAgentGetInventory(uint32_t agent);
bool PvpItemPageHasType(uint32_t page, uint32_t type);
// Whether an upgrade made for fitType suits a list of listType items.
bool PvpUpgradeSuits(uint32_t listType, uint32_t fitType);
// The item type a page uses for an empty entry of this slot.
uint32_t PvpItemTypeOfSlot(uint32_t slot);
// True when the account has not unlocked the upgrade; indices past the
// table are logged and locked.
bool PvpUnlockIsLocked(uint32_t unlockIndex);
// The entries of a list in index order: items 1-339 or unlocks 1-389 that
// the filter offers (without the special entries).
std::vector<uint32_t> PvpItemListFill(const PvpItemFilter &filter, uint32_t kindMask, bool upgradeList,
                                      bool controlled);
// The first entry of the table for the page; item and unlock indices past
// the tables are logged and dropped.
bool PvpItemPageFindEntry(const ItemPvpSpec &spec, uint32_t page, PvpEquipEntry *out);
// Makes the request for the page's selection. equipMode: the check box is
// hidden or checked; confirmed: the player accepted replacing a non-PvP item.
PvpCreateOutcome PvpItemCreateSend(uint32_t inventory, uint32_t page, const PvpItemSelection &selection,
                                   bool equipMode, bool confirmed);
