/*
 * Runs a trader's buy page and sell page, together with the item rows both of them show. Each page
 * is a state machine: a selected item is quoted on request, the quote is held, the transaction is
 * issued, and Reset brings the page back to idle after success, failure or a page switch. Incoming
 * answers are checked against the current state and mostly the quoted item, so a late answer
 * changes nothing. PageProc and RowProc sit in front: they handle the trader messages on the
 * attached object and pass everything else to the generic procs. Prices and batches reach the rows
 * as frame messages, never by direct calls from a page.
 */
#include "ui/game/vendors/vntrader.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/items/gmtipitem.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnprofession.h"

namespace {

using State = VnTradeState;

constexpr uint32_t BUTTON_STYLES = 0x20000;
constexpr uint32_t PROFESSION_STYLES = 0x40100, PROFESSION_FIRST_STYLES = 0xC0100;
constexpr uint32_t GOLD_STYLES = 0xC000;
constexpr uint32_t LABEL_STYLES = 0x28000;
constexpr uint32_t VIEW_STYLES = 0x20000, PAGE_STYLES = 0x18000;
constexpr uint32_t PANEL_CLASS_FLAG = 2;
constexpr uint32_t ROW_LABEL_STYLES = 0x8000;
constexpr uint32_t ROW_GOLD_DETAIL_STYLES = 0x20000;
constexpr uint32_t ROW_QUANTITY_STYLES = 0x20000;
constexpr uintptr_t ROW_QUANTITY_LAYOUT = 16;
constexpr uint32_t TIP_SHOW_FLAGS = 255;
constexpr uint32_t ITEM_FLAG_NO_SELL = 0x100;

// The character client copies whole 16-id blocks of its messages: ids go
// in a zero-filled block of that size.
struct IdBlock {
    uint32_t ids[CHAR_VENDOR_ITEMS] = {};
    IdBlock() = default;
    explicit IdBlock(uint32_t id) { ids[0] = id; }
};

// Small numbers travel in the message pointer itself. RowProc reads them back with CtlMsgArg, so
// the result must never be dereferenced.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Item ids come from the server: queries assert on ids the item client does
// not know or knows only in part.
bool ItemKnown(uint32_t item) {
    // The tests short-circuit in this order, so the detail query is asked only about ids that have
    // passed validation.
    return item && ItemCliValidate(item) && ItemCliItemIsDetailHigh(item);
}

// An empty or unknown id counts as 0 pieces, so callers comparing it with a batch simply find too
// few.
uint32_t Quantity(uint32_t item) {
    return item && ItemCliValidate(item) ? ItemCliGetItemQuantity(item) : 0;
}

FrameId Button(FrameId page, int32_t code, uint32_t text, const char16_t *name) {
    return FrameCreate(page, BUTTON_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), name);
}

FrameId Label(FrameId parent, uint32_t styles, int32_t code, uint32_t text, const char16_t *name) {
    const FrameId label = FrameCreate(parent, styles, code, CtlTextProc, 0, name);
    CtlTextSetCodedText(label, TextEncodeId(text));
    return label;
}

// Accepts frame 0, so the result of Label can be passed straight in even when no label was made.
void SetColor(FrameId text, uint32_t argb) {
    if (text)
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
}

void QuoteBackground(FrameId page, int32_t code) {
    const FrameId panel = FrameCreate(page, 0, code, UiCtlPanelProc, 0, u"QuoteBackground");
    FrameSetClassFlags(panel, UiCtlPanelProc, PANEL_CLASS_FLAG, 0);
    FrameSetLayer(panel, -1);
}

// Only a requested or held quote is cancelled; an idle page or an issued transaction sends
// nothing. The caller must pass the state it is leaving, before overwriting it.
void Cancel(State state, uint32_t service) {
    if (state == State::STATE_HAVE_QUOTE || state == State::STATE_REQUESTING_QUOTE)
        CharCliTradeSend82(service);
}

// The children a page shows a quote with: the detail row, the button asking
// for a quote and its help, and the button that buys or sells.
struct QuoteChildren {
    // BUY_QUOTE and SELL_QUOTE fill these by position, so changing the order here means changing
    // both of them.
    int32_t detail, request, help, commit;
};

// No quote: the detail row forgets its item and hides, the request button
// and its help show, and nothing can be bought or sold.
void QuoteClear(FrameId page, const QuoteChildren &c) {
    if (const FrameId detail = FrameGetChild(page, c.detail)) {
        FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
        FrameShow(detail, 0);
    }
    // The button is only shown here. Whether it can be pressed is decided by the page's Reset
    // right after this call, from the current selection.
    FrameShow(FrameGetChild(page, c.request), 1);
    FrameShow(FrameGetChild(page, c.help), 1);
    FrameEnable(FrameGetChild(page, c.commit), 0);
}

// A quote came: the detail row shows the item, its batch and the price in
// place of the request button and its help (a buy row takes no batch).
void QuoteShow(FrameId page, const QuoteChildren &c, const uint32_t *item, uint32_t batch, uint32_t price) {
    if (const FrameId detail = FrameGetChild(page, c.detail)) {
        // The item travels by address, while the three values below are numbers packed into the
        // pointer.
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, item, nullptr);
        FrameSendMsg(detail, VN_ITEM_MSG_SET_QUANTITY, Value(batch), nullptr);
        FrameSendMsg(detail, VN_TRADE_ROW_MSG_BATCH, Value(batch), nullptr);
        FrameSendMsg(detail, VN_TRADE_ROW_MSG_PRICE, Value(price), nullptr);
        FrameShow(detail, 1);
    }
    // The commit button is left to the caller: the buy page enables it only if the gold suffices,
    // the sell page enables it at once.
    FrameShow(FrameGetChild(page, c.request), 0);
    FrameShow(FrameGetChild(page, c.help), 0);
}

constexpr QuoteChildren BUY_QUOTE{VN_TRADE_BUY_CHILD_DETAIL, VN_TRADE_BUY_CHILD_REQUEST_QUOTE,
                                  VN_TRADE_BUY_CHILD_HELP_QUOTE, VN_TRADE_BUY_CHILD_BUY};
