/*
 * Runs the window for a trade with another player, from the incoming-request prompt through
 * offering, submitting and accepting to the final chat lines. Player input arrives through
 * OnNotify, and trade client events arrive as broadcasts through GmTradeProc into OnBroadcast.
 * m_tradeState says how far the player's own side has come, while m_tradeTransaction holds the
 * single request awaiting an answer. Issue sends a request and locks the controls;
 * GmTradeFinishTransaction applies the answer, works on queued withdrawals and unlocks them. The
 * partner's side is kept separately in m_partnerFlags and redrawn from the trade client's copy of
 * the offer. The dialog destroys its own frame in GmTradeClose or Complete, so nothing may use its
 * members after those calls.
 */
#include "ui/game/trade/gmtrade.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "comm/commcli.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliname.h"
#include "trade/cli/trdcliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltextshy.h"
#include "ui/controls/uictltip.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/trade/gmtradecart.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t STYLE_BUTTON = 0x20300;
constexpr uint32_t STYLE_TEXT = 0x20300;
constexpr uint32_t STYLE_TIP_TEXT = 0x24300;
constexpr uint32_t STYLE_CART_PARTNER = 0x1300;
constexpr uint32_t STYLE_CART_PLAYER = 0x300;
constexpr uint32_t STYLE_GOLD_PARTNER = 0x80300;
constexpr uint32_t STYLE_GOLD_EDIT = 0x4300;
constexpr uint32_t STYLE_CONFIRM = 0x294030;
constexpr uint32_t STYLE_PROMPT = 0x40300;

// Opaque red in alpha, red, green, blue order: alpha is FF and red is FC.
constexpr uint32_t WARN_ARGB = 0xFFFC423B;
constexpr uint32_t WARN_FONT_FLAGS = 8;
constexpr int32_t WARN_LAYER = 1;
constexpr uint32_t TEXT_NONE = 1;
constexpr uint32_t NAME_FORM_SHORT = 0;
// Offer lists use this form for items without the counted flag and the next one for items with it;
// the short form above serves the confirmation box.
constexpr uint32_t NAME_FORM_PLAIN = ITEM_NAME_COLOR;
constexpr uint32_t NAME_FORM_COUNTED = ITEM_NAME_COUNTED | ITEM_NAME_QUANTITY | ITEM_NAME_COLOR;

// OnBroadcast has a case for each of these. A new case there also needs its id here, since
// OnCreate registers the frame from this list.
constexpr uint32_t BROADCASTS[] = {
    UI_MSG_TRADE_ENDED,        UI_MSG_TRADE_FLAGS,          UI_MSG_TRADE_CLOSED,
    UI_MSG_TRADE_PARTNER_EVENT, UI_MSG_TRADE_PARTNER_CLEARED, UI_MSG_TRADE_STATUS_3,
    UI_MSG_TRADE_OFFER_COUNT,  UI_MSG_TRADE_REQUEST_REFUSED, UI_MSG_TRADE_REQUEST_DONE,
};

// A view of one side's offer as the trade client reports it. The item array is borrowed: nothing
// here frees it, and it is fetched anew for each use rather than kept in the dialog.
struct Offer {
    uint32_t gold = 0;
    uint32_t count = 0;
    const TradeItem *items = nullptr;
};

// Guarantees that a non-zero count comes with an item array, so callers can loop up to count
// without testing the pointer. The gold is kept even when the item count is dropped.
Offer PartnerOffer() {
    Offer o;
    TradeCliGetPartnerOffer(&o.gold, &o.count, &o.items);
    if (o.count && !o.items) {
        LogMsgA(2, "Trade window: partner offer of %u items without its list", o.count);
        o.count = 0;
    }
    return o;
}

// Gives the same guarantee as PartnerOffer for the player's own side, but without a log line.
Offer PlayerOffer() {
    Offer o;
    TradeCliGetOwnOffer(&o.gold, &o.count, &o.items);
    if (o.count && !o.items)
        o.count = 0;
    return o;
}

// Item ids come from the server: the item client asserts on ids it does not
// know, and names need the item's full detail.
bool ItemDetailed(uint32_t itemId) {
    return ItemCliValidate(itemId) && ItemCliItemIsDetailHigh(itemId);
}

// An unknown id yields 0, which callers read as neither bound nor counted. Validation has to come
// first because the lookup result is dereferenced at once.
uint32_t ItemFlags(uint32_t itemId) {
    return ItemCliValidate(itemId) ? ItemCliGetItemData(itemId)->flags : 0;
}

// The item's coded name into `name`; text 3 for an item the client cannot
// name.
const char16_t *ItemName(uint32_t itemId, uint32_t form, uint32_t quantity, std::u16string *name) {
    // The result may point into *name, so the caller's string has to outlive its use. When the
    // item is unknown *name stays empty, provided it came in empty, and that is what selects the
    // fallback text.
    if (ItemDetailed(itemId))
        *name = ItemCliItemGetName(itemId, form, quantity);
    else
        LogMsgA(2, "Trade window: item %u unknown", itemId);
    return name->empty() ? TextEncodeId(GM_TRADE_TEXT_NO_NAME) : name->c_str();
}

// Appends `coded` to a list, separated by the text `separator`.
void ListAppend(TArray<char16_t> *list, const char16_t *coded, uint32_t separator) {
    // The separator goes in front of every entry but the first, so A and B give "A, separator, B"
    // with nothing trailing.
    if (list->Count())
        TextAppendIdTo(list, separator);
    TextAppendCodedTo(list, coded);
}

class GmTradeDialog;
// Lets GmTradeGetState and GmTradeGetTransaction reach a dialog from its frame id alone. An entry
// lives from OnCreate to OnDestroy, and the pointers are not owned by the map.
std::map<FrameId, GmTradeDialog *> s_open;

