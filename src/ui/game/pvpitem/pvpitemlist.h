// A list of PvP items or of one kind of upgrade on an equipment page of the
// PvP item creation window: filled from the constant tables by a filter,
// one selected entry, entries coloured by whether the account has unlocked
// them and whether the agent meets an item's attribute requirement.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"
#include "ui/game/pvpitem/pvpitemint.h"

inline constexpr int32_t PVP_LIST_CHILD_HEADER = 0;
inline constexpr int32_t PVP_LIST_CHILD_ENTRIES = 1;
inline constexpr uint32_t PVP_LIST_MSG_GET_SELECTION = 70;  // out i32, -1 none
inline constexpr uint32_t PVP_LIST_MSG_HAS_ENTRIES = 71;    // out u32
inline constexpr uint32_t PVP_LIST_MSG_SELECT = 72;         // value: index, no notification
inline constexpr uint32_t PVP_LIST_MSG_SET_FILTER = 73;     // PvpItemFilter
inline constexpr uint32_t PVP_LIST_MSG_REFRESH = 74;
inline constexpr int32_t PVP_LIST_NOTIFY_SELECTED = 6;      // param1: index
inline constexpr uint32_t PVP_LIST_TEXT_ITEMS = 394;
inline constexpr uint32_t PVP_LIST_TEXT_UPGRADES = 54505;
inline constexpr uint32_t PVP_LIST_TEXT_NONE = 410;
inline constexpr uint32_t PVP_LIST_SLOT_NONE = 9;

struct PvpItemListCreate {
    uint32_t agent;
    uint32_t kindMask;
    uint32_t isUpgradeList;
};

int32_t PvpItemListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PvpItemListEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Sort orders: the special entry (0) first; items whose requirement the
// agent meets, then the rest, each by index; unlocked upgrades before
// locked ones, each by the unlock's sort key. True when a comes first.
bool PvpItemCompare(uint32_t agent, uint32_t a, uint32_t b);
bool PvpUnlockCompare(uint32_t a, uint32_t b);
// Professions: 11 when the agent is neither the controlled character nor
// an active hero of the player.
uint32_t PvpAgentGetProfession(uint32_t agent);
// The indices of the list's entries in their order (tests).
std::vector<int32_t> PvpItemListGetEntries(FrameId list);