constexpr QuoteChildren SELL_QUOTE{VN_TRADE_SELL_CHILD_DETAIL, VN_TRADE_SELL_CHILD_REQUEST_QUOTE,
                                   VN_TRADE_SELL_CHILD_HELP_QUOTE, VN_TRADE_SELL_CHILD_SELL};

// The service and error of 0x100000b4, the service of 0x100000b9.
uint32_t AnswerService(const void *msg) {
    // A null message reads as CHAR_TRANSACTION_TYPES instead of being dereferenced; the pages then
    // compare it like any other service.
    return msg ? static_cast<const uint32_t *>(msg)[0] : CHAR_TRANSACTION_TYPES;
}
uint32_t AnswerError(const void *msg) {
    return msg ? static_cast<const uint32_t *>(msg)[1] : 0;
}

// ---------------------------------------------------------------------- rows

struct TradeRow : VnItem {
    using VnItem::VnItem;
    // The style tells the two uses of a row class apart: the one detail row that shows a quote,
    // and the list rows, which also have a label and an unknown-price text.
    bool Detail() const { return FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }
    void ShowPrice(uint32_t newPrice) {
        // In a list row, price 0 means unknown: the gold display hides and the unknown-price text
        // shows. Any other price swaps them back.
        price = newPrice;
        FrameSendMsg(Child(VN_TRADE_ROW_CHILD_GOLD), GM_GOLD_MSG_AMOUNT, Value(price), nullptr);
        // A detail row has no unknown-price text to swap with, so its gold display keeps its
        // visibility whatever the price.
        if (Detail())
            return;
        if (const FrameId gold = Child(VN_TRADE_ROW_CHILD_GOLD))
            FrameShow(gold, price ? 1 : 0);
        if (const FrameId unknown = Child(VN_TRADE_ROW_CHILD_GOLD_UNKNOWN))
            FrameShow(unknown, price ? 0 : 1);
    }
    // The gold display and, in list rows, its label and the unknown-price text.
    void CreatePriceChildren(uint32_t labelText, uint32_t unknownText, uint32_t detailGoldStyles) {
        const bool detail = Detail();
        FrameCreate(frame, detail ? detailGoldStyles : 0, VN_TRADE_ROW_CHILD_GOLD, GmGoldProc, 0,
                    u"Gold");
        if (detail)
            return;
        SetColor(Label(frame, ROW_LABEL_STYLES, VN_TRADE_ROW_CHILD_GOLD_LABEL, labelText, u"TxtGoldLabel"),
                 VN_TRADE_COLOR_ROW_LABEL);
        Label(frame, ROW_LABEL_STYLES, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN, unknownText, u"TxtGoldUnknown");
        // A new list row starts without a price, showing the unknown-price text until a
        // VN_TRADE_ROW_MSG_PRICE message arrives.
        ShowPrice(0);
    }

    uint32_t price = 0;
};

struct TradeBuyRow : TradeRow {
    using TradeRow::TradeRow;
    void UpdateText(uint32_t newItem) override {
        VnItem::UpdateText(newItem);
        // The form is applied only when an item is given; an update with 0 leaves the current
        // layout alone.
        if (newItem)
            FrameSetForm(frame, Detail() ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
    }
};

// Besides the price, a sell list row shows how many batches the player's stack makes, so its text
// and tooltip depend on the batch as well as on the item.
struct TradeSellRow : TradeRow {
    using TradeRow::TradeRow;
    void UpdateText(uint32_t newItem) override {
        VnItem::UpdateText(newItem);
        // RowProc calls this with 0 after a batch change, which refreshes the quantity text below
        // without applying the form again.
        if (newItem && itemId) {
            const bool stackable =
                ItemCliValidate(itemId) && (ItemCliGetItemData(itemId)->flags & VN_TRADE_SELL_ITEM_FLAG_STACKABLE);
            FrameSetForm(frame, Detail()      ? u"VnTradeSell-Item-Detail"
                                : stackable ? u"VnTradeSell-Item"
                                            : u"VnTradeSell-Item-NonStackable");
        }
        // RowCreate makes this child for list rows only, so a detail row stops here.
        const FrameId text = Child(VN_TRADE_ROW_CHILD_QUANTITY);
        if (!text)
            return;
        // The text counts whole batches, not pieces. With a batch of 10, a stack of 25 shows 2,
        // and a stack of 7 shows 0 in the short colour. With a batch of 1, a stack of 5 shows 5
        // and a single piece shows nothing. Raising the batch to at least 1 also keeps the
        // division below from dividing by zero.
        const uint32_t stack = Quantity(itemId), per = std::max(batch, 1u);
        const bool shown = itemId && (batch > 1 || stack > per);
        FrameShow(text, shown ? 1 : 0);
        if (!shown)
            return;
        CtlTextSetCodedText(text, TextEncode(VN_TRADE_TEXT_QUANTITY, TEXT_PARAM_NUM1, stack / per, TEXT_PARAM_NONE));
        SetColor(text, stack < per ? VN_TRADE_COLOR_SHORT : VN_TRADE_COLOR_LABEL);
    }
    void SetTooltip() override {
        if (!itemId) {
            FrameClearTooltip(frame);
            return;
        }
        // Batches of 0 and 1 both mean a single item and get the plain tip; a larger batch is
        // passed on to the stack tip.
        if (batch < 2) {
            const GmTipItemParam tip{itemId, TIP_SHOW_FLAGS};
            FrameSetTooltip(frame, 0, GmTipItemProc, &tip, sizeof(tip));
        } else {
            const GmTipItemStackParam tip{itemId, batch, TIP_SHOW_FLAGS};
            FrameSetTooltip(frame, 0, GmTipItemStackProc, &tip, sizeof(tip));
        }
    }

