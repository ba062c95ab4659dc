// The store's private broadcasts. Character creation gives other meanings
// to the same numbers, so only frames of the store register for them. A
// number (store id, file id, index, flag) travels in the msg argument itself
// (FrameMsgValue); records travel by pointer.
#pragma once
#include <cstdint>

enum : uint32_t {
    STORE_MSG_ITEM_ADDED = 0x20000000,        // store id: a new cart line
    STORE_MSG_CATEGORY_SHOWN = 0x20000001,    // catalogue page index
    STORE_MSG_PURCHASE_DONE = 0x20000002,     // 1 succeeded, 0 failed
    STORE_MSG_STORE_RESET = 0x20000003,       // none
    STORE_MSG_GET_CART = 0x20000004,          // out: StoreShopCart *
    STORE_MSG_GET_CATEGORY = 0x20000005,      // out: catalogue page index
    STORE_MSG_FILE_READY = 0x20000006,        // file id
    STORE_MSG_SELECT_PRODUCT = 0x20000007,    // store id
    STORE_MSG_BUY_NOW = 0x20000008,           // store id
    STORE_MSG_PHONE_SUBMIT = 0x20000009,      // none
    STORE_MSG_ITEM_REMOVED = 0x2000000a,      // store id, or -1 after a clear
    STORE_MSG_QUANTITY_CHANGED = 0x2000000b,  // StoreQuantityMsg *
    STORE_MSG_SHOW_CATEGORY = 0x2000000c,     // catalogue page index
    STORE_MSG_SHOW_PROMO = 0x2000000d,        // none
    STORE_MSG_VARIANT_SWITCHED = 0x2000000e,  // StoreVariantMsg *
    STORE_MSG_REGION_SWITCHED = 0x2000000f,   // none
    STORE_MSG_LINK_RESET = 0x20000010,        // none
};

struct StoreQuantityMsg {
    uint32_t storeId;
    uint32_t quantity;
};

struct StoreVariantMsg {
    uint32_t oldId;
    uint32_t newId;
};
