// The non-player service window: one tabbed page per service a non-player
// character offers. The game view opens it on a service description
// (0x100000b3) and hands every description to it as class message 70; the
// table below turns the description's service type into a page. Each page
// prepares one transaction, sends it through the character client and
// shows the server's answer; the helpers here are the protocol every page
// follows (the pending flag, error texts, success sounds).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlinstance.h"

struct UiDialogRecord;

// Service types: the index into the service table, and the type the
// character client's transactions and their result notifications carry.
inline constexpr uint32_t CHAR_TRANSACTION_ACCOUNT_NAME = 0;
inline constexpr uint32_t CHAR_TRANSACTION_BUY = 1;
inline constexpr uint32_t CHAR_TRANSACTION_COLLECT = 2;
inline constexpr uint32_t CHAR_TRANSACTION_CRAFT = 3;
inline constexpr uint32_t CHAR_TRANSACTION_CUSTOMIZE = 4;
inline constexpr uint32_t CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5;
inline constexpr uint32_t CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6;
inline constexpr uint32_t CHAR_TRANSACTION_NONE_7 = 7;  // no page
inline constexpr uint32_t CHAR_TRANSACTION_GUILD_REGISTER = 8;
inline constexpr uint32_t CHAR_TRANSACTION_GUILD_TABARD = 9;
inline constexpr uint32_t CHAR_TRANSACTION_LEARN_SKILL = 10;
inline constexpr uint32_t CHAR_TRANSACTION_SELL = 11;
inline constexpr uint32_t CHAR_TRANSACTION_TRADE_BUY = 12;
inline constexpr uint32_t CHAR_TRANSACTION_TRADE_SELL = 13;
inline constexpr uint32_t CHAR_TRANSACTION_UNLOCK_HERO = 14;
inline constexpr uint32_t CHAR_TRANSACTION_UNLOCK_ITEM = 15;
inline constexpr uint32_t CHAR_TRANSACTION_UNLOCK_SKILL = 16;
inline constexpr uint32_t CHAR_TRANSACTION_TYPES = 17;

// A service description, the data of 0x100000b3. Every word is a machine
// word (floats as their bit patterns, lists as pointers). It lives only
// while the notification is delivered: pages copy what they keep during
// their create message.
struct VnTabDesc {
    uintptr_t service;     // CHAR_TRANSACTION_*
    uintptr_t agent;       // the character offering the service
    uintptr_t value;       // customize price; guild registration and tabard cost
    uintptr_t firstOfNpc;  // 1 on the first description after a new character was named
    uintptr_t word[5];     // words 4-8: the type's payload (accessors below)
};

// The description the character client broadcast, as the window reads it.
VnTabDesc VnTabDescFromDialog(const UiDialogRecord &record);

// Payload accessors (word numbers of the whole description).
// Buy and craft (1, 3): word 4 price factor, 5 item count, 6 the item ids.
// Collect (2): word 4 the float 1.0, 5 reward count, 6 reward ids, 7 the
// request (coded text), 8 the trophy item (0 = none).
float VnTabDescPriceFactor(const VnTabDesc &desc);
uint32_t VnTabDescItemCount(const VnTabDesc &desc);
const uint32_t *VnTabDescItems(const VnTabDesc &desc);
const char16_t *VnTabDescCollectText(const VnTabDesc &desc);
uint32_t VnTabDescTrophy(const VnTabDesc &desc);
// Trader buy and sell (12, 13): word 4 trader kind, 5 batch quantity.
uint32_t VnTabDescTraderKind(const VnTabDesc &desc);
uint32_t VnTabDescBatch(const VnTabDesc &desc);
// The description of a page's create message: asserts a create param and
// the page's own type ("msg.createParam", "service.service == ...").
const VnTabDesc &VnTabDescFromCreate(const void *createMsg, uint32_t service);

// One row of the service table; proc is null for a type without a page.
struct VnServiceRow {
    FrameProc proc;
    uint32_t tabText;  // text id of the tab
};
// The row of a service type; null for a type of 17 or more.
const VnServiceRow *VnServiceGetRow(uint32_t service);

// ------------------------------------------------------------------ window
// Both dialog rows, "Vendor" (54) and "NPCInteract" (55), run this.
int32_t VnFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out);

inline constexpr int32_t VN_CHILD_PAGES = 0;  // the page control

// Class message of the window: data = const VnTabDesc * adds a page.
// Sent to the pages without data: the player switched tabs (pages holding a
// quote drop it).
inline constexpr uint32_t VN_MSG_ADD_PAGE = 70;
inline constexpr uint32_t VN_MSG_PAGE_SWITCHED = 70;

// A page raising this notification closes the whole window.
inline constexpr int32_t VN_NOTIFY_CLOSE = 6;

// Child notifications common to the pages.
inline constexpr int32_t VN_NOTIFY_PRESSED = 6;         // buttons; list views: param1 a forwarded row notification
inline constexpr int32_t VN_NOTIFY_CLEARED = 7;         // list view: selection cleared
inline constexpr int32_t VN_NOTIFY_SELECTED = 8;        // list view: param1 the row's child code (item id)
inline constexpr int32_t VN_NOTIFY_USABLE = 9;          // detail row: param1 0 or 1
inline constexpr int32_t VN_NOTIFY_PRICE_FACTOR = 10;   // item rows: param1 float * to fill
inline constexpr int32_t VN_ROW_NOTIFY_DOUBLE_CLICK = 8;  // forwarded row code: press the action button