    // Set by VN_TRADE_ROW_MSG_BATCH exactly as received, so it can become 0; the code that reads
    // it has to cope with that.
    uint32_t batch = 1;
};

template <class Row>
int32_t RowCreate(const FrameMsgHdr *hdr, const void *msg, void *out, uint32_t labelText, uint32_t unknownText,
                  uint32_t detailGoldStyles) {
    // VnItemAttach ties the row to its frame, which is how RowProc finds it again for later
    // messages.
    auto *row = new Row(hdr->frameId);
    VnItemAttach(hdr, row);
    row->CreatePriceChildren(labelText, unknownText, detailGoldStyles);
    // Only sell rows have a quantity child, and only in the list. It is made before
    // VnItemCreateChildren runs, so any text update from then on can find it.
    if constexpr (std::is_same_v<Row, TradeSellRow>) {
        if (!row->Detail()) {
            const FrameId quantity =
                FrameCreate(hdr->frameId, ROW_QUANTITY_STYLES, VN_TRADE_ROW_CHILD_QUANTITY, CtlTextProc, 0,
                            u"TxtQuantity");
            CtlSendMsg75Arg(quantity, ROW_QUANTITY_LAYOUT);
            // Hidden until UpdateText finds a quantity worth showing.
            FrameShow(quantity, 0);
        }
    }
    VnItemCreateChildren(row, hdr, msg);
    return FrameDefProc(hdr, msg, out);
}

// ---------------------------------------------------------------- buy page

class CVnTradeBuy : public CUiCtlInstance {
public:
    // Children come first, then the form and the message registrations. Reset has to be last
    // because it looks up the detail row, the buttons and the list by child code.
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_TRADE_BUY);
        const uint32_t kind = VnTabDescTraderKind(desc);
        m_batch = VnTabDescBatch(desc);
        const FrameId id = ThisFrame();
        if (kind == VN_TRADE_KIND_PROFESSION) {
            // Makes Stock filter the list by the player's primary profession each time a new stock
            // arrives.
            m_professionFilter = 1;
            // The last button is made first and starts the radio group.
            for (uint32_t k = VN_TRADE_PROFESSION_BUTTONS; k-- > 0;) {
                // Names and child codes follow k and not the order of creation, so the reversed
                // loop does not change which code belongs to which profession.
                const std::u16string name = u"profBtn" + ToText(k);
                const FrameId button =
                    FrameCreate(id, k + 1 == VN_TRADE_PROFESSION_BUTTONS ? PROFESSION_FIRST_STYLES : PROFESSION_STYLES,
                                VN_TRADE_BUY_CHILD_PROFESSION_FIRST + int32_t(k), VnProfessionButtonProc, 0,
                                name.c_str());
                FrameSendMsg(button, VN_PROFESSION_BUTTON_MSG_SET, Value(VN_TRADE_BUTTON_PROFESSION[k]), nullptr);
            }
        }
        QuoteBackground(id, VN_TRADE_BUY_CHILD_QUOTE_BACKGROUND);
        Button(id, VN_TRADE_BUY_CHILD_BUY, VN_TRADE_TEXT_BUY, u"BtnBuy");
        Button(id, VN_TRADE_BUY_CHILD_EXIT, VN_TEXT_EXIT, u"BtnExit");
        Button(id, VN_TRADE_BUY_CHILD_REQUEST_QUOTE, VN_TRADE_TEXT_BUY_QUOTE, u"BtnRequestQuote");
        FrameCreate(id, GOLD_STYLES, VN_TRADE_BUY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        // The detail row is created with item 0 and gets a real item only when QuoteShow fills it.
        const uint32_t none = 0;
        FrameCreate(id, VN_ITEM_STYLE_DETAIL, VN_TRADE_BUY_CHILD_DETAIL, VnTradeBuyItemProc,
                    reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
        // The view's page is the frame list itself. Rows belong to that page and not to the view,
        // which is why List goes through CtlViewGetPage.
        const CtlViewChild page{PAGE_STYLES, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLES, VN_TRADE_BUY_CHILD_LIST, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), u"ListItems");
        FramePushClass(view, UiCtlPanelProc, 0);
        SetColor(Label(id, LABEL_STYLES, VN_TRADE_BUY_CHILD_GOLD_LABEL, VN_TRADE_TEXT_GOLD_LABEL, u"TxtGoldLabel"),
                 VN_TRADE_COLOR_LABEL);
        Label(id, 0, VN_TRADE_BUY_CHILD_HELP,
              kind == VN_TRADE_KIND_OWN_HELP ? VN_TRADE_TEXT_BUY_HELP_OWN : VN_TRADE_TEXT_BUY_HELP, u"TxtHelp");
        Label(id, 0, VN_TRADE_BUY_CHILD_HELP_QUOTE, VN_TRADE_TEXT_BUY_HELP_QUOTE, u"TxtHelpQuote");
        FrameSetForm(id, VN_TRADE_BUY_FORM);
        VnTransactionRegister(id);
        for (const uint32_t msgId : {VN_TRADE_MSG_PRICES, VN_TRADE_MSG_QUOTE, UI_MSG_ITEM_GOLD})
            FrameRegisterMsg(id, msgId);
        m_state = State::STATE_IDLE;
        Reset();
    }

