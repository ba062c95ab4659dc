// The salvage window (dialog "Salvage"): after a kit was used on an item the
// server offers up to three materials; the player picks one, or none, and
// salvages or cancels. The upgrade window (dialog "InvUpgrade") confirms or
// cancels an upgrade the server prepared. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Salvage create record, from the game screen.
struct SalvageCreate {
    uint32_t offerItem;     // named in the question
    uint32_t offered[3];    // 0 = none
    uint32_t targetItem;
    uint32_t kitItem;
};

inline constexpr uint32_t SALVAGE_OFFERS = 3;
inline constexpr uint32_t SALVAGE_CHOICE_NONE = 3;  // no particular material

// Children of the salvage window.
inline constexpr int32_t SALVAGE_CHILD_CONFIRM = 0;
inline constexpr int32_t SALVAGE_CHILD_CANCEL = 1;
inline constexpr int32_t SALVAGE_CHILD_SALVAGE = 2;
inline constexpr int32_t SALVAGE_CHILD_CHANCE = 3;
inline constexpr int32_t SALVAGE_CHILD_QUESTION = 4;
inline constexpr int32_t SALVAGE_CHILD_LIST = 5;
inline constexpr int32_t SALVAGE_CHILD_PICTURE = 6;

// Texts.
inline constexpr uint32_t SALVAGE_TEXT_CANCEL = 24;
inline constexpr uint32_t SALVAGE_TEXT_YES = 25;
inline constexpr uint32_t SALVAGE_TEXT_NO = 26;
inline constexpr uint32_t SALVAGE_TEXT_SALVAGE = 38526;
inline constexpr uint32_t SALVAGE_TEXT_ASK_MATERIALS = 38527;
inline constexpr uint32_t SALVAGE_TEXT_CHANCE = 38528;
inline constexpr uint32_t SALVAGE_TEXT_NO_CHOICE_ROW = 44176;
inline constexpr uint32_t SALVAGE_TEXT_CONFIRM_NONE = 44177;
inline constexpr uint32_t SALVAGE_TEXT_ASK_STACK = 50580;
inline constexpr uint32_t SALVAGE_TEXT_ASK = 51162;
inline constexpr uint32_t SALVAGE_TEXT_NONE_CHOSEN = 52136;

// Item data and tool facts the window reads.
inline constexpr uint32_t SALVAGE_TOOL_KIND_PLAIN = 6;     // a kit with no chance of rare materials
inline constexpr uint32_t SALVAGE_DATA_FLAG_NO_CHOICE = 0x1100;
inline constexpr uint32_t SALVAGE_DATA_FLAG_SHOW_TARGET = 0x80000;
inline constexpr uint32_t SALVAGE_FORMULA_NONE = 1498;
inline constexpr uint32_t SALVAGE_TITLE_A = 45;
inline constexpr uint32_t SALVAGE_TITLE_B = 46;

// Choice row messages.
inline constexpr uint32_t SALVAGE_CHOICE_MSG_DESELECT = 70;
inline constexpr uint32_t SALVAGE_CHOICE_MSG_SELECT = 71;
inline constexpr uint32_t SALVAGE_CHOICE_MSG_ITEM = 73;  // value: item id
inline constexpr int32_t SALVAGE_CHOICE_NOTIFY_CLICK = 7;
inline constexpr int32_t SALVAGE_CHOICE_CHILD_IMAGE = 0;
inline constexpr int32_t SALVAGE_CHOICE_CHILD_DESC = 1;
inline constexpr int32_t SALVAGE_CHOICE_CHILD_NAME = 2;

// UI notice to the game screen: forget the remembered target and kit.
inline constexpr uint32_t SALVAGE_UI_MSG_FORGET = 0x10000100;

// The percentage of a rare material: 0 for a plain kit, else 50 less 3 per
// tier value of the character's two salvage titles (never below 0).
uint32_t SalvageGetChance(uint32_t kitItem);
// A kit's tool kind (item modifier 606); 0 while its details are unknown.
uint32_t SalvageKitKind(uint32_t kitItem);
// The current tier value of a title of the character; 0 when it has none.
uint32_t SalvageTitleTierValue(uint32_t title);

int32_t SalvageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t SalvageChoiceProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Upgrade window: create record of four item ids; the second is unused.
struct InvUpgradeCreate {
    uint32_t itemA, itemB, itemC, itemD;
};
inline constexpr int32_t INV_UPGRADE_CHILD_CANCEL = 0;
inline constexpr int32_t INV_UPGRADE_CHILD_CONFIRM = 1;
inline constexpr int32_t INV_UPGRADE_CHILD_QUESTION = 2;
inline constexpr int32_t INV_UPGRADE_CHILD_DESC = 3;
inline constexpr int32_t INV_UPGRADE_CHILD_IMAGE = 4;
inline constexpr int32_t INV_UPGRADE_CHILD_NAME = 5;
inline constexpr uint32_t INV_UPGRADE_TEXT_QUESTION = 52391;
inline constexpr uint32_t INV_UPGRADE_TEXT_CONFIRM = 39909;

int32_t InvUpgradeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
