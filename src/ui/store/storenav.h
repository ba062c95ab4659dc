// The store's navigation bar (cart, checkout and exit buttons) with the cart
// drop-down hanging below it, and the cart list itself, which the checkout
// page shows in a compact form without buttons.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Messages of the navigation bar.
inline constexpr uint32_t STORE_NAV_MSG_CART_RECT = 71;   // out float[4] {x, y, width, height} of the cart button
inline constexpr uint32_t STORE_NAV_MSG_CLICK_EXIT = 72;  // runs the exit button again
inline constexpr uint32_t STORE_NAV_MSG_PULSE = 73;       // msg value: the cart button pulses (1) or not (0)

// Notifications the bar sends its parent.
inline constexpr int32_t STORE_NAV_NOTIFY_CHECKOUT = 70;
inline constexpr int32_t STORE_NAV_NOTIFY_EXIT = 71;

// Children of the bar.
enum : int32_t {
    STORE_NAV_CHILD_CART,
    STORE_NAV_CHILD_CHECKOUT,
    STORE_NAV_CHILD_EXIT,
    STORE_NAV_CHILD_LIST,
};

// The cart list's frame style bit choosing the compact form.
inline constexpr uint32_t STORE_CART_LIST_STYLE_COMPACT = 0x1000;

// Children of the cart list (1 and 2 in the full form only).
enum : int32_t {
    STORE_CART_LIST_CHILD_VIEW,
    STORE_CART_LIST_CHILD_CHECKOUT,
    STORE_CART_LIST_CHILD_CLOSE,
};

// Notifications the cart list sends its parent.
inline constexpr int32_t STORE_CART_LIST_NOTIFY_FILLED = 70;  // param 1 the cart has lines, 0 empty
inline constexpr int32_t STORE_CART_LIST_NOTIFY_CHECKOUT = 71;
inline constexpr int32_t STORE_CART_LIST_NOTIFY_CLOSE = 72;

// Messages of a cart row.
inline constexpr uint32_t STORE_CART_ROW_MSG_GET_ID = 70;        // out u32 store id
inline constexpr uint32_t STORE_CART_ROW_MSG_SET_QUANTITY = 71;  // msg value: quantity

// Children of a cart row.
enum : int32_t {
    STORE_CART_ROW_CHILD_REMOVE,
    STORE_CART_ROW_CHILD_QUANTITY,
    STORE_CART_ROW_CHILD_TITLE,
    STORE_CART_ROW_CHILD_PRICE,
    STORE_CART_ROW_CHILD_DIVIDER,
};

// CStoreNavBar: no create parameter.
int32_t CStoreNavBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// CStoreCartList: no create parameter; the cart comes from the store window
// (STORE_MSG_GET_CART), so it lives inside the store window only.
int32_t CStoreCartListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// CStoreCartRow: create parameter the store id (a value).
int32_t CStoreCartRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
