/*
 * Turns the item messages of the game connection into changes of the item client's records and
 * into notices for the windows. Two lists describe the fields of each received and sent message,
 * and ItemCliMsgRegister hands the tables built from them to the message channel. An arriving
 * record goes through Recv to Apply, which updates state or broadcasts a notice, and then to the
 * handler set for its id. Market entries are gathered one message at a time in a pending list
 * until a closing message moves them into a numbered list of the current item context.
 */
#include "item/cli/itclimsg.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itcliint.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

// Field words as the message layer reads them: the low byte gives the kind and the bits from 8 up
// give a size, here 1, 2 or 4 bytes.
constexpr uint32_t U8 = 0x104, U16 = 0x204, U32 = 0x404, BLOCK = 0x6;
// The size here is a limit on elements, so Wstr(8) is 0x817 and U32List(3) is 0x32B.
constexpr uint32_t Wstr(uint32_t n) { return (n << 8) | 0x17; }
constexpr uint32_t U32List(uint32_t n) { return (n << 8) | 0x2B; }
constexpr uint32_t U16List(uint32_t n) { return (n << 8) | 0x1B; }
constexpr uint32_t Array(uint32_t n) { return (n << 8) | MSG_FIELD_STRUCT; }

// These nine fields fill words 1 to 9 of a record, in the order Basic reads them. Whatever follows
// in a message therefore starts at word 10.
#define ITEM_BASIC U32, U32, U8, U8, U16, U16, U8, U32, U32
// One row per message: its id, then its fields. The rows are expanded twice, into the field arrays
// and into g_itemRecvDefs, so both stay in step. In a received record each number takes a full
// 4-byte word whatever its declared width, and the word numbers in Apply depend on this; changing
// a row means changing its case there too.
#define ITEM_RECV_LIST(X)                                                                \
    X(312, U32, U16, U32)                                                                \
    X(313, U32)                                                                          \
    X(314, U32, U32)                                                                     \
    X(315, U32, U8, Wstr(8), Wstr(8), Wstr(8), Wstr(8))                                  \
    X(316, U32, U32)                                                                     \
    X(317, U32, Wstr(32))                                                                \
    X(318, U32, U32)                                                                     \
    X(319, U8, U32)                                                                      \
    X(320, U32, U16, U8)                                                                 \
    X(321, U16, U32, U16, U8)                                                            \
    X(322, U16, U8, U8, U16, U8, U32)                                                    \
    X(323, U16, U32)                                                                     \
    X(324, U16, U32)                                                                     \
    X(325, U16)                                                                          \
    X(326, U16, U16)                                                                     \
    X(327, U16, U8)                                                                      \
    X(328, U16)                                                                          \
    X(329, U16, U8, U16, U8, U32)                                                        \
    X(330, U16, U8, U32, U32)                                                            \
    X(331, U16, U8)                                                                      \
    X(332, U16, U16, U8)                                                                 \
    X(334, U16, U32, U16, U8)                                                            \
    X(335, U16, U8, U8)                                                                  \
    X(336, U16, U32)                                                                     \
    X(337, U16, U16)                                                                     \
    X(338, U16, U32)                                                                     \
    X(339, U16, U32)                                                                     \
    X(340, U16, U32)                                                                     \
    X(341, U16, U32, U32)                                                                \
    X(343, U16, U32, U16, U8)                                                            \
    X(344, U32, U8, U8)                                                                  \
    X(345, U32, U32)                                                                     \
    X(346, U32)                                                                          \
    X(347, U32, U32, U32, U32)                                                           \
    X(348, U8, U8)                                                                       \
    X(349, U32, U16)                                                                     \
    X(350, U32, U8)                                                                      \
    X(351, U32, U32)                                                                     \
    X(353, U32, U32)                                                                     \
    X(352, U16, Array(7), U8, U16, U8, U16, U16, U16, U16)                              \
    X(354, ITEM_BASIC)                                                                   \
    X(355, ITEM_BASIC)                                                                   \
    X(356, U32, U32, U32, Wstr(64), Array(64), U32)                                      \
    X(357, ITEM_BASIC, U32, U32, Wstr(64), Array(64), U32)                               \
    X(358, ITEM_BASIC, U32, U32, Wstr(64), Array(64), U32)                               \
    X(359, U16, U32, U32List(3), BLOCK)                                                  \
    X(360)                                                                               \
    X(361)                                                                               \
    X(362)                                                                               \
    X(363, U8)                                                                           \
    X(364, U16, U16)                                                                     \
    X(365, U8, U32)                                                                      \
    X(366, U16, U32, U32List(3), BLOCK)                                                  \
    X(367)                                                                               \
    X(368)                                                                               \
    X(369, U8)