// Texts.
inline constexpr uint32_t VN_TEXT_EXIT = 967;         // "BtnExit" / "BtnCancel"
inline constexpr uint32_t VN_TEXT_INVALID_AGENT = 3;  // title when the agent is gone

// ----------------------------------------------------- transaction protocol
inline constexpr uint32_t VN_MSG_TRANSACTION_FAILED = 0x100000b4;  // {u32 service, u32 error}
inline constexpr uint32_t VN_MSG_TRANSACTION_DONE = 0x100000b9;    // {u32 service}

// Page flag bits where a page has both (else the page picks its own bit).
inline constexpr uint32_t FLAG_TRANSACTION_CONFIRMING = 0x1;
inline constexpr uint32_t FLAG_TRANSACTION_ISSUED = 0x2;

// Success sounds (coded archive references).
enum VnSound : uint32_t {
    VN_SOUND_PURCHASE = 0,  // buy, learn skill, trader buy and sell, item and skill unlock
    VN_SOUND_COLLECT = 1,   // collect, craft
    VN_SOUND_SELL = 2,
    VN_SOUND_CUSTOMIZE = 3,
};
const char16_t *VnSoundFile(VnSound sound);
uint32_t VnSoundFileId(VnSound sound);  // 144759 + sound
void VnPlaySound(VnSound sound);

// Text id of a transaction error for a service type.
uint32_t VnTransactionErrorTextId(uint32_t error, uint32_t service);

// Registers a page for the two result notifications (on its create).
void VnTransactionRegister(FrameId page);

// Issuing: after the page called the character client it marks the
// transaction pending and disables its action button (0: none). Asserts
// that none was pending ("!(m_flags & FLAG_TRANSACTION_ISSUED)").
void VnTransactionIssue(uint32_t *flags, uint32_t issuedBit, FrameId actionButton);

// What a result notification means to a page.
enum VnAnswer : uint32_t {
    VN_ANSWER_NONE = 0,    // not a result, another page's type, or nothing pending
    VN_ANSWER_FAILED = 1,  // this page's transaction failed: *error holds the code
    VN_ANSWER_DONE = 2,    // this page's transaction was carried out
};
// Reads a registered notification (msgId, data) for the page of `service`
// whose pending bit is issuedBit of *flags; clears the bit on an answer.
VnAnswer VnTransactionTakeAnswer(uint32_t msgId, const void *msg, uint32_t service, uint32_t *flags,
                                 uint32_t issuedBit, uint32_t *error);
// The failure's message box at the page's child code: destroys one still
// shown there and opens one with the error's text.
FrameId VnTransactionShowError(FrameId page, int32_t childCode, uint32_t service, uint32_t error);
// A page's answer to its transaction, when msg is one: a failure shows its
// error box at errorChild, a success plays `sound`, and either way
// `refresh` brings the page's buttons up to date. True when it was one.
template <class Refresh> bool VnTransactionFinish(FrameId page, int32_t errorChild, uint32_t service, VnSound sound,
                                                  uint32_t msgId, const void *msg, uint32_t *flags, uint32_t issuedBit,
                                                  Refresh refresh) {
    uint32_t error = 0;
    switch (VnTransactionTakeAnswer(msgId, msg, service, flags, issuedBit, &error)) {
    case VN_ANSWER_FAILED:
        VnTransactionShowError(page, errorChild, service, error);
        refresh();
        return true;
    case VN_ANSWER_DONE:
        VnPlaySound(sound);
        refresh();
        return true;
    default:
        return false;
    }
}

// A service page's procedure: broadcasts go to the page while it exists
// (its OnBroadcast), a switch of tabs keeps nothing, the rest is the page's.
template <class Page> int32_t VnPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<Page>(hdr, msg))
        return 1;
    if (hdr->msgId == VN_MSG_PAGE_SWITCHED)
        return 0;
    return UiCtlInstanceProc<Page>(hdr, msg, out);
}

// ------------------------------------------------------------ page layout
// Pages place their children by the top edge (frames grow upward from the
// page's bottom); negative sizes count as 0 and a missing child is skipped.
struct VnPagePlacer {
    float pageHeight;
    void operator()(FrameId child, float x, float top, float w, float h) const;
};
// The page's action and exit buttons in its bottom corners, both as wide as
// the wider of them (at least minWidth); returns the buttons' width and
// height.
FrameSize VnPagePlaceButtons(const VnPagePlacer &place, FrameId action, FrameId exit, float width, float minWidth);
// A shown child at its preferred height just above `bottom` (counted from
// the page's foot); returns the bottom above it and a gap. A hidden or missing child
// takes no room.
float VnPagePlaceAbove(const VnPagePlacer &place, FrameId child, float width, float bottom, float gap);

// A list's item notice forwarding a row's double click: the page presses
// its action.
bool VnRowAsksAction(const FrameMsgNotify *n);
// The page asks its window to close.
void VnPageClose(FrameId page);
// The longest name a player types back to confirm one (an account or a
// guild's alliance): names match over this many characters.
inline constexpr uint32_t VN_NAME_CHARS = 20;
// Whether a typed name equals a name over their first VN_NAME_CHARS.
bool VnNameMatches(const char16_t *typed, const char16_t *name);

// ------------------------------------------------------------------ pages
// The service pages (one procedure per service type, create param = const
// VnTabDesc *).
int32_t VnBuyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnSellProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnCollectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnCraftProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnCustomizeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnTradeBuyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnTradeSellProc(const FrameMsgHdr *hdr, const void *msg, void *out);
