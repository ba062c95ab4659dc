// A merchant's two pages of the service window: the buy page lists the
// merchant's stock and buys a chosen quantity of one item for gold; the
// sell page lists the player's own items and sells a chosen quantity of one
// stack. Both rows derive from the item row and add a price (and, in the
// detail variant, a quantity picker). While a transaction is issued the
// action button stays disabled, so a second press cannot send a second one
// that the single pending flag could not tell apart.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Buy page children.
inline constexpr int32_t VN_BUY_CHILD_BTN_BUY = 0;   // "BtnBuy"
inline constexpr int32_t VN_BUY_CHILD_BTN_EXIT = 1;  // "BtnExit"
inline constexpr int32_t VN_BUY_CHILD_LIST = 2;      // "ListItems"
inline constexpr int32_t VN_BUY_CHILD_GOLD = 3;      // "GoldInv"
inline constexpr int32_t VN_BUY_CHILD_DETAIL = 4;    // "Detail"
inline constexpr int32_t VN_BUY_CHILD_HELP = 5;      // "TxtHelp"
inline constexpr int32_t VN_BUY_CHILD_TXT_GOLD = 6;  // "TxtGold"
inline constexpr int32_t VN_BUY_CHILD_ERROR = 7;     // the failure's message box

// Sell page children.
inline constexpr int32_t VN_SELL_CHILD_BTN_EXIT = 0;   // "BtnExit"
inline constexpr int32_t VN_SELL_CHILD_BTN_SELL = 1;   // "BtnSell"
inline constexpr int32_t VN_SELL_CHILD_DETAIL = 2;     // "ItemDetail"
inline constexpr int32_t VN_SELL_CHILD_INVENTORY = 3;  // "PlayerInventory"
inline constexpr int32_t VN_SELL_CHILD_HELP = 4;       // "TxtHelp"
inline constexpr int32_t VN_SELL_CHILD_ERROR = 5;      // the failure's message box
inline constexpr int32_t VN_SELL_CHILD_CONFIRM = 6;    // the risky-sale confirmation

// Row children beside the item row's own.
inline constexpr int32_t VN_MERCHANT_ROW_CHILD_GOLD = 4;          // "Gold"
inline constexpr int32_t VN_BUY_ROW_CHILD_QUANTITY = 5;           // "QuantityEdit", detail only
inline constexpr int32_t VN_SELL_ROW_CHILD_TXT_QUANTITY = 5;      // "TxtQuantity", plain only
inline constexpr int32_t VN_SELL_ROW_CHILD_QUANTITY = 6;          // "QuantityEdit", detail only

// Row message: out u32 the chosen quantity.
inline constexpr uint32_t VN_MERCHANT_ROW_MSG_QUANTITY = 77;

// Page flag: a transaction has been issued.
inline constexpr uint32_t VN_MERCHANT_FLAG_ISSUED = 0x1;

// Item-data flags: stackable (up to 250 a purchase, else 10); those that
// make a sale ask first.
inline constexpr uint32_t VN_MERCHANT_ITEM_STACKABLE = 0x80000;
inline constexpr uint32_t VN_MERCHANT_ITEM_RISKY = 0x20010;
inline constexpr uint32_t VN_BUY_MAX_STACKABLE = 250;
inline constexpr uint32_t VN_BUY_MAX_SINGLE = 10;

// Texts.
inline constexpr uint32_t VN_BUY_TEXT_BUY = 964;
inline constexpr uint32_t VN_BUY_TEXT_HELP = 965;
inline constexpr uint32_t VN_MERCHANT_TEXT_GOLD = 1043;
inline constexpr uint32_t VN_SELL_TEXT_QUANTITY = 1044;  // {num1}
inline constexpr uint32_t VN_SELL_TEXT_SELL = 1045;
inline constexpr uint32_t VN_SELL_TEXT_HELP = 1046;
inline constexpr uint32_t VN_SELL_TEXT_CONFIRM = 36303;  // {str1: the item's name}
inline constexpr uint32_t VN_SELL_TEXT_YES = 25;
inline constexpr uint32_t VN_SELL_TEXT_NO = 26;
inline constexpr uint32_t VN_MERCHANT_TEXT_COLOR = 0xFFFFEAB8;

// Forms.
inline constexpr const char16_t *VN_BUY_FORM = u"VnBuy";
inline constexpr const char16_t *VN_BUY_ROW_FORM = u"VnBuy-Item";
inline constexpr const char16_t *VN_BUY_ROW_FORM_DETAIL = u"VnBuy-Item-Detail";
inline constexpr const char16_t *VN_SELL_FORM = u"VnSell";
inline constexpr const char16_t *VN_SELL_ROW_FORM = u"VnSell-Item";
inline constexpr const char16_t *VN_SELL_ROW_FORM_DETAIL = u"VnSell-Item-Detail";

// The price of one unit the merchant asks: nearest(2 x factor x value);
// VN_BUY_PRICE_INVALID (never affordable) when that is no number, negative
// or past 32 bits.
inline constexpr uint32_t VN_BUY_PRICE_INVALID = 0xFFFFFFFF;
inline constexpr float VN_BUY_PRICE_ROUND_MAX = float(0x3FFFFF);
uint32_t VnBuyUnitPrice(float priceFactor, uint32_t value);
// The most units one purchase may take: what the gold pays for (at least
// one; no limit when the unit is free), at most 250 of a stackable item and
// 10 of any other.
uint32_t VnBuyMaxQuantity(uint32_t unitPrice, uint32_t gold, bool stackable);

// The rows (create param: a pointer to {item id}).
int32_t VnBuyItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnSellItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
