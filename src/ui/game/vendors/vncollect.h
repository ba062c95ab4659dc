// A collector's page of the service window: the collector wants a number
// of trophies of one kind and gives one reward of the player's choice for
// them. The page tracks the matching stacks in the player's bags as they
// come and go and, once enough are carried, hands over exactly the number
// wanted, smallest stacks first. A collector may also give its rewards
// without wanting trophies.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"

// Children.
inline constexpr int32_t VN_COLLECT_CHILD_COUNT = 0;    // the count wanted
inline constexpr int32_t VN_COLLECT_CHILD_MISSING = 1;  // how many are still missing
inline constexpr int32_t VN_COLLECT_CHILD_REQUEST = 2;  // the collector's request
inline constexpr int32_t VN_COLLECT_CHILD_TROPHY = 3;   // the trophy's image
inline constexpr int32_t VN_COLLECT_CHILD_LIST = 4;     // the rewards
inline constexpr int32_t VN_COLLECT_CHILD_DETAIL = 5;   // the chosen reward
inline constexpr int32_t VN_COLLECT_CHILD_COLLECT = 6;
inline constexpr int32_t VN_COLLECT_CHILD_EXIT = 7;
inline constexpr int32_t VN_COLLECT_CHILD_ERROR = 8;    // a failure's or a refusal's message box

// Page flags.
inline constexpr uint32_t VN_COLLECT_FLAG_ENOUGH = 0x1;  // enough trophies carried
inline constexpr uint32_t VN_COLLECT_FLAG_ISSUED = 0x2;  // a collect waits for its answer
inline constexpr uint32_t VN_COLLECT_FLAG_LOOT = 0x4;    // trophies match by loot definition

// A trophy item whose data has this flag matches by loot definition.
inline constexpr uint32_t VN_COLLECT_ITEM_LOOT = 0x40;
// At most this many stacks go into one transaction.
inline constexpr uint32_t VN_COLLECT_MAX_STACKS = 16;
inline constexpr uint32_t VN_COLLECT_INVENTORY_MAX = 54;

// Texts.
inline constexpr uint32_t VN_COLLECT_TEXT_COUNT = 4;         // {num1}
inline constexpr uint32_t VN_COLLECT_TEXT_MISSING = 969;     // {num1 missing, str1 the trophy's name}
inline constexpr uint32_t VN_COLLECT_TEXT_COLLECT = 970;
inline constexpr uint32_t VN_COLLECT_TEXT_TAKE = 971;        // without trophies
inline constexpr uint32_t VN_COLLECT_TEXT_TOO_MANY = 976;    // too many stacks for one transaction
inline constexpr int32_t VN_COLLECT_STYLE_COUNT_TEXT = 9;
inline constexpr int32_t VN_COLLECT_STYLE_MISSING_TEXT = 2;

// Layout (UI units).
inline constexpr float VN_COLLECT_TROPHY_W = 48;
inline constexpr float VN_COLLECT_TROPHY_H = 39;
inline constexpr float VN_COLLECT_BUTTON_MIN_W = 100;
inline constexpr float VN_COLLECT_DETAIL_H = 104;
inline constexpr float VN_COLLECT_LIST_MIN_H = 90;
inline constexpr float VN_COLLECT_GAP = 4;

// One stack handed over: its item and how many of it.
struct VnCollectGive {
    uint32_t itemId;
    uint32_t quantity;
};
// Which stacks cover `needed`, smallest stacks first (equal stacks in the
// order given); quantities[i] belongs to stacks[i]. Returns false, with
// what the stacks can give, when they do not cover it.
bool VnCollectChooseStacks(const std::vector<uint32_t> &stacks, const std::vector<uint32_t> &quantities,
                           uint32_t needed, std::vector<VnCollectGive> *give);

// Create param: a pointer to the service description.
int32_t VnCollectProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The flags of the collector page made as `page` (0 when it is none).
uint32_t VnCollectGetFlags(FrameId page);