// Rows for outgoing messages, expanded in the same way but without a receive function. The table
// follows the order of the rows, which is not strictly by id.
#define ITEM_SEND_LIST(X)                                                                \
    X(108, U32)                                                                          \
    X(109, U32, U32, U8)                                                                 \
    X(110, U32, U8, U16, U8)                                                             \
    X(111, U16)                                                                          \
    X(112, U32)                                                                          \
    X(113, U32, U32List(4), BLOCK)                                                       \
    X(114, U32, U8)                                                                      \
    X(115, U32, U32)                                                                     \
    X(116, U32, U32)                                                                     \
    X(117, U32, U32)                                                                     \
    X(118, U32, U32)                                                                     \
    X(119, U32)                                                                          \
    X(120, U8, Array(6), U8, U32)                                                        \
    X(121, U32, U16, U8)                                                                 \
    X(122, U16)                                                                          \
    X(123, U8, U8)                                                                       \
    X(124, U32, U32, U16, U8)                                                            \
    X(126, U16, U32, U32)                                                                \
    X(127)                                                                               \
    X(128)                                                                               \
    X(129)                                                                               \
    X(130, U8)                                                                           \
    X(131, U32, U32)                                                                     \
    X(134, U8, U32)                                                                      \
    X(135, U16, U32)                                                                     \
    X(136)                                                                               \
    X(137)                                                                               \
    X(138, U8)                                                                           \
    X(132, U32, U16, U8)                                                                 \
    X(133, U32)                                                                          \
    X(139, U8, U8)                                                                       \
    X(140, U16)                                                                          \
    X(141, U16, U16, U16List(4), BLOCK, U8, U8, U8)                                      \
    X(142, U8, U8, U8)

// Makes one array per message that begins with its id. __VA_OPT__ leaves out the comma for a
// message without fields, so row 360 becomes just {360}. The definition tables point into these
// arrays, which is why they have static lifetime.
#define ITEM_RECV_WORDS(id, ...) const uint32_t s_recv##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
#define ITEM_SEND_WORDS(id, ...) const uint32_t s_send##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
ITEM_RECV_LIST(ITEM_RECV_WORDS)
ITEM_SEND_LIST(ITEM_SEND_WORDS)

ItemMsgHandler s_handlers[ITEM_MSG_RECV_LAST + 1];
// Keeps the tables from being registered twice on the channel.
bool s_registered = false;

// One finished market list, with the tag that came in the message that closed it.
struct MarketList {
    std::vector<ItemMarketEntry> entries;
    uint32_t tag = 0;
};
// Market lists belong to the item context; kept per context here by slot.
struct Market {
    // Entries from message 347 wait here, because that message does not say which list they belong
    // to; message 348 does.
    std::vector<ItemMarketEntry> pending;
    // A slot stays null until its first takeover. The pointers are owning, so they must be deleted
    // by hand.
    MarketList *lists[ITEM_MARKET_LISTS] = {};
};

// Reads a 4-byte word by its index; word 0 is the message id. Copying the bytes avoids any demand
// on the record's alignment.
uint32_t W(const uint8_t *r, uint32_t word) {
    uint32_t v;
    memcpy(&v, r + 4 * word, 4);
    return v;
}

void Notify(uint32_t msg, const uint32_t *payload) { FrameBroadcastMsg(msg, payload, nullptr); }

// A one-word notice carries a zero word after its value: several windows
// share these ids with notices of two words (the bag removal names its item
// in word 1), and a reader of two words stays inside the payload.
void Notify1(uint32_t msg, uint32_t value) {
    const uint32_t payload[2] = {value, 0};
    Notify(msg, payload);
}

// Takes words 1 to 9; the casts match the widths given in ITEM_BASIC.
ItemCliBasic Basic(const uint8_t *r) {
    return ItemCliBasic{W(r, 1),          W(r, 2),          uint8_t(W(r, 3)), uint8_t(W(r, 4)), uint16_t(W(r, 5)),
                        W(r, 6),          uint8_t(W(r, 7)), W(r, 8),          W(r, 9)};
}