class GmTradeDialog : public CUiCtlInstance {
public:
    // Opens in one of two forms: an incoming request shows the prompt and stays in
    // TRADE_STATE_NONE, anything else starts at once as a full window in the offering state. A
    // missing create record counts as partner 0 and not incoming, so it also takes the second
    // path.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        s_open[id] = this;
        // The message's first word holds the address of the create record, hence the read through
        // a uintptr_t before the cast.
        const auto *record = reinterpret_cast<const GmTradeCreate *>(*static_cast<const uintptr_t *>(msg));
        if (!record)
            LogMsgA(2, "Trade window: made without its create record");
        m_partner = record ? record->partner : 0;
        const char16_t *name = CharCliPlayerGetCharName(m_partner);
        if (name && *name) {
            // Two copies are needed because the cleaning below edits its buffer in place, and the
            // uncleaned spelling must survive for the comparison.
            m_rawName = name;  // the trade client compares chat senders with it
            m_name = name;
            TextCleanLiteral(m_name.data());
        } else {
            LogMsgA(2, "Trade window: partner %u has no name", m_partner);
        }
        for (const uint32_t msgId : BROADCASTS)
            FrameRegisterMsg(id, msgId);
        if (record && record->incoming) {
            m_tradeState = TRADE_STATE_NONE;
            CtlTextSetCodedText(FrameCreate(id, STYLE_PROMPT, GM_TRADE_CHILD_PROMPT, CtlTextProc, 0, nullptr),
                                Named(GM_TRADE_TEXT_PROMPT));
            Button(GM_TRADE_CHILD_VIEW, GM_TRADE_TEXT_VIEW);
            Button(GM_TRADE_CHILD_DECLINE, GM_TRADE_TEXT_DECLINE);
        } else {
            // The state has to be set before BuildWindow, because RefreshPartner does nothing
            // while it is still TRADE_STATE_NONE.
            m_tradeState = TRADE_STATE_OFFERING;
            TradeCliSetPartnerName(RawName());
            BuildWindow();
        }
        FrameSetTitle(id, Named(GM_TRADE_TEXT_TITLE));
    }

    void OnDestroy() override { s_open.erase(ThisFrame()); }

    // Vetoes the ordinary close in every case and asks the trade client to cancel instead. The
    // frame goes away later, when the answer reaches GmTradeFinishTransaction or the client
    // announces the end of the trade. While a request is pending the close attempt is simply
    // ignored.
    void OnQueryClose(int32_t *breakClose) override {
        if (breakClose)
            *breakClose = 1;
        if (TradeCliIsBusy() || m_tradeTransaction != TRADE_TRANSACT_NONE)
            return;
        if (!TradeCliCancel()) {
            LogMsgA(2, "Trade window: the trade client refused to cancel");
            return;
        }
        // Being idle right after a successful cancel call means no request went out. Waiting for
        // an answer here would leave the window open for good.
        if (!TradeCliIsBusy()) {
            // No session to cancel: nothing will answer, so close now.
            m_tradeState = TRADE_STATE_CLOSING;
            GmTradeClose();
            return;
        }
        // The cancel request was already made above, so only the bookkeeping of Issue is needed:
        // record the transaction and lock the controls.
        GmTradeBeginTransaction(TRADE_TRANSACT_CANCEL);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GM_TRADE_CHILD_MODIFY:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK && !TradeCliIsBusy())
                Modify();
            return;
        // The window's Cancel and the prompt's Decline both go through the frame's close request,
        // so neither needs a cancel path of its own.
        case GM_TRADE_CHILD_CANCEL:
        case GM_TRADE_CHILD_DECLINE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameClose(ThisFrame());
            return;
        case GM_TRADE_CHILD_ACCEPT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK && !TradeCliIsBusy())
                AcceptCheck();
            return;
        case GM_TRADE_CHILD_CART_PLAYER:
            // The first parameter is the item id and the second the quantity. A drop is passed on
            // in any state, because Dropped must tell the cart to give the item back when it
            // cannot be offered.
            if (n->notifyCode == GM_TRADE_CART_NOTIFY_DROPPED)
                Dropped(uint32_t(n->param1), uint32_t(n->param2));
            else if (n->notifyCode == GM_TRADE_CART_NOTIFY_TAKEN && m_tradeState != TRADE_STATE_COMPLETING)
                Revoke(uint32_t(n->param1));
            return;
        case GM_TRADE_CHILD_GOLD_PLAYER:
            if (n->notifyCode == GM_GOLD_EDIT_NOTIFY_VALUE)
                GoldChanged(uint32_t(n->param1));
            return;
        case GM_TRADE_CHILD_CONFIRM:
            // Only the button labelled Yes in AcceptCheck, number 6, leads to an acceptance; any
            // other notification from the box is ignored here.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
                Accept();
            return;
        case GM_TRADE_CHILD_VIEW:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                View();
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height, true); }

    void OnMeasure(const FrameMsgMeasure *msg) override {
        const FrameSize s = Arrange(msg->maxWidth, 0, false);
        msg->size[0] = s.w;
        msg->size[1] = s.h;
    }

    // Answers the messages other code sends to the frame. Queries write through out when it is
    // given and leave it alone when it is null; the return value is 0 either way.
    int32_t OnClassMsg(uint32_t msgId, void *out) {
        switch (msgId) {
        case GM_TRADE_MSG_VIEW:
            // The View button exists only while the prompt is up, so its presence is the test that
            // there is still a request to view.
            if (Child(GM_TRADE_CHILD_VIEW))
                View();
            return 0;
        case GM_TRADE_MSG_BUSY:
            if (out)
                *static_cast<uint32_t *>(out) = m_tradeState != TRADE_STATE_NONE ? 1 : 0;
            return 0;
        case GM_TRADE_MSG_PARTNER:
            if (out)
                *static_cast<uint32_t *>(out) = m_partner;
            return 0;
        default:
            return 0;
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const bool prompting = m_tradeState == TRADE_STATE_NONE;
        switch (msgId) {
        case UI_MSG_TRADE_ENDED:
            GmTradeClose();
            return;
        case UI_MSG_TRADE_FLAGS:
            // The flag is recorded even while prompting, though nothing is drawn then. If the
            // partner submits before the player presses View, BuildWindow finds the flag set and
            // shows the offer straight away.
            m_partnerFlags |= PARTNER_OFFER_SUBMITTED;
            if (!prompting) {
                // With a request still pending the button stays locked; EnableControls evaluates
                // AcceptAllowed again when the answer arrives, so the change is not lost.
                if (m_tradeState == TRADE_STATE_SUBMITTED && m_tradeTransaction == TRADE_TRANSACT_NONE)
                    Enable(GM_TRADE_CHILD_ACCEPT, true);
                RefreshPartner();
            }
            return;
        case UI_MSG_TRADE_CLOSED:
            Complete();
            return;
        case UI_MSG_TRADE_PARTNER_EVENT:
            CommPostCodedText(GM_TRADE_CHAT_CHANNEL, Named(GM_TRADE_TEXT_PARTNER_EVENT));
            return;
        case UI_MSG_TRADE_PARTNER_CLEARED:
            // The changed flag is set here and never cleared, so it lasts for the dialog's life.
            // After a withdrawal only the changed flag is set and the status line says so; when
            // the partner submits again both are set and the warning appears over the new offer.
            m_partnerFlags = (m_partnerFlags & ~PARTNER_OFFER_SUBMITTED) | PARTNER_OFFER_CHANGED;
            if (!prompting) {
                // An acceptance applies to the offer the player saw. With that offer withdrawn the
                // player falls back to merely having submitted, and must accept again once a new
                // one arrives.
                if (m_tradeState == TRADE_STATE_ACCEPTED)
                    m_tradeState = TRADE_STATE_SUBMITTED;
                RefreshPartner();
                RefreshStatus();
                Enable(GM_TRADE_CHILD_ACCEPT, false);
            }
            return;
        case UI_MSG_TRADE_STATUS_3:
            // The completing state makes OnNotify and GoldChanged ignore later changes in the cart
            // and the gold field, so they cannot start withdrawals. The two messages below also
            // tell those controls to stop taking part.
            m_tradeState = TRADE_STATE_COMPLETING;
            if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER))
                FrameSendMsg(cart, GM_TRADE_CART_MSG_LOCK, FrameMsgFromValue(1), nullptr);
            if (const FrameId gold = Child(GM_TRADE_CHILD_GOLD_PLAYER))
                FrameSendMsg(gold, GM_GOLD_EDIT_MSG_FOLLOW, FrameMsgFromValue(0), nullptr);
            return;
        case UI_MSG_TRADE_OFFER_COUNT:
            if (!msg)
                return;
            // The payload is a single count. It is stored in any state, so a count that arrives
            // during the prompt is used when BuildWindow refreshes the status line.
            partnerOfferCount = *static_cast<const uint32_t *>(msg);
            // The status line is hidden while the partner's offer is submitted, so its text needs
            // no update then.
            if (!prompting && !(m_partnerFlags & PARTNER_OFFER_SUBMITTED))
                RefreshStatus();
            return;
        case UI_MSG_TRADE_REQUEST_REFUSED:
            GmTradeFinishTransaction(false);
            return;
        case UI_MSG_TRADE_REQUEST_DONE:
            GmTradeFinishTransaction(true);
            return;
        default:
            return;
        }
    }

    uint32_t State() const { return m_tradeState; }
    uint32_t Transaction() const { return m_tradeTransaction; }

