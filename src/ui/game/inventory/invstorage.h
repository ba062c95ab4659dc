// The storage window (dialog "InvAccount"): the player's storage panes as
// tab pages of bag views, the material storage page, the stored gold and
// the deposit and withdraw buttons. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Create param: a record whose second word says whether the material page
// is shown.
struct InvAccountCreate {
    uint32_t unused;
    uint32_t materials;
};

inline constexpr int32_t INV_ACCOUNT_CHILD_PAGES = 0;
inline constexpr int32_t INV_ACCOUNT_CHILD_GOLD = 1;
inline constexpr int32_t INV_ACCOUNT_CHILD_DEPOSIT = 2;
inline constexpr int32_t INV_ACCOUNT_CHILD_WITHDRAW = 3;
inline constexpr int32_t INV_ACCOUNT_CHILD_DEPOSIT_DLG = 4;
inline constexpr int32_t INV_ACCOUNT_CHILD_WITHDRAW_DLG = 5;

// Pages: 0-13 the panes (bag slot = code + 7), 14 the material storage.
inline constexpr uint32_t INV_ACCOUNT_PANES = 14;
inline constexpr int32_t INV_ACCOUNT_PAGE_MATERIALS = 14;
inline constexpr uint32_t INV_ACCOUNT_BAG_SLOT_FIRST_PANE = 7;
inline constexpr uint32_t INV_ACCOUNT_BAG_SLOT_MATERIALS = 5;
inline constexpr uint32_t INV_ACCOUNT_PREF_PAGE = 20;
inline constexpr uint32_t INV_ACCOUNT_TAB_STYLE = 0x1000;

inline constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT = 796;
inline constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT_TITLE = 797;
inline constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT_ASK = 798;
inline constexpr uint32_t INV_ACCOUNT_TEXT_WITHDRAW = 799;
inline constexpr uint32_t INV_ACCOUNT_TEXT_WITHDRAW_TITLE = 800;
inline constexpr uint32_t INV_ACCOUNT_TEXT_WITHDRAW_ASK = 801;
inline constexpr uint32_t INV_ACCOUNT_TEXT_SINGLE_PAGE = 18434;
extern const uint32_t INV_ACCOUNT_TAB_ICONS[INV_ACCOUNT_PANES + 1];
extern const uint32_t INV_ACCOUNT_TAB_TIPS[INV_ACCOUNT_PANES + 1];

// What a page code holds for n panes (at least 1) and the material flag.
enum InvAccountPage : uint32_t {
    INV_ACCOUNT_PAGE_PANE,         // a bag view (when the pane's bag exists)
    INV_ACCOUNT_PAGE_PLACEHOLDER,  // a disabled tab
    INV_ACCOUNT_PAGE_MATERIAL,
    INV_ACCOUNT_PAGE_ABSENT,
};
InvAccountPage InvAccountPageKind(uint32_t panes, bool materials, uint32_t code);
// Tabs show unless a single pane has no material page beside it.
bool InvAccountShowsTabs(uint32_t panes, bool materials);
// The button rule on carried and stored gold.
bool InvAccountCanDeposit(uint32_t carried, uint32_t stored);
bool InvAccountCanWithdraw(uint32_t carried, uint32_t stored);

int32_t InvAccountProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The amount dialog of a deposit or withdrawal: a gold edit following the
// limit its styles name, with OK and cancel; OK raises 6 {amount}.
inline constexpr int32_t INV_AMOUNT_CHILD_EDIT = 0;
inline constexpr int32_t INV_AMOUNT_CHILD_OK = 1;
inline constexpr int32_t INV_AMOUNT_CHILD_CANCEL = 2;
inline constexpr int32_t INV_AMOUNT_CHILD_TEXT = 3;
inline constexpr int32_t INV_AMOUNT_NOTIFY_AMOUNT = 6;
struct InvAmountCreate {
    uint32_t titleText;
    uint32_t questionText;
};
int32_t InvAccountAmountProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The material storage (bag slot 5): one labelled slot per shown material.
inline constexpr uint32_t INV_ELEMENT_NONE = 41;
inline constexpr uint32_t INV_ELEMENT_FLAG_HIDDEN = 0x2;
inline constexpr float INV_ELEMENT_SLOT_W = 60, INV_ELEMENT_SLOT_H = 16;
inline constexpr float INV_ELEMENT_PITCH_X = 70, INV_ELEMENT_PITCH_Y = 20, INV_ELEMENT_MARGIN = 4;
inline constexpr float INV_ELEMENT_BAG_WIDTH = 208;
inline constexpr uint32_t INV_ELEMENT_COLUMNS = 3;
inline constexpr uint32_t INV_ELEMENT_MSG_PICTURE = 70;
inline constexpr uint32_t INV_ELEMENT_MSG_HIGHLIGHT = 71;
inline constexpr uint32_t INV_ELEMENT_MSG_ITEM = 72;
inline constexpr int32_t INV_ELEMENT_NOTIFY_CLICK = 6;
inline constexpr int32_t INV_ELEMENT_NOTIFY_DRAG_END = 9;
inline constexpr uint32_t INV_ELEMENT_COLOR_HIGHLIGHT = 0xFFFFFFFF;
inline constexpr uint32_t INV_ELEMENT_COLOR_HOLDING = 0xFFFFEAB8;
inline constexpr uint32_t INV_ELEMENT_COLOR_EMPTY = 0xFFA0A0A0;
// The storage position of a material element (41 none or not shown).
uint32_t InvElementPosition(uint32_t element);
// The element of a material item (41 none).
uint32_t InvElementOfItem(uint32_t item);
float InvElementBagHeight(uint32_t slots);

int32_t InvElementBagProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: the element index.
int32_t InvElementSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);
