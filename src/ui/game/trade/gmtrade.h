// The trade window: the invitation prompt of a player who asks to trade,
// then the window that walks the player through offering items and gold,
// submitting, accepting and completing. Every step is one request to the
// trade client; the window waits for the server's answer with its controls
// disabled, and it never closes on a click alone: it asks the server to
// cancel and closes when the server confirms.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children.
inline constexpr int32_t GM_TRADE_CHILD_MODIFY = 0;
inline constexpr int32_t GM_TRADE_CHILD_CANCEL = 1;
inline constexpr int32_t GM_TRADE_CHILD_ACCEPT = 2;
inline constexpr int32_t GM_TRADE_CHILD_PARTNER_OFFER = 3;
inline constexpr int32_t GM_TRADE_CHILD_PARTNER_STATUS = 4;
inline constexpr int32_t GM_TRADE_CHILD_WARN_CHANGED = 5;
inline constexpr int32_t GM_TRADE_CHILD_PLAYER_OFFER = 6;
inline constexpr int32_t GM_TRADE_CHILD_CART_PARTNER = 7;
inline constexpr int32_t GM_TRADE_CHILD_CART_PLAYER = 8;
inline constexpr int32_t GM_TRADE_CHILD_GOLD_PARTNER = 9;
inline constexpr int32_t GM_TRADE_CHILD_GOLD_PLAYER = 10;
inline constexpr int32_t GM_TRADE_CHILD_CONFIRM = 11;
inline constexpr int32_t GM_TRADE_CHILD_PROMPT = 12;
inline constexpr int32_t GM_TRADE_CHILD_DECLINE = 13;
inline constexpr int32_t GM_TRADE_CHILD_VIEW = 14;

enum GmTradeState : uint32_t {
    TRADE_STATE_NONE = 0,  // the invitation prompt
    TRADE_STATE_OFFERING = 1,
    TRADE_STATE_SUBMITTED = 2,
    TRADE_STATE_ACCEPTED = 3,
    TRADE_STATE_COMPLETING = 4,
    TRADE_STATE_CLOSING = 5,
};

enum GmTradeTransaction : uint32_t {
    TRADE_TRANSACT_NONE = 0,
    TRADE_TRANSACT_CANCEL = 1,
    TRADE_TRANSACT_ACCEPT = 2,
    TRADE_TRANSACT_UNACCEPT = 3,
    TRADE_TRANSACT_ADD_ITEM = 4,
    TRADE_TRANSACT_REMOVE_ITEM = 5,
    TRADE_TRANSACT_SUBMIT = 6,
    TRADE_TRANSACT_UNSUBMIT = 7,
};

// Partner flags.
inline constexpr uint32_t PARTNER_OFFER_CHANGED = 0x1;
inline constexpr uint32_t PARTNER_OFFER_SUBMITTED = 0x2;

// Class messages: click the prompt's View; out u32 1 when past the prompt
// (the game view hides its trade button then); out u32 the partner.
inline constexpr uint32_t GM_TRADE_MSG_VIEW = 70;
inline constexpr uint32_t GM_TRADE_MSG_BUSY = 71;
inline constexpr uint32_t GM_TRADE_MSG_PARTNER = 72;

// Notifications to the parent: a trade window (not a prompt) closed; the
// player took up an invitation.
inline constexpr int32_t GM_TRADE_NOTIFY_CLOSED = 6;
inline constexpr int32_t GM_TRADE_NOTIFY_VIEWED = 7;

// Texts.
inline constexpr uint32_t GM_TRADE_TEXT_NO_NAME = 3;
inline constexpr uint32_t GM_TRADE_TEXT_LINE_BREAK = 2;
inline constexpr uint32_t GM_TRADE_TEXT_LIST_SEPARATOR = 9;
inline constexpr uint32_t GM_TRADE_TEXT_DECLINE = 19;
inline constexpr uint32_t GM_TRADE_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_TRADE_TEXT_YES = 25;
inline constexpr uint32_t GM_TRADE_TEXT_NO = 26;
inline constexpr uint32_t GM_TRADE_TEXT_ACCEPT = 35;
inline constexpr uint32_t GM_TRADE_TEXT_TITLE = 1099;         // {name}
inline constexpr uint32_t GM_TRADE_TEXT_RECEIVED = 1100;      // {name, list}
inline constexpr uint32_t GM_TRADE_TEXT_GIVEN = 1101;         // {name, list}
inline constexpr uint32_t GM_TRADE_TEXT_CHANGE_OFFER = 1102;
inline constexpr uint32_t GM_TRADE_TEXT_PARTNER_EVENT = 1103; // {name}
inline constexpr uint32_t GM_TRADE_TEXT_PARTNER_OFFER = 1104; // {name}
inline constexpr uint32_t GM_TRADE_TEXT_PARTNER_CHANGED = 1105;  // {name, count}
inline constexpr uint32_t GM_TRADE_TEXT_PLAYER_OFFER = 1106;
inline constexpr uint32_t GM_TRADE_TEXT_SUBMIT = 1107;
inline constexpr uint32_t GM_TRADE_TEXT_PROMPT = 1108;        // {name}
inline constexpr uint32_t GM_TRADE_TEXT_VIEW = 1109;
inline constexpr uint32_t GM_TRADE_TEXT_RISKY_ITEMS = 1110;   // {list}
inline constexpr uint32_t GM_TRADE_TEXT_CLOSED = 1113;
inline constexpr uint32_t GM_TRADE_TEXT_WARN_CHANGED = 40466;
inline constexpr uint32_t GM_TRADE_TEXT_PARTNER_MODIFYING = 73528;  // {name, count}
inline constexpr uint32_t GM_TRADE_TEXT_BOUND_ITEMS = 77619;  // {list}
inline constexpr uint32_t GM_TRADE_TEXT_CONFIRM_QUESTION = 77620;

// Chat channel of the trade reports.
inline constexpr uint32_t GM_TRADE_CHAT_CHANNEL = 10;
// Item-data flags: the name carries the quantity; the item is bound to
// whoever owns it (the accept check asks about it).
inline constexpr uint32_t GM_TRADE_ITEM_FLAG_COUNTED = 0x80000;
inline constexpr uint32_t GM_TRADE_ITEM_FLAG_BOUND = 0x40000000;
// Sounds (archive file ids).
inline constexpr uint32_t GM_TRADE_SOUND_CANCEL = 134907;
inline constexpr uint32_t GM_TRADE_SOUND_COMPLETE = 134909;

inline constexpr float GM_TRADE_BUTTON_MIN_WIDTH = 100;
inline constexpr float GM_TRADE_ROW_HEIGHT = 14;

// The create record (the create parameter points to it).
struct GmTradeCreate {
    uint32_t incoming;  // 1: the invitation prompt
    uint32_t partner;   // player id
};

int32_t GmTradeProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The state of the trade window made as `frame` (TRADE_STATE_NONE when
// it is none) and its pending request.
uint32_t GmTradeGetState(FrameId frame);
uint32_t GmTradeGetTransaction(FrameId frame);