// Detail fields starting at word `at`: definition, quantity, name (64
// characters), modifier count and words.
void Detail(uint32_t item, const uint8_t *r, uint32_t at) {
    // Two words precede the name, and its 64 characters take 128 bytes. For message 356, with at =
    // 2, the name starts at byte 16, the count at byte 144 and the modifiers at byte 148. For 357
    // and 358, with at = 10, these are 48, 176 and 180.
    const auto *name = reinterpret_cast<const char16_t *>(r + 4 * (at + 2));
    const uint8_t *list = r + 4 * (at + 2) + 128;
    uint32_t count;
    memcpy(&count, list, 4);
    // The limit equals the Array(64) of the message rows, so a larger count would read beyond the
    // field. Only the detail is dropped: the basic part of a 357 or 358 has already been applied.
    if (count > 64) {
        LogMsgA(2, "Item message dropped: %u modifiers", count);
        return;
    }
    std::vector<uint32_t> words(count);
    // An empty vector may have a null data pointer, which must not be passed to memcpy even for
    // zero bytes.
    if (count)
        memcpy(words.data(), list + 4, 4 * count);
    ItemCliOnDetail(item, W(r, at), W(r, at + 1), name, words.data(), count);
}

Market &MarketGet();

// Replaces the whole content of a list with the pending entries, creating the list on first use.
// With nothing pending the list becomes empty. The caller must have checked that list is below
// ITEM_MARKET_LISTS.
void MarketTakeOver(uint32_t list, uint32_t tag) {
    Market &m = MarketGet();
    MarketList *&l = m.lists[list];
    if (!l)
        l = new MarketList;
    l->entries.clear();
    l->tag = 0;
    if (!m.pending.empty())
        l->entries.swap(m.pending);
    m.pending.clear();
    l->tag = tag;
    // Sent last, so that a window reading the list on this notice finds the new entries and tag.
    Notify1(UI_MSG_ITEM_MARKET_LIST, list);
}

// Zero on either side means no item. (7, 5) destroys 5, announces its deletion and then announces
// 7; (0, 5) only destroys. Equal ids must be caught first, since otherwise the item that stays
// would be destroyed.
void Replace353(uint32_t newItem, uint32_t oldItem) {
    if (newItem && newItem == oldItem) {
        Notify1(UI_MSG_ITEM_REPLACED_SAME, newItem);
        return;
    }
    // The deletion is announced only if ItemCliDestroy reports success.
    if (oldItem && ItemCliDestroy(oldItem))
        Notify1(UI_MSG_ITEM_DELETED, oldItem);
    if (newItem)
        Notify1(UI_MSG_ITEM_REPLACED_NEW, newItem);
}