private:
    // Yields 0 for a child that does not exist. Enable and Show test for that, which lets callers
    // name controls of the prompt or the window without knowing which of the two is up.
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void Enable(int32_t code, bool enable) const {
        if (const FrameId child = Child(code))
            FrameEnable(child, enable ? 1 : 0);
    }

    void Show(int32_t code, bool show) const {
        if (const FrameId child = Child(code))
            FrameShow(child, show ? 1 : 0);
    }

    FrameId Button(int32_t code, uint32_t textId) {
        return FrameCreate(ThisFrame(), STYLE_BUTTON, code, UiCtlBtnProc,
                           reinterpret_cast<uintptr_t>(TextEncodeId(textId)), nullptr);
    }

    FrameId Label(int32_t code, uint32_t style, FrameProc proc, const char16_t *coded) {
        const FrameId label = FrameCreate(ThisFrame(), style, code, proc, 0, nullptr);
        if (label && coded)
            CtlTextSetCodedText(label, coded);
        return label;
    }

    // The name fit to be a text parameter, and as the server sent it.
    const char16_t *PartnerName() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    const char16_t *RawName() const { return m_rawName.empty() ? nullptr : m_rawName.c_str(); }

    // A text with the partner's name as its first parameter (text 3 when the
    // server sent none).
    const char16_t *Named(uint32_t textId) const {
        // A real name goes in as a literal string and the fallback as coded text, so the two need
        // different parameter kinds and cannot share one call.
        if (PartnerName())
            return TextEncode(textId, TEXT_PARAM_STR1, PartnerName(), TEXT_PARAM_NONE);
        return TextEncode(textId, TEXT_PARAM_CODED1, TextEncodeId(GM_TRADE_TEXT_NO_NAME), TEXT_PARAM_NONE);
    }

    const char16_t *NamedCount(uint32_t textId, uint32_t count) const {
        if (PartnerName())
            return TextEncode(textId, TEXT_PARAM_STR1, PartnerName(), TEXT_PARAM_NUM1, count, TEXT_PARAM_NONE);
        return TextEncode(textId, TEXT_PARAM_CODED1, TextEncodeId(GM_TRADE_TEXT_NO_NAME), TEXT_PARAM_NUM1, count,
                          TEXT_PARAM_NONE);
    }

    const char16_t *NamedList(uint32_t textId, const char16_t *list) const {
        // The list takes the second parameter place in both calls, after the name, whichever kind
        // the name parameter is.
        if (PartnerName())
            return TextEncode(textId, TEXT_PARAM_STR1, PartnerName(), TEXT_PARAM_CODED1 + 1, list, TEXT_PARAM_NONE);
        return TextEncode(textId, TEXT_PARAM_CODED1, TextEncodeId(GM_TRADE_TEXT_NO_NAME), TEXT_PARAM_CODED1 + 1,
                          list, TEXT_PARAM_NONE);
    }

    // Needs m_tradeState to be past TRADE_STATE_NONE already. OnCreate calls it for a trade that
    // starts without a prompt, and View calls it when the prompt is accepted.
    void BuildWindow() {
        const FrameId id = ThisFrame();
        // From here on GmTradeClose has a partner name to withdraw and a parent to tell.
        m_window = true;
        Button(GM_TRADE_CHILD_MODIFY, GM_TRADE_TEXT_SUBMIT);
        Button(GM_TRADE_CHILD_CANCEL, GM_TRADE_TEXT_CANCEL);
        Button(GM_TRADE_CHILD_ACCEPT, GM_TRADE_TEXT_ACCEPT);
        Label(GM_TRADE_CHILD_PARTNER_OFFER, STYLE_TEXT, CtlTextProc, Named(GM_TRADE_TEXT_PARTNER_OFFER));
        if (const FrameId status = Label(GM_TRADE_CHILD_PARTNER_STATUS, STYLE_TIP_TEXT, CtlTextProc,
                                         NamedCount(GM_TRADE_TEXT_PARTNER_MODIFYING, 0)))
            FramePushClass(status, UiCtlTipProc, 0);
        // Arrange gives the warning the same rectangle as the partner's cart, so it gets a layer
        // of its own and is told to watch that cart.
        if (const FrameId warn = Label(GM_TRADE_CHILD_WARN_CHANGED, STYLE_TIP_TEXT, UiCtlTextShyProc,
                                       TextEncodeId(GM_TRADE_TEXT_WARN_CHANGED))) {
            FramePushClass(warn, UiCtlTipProc, 0);
            const uint32_t argb = WARN_ARGB;
            FrameSendMsg(warn, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
            FrameSendMsg(warn, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(WARN_FONT_FLAGS), nullptr);
            FrameSetLayer(warn, WARN_LAYER);
            FrameSendMsg(warn, UI_CTL_TEXT_SHY_MSG_WATCH, FrameMsgFromValue(GM_TRADE_CHILD_CART_PARTNER), nullptr);
        }
        Label(GM_TRADE_CHILD_PLAYER_OFFER, STYLE_TEXT, CtlTextProc, TextEncodeId(GM_TRADE_TEXT_PLAYER_OFFER));
        FrameCreate(id, STYLE_CART_PARTNER, GM_TRADE_CHILD_CART_PARTNER, GmTradeCartProc, 0, u"CartPartner");
        FrameCreate(id, STYLE_CART_PLAYER, GM_TRADE_CHILD_CART_PLAYER, GmTradeCartProc, 0, u"CartPlayer");
        FrameCreate(id, STYLE_GOLD_PARTNER, GM_TRADE_CHILD_GOLD_PARTNER, GmGoldProc, 0, u"GoldPartner");
        FrameCreate(id, STYLE_GOLD_EDIT, GM_TRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, 0, u"GoldEditPlayer");
        // Both callers have just entered the offering state, so this starts the button disabled;
        // the call states the rule rather than the result.
        Enable(GM_TRADE_CHILD_ACCEPT, AcceptAllowed());
        RefreshPartner();
        if (!(m_partnerFlags & PARTNER_OFFER_SUBMITTED))
            RefreshStatus();
    }

    // The player may accept only after submitting and while the partner's offer stands submitted.
    // In the accepted state this is false too, so the button goes dead after use.
    bool AcceptAllowed() const {
        return m_tradeState == TRADE_STATE_SUBMITTED && (m_partnerFlags & PARTNER_OFFER_SUBMITTED);
    }

    // Swaps between the two looks of the partner's side: the status line while they are still
    // changing things, or the text, gold and cart once submitted. The contents are rebuilt from
    // the trade client each time, not patched.
    void RefreshPartner() {
        if (m_tradeState == TRADE_STATE_NONE)
            return;
        const bool submitted = (m_partnerFlags & PARTNER_OFFER_SUBMITTED) != 0;
        Show(GM_TRADE_CHILD_PARTNER_STATUS, !submitted);
        Show(GM_TRADE_CHILD_PARTNER_OFFER, submitted);
        Show(GM_TRADE_CHILD_GOLD_PARTNER, submitted);
        Show(GM_TRADE_CHILD_CART_PARTNER, submitted);
        Show(GM_TRADE_CHILD_WARN_CHANGED, submitted && (m_partnerFlags & PARTNER_OFFER_CHANGED));
        const Offer offer = PartnerOffer();
        if (const FrameId gold = Child(GM_TRADE_CHILD_GOLD_PARTNER))
            FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(int32_t(offer.gold)), nullptr);
        if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PARTNER)) {
            // The cart has to be emptied first, or every refresh would add the same items again.
            FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
            for (uint32_t i = 0; i < offer.count; ++i) {
                // The add message expects the id first and the quantity second.
                const uint32_t item[2] = {offer.items[i].itemId, offer.items[i].quantity};
                FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, item, nullptr);
            }
        }
        // Showing and hiding children changes which rows Arrange counts, so the window's size has
        // to be worked out again.
        FrameInvalidateSize(ThisFrame());
    }

    void RefreshStatus() {
        const FrameId status = Child(GM_TRADE_CHILD_PARTNER_STATUS);
        if (!status)
            return;
        const uint32_t text = (m_partnerFlags & PARTNER_OFFER_CHANGED) ? GM_TRADE_TEXT_PARTNER_CHANGED
                                                                           : GM_TRADE_TEXT_PARTNER_MODIFYING;
        CtlTextSetCodedText(status, NamedCount(text, partnerOfferCount));
    }

    // ------------------------------------------------------------ requests

    // Calls the trade client; false when it refuses (logged).
    bool Issue(uint32_t transaction, uint32_t itemId = 0, uint32_t amount = 0) {
        bool made = false;
        // The transaction code, not the name of the client function beside it, decides which state
        // a successful answer leads to in GmTradeFinishTransaction. Keep that pairing in mind when
        // changing either side.
        switch (transaction) {
        case TRADE_TRANSACT_ACCEPT: made = TradeCliSubmitOffer(); break;
        case TRADE_TRANSACT_UNACCEPT: made = TradeCliAccept(); break;
        case TRADE_TRANSACT_ADD_ITEM: made = TradeCliAddItem(itemId, amount); break;
        case TRADE_TRANSACT_REMOVE_ITEM: made = TradeCliRemoveItem(itemId); break;
        case TRADE_TRANSACT_SUBMIT: made = TradeCliOfferAmount(amount); break;
        case TRADE_TRANSACT_UNSUBMIT: made = TradeCliWithdrawAmount(); break;
        default: break;
        }
        // A refusal leaves the transaction and the controls as they were, so no answer is expected
        // and the caller decides how to recover.
        if (!made) {
            LogMsgA(2, "Trade window: the trade client refused request %u in state %u", transaction, m_tradeState);
            return false;
        }
        GmTradeBeginTransaction(transaction);
        return true;
    }

    // Records the request and locks every control that could start another, since the one field
    // can track only one request. EnableControls is the counterpart that unlocks them.
    void GmTradeBeginTransaction(uint32_t transaction) {
        m_tradeTransaction = transaction;
        // During the prompt the window's controls do not exist yet, so its two buttons are all
        // there is to lock.
        if (m_tradeState == TRADE_STATE_NONE) {
            Enable(GM_TRADE_CHILD_VIEW, false);
            Enable(GM_TRADE_CHILD_DECLINE, false);
            return;
        }
        if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER))
            FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, FrameMsgFromValue(1), nullptr);
        for (const int32_t code :
             {GM_TRADE_CHILD_GOLD_PLAYER, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_CANCEL, GM_TRADE_CHILD_MODIFY})
            Enable(code, false);
    }

    // Applies the answer to the pending request. A success moves the state on, while a failure
    // leaves it, so the controls return to what they were before the request. An answer with
    // nothing pending is ignored.
    void GmTradeFinishTransaction(bool success) {
        // Kept in a local because the field is reset below and GmTradeProcessRevokes may then fill
        // it with a new request, while the check for a refused withdrawal still needs the old
        // code.
        const uint32_t transaction = m_tradeTransaction;
        if (transaction == TRADE_TRANSACT_NONE)
            return;
        switch (transaction) {
        case TRADE_TRANSACT_CANCEL:
            if (success)
                m_tradeState = TRADE_STATE_CLOSING;
            break;
        case TRADE_TRANSACT_ACCEPT:
            if (success)
                m_tradeState = TRADE_STATE_ACCEPTED;
            break;
        case TRADE_TRANSACT_ADD_ITEM:
            // The dropped item was left undecided until now: the cart either keeps it or hands it
            // back.
            if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER))
                FrameSendMsg(cart, success ? GM_TRADE_CART_MSG_KEEP : GM_TRADE_CART_MSG_GIVE_BACK, nullptr, nullptr);
            break;
        case TRADE_TRANSACT_REMOVE_ITEM:
            // The entry is removed on failure as well. Leaving a refused item at the front would
            // have the same request sent again and again, and block those behind it.
            if (!m_revokeQueue.empty())
                m_revokeQueue.erase(m_revokeQueue.begin());
            break;
        case TRADE_TRANSACT_SUBMIT:
            if (success)
                m_tradeState = TRADE_STATE_SUBMITTED;
            break;
        case TRADE_TRANSACT_UNACCEPT:
        case TRADE_TRANSACT_UNSUBMIT:
            // Both withdrawals lead straight to offering, even from the accepted state; there is
            // no stop at submitted on the way.
            if (success)
                m_tradeState = TRADE_STATE_OFFERING;
            break;
        default:
            break;
        }
        if (!success)
            LogMsgA(2, "Trade window: request %u failed in state %u", transaction, m_tradeState);
        // This must be cleared before GmTradeProcessRevokes runs, since a request issued there
        // sets it again and the test after that call relies on the difference.
        m_tradeTransaction = TRADE_TRANSACT_NONE;
        if (m_tradeState == TRADE_STATE_CLOSING) {
            GmTradeClose();
            return;
        }
        // A refused withdrawal waits for the player's next step rather than
        // asking the server again at once.
        const bool withdrawRefused =
            !success && (transaction == TRADE_TRANSACT_UNSUBMIT || transaction == TRADE_TRANSACT_UNACCEPT);
        if (!withdrawRefused)
            GmTradeProcessRevokes();
        if (m_tradeTransaction != TRADE_TRANSACT_NONE)
            return;  // withdrawing: the controls wait for the queue
        EnableControls();
    }

    // Brings the controls in line with the state once nothing is pending. The cart and gold field
    // open only while offering; Modify stays usable afterwards because it then withdraws the
    // offer.
    void EnableControls() {
        if (m_tradeState == TRADE_STATE_NONE) {
            Enable(GM_TRADE_CHILD_VIEW, true);
            Enable(GM_TRADE_CHILD_DECLINE, true);
            return;
        }
        const bool offering = m_tradeState == TRADE_STATE_OFFERING;
        if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER))
            FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, FrameMsgFromValue(offering ? 0 : 1), nullptr);
        Enable(GM_TRADE_CHILD_GOLD_PLAYER, offering);
        Enable(GM_TRADE_CHILD_CANCEL, true);
        Enable(GM_TRADE_CHILD_MODIFY, true);
        const bool changing = m_tradeState == TRADE_STATE_SUBMITTED || m_tradeState == TRADE_STATE_ACCEPTED;
        // One button serves both directions, so its label follows what Modify would do in the
        // current state.
        if (const FrameId modify = Child(GM_TRADE_CHILD_MODIFY))
            CtlBtnSetCodedText(modify, TextEncodeId(offering   ? GM_TRADE_TEXT_SUBMIT
                                                    : changing ? GM_TRADE_TEXT_CHANGE_OFFER
                                                               : TEXT_NONE));
        Enable(GM_TRADE_CHILD_ACCEPT, AcceptAllowed());
    }

    // Withdraws from the offer what left the cart: the submission or the
    // acceptance first, then the items one request at a time.
    void GmTradeProcessRevokes() {
        // Sends at most one request per call and is called again after its answer. Taking item 77
        // out while submitted queues 77 and issues the withdrawal; its success returns to
        // offering, where this issues the removal of 77; that answer empties the queue and the
        // controls unlock. If the client is busy, the queue waits for the next finished request.
        while (!m_revokeQueue.empty() && !TradeCliIsBusy()) {
            switch (m_tradeState) {
            case TRADE_STATE_OFFERING:
                // A zero entry stands for lowered gold and needs no request of its own: being back
                // in the offering state already undoes the submitted amount.
                while (!m_revokeQueue.empty() && !m_revokeQueue.front())
                    m_revokeQueue.erase(m_revokeQueue.begin());
                if (m_revokeQueue.empty() || Issue(TRADE_TRANSACT_REMOVE_ITEM, m_revokeQueue.front()))
                    return;
                // Not in the offer (its add failed, say): nothing to withdraw.
                m_revokeQueue.erase(m_revokeQueue.begin());
                // Leaves the switch but not the loop, so the next queued item is tried at once.
                break;
            case TRADE_STATE_SUBMITTED:
                Issue(TRADE_TRANSACT_UNSUBMIT);
                // The queue is kept whether or not the request went out. After a refusal it is
                // taken up again by the next Revoke or finished transaction.
                return;
            case TRADE_STATE_ACCEPTED:
                Issue(TRADE_TRANSACT_UNACCEPT);
                return;
            default:
                LogMsgA(2, "Trade window: withdrawal in state %u dropped", m_tradeState);
                m_revokeQueue.clear();
                return;
            }
        }
    }

    void Revoke(uint32_t itemId) {
        m_revokeQueue.push_back(itemId);
        GmTradeProcessRevokes();
    }

    // ------------------------------------------------------------ the player

    void Modify() {
        bool made = false;
        switch (m_tradeState) {
        case TRADE_STATE_OFFERING: {
            uint32_t amount = 0;
            if (const FrameId gold = Child(GM_TRADE_CHILD_GOLD_PLAYER))
                FrameSendMsg(gold, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &amount);
            made = Issue(TRADE_TRANSACT_SUBMIT, 0, amount);
            break;
        }
        case TRADE_STATE_SUBMITTED: made = Issue(TRADE_TRANSACT_UNSUBMIT); break;
        case TRADE_STATE_ACCEPTED: made = Issue(TRADE_TRANSACT_UNACCEPT); break;
        default:
            LogMsgA(2, "Trade window: Modify in state %u ignored", m_tradeState);
            return;
        }
        if (!made)
            EnableControls();
    }

    void Dropped(uint32_t itemId, uint32_t quantity) {
        const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER);
        // The tests run in order, so the add request goes out only when the client is idle and the
        // player is offering. In every other case the item returns to where it came from.
        if (TradeCliIsBusy() || m_tradeState != TRADE_STATE_OFFERING ||
            !Issue(TRADE_TRANSACT_ADD_ITEM, itemId, quantity)) {
            if (cart)
                FrameSendMsg(cart, GM_TRADE_CART_MSG_GIVE_BACK, nullptr, nullptr);
            // While another request is running its lock must stay, so the controls are refreshed
            // only when the client is idle.
            if (!TradeCliIsBusy())
                EnableControls();
        }
    }

    void GoldChanged(uint32_t amount) {
        // While offering, the gold is not committed, because Modify reads the field on submission.
        // A non-empty queue means a withdrawal is already on its way, and a second one would be
        // redundant.
        if (m_tradeState == TRADE_STATE_COMPLETING || m_tradeState == TRADE_STATE_OFFERING || !m_revokeQueue.empty())
            return;
        // Only a lowered amount withdraws the offer. With 500 offered, editing down to 300 queues
        // a zero entry, while editing up to 700 does nothing here.
        if (amount < PlayerOffer().gold)
            Revoke(0);
    }

    // Accepts at once when the partner's items give no cause for concern, and otherwise asks
    // first. An item can appear in both lists of the question, once as one to check and once as
    // bound.
    void AcceptCheck() {
        const Offer offer = PartnerOffer();
        TArray<char16_t> risky, bound;
        for (uint32_t i = 0; i < offer.count; ++i) {
            const uint32_t itemId = offer.items[i].itemId;
            // An item the client cannot describe is shown as one to check.
            const bool extra = !ItemDetailed(itemId) || ItemCliItemHasExtraLine(itemId);
            const bool isBound = (ItemFlags(itemId) & GM_TRADE_ITEM_FLAG_BOUND) != 0;
            if (!extra && !isBound)
                continue;
            std::u16string name;
            const char16_t *coded = ItemName(itemId, NAME_FORM_SHORT, offer.items[i].quantity, &name);
            if (extra)
                ListAppend(&risky, coded, GM_TRADE_TEXT_LINE_BREAK);
            if (isBound)
                ListAppend(&bound, coded, GM_TRADE_TEXT_LINE_BREAK);
        }
        if (!risky.Count() && !bound.Count()) {
            Accept();
            return;
        }
        // One question at a time: a second click while the box is open must not create another
        // child under the same code.
        if (Child(GM_TRADE_CHILD_CONFIRM))
            return;
        TArray<char16_t> text;
        // Each section ends with two line breaks, which sets it off from the next section or from
        // the closing question.
        if (risky.Count()) {
            TextAppendTo(&text, GM_TRADE_TEXT_RISKY_ITEMS, TEXT_PARAM_CODED1, risky.Ptr(), TEXT_PARAM_NONE);
            TextAppendIdTo(&text, GM_TRADE_TEXT_LINE_BREAK);
            TextAppendIdTo(&text, GM_TRADE_TEXT_LINE_BREAK);
        }
        if (bound.Count()) {
            TextAppendTo(&text, GM_TRADE_TEXT_BOUND_ITEMS, TEXT_PARAM_CODED1, bound.Ptr(), TEXT_PARAM_NONE);
            TextAppendIdTo(&text, GM_TRADE_TEXT_LINE_BREAK);
            TextAppendIdTo(&text, GM_TRADE_TEXT_LINE_BREAK);
        }
        TextAppendIdTo(&text, GM_TRADE_TEXT_CONFIRM_QUESTION);
        DlgMsgCreate create{text.Ptr()};
        const FrameId box = FrameCreate(ThisFrame(), STYLE_CONFIRM, GM_TRADE_CHILD_CONFIRM, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(GM_TRADE_TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(GM_TRADE_TEXT_NO), nullptr);
    }

    void Accept() {
        // Checked again because this can be reached from the confirmation box, and a request may
        // have started while that was open.
        if (TradeCliIsBusy() || m_tradeTransaction != TRADE_TRANSACT_NONE)
            return;
        if (!Issue(TRADE_TRANSACT_ACCEPT))
            EnableControls();
    }

    // Turns the prompt into the full window on the same frame. The state moves first because
    // BuildWindow depends on it and because it makes a second call harmless.
    void View() {
        if (m_tradeState != TRADE_STATE_NONE) {
            LogMsgA(2, "Trade window: View in state %u ignored", m_tradeState);
            return;
        }
        m_tradeState = TRADE_STATE_OFFERING;
        for (const int32_t code : {GM_TRADE_CHILD_PROMPT, GM_TRADE_CHILD_DECLINE, GM_TRADE_CHILD_VIEW})
            if (const FrameId child = Child(code))
                FrameDestroy(child);
        BuildWindow();
        TradeCliSetPartnerName(RawName());
        FrameNotifyParent(ThisFrame(), GM_TRADE_NOTIFY_VIEWED, 0, 0);
    }

    // ------------------------------------------------------------ the end

    void GmTradeClose() {
        const FrameId id = ThisFrame();
        // A declined prompt never gave the trade client a partner name, nor reported itself as
        // viewed, so there is nothing to take back.
        if (m_window) {
            TradeCliSetPartnerName(nullptr);
            FrameNotifyParent(id, GM_TRADE_NOTIFY_CLOSED, 0, 0);
        }
        CommPostCodedText(GM_TRADE_CHAT_CHANNEL, TextEncodeId(GM_TRADE_TEXT_CLOSED));
        // Everything that needs the dialog comes before this; the sound afterwards uses just a
        // local buffer.
        FrameDestroy(id);
        char16_t soundPath[3];
        UiPlaySound(UiArtPath(GM_TRADE_SOUND_CANCEL, soundPath), 0);
    }

    // The offer as one list: the item names, then the gold.
    static bool GmTradeBuildOfferList(const Offer &offer, TArray<char16_t> *list) {
        // The false result tells Complete to post no line at all for a side that gave nothing.
        // Gold alone is enough for a list.
        if (!offer.gold && !offer.count)
            return false;
        for (uint32_t i = 0; i < offer.count; ++i) {
            const TradeItem &item = offer.items[i];
            const uint32_t form =
                (ItemFlags(item.itemId) & GM_TRADE_ITEM_FLAG_COUNTED) ? NAME_FORM_COUNTED : NAME_FORM_PLAIN;
            // Declared inside the loop so that it starts empty for each item and lives until
            // ListAppend has used the pointer into it.
            std::u16string name;
            ListAppend(list, ItemName(item.itemId, form, item.quantity, &name), GM_TRADE_TEXT_LIST_SEPARATOR);
        }
        if (offer.gold)
            ListAppend(list, ItemCliFormatGold(offer.gold, false), GM_TRADE_TEXT_LIST_SEPARATOR);
        return true;
    }

    void Complete() {
        const FrameId id = ThisFrame();
        // Both lists and their chat lines are made first, while the dialog's name and the client's
        // offers are still at hand; only then is the partner name withdrawn and the frame
        // destroyed.
        TArray<char16_t> received, given;
        if (GmTradeBuildOfferList(PartnerOffer(), &received))
            CommPostCodedText(GM_TRADE_CHAT_CHANNEL, NamedList(GM_TRADE_TEXT_RECEIVED, received.Ptr()));
        if (GmTradeBuildOfferList(PlayerOffer(), &given))
            CommPostCodedText(GM_TRADE_CHAT_CHANNEL, NamedList(GM_TRADE_TEXT_GIVEN, given.Ptr()));
        TradeCliSetPartnerName(nullptr);
        FrameNotifyParent(id, GM_TRADE_NOTIFY_CLOSED, 0, 0);
        FrameDestroy(id);
        char16_t soundPath[3];
        UiPlaySound(UiArtPath(GM_TRADE_SOUND_COMPLETE, soundPath), 0);
    }

    // ------------------------------------------------------------ layout

    static FrameSize Pref(FrameId child, float maxW) {
        // A missing child measures as zero, so the layout code need not test for it.
        return child ? FrameGetPreferredSize(child, maxW, 0) : FrameSize{0, 0};
    }

    // Rows from the top with half a font height between them; measures,
    // and places the children when `place`.
    FrameSize Arrange(float width, float height, bool place) {
        const FrameId id = ThisFrame();
        const float gap = FrameGetFontHeight(id) / 2;
        float y = 0, used = 0;  // y: distance from the top
        // Returns the top of the new row and moves y past it, with no gap before the first. With a
        // gap of 6, rows of 20 and 30 start at 0 and 26 and leave y at 56.
        auto row = [&](float h) {
            if (y > 0)
                y += gap;
            const float top = y;
            y += h;
            return top;
        };
        // Turns a distance from the top into the bottom-up coordinate that FrameSetRect takes: in
        // a window 400 high, a 20 high child 30 from the top gets 400 - 30 - 20 = 350.
        auto set = [&](FrameId child, float x, float top, float w, float h) {
            if (place && child)
                FrameSetRect(child, {x, height - top - h}, {w, h});
        };
        auto shown = [&](int32_t code) {
            const FrameId child = Child(code);
            return child && FrameIsShown(child) ? child : FrameId(0);
        };
        // Lays buttons from the right edge leftwards, so the first code listed ends up rightmost.
        // Three buttons 80 wide in a window of 300 start at 220, 140 and 60. All of them get the
        // height of the tallest.
        auto buttons = [&](std::initializer_list<int32_t> codes) {
            float total = 0, h = 0;
            for (const int32_t code : codes) {
                const FrameSize s = Pref(Child(code), 0);
                total += std::max(s.w, GM_TRADE_BUTTON_MIN_WIDTH);
                h = std::max(h, s.h);
            }
            const float top = row(h);
            float x = width;
            for (const int32_t code : codes) {
                const float w = std::max(Pref(Child(code), 0).w, GM_TRADE_BUTTON_MIN_WIDTH);
                x -= w;
                set(Child(code), x, top, w, h);
            }
            used = std::max(used, total);
        };
        const float full = width > 0 ? width : 0;

        if (m_tradeState == TRADE_STATE_NONE) {
            const FrameId prompt = Child(GM_TRADE_CHILD_PROMPT);
            const FrameSize s = Pref(prompt, full);
            set(prompt, 0, row(s.h), full > 0 ? full : s.w, s.h);
            used = std::max(used, s.w);
            buttons({GM_TRADE_CHILD_DECLINE, GM_TRADE_CHILD_VIEW});
            return {used, y};
        }

        const FrameId offerText = shown(GM_TRADE_CHILD_PARTNER_OFFER);
        const FrameId goldPartner = shown(GM_TRADE_CHILD_GOLD_PARTNER);
        // The text and the gold share a row, text at the left and gold at the right, so the width
        // they need is the sum of both.
        if (offerText && goldPartner) {
            const FrameSize t = Pref(offerText, 0), g = Pref(goldPartner, 0);
            const float top = row(GM_TRADE_ROW_HEIGHT);
            set(offerText, 0, top, t.w, std::max(t.h, GM_TRADE_ROW_HEIGHT));
            set(goldPartner, width - g.w, top, g.w, GM_TRADE_ROW_HEIGHT);
            used = std::max(used, t.w + g.w);
        }
        if (const FrameId status = shown(GM_TRADE_CHILD_PARTNER_STATUS)) {
            const FrameSize s = Pref(status, full);
            set(status, 0, row(s.h), full > 0 ? full : s.w, s.h);
            used = std::max(used, s.w);
        }
        if (const FrameId cart = shown(GM_TRADE_CHILD_CART_PARTNER)) {
            const FrameSize s = Pref(cart, 0);
            const float top = row(s.h);
            set(cart, 0, top, s.w, s.h);
            set(Child(GM_TRADE_CHILD_WARN_CHANGED), 0, top, s.w, s.h);
            used = std::max(used, s.w);
        }
        {
            const FrameId text = Child(GM_TRADE_CHILD_PLAYER_OFFER), gold = Child(GM_TRADE_CHILD_GOLD_PLAYER);
            const FrameSize t = Pref(text, 0);
            FrameSize g = Pref(gold, 0);
            // The gold field gets a minimum size so that it stays usable even when it asks for
            // less.
            g.w = std::max(g.w, GM_TRADE_BUTTON_MIN_WIDTH);
            g.h = std::max(g.h, GM_TRADE_ROW_HEIGHT);
            const float h = std::max(t.h, g.h);
            const float top = row(h);
            set(text, 0, top, t.w, h);
            set(gold, width - g.w, top, g.w, h);
            used = std::max(used, t.w + g.w);
        }
        if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER)) {
            const FrameSize s = Pref(cart, 0);
            set(cart, 0, row(s.h), s.w, s.h);
            used = std::max(used, s.w);
        }
        buttons({GM_TRADE_CHILD_CANCEL, GM_TRADE_CHILD_MODIFY, GM_TRADE_CHILD_ACCEPT});
        return {used, y};
    }

    // Bits for the partner's side: whether their offer is submitted now, and whether they ever
    // withdrew one.
    uint32_t m_partnerFlags = 0;
    uint32_t partnerOfferCount = 0;
    uint32_t m_partner = 0;
    std::vector<uint32_t> m_revokeQueue;  // item ids, 0 for a lowered gold amount
    // How far the player's own side has come. It changes on answers and broadcasts, and directly
    // when the window opens or closes without a request.
    uint32_t m_tradeState = TRADE_STATE_NONE;
    // The request awaiting an answer; TRADE_TRANSACT_NONE when the controls may be used.
    uint32_t m_tradeTransaction = TRADE_TRANSACT_NONE;
    std::u16string m_name;
    std::u16string m_rawName;
    bool m_window = false;  // past the prompt
};

