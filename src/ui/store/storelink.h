// The payment account choice page: log in with an existing payment account
// (name and password here) or create a new one.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Messages of the page.
inline constexpr uint32_t STORE_LINK_MSG_CLEAR_PASSWORD = 70;
inline constexpr uint32_t STORE_LINK_MSG_GET_LOGIN = 71;  // out StorePaymentLoginRecord *

// Notifications to the store window.
inline constexpr int32_t STORE_LINK_NOTIFY_FILLED = 6;  // param 1 both fields hold text
inline constexpr int32_t STORE_LINK_NOTIFY_CHOICE = 7;  // param 1 existing account, 0 new

// Children of the page.
enum : int32_t {
    STORE_LINK_CHILD_PANEL,
    STORE_LINK_CHILD_EXISTING,
    STORE_LINK_CHILD_NEW,
    STORE_LINK_CHILD_NAME,
    STORE_LINK_CHILD_PASSWORD,
    STORE_LINK_CHILD_PICTURE,
    STORE_LINK_CHILD_HEADING,
};

// What the edits let the player type: the record's field sizes less the
// terminator.
inline constexpr uint32_t STORE_LINK_NAME_CHARS = 35;
inline constexpr uint32_t STORE_LINK_PASSWORD_CHARS = 15;

// CStoreLinkPage: no create parameter.
int32_t CStoreLinkPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