// Applies one received record. Cases that touch item records call the item client, while the
// others only pass words on as notices.
void Apply(uint32_t id, const uint8_t *r) {
    switch (id) {
    case 313:
        Notify1(UI_MSG_ITEM_BOOK_CLOSE, W(r, 1));
        break;
    case 314: {
        uint32_t p[] = {W(r, 1), W(r, 2)};
        Notify(UI_MSG_ITEM_BOOK_OPEN, p);
        break;
    }
    case 315: {
        const char16_t *strings[4];
        // The strings begin after three words, at byte 12, and take 16 bytes each for 8
        // characters, so they lie at 12, 28, 44 and 60. The pointers lead into the record and last
        // no longer than it does.
        for (uint32_t i = 0; i < 4; ++i)
            strings[i] = reinterpret_cast<const char16_t *>(r + 12 + 16 * i);
        ItemCliOnBookPage(W(r, 1), W(r, 2), strings);
        break;
    }
    case 316:
        ItemCliOnQuantity(W(r, 1), W(r, 2));
        break;
    case 317:
        ItemCliOnExtraText(W(r, 1), reinterpret_cast<const char16_t *>(r + 8));
        break;
    case 318: {
        uint32_t file = W(r, 2);
        ItemCliOnFiles(W(r, 1), 1, &file);
        break;
    }
    case 319:
        // Only the value 3 leads to a notice; other values are ignored here but still reach the
        // handler.
        if (W(r, 1) == 3) {
            uint32_t p[] = {0, W(r, 2)};
            Notify(UI_MSG_ITEM_NOTICE_319, p);
        }
        break;
    case 344: {
        uint32_t p[] = {W(r, 1), W(r, 2), W(r, 3)};
        Notify(UI_MSG_ITEM_OFFER, p);
        break;
    }
    case 345:
        ItemCliOnOfferPrice(W(r, 1), W(r, 2));
        break;
    case 346:
        ItemCliOnOfferPriceClear(W(r, 1));
        break;
    case 347:
        // The last word is an age in seconds, stored as a point in time so that it stays correct
        // while the clock runs: at second 1000 an age of 40 is kept as 960.
        MarketGet().pending.push_back({W(r, 1), W(r, 2), W(r, 3), TimeGetSeconds() - W(r, 4)});
        break;
    case 348:
        // The number from the message indexes a fixed array, so it is checked before
        // MarketTakeOver uses it.
        if (W(r, 1) >= ITEM_MARKET_LISTS) {
            LogMsgA(2, "Item message 348 dropped: market list %u out of range", W(r, 1));
            break;
        }
        MarketTakeOver(W(r, 1), W(r, 2));
        break;
    case 312:
        ItemCliAssign(W(r, 1), W(r, 2), W(r, 3));
        break;
    case 349:
        ItemCliOnHandOver(W(r, 1), W(r, 2));
        break;
    case 364:
        ItemCliOnGive(W(r, 1), W(r, 2));
        break;
    case 350:
        ItemCliOnProfession(W(r, 1), uint8_t(W(r, 2)));
        break;
    case 351:
        // A refresh is announced only when both words name the same item and are not zero.
        if (W(r, 1) && W(r, 1) == W(r, 2))
            Notify1(UI_MSG_ITEM_REFRESH, W(r, 1));
        break;
    case 353:
        Replace353(W(r, 1), W(r, 2));
        break;
    case 354:
        ItemCliOnBasic(Basic(r));
        break;
    case 355:
    case 358:
        // If the id is already in use, its market entries are removed before the record is
        // replaced, so they cannot end up describing the new item.
        if (ItemCliValidate(W(r, 1)))
            ItemCliMarketRemoveItem(W(r, 1));
        // Both messages replace the record, but only 358 carries detail fields, and these are
        // applied only if the replacement was accepted.
        if (ItemCliOnReplace(Basic(r)) && id == 358)
            Detail(W(r, 1), r, 10);
        break;
    case 356:
        Detail(W(r, 1), r, 2);
        break;
    case 357: {
        // Announced after the detail update, so the windows read the new details.
        const int existed = ItemCliOnBasicUpdate(Basic(r));
        if (existed >= 0)
            Detail(W(r, 1), r, 10);
        if (existed > 0)
            ItemCliAnnounce(W(r, 1));
        break;
    }
    case 359:
    case 366: {
        // Words 1 and 2 are followed by words 4 to 6; word 3 is left out. Both messages share this
        // layout and differ only in the notice sent.
        uint32_t p[] = {W(r, 1), W(r, 2), W(r, 4), W(r, 5), W(r, 6)};
        Notify(id == 359 ? UI_MSG_ITEM_NOTICE_359 : UI_MSG_ITEM_NOTICE_366, p);
        break;
    }
    case 360:
        // There are no fields to pass on, so the payload is null and must not be read by the
        // receiver.
        Notify(UI_MSG_ITEM_NOTICE_360, nullptr);
        break;
    case 361:
        Notify(UI_MSG_ITEM_NOTICE_361, nullptr);
        break;
    case 362:
        Notify(UI_MSG_ITEM_NOTICE_362, nullptr);
        break;
    case 363:
        Notify1(UI_MSG_ITEM_NOTICE_363, W(r, 1));
        break;
    case 365: {
        uint32_t p[] = {W(r, 1), W(r, 2)};
        Notify(UI_MSG_ITEM_NOTICE_365, p);
        break;
    }
    case 367:
        Notify(UI_MSG_ITEM_NOTICE_367, nullptr);
        break;
    case 368:
        Notify(UI_MSG_ITEM_NOTICE_368, nullptr);
        break;
    case 369:
        Notify1(UI_MSG_ITEM_NOTICE_369, W(r, 1));
        break;
    default:
        // The bag messages are handled elsewhere in one function. Ids without a case outside these
        // numbers, such as 320, change nothing here and are left to their handler.
        if ((id >= 321 && id <= 343) || id == 352)
            ItemClient::BagApply(id, r);
        break;
    }
}

// The two excluded ids lie inside the range but have no row in ITEM_RECV_LIST. The upper bound
// also keeps an id inside s_handlers.
bool Known(uint32_t id) {
    return id >= ITEM_MSG_RECV_FIRST && id <= ITEM_MSG_RECV_LAST && id != 333 && id != 342;
}

int Recv(const void *record, void *) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    uint32_t id = W(r, 0);
    ASSERTMSG(Known(id), "item receive id");
    // State changes come before the handler runs, so a handler that queries the item client sees
    // the result of its own message.
    Apply(id, r);
    if (ItemMsgHandler handler = s_handlers[id])
        handler(record);
    return 1;
}

// The length counts the id word as well: row 313 has one field and length 2.
#define ITEM_RECV_DEF(id, ...) {s_recv##id, uint32_t(std::size(s_recv##id)), Recv},
#define ITEM_SEND_DEF(id, ...) {s_send##id, uint32_t(std::size(s_send##id))},

}  // namespace