// Returns null for a frame that is not an open trade window.
GmTradeDialog *Find(FrameId frame) {
    const auto found = s_open.find(frame);
    return found == s_open.end() ? nullptr : found->second;
}

}  // namespace

// Broadcasts are tried first and end here when taken. The dialog's own messages follow, and what
// remains goes to the general instance handling, which includes creation and destruction.
int32_t GmTradeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<GmTradeDialog>(hdr, msg))
        return 1;
    // The range test relies on the ids from VIEW to PARTNER being consecutive; a new class message
    // has to fall between them to reach OnClassMsg.
    if (hdr->msgId >= GM_TRADE_MSG_VIEW && hdr->msgId <= GM_TRADE_MSG_PARTNER) {
        // The frame may get such a message while it has no dialog instance attached. It is then
        // answered with 0 and out stays unwritten.
        if (hdr->param && *hdr->param)
            return UiCtlInstancePtr<GmTradeDialog>(hdr)->OnClassMsg(hdr->msgId, out);
        return 0;
    }
    return UiCtlInstanceProc<GmTradeDialog>(hdr, msg, out);
}

// A frame without a trade dialog reads as TRADE_STATE_NONE, the same value as one still showing
// its prompt, so this cannot serve as a test for an open window.
uint32_t GmTradeGetState(FrameId frame) {
    const GmTradeDialog *trade = Find(frame);
    return trade ? trade->State() : TRADE_STATE_NONE;
}

uint32_t GmTradeGetTransaction(FrameId frame) {
    const GmTradeDialog *trade = Find(frame);
    return trade ? trade->Transaction() : TRADE_TRANSACT_NONE;
}
