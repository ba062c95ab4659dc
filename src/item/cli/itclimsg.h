// The item protocol on the game connection: the wire format of the item
// messages (receive 312-369, send 108-142), the item changes and notices they
// carry, and the market lists. Messages whose owners are not built yet reach
// the handler set for their id (accepted without effect until then).
// Fields that index a table are checked first; a bad one drops the message
// with the log line "Item message N dropped: ..."; the connection goes on.
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t ITEM_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t ITEM_MSG_RECV_FIRST = 312;
inline constexpr uint32_t ITEM_MSG_RECV_LAST = 369;
inline constexpr uint32_t ITEM_MSG_RECV_COUNT = 56;
inline constexpr uint32_t ITEM_MSG_SEND_COUNT = 34;
inline constexpr uint32_t ITEM_MARKET_LISTS = 6;

inline constexpr uint32_t UI_MSG_ITEM_NOTICE_319 = 0x100000e8;
inline constexpr uint32_t UI_MSG_ITEM_BOOK_CLOSE = 0x100000f1;
inline constexpr uint32_t UI_MSG_ITEM_BOOK_OPEN = 0x100000f2;
inline constexpr uint32_t UI_MSG_ITEM_MARKET_LIST = 0x100000f3;
inline constexpr uint32_t UI_MSG_ITEM_REFRESH = 0x100000f5;
inline constexpr uint32_t UI_MSG_ITEM_REPLACED_NEW = 0x100000f6;
inline constexpr uint32_t UI_MSG_ITEM_DELETED = 0x100000f7;
inline constexpr uint32_t UI_MSG_ITEM_REPLACED_SAME = 0x100000f9;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_359 = 0x100000fb;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_360 = 0x100000fc;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_361 = 0x100000fd;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_362 = 0x100000fe;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_363 = 0x100000ff;
inline constexpr uint32_t UI_MSG_ITEM_OFFER = 0x10000101;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_366 = 0x10000106;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_365 = 0x10000107;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_367 = 0x10000108;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_368 = 0x10000109;
inline constexpr uint32_t UI_MSG_ITEM_NOTICE_369 = 0x1000010a;

extern const MsgSendDef g_itemSendDefs[ITEM_MSG_SEND_COUNT];
extern const MsgRecvDef g_itemRecvDefs[ITEM_MSG_RECV_COUNT];

// A handler of a received id, given the unpacked record; it runs after the
// item client's own effect of that message, if any.
using ItemMsgHandler = void (*)(const void *record);
void ItemCliMsgSetHandler(uint32_t id, ItemMsgHandler handler);
void ItemCliMsgClearHandlers();

void ItemCliMsgRegister();
void ItemCliMsgForgetRegistration();
int ItemCliMsgDispatch(const void *record, void *param);

// Sends an item message given as values (id, then one value per field;
// strings and lists as pointers) on the game connection; false without one.
bool ItemCliMsgSend(const uintptr_t *dwords, uint32_t count);

// A market list: entries of four words {a, b, c, time}; null when the list
// slot is empty.
struct ItemMarketEntry {
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t time;
};
const ItemMarketEntry *ItemCliMarketGetList(uint32_t list, uint32_t *count, uint32_t *tag);
// Reset and item replacement: see the item client.
void ItemCliMarketClear();
void ItemCliMarketRemoveItem(uint32_t itemId);