    // Leaving with a quote requested or held cancels it. A buy already issued is not called back.
    void OnDestroy() override { Cancel(m_state, CHAR_TRANSACTION_TRADE_BUY); }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_TRADE_BUY_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_TRADE_BUY_CHILD_REQUEST_QUOTE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                RequestQuote();
            return;
        case VN_TRADE_BUY_CHILD_BUY:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Buy();
            return;
        case VN_TRADE_BUY_CHILD_LIST:
            ListNotify(n);
            return;
        default:
            // Profession buttons occupy a run of child codes. Only the checked notification
            // counts, so the button that loses its check does not filter the list a second time.
            if (n->childCode >= VN_TRADE_BUY_CHILD_PROFESSION_FIRST &&
                n->childCode < VN_TRADE_BUY_CHILD_PROFESSION_FIRST + int32_t(VN_TRADE_PROFESSION_BUTTONS) &&
                n->notifyCode == CTLBTN_NOTIFY_CHECKED) {
                // Preset, so that if the button leaves the value unanswered, the filter falls back
                // to items without a profession.
                uint32_t profession = VN_PROFESSION_NONE;
                FrameSendMsg(n->childId, VN_PROFESSION_BUTTON_MSG_GET, nullptr, &profession);
                Filter(profession);
            }
            return;
        }
    }

    // Returns 0 or 1 for a handled message and -1 for an unknown one, which PageProc then passes
    // to the generic instance proc.
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case VN_MSG_PAGE_SWITCHED:
            Reset();
            return 0;
        case VN_TRADE_MSG_PRICES:
            // Both pages register for this message, so the service inside it decides whose prices
            // they are.
            if (msg && static_cast<const UiIntPairs *>(msg)->a == CHAR_TRANSACTION_TRADE_BUY)
                Stock(*static_cast<const UiIntPairs *>(msg));
            return 1;
        case VN_TRADE_MSG_QUOTE:
            // This message is read as an item and a price, with no service checked; Quote tells
            // its own answer by the state and the item id.
            if (msg)
                Quote(static_cast<const uint32_t *>(msg)[0], static_cast<const uint32_t *>(msg)[1]);
            return 1;
        case UI_MSG_ITEM_GOLD:
            // Gold matters only while a quoted price is on show. In the other states the buy
            // button has to stay disabled.
            if (m_state == State::STATE_HAVE_QUOTE)
                EnableBuy();
            return 1;
        case VN_MSG_TRANSACTION_DONE:
            if (AnswerService(msg) == CHAR_TRANSACTION_TRADE_BUY && m_state == State::STATE_ISSUED)
                Done();
            return 1;
        case VN_MSG_TRANSACTION_FAILED:
            // A failure can answer the quote request as well as the buy, so both waiting states
            // accept it.
            if (AnswerService(msg) == CHAR_TRANSACTION_TRADE_BUY &&
                (m_state == State::STATE_ISSUED || m_state == State::STATE_REQUESTING_QUOTE))
                Failed(AnswerError(msg));
            return 1;
        default:
            return -1;
        }
    }

