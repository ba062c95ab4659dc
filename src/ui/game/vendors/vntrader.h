// Trader pages of the service window: the trader names its price per
// transaction, so the player asks for a quote and buys or sells one batch
// at the quoted price while the quote is held. The buy page lists the
// trader's stock (filtered by profession for kind 257), the sell page the
// player's items this kind of trader takes, with prices looked up in
// blocks of 16. VnTradeBuyProc and VnTradeSellProc are declared with the
// service table in vnwindow.h.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/vendors/vnwindow.h"

// Quote states of a page.
enum class VnTradeState : uint32_t {
    STATE_INITIALIZING = 0,  // sell page while created: lookups are only collected
    STATE_IDLE,
    STATE_REQUESTING_QUOTE,
    STATE_HAVE_QUOTE,
    STATE_ISSUED,
};

// ------------------------------------------------------------------ buy page
inline constexpr const char16_t *VN_TRADE_BUY_FORM = u"VnTradeBuy";
inline constexpr int32_t VN_TRADE_BUY_CHILD_QUOTE_BACKGROUND = 0;
inline constexpr int32_t VN_TRADE_BUY_CHILD_BUY = 1;
inline constexpr int32_t VN_TRADE_BUY_CHILD_EXIT = 2;
inline constexpr int32_t VN_TRADE_BUY_CHILD_PROFESSION_FIRST = 3;  // "profBtn0".."profBtn10": 3-13
inline constexpr int32_t VN_TRADE_BUY_CHILD_REQUEST_QUOTE = 14;
inline constexpr int32_t VN_TRADE_BUY_CHILD_MSGBOX = 15;
inline constexpr int32_t VN_TRADE_BUY_CHILD_GOLD = 16;
inline constexpr int32_t VN_TRADE_BUY_CHILD_DETAIL = 17;
inline constexpr int32_t VN_TRADE_BUY_CHILD_LIST = 18;
inline constexpr int32_t VN_TRADE_BUY_CHILD_GOLD_LABEL = 19;
inline constexpr int32_t VN_TRADE_BUY_CHILD_HELP = 20;
inline constexpr int32_t VN_TRADE_BUY_CHILD_HELP_QUOTE = 21;
inline constexpr uint32_t VN_TRADE_PROFESSION_BUTTONS = 11;
// The profession of button k.
inline constexpr uint32_t VN_TRADE_BUTTON_PROFESSION[VN_TRADE_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
// The trader kind that sells by profession, and the one with its own help.
inline constexpr uint32_t VN_TRADE_KIND_PROFESSION = 257;
inline constexpr uint32_t VN_TRADE_KIND_OWN_HELP = 14;

// ----------------------------------------------------------------- sell page
inline constexpr const char16_t *VN_TRADE_SELL_FORM = u"VnTradeSell";
inline constexpr int32_t VN_TRADE_SELL_CHILD_QUOTE_BACKGROUND = 0;
inline constexpr int32_t VN_TRADE_SELL_CHILD_EXIT = 1;
inline constexpr int32_t VN_TRADE_SELL_CHILD_REQUEST_QUOTE = 2;
inline constexpr int32_t VN_TRADE_SELL_CHILD_SELL = 3;
inline constexpr int32_t VN_TRADE_SELL_CHILD_MSGBOX = 4;
inline constexpr int32_t VN_TRADE_SELL_CHILD_DETAIL = 5;
inline constexpr int32_t VN_TRADE_SELL_CHILD_INVENTORY = 6;
inline constexpr int32_t VN_TRADE_SELL_CHILD_HELP = 7;
inline constexpr int32_t VN_TRADE_SELL_CHILD_HELP_QUOTE = 8;
// Ids per price lookup request.
inline constexpr uint32_t VN_TRADE_LOOKUP_BLOCK = 16;

// ---------------------------------------------------------------------- rows
// Children beside the item row's.
inline constexpr int32_t VN_TRADE_ROW_CHILD_GOLD = 4;
inline constexpr int32_t VN_TRADE_ROW_CHILD_GOLD_LABEL = 5;    // list rows
inline constexpr int32_t VN_TRADE_ROW_CHILD_GOLD_UNKNOWN = 6;  // list rows
inline constexpr int32_t VN_TRADE_ROW_CHILD_QUANTITY = 7;      // sell list rows
// Row messages: the price (value; 0 = none given), the batch (value).
inline constexpr uint32_t VN_TRADE_ROW_MSG_PRICE = 77;
inline constexpr uint32_t VN_TRADE_ROW_MSG_BATCH = 78;
inline constexpr uint32_t VN_TRADE_SELL_ITEM_FLAG_STACKABLE = 0x80000;

// UI notifications of the character client the pages follow.
inline constexpr uint32_t VN_TRADE_MSG_PRICES = 0x100000b7;  // UiIntPairs {service, count, ids, prices}
inline constexpr uint32_t VN_TRADE_MSG_QUOTE = 0x100000bb;   // {u32 item, u32 price}

// Texts.
inline constexpr uint32_t VN_TRADE_TEXT_BUY = 964;
inline constexpr uint32_t VN_TRADE_TEXT_GOLD_LABEL = 1043;
inline constexpr uint32_t VN_TRADE_TEXT_QUANTITY = 1044;  // {whole batches}
inline constexpr uint32_t VN_TRADE_TEXT_SELL = 1045;
inline constexpr uint32_t VN_TRADE_TEXT_BUY_QUOTE = 1050;
inline constexpr uint32_t VN_TRADE_TEXT_BUY_HELP = 1051;
inline constexpr uint32_t VN_TRADE_TEXT_BUY_HELP_QUOTE = 1052;
inline constexpr uint32_t VN_TRADE_TEXT_BUY_ROW_LABEL = 1053;
inline constexpr uint32_t VN_TRADE_TEXT_BUY_ROW_UNKNOWN = 1054;
inline constexpr uint32_t VN_TRADE_TEXT_SELL_QUOTE = 1057;
inline constexpr uint32_t VN_TRADE_TEXT_SELL_HELP = 1058;
inline constexpr uint32_t VN_TRADE_TEXT_SELL_HELP_QUOTE = 1059;
inline constexpr uint32_t VN_TRADE_TEXT_SELL_ROW_LABEL = 1062;
inline constexpr uint32_t VN_TRADE_TEXT_SELL_ROW_UNKNOWN = 1063;
inline constexpr uint32_t VN_TRADE_TEXT_BUY_HELP_OWN = 99907;
inline constexpr uint32_t VN_TRADE_COLOR_LABEL = 0xFFFFEAB8;
inline constexpr uint32_t VN_TRADE_COLOR_ROW_LABEL = 0xFFA0A0A0;
inline constexpr uint32_t VN_TRADE_COLOR_SHORT = 0xFFFC423B;
inline constexpr uint32_t VN_TRADE_ERROR_GONE = 10;  // the trader no longer has the item

// The sell page's filter: non-zero hides the item from a trader kind.
uint32_t VnTradeSellFilter(uint32_t itemId, uint32_t traderKind);
// Whether a stock item shows under a profession button (0: no profession).
bool VnTradeProfessionShows(uint32_t itemProfession, uint32_t buttonProfession);

// The rows (create param: a pointer to {item id}; style 0x1000 detail).
int32_t VnTradeBuyItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnTradeSellItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
