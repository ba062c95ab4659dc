// The in-game store: one full-screen window (child 4 of the Game frame) that
// owns the shopping cart, the page machine of its eleven states with their
// child pages and wizard buttons, the store's server requests and replies,
// and the backdrop, colour and music that follow the product shown.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/store/storemsg.h"

// The frame's create parameter (a pointer to it).
struct StoreCreateRecord {
    uint32_t openArg;
    uint32_t promoFlags;
    uint32_t openOnPromo;
};

inline constexpr uint32_t STORE_STATES = 11;
inline constexpr uint32_t STORE_STATE_CHECKOUT = 0;
inline constexpr uint32_t STORE_STATE_CONFIRM = 1;
inline constexpr uint32_t STORE_STATE_CREATE_LOGIN = 2;
inline constexpr uint32_t STORE_STATE_CREATE_NEW = 3;
inline constexpr uint32_t STORE_STATE_LINK_NEW = 4;
inline constexpr uint32_t STORE_STATE_LINK_LOGIN = 5;
inline constexpr uint32_t STORE_STATE_PHONE_PAYMENT = 6;
inline constexpr uint32_t STORE_STATE_PROMO = 7;
inline constexpr uint32_t STORE_STATE_START = 8;
inline constexpr uint32_t STORE_STATE_STORE_START = 9;
inline constexpr uint32_t STORE_STATE_STORE_LAST = 10;
// A next link one past the last state: enables the Next-type button, whose
// click sends a request instead of moving on.
inline constexpr int32_t STORE_NEXT_REQUEST = 11;

inline constexpr uint32_t STORE_PAYMENT_NONE = 0;
inline constexpr uint32_t STORE_PAYMENT_PENDING = 1;
inline constexpr uint32_t STORE_PAYMENT_LINKED = 2;

// Child codes: the page table's rows, then the window's own children.
enum : int32_t {
    STORE_CHILD_BTN_CANCEL,
    STORE_CHILD_BTN_NEXT,
    STORE_CHILD_BTN_PREV,
    STORE_CHILD_BTN_SHOP_PREV,
    STORE_CHILD_CATEGORIES,
    STORE_CHILD_CHECKOUT,
    STORE_CHILD_CHECKOUT_NEXT,
    STORE_CHILD_CONFIRM,
    STORE_CHILD_CREATE_LOGIN,
    STORE_CHILD_CREATE_NEW,
    STORE_CHILD_NEW_NEXT,
    STORE_CHILD_LINK_EXISTING,
    STORE_CHILD_LOGIN_NEXT,
    STORE_CHILD_LOGO,
    STORE_CHILD_PHONE_PAYMENT,
    STORE_CHILD_PROMO,
    STORE_CHILD_NAV_BAR,
    STORE_CHILD_START_PAGE,
    STORE_CHILD_STORE,
    STORE_CHILD_TOP_BAR,
    STORE_CHILD_WARNING,
    STORE_PAGE_ROWS,
    STORE_CHILD_LEAVE_QUESTION = 22,
    STORE_CHILD_WAIT_PURCHASE = 23,
    STORE_CHILD_WAIT_ACCOUNT = 24,
    STORE_CHILD_NET_WAIT = 25,
    STORE_CHILD_CHECKOUT_NOTICE = 26,
    STORE_CHILD_ERROR_OPEN = 27,
    STORE_CHILD_ERROR_CATALOGUE = 28,
    STORE_CHILD_ERROR_PURCHASE = 29,
    STORE_CHILD_ERROR_11 = 30,
    STORE_CHILD_ERROR_PHONE = 31,
};


// Page messages the window sends to its pages.
inline constexpr uint32_t STORE_PAGE_MSG_70 = 70;
inline constexpr uint32_t STORE_PAGE_MSG_71 = 71;
inline constexpr uint32_t STORE_PAGE_MSG_72 = 72;
inline constexpr uint32_t STORE_PAGE_MSG_73 = 73;

// Music played while the store is closed and for the themes.
inline constexpr int32_t STORE_MUSIC_MODE = 4;
inline constexpr uint32_t STORE_MUSIC_CLOSED = 0xF1145736;

int32_t StoreWndProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Small page procedures of the window.
int32_t StoreBtnCheckoutNextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreLogoProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreTopBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreWarningProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Theme of a store id (0-99): false when the id has none.
struct StoreTheme {
    uint32_t backdrop;
    float colour[3];
    uint32_t music;
};
bool StoreThemeFind(uint32_t storeId, StoreTheme *theme);

// For tests: the window's page machine and payment state.
struct StoreWndView {
    uint32_t state;
    int32_t next;
    int32_t back;
    uint32_t paymentState;
    uint32_t selectedStoreId;
    uint32_t buyNow;
    uint32_t loginReady;
    uint32_t backdrop;  // the backdrop whose fade target is 1
    float colourTarget[3];
    float colour[3];
    float backdropFade[5];
};
// Class message of the window: out StoreWndView *.
inline constexpr uint32_t STORE_WND_MSG_GET_VIEW = 90;
bool StoreWndGetView(FrameId frame, StoreWndView *view);