private:
    static std::u16string ToText(uint32_t n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId List() const {
        const FrameId view = Child(VN_TRADE_BUY_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    bool Selection(int32_t *code) const {
        const FrameId list = List();
        return list && CtlFrameListGetSelection(list, code);
    }

    void Reset() {
        // Must run before the state is overwritten: Cancel sees only the state passed to it and
        // sends nothing for STATE_IDLE.
        Cancel(m_state, CHAR_TRANSACTION_TRADE_BUY);
        m_state = State::STATE_IDLE;
        m_quoteItemId = 0;
        m_quotedPrice = 0;
        QuoteClear(ThisFrame(), BUY_QUOTE);
        int32_t code = 0;
        // QuoteClear has just shown the button again. It can be pressed only if a row is still
        // selected.
        FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST_QUOTE), Selection(&code) ? 1 : 0);
    }

    void Stock(const UiIntPairs &prices) {
        // Any quote belongs to the old stock, so it is dropped before the list is filled again.
        Reset();
        const FrameId list = List();
        if (!list)
            return;
        FrameSendMsg(list, 70, nullptr, nullptr);
        // A count of 0 is a valid empty stock and passes without lists. A count above 0 needs
        // both, because they are read in parallel below.
        if (prices.count && (!prices.list0 || !prices.list1)) {
            LogMsgA(2, "Trader buy page: stock of %u items without its lists", uint32_t(prices.count));
            return;
        }
        for (uint32_t i = 0; i < prices.count; ++i) {
            const uint32_t item = prices.list0[i];
            // The item id doubles as the row's child code, and Filter and Done find rows by it. So
            // an id may appear only once, and 0 cannot name a row.
            if (!item || CtlFrameListGetItemFrameId(list, int32_t(item))) {
                LogMsgA(2, "Trader buy page: stock item %u dropped (none or listed twice)", item);
                continue;
            }
            const FrameId row = CtlFrameListAddItem(list, 0, int32_t(item), VnTradeBuyItemProc,
                                                    reinterpret_cast<uintptr_t>(&prices.list0[i]));
            if (!row || !FrameIsValid(row))
                continue;
            FrameSendMsg(row, VN_ITEM_MSG_SET_QUANTITY, Value(m_batch), nullptr);
            FrameSendMsg(row, VN_TRADE_ROW_MSG_PRICE, Value(prices.list1[i]), nullptr);
        }
        if (!m_professionFilter)
            return;
        uint32_t profession = CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled());
        // An out-of-range profession is treated as 0, which selects the items without a
        // profession.
        if (profession >= CHAR_PROFESSIONS)
            profession = 0;
        for (uint32_t k = 0; k < VN_TRADE_PROFESSION_BUTTONS; ++k) {
            if (VN_TRADE_BUTTON_PROFESSION[k] != profession)
                continue;
            if (const FrameId button = Child(VN_TRADE_BUY_CHILD_PROFESSION_FIRST + int32_t(k)))
                CtlSendMsg71Arg(button, 1);
        }
        // Called directly as well, so the list is filtered even when no button matches the
        // player's profession.
        Filter(profession);
    }

    void Filter(uint32_t profession) {
        const FrameId list = List();
        for (FrameId row = list ? FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0) : 0; row;
             row = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, row)) {
            const auto item = uint32_t(FrameGetChildCode(row));
            // An unknown item counts as having no profession, so it appears under the
            // no-profession choice instead of tripping an assert. Rows are hidden and not removed,
            // so changing the filter needs no new stock.
            const uint32_t itemProfession = ItemKnown(item) ? ItemCliItemGetProfession(item) : VN_PROFESSION_NONE;
            CtlFrameListShowItem(list, int32_t(item), VnTradeProfessionShows(itemProfession, profession) ? 1 : 0);
        }
    }

    void ListNotify(const FrameMsgNotify *n) {
        switch (n->notifyCode) {
        case VN_NOTIFY_CLEARED:
            // While a buy is issued, Done and Failed still need the quoted item and price, which
            // Reset would erase.
            if (m_state != State::STATE_ISSUED)
                Reset();
            return;
        case VN_NOTIFY_SELECTED:
            // In the other states a quote or a transaction is under way; the Reset that ends it
            // reads the selection again and sets the button then.
            if (m_state == State::STATE_IDLE)
                FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST_QUOTE), 1);
            return;
        case VN_NOTIFY_PRESSED: {
            // A press arrives wrapped: param1 points to the row's own notification, which tells a
            // double click from other presses.
            const auto *row = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (!row || row->notifyCode != VN_ROW_NOTIFY_DOUBLE_CLICK)
                return;
            // A double click presses whichever button applies. With a quote held that is Buy;
            // without one Buy is disabled and the quote request is used. If the gold is short, Buy
            // is disabled and the request button hidden, so nothing happens.
            for (const int32_t code : {VN_TRADE_BUY_CHILD_BUY, VN_TRADE_BUY_CHILD_REQUEST_QUOTE}) {
                const FrameId button = Child(code);
                if (button && FrameIsShown(button) && FrameIsEnabled(button)) {
                    CtlSendMsg70(button);
                    return;
                }
            }
            return;
        }
        default:
            return;
        }
    }

    void RequestQuote() {
        int32_t selected = 0;
        const bool haveSelection = Selection(&selected);
        ASSERTMSG(m_state == State::STATE_IDLE, "STATE_IDLE == m_state");
        ASSERTMSG(haveSelection, "haveSelection");
        // Repeats the asserted conditions, so nothing is sent should execution continue past a
        // failed assert.
        if (m_state != State::STATE_IDLE || !haveSelection)
            return;
        const auto item = uint32_t(selected);
        const IdBlock receive(item);
        // When buying, the item goes in the second list, the one to receive; the sell page puts
        // its item in the first. The second argument is 0 for a quote, where SendLookups passes 1.
        CharCliTradeSend83(CHAR_TRANSACTION_TRADE_BUY, 0, CharCmdList{0, 0, nullptr}, CharCmdList{0, 1, receive.ids});
        // Stays disabled until the next Reset, so a second request cannot go out while the first
        // is unanswered.
        FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST_QUOTE), 0);
        m_quoteItemId = item;
        m_state = State::STATE_REQUESTING_QUOTE;
    }

    void Quote(uint32_t item, uint32_t price) {
        // Drops answers that no longer fit. If item 5 was requested and the page was reset in the
        // meantime, the state is idle and the late quote is ignored.
        if (m_state != State::STATE_REQUESTING_QUOTE || item != m_quoteItemId)
            return;
        m_state = State::STATE_HAVE_QUOTE;
        // Has to be stored before EnableBuy, which compares the gold with it.
        m_quotedPrice = price;
        QuoteShow(ThisFrame(), BUY_QUOTE, &m_quoteItemId, m_batch, price);
        EnableBuy();
    }

    // Exactly enough gold is enough: a price of 100 enables the button at 100 gold and disables it
    // at 99.
    void EnableBuy() { FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), ItemCliGetGold() >= m_quotedPrice ? 1 : 0); }

    void Buy() {
        ASSERTMSG(m_state == State::STATE_HAVE_QUOTE, "STATE_HAVE_QUOTE == m_state");
        ASSERTMSG(m_quoteItemId, "m_quoteItemId");
        if (m_state != State::STATE_HAVE_QUOTE || !m_quoteItemId)
            return;
        // Zero-initialised, so the give side of the transaction stays empty and only the price and
        // the item to receive are filled in.
        CharCmdVendor vendor{};
        vendor.kind = CHAR_TRANSACTION_TRADE_BUY;
        vendor.value = m_quotedPrice;
        const IdBlock receive(m_quoteItemId);
        vendor.count = 1;
        vendor.values = receive.ids;
        CharCliVendorTransact(vendor);
        // The quoted item and price stay set in this state, since the answer is handled with them.
        m_state = State::STATE_ISSUED;
        FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), 0);
    }

    void Done() {
        const FrameId list = List();
        const FrameId row = list ? CtlFrameListGetItemFrameId(list, int32_t(m_quoteItemId)) : 0;
        // The price just paid becomes the price shown in the list row, replacing the earlier one
        // or the unknown-price text.
        if (row)
            FrameSendMsg(row, VN_TRADE_ROW_MSG_PRICE, Value(m_quotedPrice), nullptr);
        else
            LogMsgA(2, "Trader buy page: item %u bought but no longer listed", m_quoteItemId);
        // Comes after the row update because it zeroes the quoted item and price.
        Reset();
        VnPlaySound(VN_SOUND_PURCHASE);
    }

    void Failed(uint32_t error) {
        const FrameId id = ThisFrame();
        if (error == VN_TRADE_ERROR_GONE) {
            // Expected only while asking for a quote; the server may send it
            // for a buy as well, and the item is gone either way.
            if (m_state != State::STATE_REQUESTING_QUOTE)
                LogMsgA(2, "Trader buy page: error %u while a buy was issued", error);
            const FrameId list = List();
            // Uses the quoted item id, so this has to happen before the Reset below. The test
            // skips rows that a new stock may already have dropped.
            if (list && CtlFrameListGetItemFrameId(list, int32_t(m_quoteItemId)))
                CtlSendMsg72Arg(list, m_quoteItemId);
        }
        Reset();
        VnTransactionShowError(id, VN_TRADE_BUY_CHILD_MSGBOX, CHAR_TRANSACTION_TRADE_BUY, error);
    }

    // 0 means no item is being quoted. It is set when a quote is requested and cleared only by
    // Reset.
    uint32_t m_quoteItemId = 0;
    uint32_t m_quotedPrice = 0;
    uint32_t m_professionFilter = 0;
    // Used only as the quantity shown on rows; the request and the transaction do not send it.
    uint32_t m_batch = 1;
    State m_state = State::STATE_IDLE;
};

// --------------------------------------------------------------- sell page

