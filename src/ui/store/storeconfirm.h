// The purchase confirmation page: the result's number, the order totals and
// two buttons, back to shopping (notification 7) and close (6).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

enum : int32_t {
    STORE_CONFIRM_CHILD_SHOP = 0,
    STORE_CONFIRM_CHILD_CLOSE = 1,
    STORE_CONFIRM_CHILD_TEXT = 2,
    STORE_CONFIRM_CHILD_TOTALS = 3,
};
// Message 70: const StoreOrderTotals * in msg.
inline constexpr uint32_t STORE_CONFIRM_MSG_RESULT = 70;

int32_t StoreConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out);