// The table sizes are fixed by constants, so adding a row means raising the matching count; with
// too few, this does not compile.
const MsgRecvDef g_itemRecvDefs[ITEM_MSG_RECV_COUNT] = {ITEM_RECV_LIST(ITEM_RECV_DEF)};
const MsgSendDef g_itemSendDefs[ITEM_MSG_SEND_COUNT] = {ITEM_SEND_LIST(ITEM_SEND_DEF)};

namespace {
// Creates the market of the current context on first use, so the reference is valid even when no
// market message has arrived. The context holds it untyped, hence the cast.
Market &MarketGet() {
    ItemClient::Context *c = ItemClient::ContextGet();
    if (!c->market)
        c->market = new Market;
    return *static_cast<Market *>(c->market);
}
}  // namespace

void ItemClient::MarketFree(Context *c) {
    auto *m = static_cast<Market *>(c->market);
    if (!m)
        return;
    // Market has no destructor of its own, so its lists must be deleted before it.
    for (MarketList *l : m->lists)
        delete l;
    delete m;
    // Makes a second call harmless and lets MarketGet start afresh if the context is used again.
    c->market = nullptr;
}

// The entries stay owned by the list: a takeover, a removal or a clear can make the returned
// pointer invalid. An unknown or never filled list gives null with count and tag 0. An empty list
// may also give null, so callers should go by the count.
const ItemMarketEntry *ItemCliMarketGetList(uint32_t list, uint32_t *count, uint32_t *tag) {
    *count = 0;
    *tag = 0;
    if (list >= ITEM_MARKET_LISTS)
        return nullptr;
    const MarketList *l = MarketGet().lists[list];
    if (!l)
        return nullptr;
    *count = uint32_t(l->entries.size());
    *tag = l->tag;
    return l->entries.data();
}

// Deletes the existing lists and announces each one, then drops the pending entries.
void ItemCliMarketClear() {
    Market &m = MarketGet();
    for (uint32_t i = 0; i < ITEM_MARKET_LISTS; ++i) {
        if (!m.lists[i])
            continue;
        delete m.lists[i];
        // Cleared before the notice, so a window that reads the list in response gets null and not
        // freed memory.
        m.lists[i] = nullptr;
        Notify1(UI_MSG_ITEM_MARKET_LIST, i);
    }
    m.pending.clear();
    // clear() alone keeps the buffer, so this asks for the memory to be released too.
    m.pending.shrink_to_fit();
}

// Takes at most one entry for the item out of each list and announces only the lists that changed.
void ItemCliMarketRemoveItem(uint32_t itemId) {
    Market &m = MarketGet();
    for (uint32_t i = 0; i < ITEM_MARKET_LISTS; ++i) {
        MarketList *l = m.lists[i];
        if (!l)
            continue;
        for (size_t e = 0; e < l->entries.size(); ++e) {
            if (l->entries[e].a == itemId) {
                // The last entry fills the gap, so the order is not kept: removing 5 from 5, 6, 7
                // leaves 7, 6.
                l->entries[e] = l->entries.back();
                l->entries.pop_back();
                Notify1(UI_MSG_ITEM_MARKET_LIST, i);
                // Leaves the list right after the notice, so the inner loop does not go on over
                // entries a window may have changed.
                break;
            }
        }
    }
}

// There is one handler per id, so a new one replaces the old and null removes it.
void ItemCliMsgSetHandler(uint32_t id, ItemMsgHandler handler) {
    ASSERTMSG(Known(id), "item receive id");
    s_handlers[id] = handler;
}

void ItemCliMsgClearHandlers() { memset(s_handlers, 0, sizeof(s_handlers)); }

// Calls after the first do nothing until ItemCliMsgForgetRegistration resets the flag.
void ItemCliMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(ITEM_MSG_PROTOCOL, 0, g_itemSendDefs, ITEM_MSG_SEND_COUNT, g_itemRecvDefs, ITEM_MSG_RECV_COUNT);
}

// Only resets the flag, so that the next ItemCliMsgRegister registers the tables again; it removes
// nothing from the channel.
void ItemCliMsgForgetRegistration() { s_registered = false; }

// Feeds a record through the same path as one from the channel, handler included. The record must
// start with a known id, and param is not used.
int ItemCliMsgDispatch(const void *record, void *param) { return Recv(record, param); }

bool ItemCliMsgSend(const uintptr_t *dwords, uint32_t count) {
    return GcSendDwords(dwords, count);
}