class CVnTradeSell : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_TRADE_SELL);
        m_kind = VnTabDescTraderKind(desc);
        m_batch = VnTabDescBatch(desc);
        m_lookups.reserve(32);
        // The picker may report items while it is being created. In this state PickerNotify only
        // collects them, so that they go out together in blocks instead of one message per item.
        // The state has to be set before the picker is made.
        m_state = State::STATE_INITIALIZING;
        const FrameId id = ThisFrame();
        QuoteBackground(id, VN_TRADE_SELL_CHILD_QUOTE_BACKGROUND);
        Button(id, VN_TRADE_SELL_CHILD_EXIT, VN_TEXT_EXIT, u"BtnExit");
        Button(id, VN_TRADE_SELL_CHILD_REQUEST_QUOTE, VN_TRADE_TEXT_SELL_QUOTE, u"BtnRequestQuote");
        Button(id, VN_TRADE_SELL_CHILD_SELL, VN_TRADE_TEXT_SELL, u"BtnSell");
        const uint32_t none = 0;
        FrameCreate(id, VN_ITEM_STYLE_DETAIL, VN_TRADE_SELL_CHILD_DETAIL, VnTradeSellItemProc,
                    reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
        Label(id, 0, VN_TRADE_SELL_CHILD_HELP, VN_TRADE_TEXT_SELL_HELP, u"TxtHelp");
        Label(id, 0, VN_TRADE_SELL_CHILD_HELP_QUOTE, VN_TRADE_TEXT_SELL_HELP_QUOTE, u"TxtHelpQuote");
        // The picker gets the filter with the trader kind as its argument, and the proc its rows
        // are built with.
        const VnPlayerInventoryCreate picker{0, VnTradeSellFilter, m_kind, VnTradeSellItemProc};
        FrameCreate(id, 0, VN_TRADE_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&picker),
                    u"PlayerInventory");
        FrameSetForm(id, VN_TRADE_SELL_FORM);
        VnTransactionRegister(id);
        for (const uint32_t msgId : {VN_TRADE_MSG_PRICES, VN_TRADE_MSG_QUOTE, UI_MSG_ITEM_BAG_ITEM_REMOVED,
                                     UI_MSG_ITEM_CHANGED})
            FrameRegisterMsg(id, msgId);
        // Runs after the registrations above, so the page is already listening when the prices
        // come back.
        SendLookups();
        m_state = State::STATE_IDLE;
        Reset();
    }

    void OnDestroy() override { Cancel(m_state, CHAR_TRANSACTION_TRADE_SELL); }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_TRADE_SELL_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_TRADE_SELL_CHILD_REQUEST_QUOTE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                RequestQuote();
            return;
        case VN_TRADE_SELL_CHILD_SELL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Sell();
            return;
        case VN_TRADE_SELL_CHILD_INVENTORY:
            PickerNotify(n);
            return;
        default:
            return;
        }
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case VN_MSG_PAGE_SWITCHED:
            Reset();
            return 0;
        case VN_TRADE_MSG_PRICES:
            if (msg && static_cast<const UiIntPairs *>(msg)->a == CHAR_TRANSACTION_TRADE_SELL)
                Prices(*static_cast<const UiIntPairs *>(msg));
            return 1;
        case VN_TRADE_MSG_QUOTE:
            if (msg)
                Quote(static_cast<const uint32_t *>(msg)[0], static_cast<const uint32_t *>(msg)[1]);
            return 1;
        case VN_MSG_TRANSACTION_DONE:
            // A sale can end here, in ItemLeft or in ItemChanged. Whichever runs first resets the
            // page, and the others then no longer match, so the sound plays once.
            if (AnswerService(msg) == CHAR_TRANSACTION_TRADE_SELL && m_state == State::STATE_ISSUED) {
                if (const FrameId row = Row(m_quoteItemId))
                    FrameSendMsg(row, VN_TRADE_ROW_MSG_PRICE, Value(m_quotedPrice), nullptr);
                Reset();
                VnPlaySound(VN_SOUND_PURCHASE);
            }
            return 1;
        case VN_MSG_TRANSACTION_FAILED:
            if (AnswerService(msg) == CHAR_TRANSACTION_TRADE_SELL &&
                (m_state == State::STATE_ISSUED || m_state == State::STATE_REQUESTING_QUOTE)) {
                // The error is read from the message and not from the page, so resetting first
                // loses nothing.
                Reset();
                VnTransactionShowError(ThisFrame(), VN_TRADE_SELL_CHILD_MSGBOX, CHAR_TRANSACTION_TRADE_SELL,
                                       AnswerError(msg));
            }
            return 1;
        case UI_MSG_ITEM_BAG_ITEM_REMOVED:
            // The item id is the second word of this message, but the first word of
            // UI_MSG_ITEM_CHANGED.
            if (msg)
                ItemLeft(static_cast<const uint32_t *>(msg)[1]);
            return 1;
        case UI_MSG_ITEM_CHANGED:
            if (msg)
                ItemChanged(static_cast<const uint32_t *>(msg)[0]);
            return 1;
        default:
            return -1;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // Asks the picker for the row of an item. The result stays 0 when there is no picker or it
    // fills nothing in, and callers must check for that.
    FrameId Row(uint32_t item) const {
        FrameId row = 0;
        if (const FrameId picker = Child(VN_TRADE_SELL_CHILD_INVENTORY))
            FrameSendMsg(picker, VN_INV_MSG_GET_ROW, Value(item), &row);
        return row;
    }
    // Tells whether the stack covers one full batch. With a batch of 10, a stack of 10 passes and
    // one of 9 fails; a batch of 0 counts as 1.
    bool HoldsBatch(uint32_t item) const { return item && Quantity(item) >= std::max(m_batch, 1u); }

    void Reset() {
        Cancel(m_state, CHAR_TRANSACTION_TRADE_SELL);
        m_state = State::STATE_IDLE;
        m_quoteItemId = 0;
        m_quotedPrice = 0;
        QuoteClear(ThisFrame(), SELL_QUOTE);
        // The selection survives a reset, so the button follows it. A stack smaller than a batch
        // cannot be quoted.
        FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST_QUOTE), HoldsBatch(m_selectedItemId) ? 1 : 0);
    }

    void SendLookups() {
        while (!m_lookups.empty()) {
            // Takes ids from the tail so that the resize below just cuts them off. With a block of
            // 16, 40 pending ids would go out as 16, 16 and 8. VN_TRADE_LOOKUP_BLOCK must not
            // exceed the size of IdBlock.
            const size_t n = std::min<size_t>(m_lookups.size(), VN_TRADE_LOOKUP_BLOCK);
            // A new block for each pass keeps the unused slots at zero in a shorter last message.
            IdBlock block;
            std::copy(m_lookups.end() - long(n), m_lookups.end(), block.ids);
            m_lookups.resize(m_lookups.size() - n);
            CharCliTradeSend83(CHAR_TRANSACTION_TRADE_SELL, 1, CharCmdList{0, uint32_t(n), block.ids},
                               CharCmdList{0, 0, nullptr});
        }
    }

    void PickerNotify(const FrameMsgNotify *n) {
        const FrameId picker = Child(VN_TRADE_SELL_CHILD_INVENTORY);
        switch (n->notifyCode) {
        case VN_INV_NOTIFY_ADDED: {
            const auto item = uint32_t(n->param1);
            const FrameId row = Row(item);
            // Rows the picker hides get their quantity and batch too; only shown items have a
            // price looked up below.
            if (row) {
                FrameSendMsg(row, VN_ITEM_MSG_SET_QUANTITY, Value(m_batch), nullptr);
                FrameSendMsg(row, VN_TRADE_ROW_MSG_BATCH, Value(m_batch), nullptr);
            }
            uint32_t shown = 0;
            // Asks the notifying child when the lookup by code finds no picker.
            FrameSendMsg(picker ? picker : n->childId, VN_INV_MSG_IS_SHOWN, Value(item), &shown);
            if (!shown)
                return;
            m_lookups.push_back(item);
            // After start-up, a newly added item has its price looked up at once.
            if (m_state != State::STATE_INITIALIZING)
                SendLookups();
            return;
        }
        case VN_INV_NOTIFY_SELECTED:
            // param1 points to the item id, or is null when nothing is selected.
            m_selectedItemId = n->param1 ? *reinterpret_cast<const uint32_t *>(n->param1) : 0;
            // During a sale the new selection is only remembered. The Reset that ends the sale
            // then sets the request button from it.
            if (m_state != State::STATE_ISSUED && m_state != State::STATE_INITIALIZING)
                Reset();
            return;
        default:
            return;
        }
    }

    void Prices(const UiIntPairs &prices) {
        if (prices.count && (!prices.list0 || !prices.list1)) {
            LogMsgA(2, "Trader sell page: %u prices without their lists", uint32_t(prices.count));
            return;
        }
        // Updates rows in place without touching the state, unlike the buy page, which rebuilds
        // its list. Items the picker no longer lists are skipped.
        for (uint32_t i = 0; i < prices.count; ++i)
            if (const FrameId row = Row(prices.list0[i]))
                FrameSendMsg(row, VN_TRADE_ROW_MSG_PRICE, Value(prices.list1[i]), nullptr);
    }

    void RequestQuote() {
        ASSERTMSG(m_state == State::STATE_IDLE, "STATE_IDLE == m_state");
        ASSERTMSG(m_selectedItemId, "m_selectedItemId");
        if (m_state != State::STATE_IDLE || !m_selectedItemId)
            return;
        const IdBlock give(m_selectedItemId);
        CharCliTradeSend83(CHAR_TRANSACTION_TRADE_SELL, 0, CharCmdList{0, 1, give.ids},
                           CharCmdList{0, 0, nullptr});
        FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST_QUOTE), 0);
        // Kept apart from the selection, which may move to another item while the sale is issued.
        m_quoteItemId = m_selectedItemId;
        m_state = State::STATE_REQUESTING_QUOTE;
    }

    void Quote(uint32_t item, uint32_t price) {
        if (m_state != State::STATE_REQUESTING_QUOTE || item != m_quoteItemId)
            return;
        // The state is still STATE_REQUESTING_QUOTE here, so Reset also cancels the quote.
        if (!Row(item)) {
            LogMsgA(2, "Trader sell page: quote for item %u the picker does not list", item);
            Reset();
            return;
        }
        m_state = State::STATE_HAVE_QUOTE;
        m_quotedPrice = price;
        QuoteShow(ThisFrame(), SELL_QUOTE, &m_quoteItemId, m_batch, price);
        // Selling needs no gold, so a held quote is enough to enable the button.
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), 1);
    }

    void Sell() {
        ASSERTMSG(m_quoteItemId, "m_quoteItemId");
        if (m_state != State::STATE_HAVE_QUOTE || !m_quoteItemId)
            return;
        CharCmdVendor vendor{};
        vendor.kind = CHAR_TRANSACTION_TRADE_SELL;
        const IdBlock give(m_quoteItemId);
        // Mirrors Buy: the item goes on the give side and the price into value2, while Buy fills
        // values and value.
        vendor.itemCount = 1;
        vendor.items = give.ids;
        vendor.value2 = m_quotedPrice;
        CharCliVendorTransact(vendor);
        m_state = State::STATE_ISSUED;
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), 0);
    }

    void ItemLeft(uint32_t item) {
        // Losing the quoted item ends the quote. If a sale was issued, the loss is taken as its
        // success.
        if (item && item == m_quoteItemId) {
            if (m_state == State::STATE_ISSUED) {
                Reset();
                VnPlaySound(VN_SOUND_PURCHASE);  // the whole stack was sold
            } else if (m_state == State::STATE_HAVE_QUOTE || m_state == State::STATE_REQUESTING_QUOTE) {
                Reset();
            }
        }
        // A price still waiting to be looked up is no longer needed for an item that has left. The
        // order of the pending ids does not matter, so the last one fills the gap.
        const auto at = std::find(m_lookups.begin(), m_lookups.end(), item);
        if (at != m_lookups.end()) {
            *at = m_lookups.back();
            m_lookups.pop_back();
        }
    }

    void ItemChanged(uint32_t item) {
        if (!item)
            return;
        // With no quote open, a changed stack only decides whether a quote may be requested.
        if (m_state == State::STATE_IDLE && item == m_selectedItemId) {
            FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST_QUOTE), HoldsBatch(item) ? 1 : 0);
            return;
        }
        // A quote holds as long as a full batch is left. With a batch of 10, going from 25 to 15
        // changes nothing here and an issued sale waits for its answer; dropping to 5 ends the
        // quote or completes the sale.
        if (item != m_quoteItemId || HoldsBatch(item))
            return;
        if (m_state == State::STATE_ISSUED) {
            Reset();
            VnPlaySound(VN_SOUND_PURCHASE);
        } else if (m_state == State::STATE_HAVE_QUOTE || m_state == State::STATE_REQUESTING_QUOTE) {
            Reset();
        }
    }

    // Items waiting for a list price: PickerNotify adds them, SendLookups empties the list and
    // ItemLeft takes out single ones.
    std::vector<uint32_t> m_lookups;
    uint32_t m_quoteItemId = 0;
    uint32_t m_quotedPrice = 0;
    // Follows the picker's selection, 0 for none. Reset does not clear it.
    uint32_t m_selectedItemId = 0;
    uint32_t m_batch = 1;
    uint32_t m_kind = 0;
    State m_state = State::STATE_INITIALIZING;
};

template <class T>
int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Message is called only when an object is attached to the frame. Without one the message goes
    // to the generic proc, which also handles everything below FRAME_MSG_EX.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        const int32_t result = UiCtlInstancePtr<T>(hdr)->Message(hdr->msgId, msg);
        if (result >= 0)
            return result;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

template <class Row>
int32_t RowProc(const FrameMsgHdr *hdr, const void *msg, void *out, uint32_t labelText, uint32_t unknownText,
                uint32_t detailGoldStyles) {
    // Creation comes first because no row object exists yet for the branch below to fetch.
    if (hdr->msgId == FRAME_MSG_CREATE)
        return RowCreate<Row>(hdr, msg, out, labelText, unknownText, detailGoldStyles);
    if ((hdr->msgId == VN_TRADE_ROW_MSG_PRICE || hdr->msgId == VN_TRADE_ROW_MSG_BATCH) && hdr->param && *hdr->param) {
        auto *row = static_cast<Row *>(VnItemFromHdr(hdr));
        if (hdr->msgId == VN_TRADE_ROW_MSG_PRICE) {
            // A buy row accepts the batch message too but ignores it, so QuoteShow can send the
            // same messages to both kinds of detail row.
            row->ShowPrice(uint32_t(CtlMsgArg(msg)));
        } else if constexpr (std::is_same_v<Row, TradeSellRow>) {
            row->batch = uint32_t(CtlMsgArg(msg));
            if (!row->Detail())
                row->SetTooltip();
            // The 0 refreshes the quantity text without choosing the form again. The batch has to
            // be stored first, since the text and the tooltip are worked out from it.
            row->UpdateText(0);
        }
        return 0;
    }
    return VnItemProc(hdr, msg, out);
}

}  // namespace

// Returns 1 to leave an item out of the picker and 0 to list it, so the local flag is inverted at
// the end. Unknown items are left out before their data is read.
uint32_t VnTradeSellFilter(uint32_t itemId, uint32_t traderKind) {
    if (!ItemKnown(itemId))
        return 1;
    const ItemCliData *data = ItemCliGetItemData(itemId);
    const uint32_t type = data->type, flags = data->flags;
    bool listed = false;
    switch (traderKind) {
    case 10: {
        uint32_t packed = 0;
        const uint32_t color = ItemCliItemGetDyeColor(itemId, &packed);
        listed = type == 10 && !(flags & ITEM_FLAG_NO_SELL) && color != 0 && color != 1 && color != 14;
        break;
    }
    // Kinds 11 and 258 divide type 11 by flag 0x20. An item with flags 0x20 is listed for 11 only,
    // one with flags 0 for 258 only, and one with 0x120 for neither because of ITEM_FLAG_NO_SELL.
    case 11:
        listed = type == 11 && !(flags & ITEM_FLAG_NO_SELL) && (flags & 0x20);
        break;
    // For these two the trader kind is itself the item type, and no flags are checked.
    case 14:
    case 31:
        listed = type == traderKind;
        break;
    case 257:
        listed = type == ITEM_TYPE_COMPONENT && ItemCliItemGetTargetType(itemId) == 0 && !(flags & 0x800000);
        break;
    case 258:
        listed = type == 11 && !(flags & (ITEM_FLAG_NO_SELL | 0x20 | 0x20000));
        break;
    // Any other kind lists nothing.
    default:
        break;
    }
    return listed ? 0 : 1;
}

// 0 and VN_PROFESSION_NONE both mean no profession and match each other: an item with
// VN_PROFESSION_NONE shows under button 0, while an item of profession 3 shows only under button
// 3.
bool VnTradeProfessionShows(uint32_t itemProfession, uint32_t buttonProfession) {
    if (buttonProfession == 0 || buttonProfession == VN_PROFESSION_NONE)
        return itemProfession == 0 || itemProfession == VN_PROFESSION_NONE;
    return itemProfession == buttonProfession;
}

int32_t VnTradeBuyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CVnTradeBuy>(hdr, msg, out);
}

int32_t VnTradeSellProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CVnTradeSell>(hdr, msg, out);
}

// Serves both the list rows and the detail row of the buy page; the frame's style decides which
// one is built. The last argument styles the gold display of the detail row only.
int32_t VnTradeBuyItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RowProc<TradeBuyRow>(hdr, msg, out, VN_TRADE_TEXT_BUY_ROW_LABEL, VN_TRADE_TEXT_BUY_ROW_UNKNOWN, ROW_GOLD_DETAIL_STYLES);
}

int32_t VnTradeSellItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RowProc<TradeSellRow>(hdr, msg, out, VN_TRADE_TEXT_SELL_ROW_LABEL, VN_TRADE_TEXT_SELL_ROW_UNKNOWN, 0);
}
