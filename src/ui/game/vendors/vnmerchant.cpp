/*
 * Runs a merchant's buy and sell pages and the item rows they are made of. One row type per page
 * serves both as a list entry and as the larger detail row, which has a quantity picker; a
 * selection copies the item into the detail row, and the purchase or sale takes its quantity from
 * there. Buy rows ask the page for the price factor through parent notifications, and the buy
 * detail row reports back whether its total is affordable. Both pages set VN_MERCHANT_FLAG_ISSUED
 * once a transaction is sent, which keeps their action button off until the answer is handled.
 */
#include "ui/game/vendors/vnmerchant.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "char/cli/charclicmd.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnpicker.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t STYLE_HELP = 0x40000;
constexpr uint32_t STYLE_GOLD_INV = GM_GOLD_STYLE_NO_DRAG | GM_GOLD_STYLE_CARRIED;
constexpr uint32_t STYLE_TXT_GOLD = 0x28000;
constexpr uint32_t STYLE_LIST = 0x20000;
// The page starts with nothing selected: no first-row selection.
constexpr uint32_t STYLE_LIST_PAGE = CTL_FRAMELIST_STYLE_SELECTION_MOVES;
// The detail row stays hidden until an item is selected.
constexpr uint32_t STYLE_DETAIL = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
// Buy and sell start disabled; RefreshButton turns them on.
constexpr uint32_t STYLE_ACTION = UI_CTL_BTN_STYLE_SKINNED | FRAME_STYLE_DISABLED;
constexpr uint32_t STYLE_EXIT = UI_CTL_BTN_STYLE_SKINNED;
constexpr uint32_t STYLE_BUY_ROW_GOLD = GM_GOLD_STYLE_AFFORD_CARRIED;
constexpr uint32_t STYLE_SELL_ROW_GOLD = 0;
constexpr uint32_t STYLE_TXT_QUANTITY = 0x20000;
constexpr uint32_t STYLE_PICKER = FRAME_STYLE_HIDDEN;
constexpr uint32_t STYLE_CONFIRM = 0x254000;
constexpr uint32_t TXT_QUANTITY_LAYOUT = 16;
constexpr uint32_t NAME_ALL = 255;

// Item ids arrive from the server: the item client asserts on ids it does
// not know.
const ItemCliData *ItemData(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? ItemCliGetItemData(itemId) : nullptr;
}

// An item the client does not know counts as worth 0, which also keeps it from being sold.
uint32_t ItemValue(uint32_t itemId) {
    const ItemCliData *data = ItemData(itemId);
    return data ? data->value : 0;
}

// The encoded text travels as the button's create parameter, whereas Label creates its frame first
// and sets the text afterwards.
FrameId Button(FrameId page, int32_t code, uint32_t styles, uint32_t textId, const char16_t *name) {
    return FrameCreate(page, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)), name);
}

FrameId Label(FrameId page, int32_t code, uint32_t styles, uint32_t textId, const char16_t *name) {
    const FrameId label = FrameCreate(page, styles, code, CtlTextProc, 0, name);
    if (label)
        CtlTextSetCodedText(label, TextEncodeId(textId));
    return label;
}

void Enable(FrameId frame, bool enable) {
    if (frame)
        FrameEnable(frame, enable ? 1 : 0);
}

void Show(FrameId frame, bool show) {
    if (frame)
        FrameShow(frame, show ? 1 : 0);
}

// The item shown by a row (0 when none).
uint32_t RowItem(FrameId row) {
    // The preset 0 remains the answer when the row does not fill it in.
    uint32_t item = 0;
    if (row)
        FrameSendMsg(row, VN_ITEM_MSG_GET_INFO, nullptr, &item);
    return item;
}

uint32_t RowQuantity(FrameId row) {
    // 0 means no row or no item, and both pages refuse to trade a quantity of 0.
    uint32_t quantity = 0;
    if (row)
        FrameSendMsg(row, VN_MERCHANT_ROW_MSG_QUANTITY, nullptr, &quantity);
    return quantity;
}

uint32_t PickerValue(FrameId picker) {
    uint32_t value = 0;
    if (picker)
        FrameSendMsg(picker, VN_QUANTITY_MSG_GET, nullptr, &value);
    return value;
}

void ShowAmount(FrameId gold, uint32_t amount) {
    if (gold)
        FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(int32_t(amount)), nullptr);
}

// ------------------------------------------------------------------ buy row

struct CVnBuyItem : VnItem {
    using VnItem::VnItem;

    // The frame's style tells the detail row from a list row. Only the detail row has a picker and
    // reports affordability.
    bool Detail() const { return FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }

    // Asks upwards with the address of a local variable, which the page fills in before the
    // notification returns. A detail row reaches the page directly; a list row's question arrives
    // wrapped in the list's own notification. Without an answer the factor stays 1.
    float PriceFactor() const {
        float factor = 1.0f;
        FrameNotifyParent(frame, VN_NOTIFY_PRICE_FACTOR, reinterpret_cast<intptr_t>(&factor), 0);
        return factor;
    }
    uint32_t Unit() const { return VnBuyUnitPrice(PriceFactor(), ItemValue(itemId)); }

    void UpdateText(uint32_t newItem) override {
        VnItem::UpdateText(newItem);
        // The limit comes before the price: it sets the picker back to 1 for the new item, and
        // UpdatePrice multiplies by the picker's value.
        if (Detail() && newItem && itemId)
            UpdateLimit(true);
        UpdatePrice(newItem != 0);
    }

    // A list row shows the price of a single unit.
    uint32_t Quantity() const { return Detail() ? PickerValue(Child(VN_BUY_ROW_CHILD_QUANTITY)) : 1; }

    // Called with false when only the gold changed, so the quantity the player picked is not set
    // back to 1.
    void UpdateLimit(bool newItem) {
        const FrameId picker = Child(VN_BUY_ROW_CHILD_QUANTITY);
        if (!picker)
            return;
        const ItemCliData *data = ItemData(itemId);
        const bool stackable = data && (data->flags & VN_MERCHANT_ITEM_STACKABLE);
        // With a unit price of 100 and 450 gold a stackable item is limited to 4, or to
        // VN_BUY_MAX_STACKABLE if that is lower.
        const uint32_t max = VnBuyMaxQuantity(Unit(), ItemCliGetGold(), stackable);
        CtlSendMsg72Arg(picker, max);
        // With just one unit to choose the picker is hidden, but Quantity still reads it.
        Show(picker, max > 1);
        if (newItem)
            CtlSendMsg73Arg(picker, 1);
    }

    void UpdatePrice(bool newItem) {
        const uint32_t unit = Unit();
        const uint32_t quantity = Quantity();
        // The total travels as 32 bits; a product past that is never
        // affordable and shows as the largest amount.
        const uint64_t total = uint64_t(unit) * quantity;
        ShowAmount(Child(VN_MERCHANT_ROW_CHILD_GOLD), uint32_t(std::min<uint64_t>(total, UINT32_MAX)));
        if (!Detail())
            return;
        const uint32_t now = itemId && ItemCliGetGold() >= total ? 1 : 0;
        // Sent on a change only, except for a new item: the page clears its own copy when the
        // selection is cleared, so it needs the answer again even if this field did not change.
        if (now != affordable || newItem) {
            affordable = now;
            FrameNotifyParent(frame, VN_NOTIFY_USABLE, now, 0);
        }
    }

    // The answer last reported to the page.
    uint32_t affordable = 0;
};

int32_t VnBuyItemProcImpl(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameId id = hdr->frameId;
        auto *row = new CVnBuyItem(id);
        // Attached before the children are made, so that messages reaching this frame from then on
        // find the row object.
        VnItemAttach(hdr, row);
        const bool detail = (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0;
        // The price frame and the picker exist before VnItemCreateChildren runs, so a text update
        // from there on finds them.
        FrameCreate(id, STYLE_BUY_ROW_GOLD, VN_MERCHANT_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (detail) {
            FrameCreate(id, STYLE_PICKER, VN_BUY_ROW_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
            // Quantity limit and affordability depend on the gold carried and belong to the detail
            // row alone, so list rows do not listen.
            FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        }
        VnItemCreateChildren(row, hdr, msg);
        FrameSetForm(id, detail ? VN_BUY_ROW_FORM_DETAIL : VN_BUY_ROW_FORM);
        return FrameDefProc(hdr, msg, out);
    }
    // The stored pointer can be missing or null; such messages go straight to VnItemProc.
    auto *row = static_cast<CVnBuyItem *>(hdr->param && *hdr->param ? VnItemFromHdr(hdr) : nullptr);
    if (row) {
        switch (hdr->msgId) {
        // A row without an item answers 0 whatever its picker holds.
        case VN_MERCHANT_ROW_MSG_QUANTITY:
            if (!out) {
                LogMsgA(2, "Buy row: quantity asked without an answer record");
                return 0;
            }
            *static_cast<uint32_t *>(out) = row->itemId ? row->Quantity() : 0;
            return 1;
        case UI_MSG_ITEM_GOLD:
            // Gold moves the limit first and then the total, because a lower limit can change the
            // quantity that is priced.
            if (row->Detail() && row->itemId) {
                row->UpdateLimit(false);
                row->UpdatePrice(false);
            }
            return 1;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            // The picker's change is used up here; other child notifications go on to VnItemProc.
            if (n && n->childCode == VN_BUY_ROW_CHILD_QUANTITY && n->notifyCode == VN_QUANTITY_NOTIFY_CHANGED) {
                row->UpdatePrice(false);
                return 0;
            }
            break;
        }
        default:
            break;
        }
    }
    return VnItemProc(hdr, msg, out);
}

// ----------------------------------------------------------------- sell row

struct CVnSellItem : VnItem {
    using VnItem::VnItem;

    bool Detail() const { return FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }

    // The size of the stack in the inventory, 0 for no item or one the client does not know.
    uint32_t Stack() const { return itemId && ItemCliValidate(itemId) ? ItemCliGetItemQuantity(itemId) : 0; }

    // A list row stands for the whole stack, the detail row for the part picked. With 7 items
    // worth 5 each the list row shows 35, and the detail row with 3 picked shows 15.
    uint32_t Quantity() const { return Detail() ? PickerValue(Child(VN_SELL_ROW_CHILD_QUANTITY)) : Stack(); }

    void UpdateText(uint32_t newItem) override {
        VnItem::UpdateText(newItem);
        const uint32_t n = Stack();
        if (Detail()) {
            if (const FrameId picker = Child(VN_SELL_ROW_CHILD_QUANTITY)) {
                // The limit is kept at 1 or more even when the stack is empty or unknown.
                CtlSendMsg72Arg(picker, std::max(n, 1u));
                // A new item starts with the whole stack picked, whereas the buy row starts at 1.
                // Other updates move only the limit.
                if (newItem)
                    CtlSendMsg73Arg(picker, std::max(n, 1u));
                Show(picker, n > 1);
            }
        } else if (const FrameId text = Child(VN_SELL_ROW_CHILD_TXT_QUANTITY)) {
            if (n > 1)
                CtlTextSetCodedText(text, TextEncode(VN_SELL_TEXT_QUANTITY, TEXT_PARAM_NUM1, n, TEXT_PARAM_NONE));
            Show(text, n > 1);
        }
        // Comes last because the detail row's total is read from the picker set above.
        UpdateGold();
    }

    void UpdateGold() {
        // The item's plain value is used without a price factor. The product is formed in 64 bits
        // and capped at the largest 32-bit amount.
        const uint64_t total = uint64_t(Quantity()) * ItemValue(itemId);
        ShowAmount(Child(VN_MERCHANT_ROW_CHILD_GOLD), uint32_t(std::min<uint64_t>(total, UINT32_MAX)));
    }
};

int32_t VnSellItemProcImpl(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameId id = hdr->frameId;
        auto *row = new CVnSellItem(id);
        VnItemAttach(hdr, row);
        const bool detail = (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0;
        FrameCreate(id, STYLE_SELL_ROW_GOLD, VN_MERCHANT_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // A detail row gets an editable quantity, a list row a text that is shown for stacks of
        // two or more.
        if (detail) {
            FrameCreate(id, STYLE_PICKER, VN_SELL_ROW_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
        } else if (const FrameId text = FrameCreate(id, STYLE_TXT_QUANTITY | FRAME_STYLE_HIDDEN,
                                                    VN_SELL_ROW_CHILD_TXT_QUANTITY, CtlTextProc, 0,
                                                    u"TxtQuantity")) {
            CtlSendMsg75Arg(text, TXT_QUANTITY_LAYOUT);
        }
        VnItemCreateChildren(row, hdr, msg);
        FrameSetForm(id, detail ? VN_SELL_ROW_FORM_DETAIL : VN_SELL_ROW_FORM);
        return FrameDefProc(hdr, msg, out);
    }
    auto *row = static_cast<CVnSellItem *>(hdr->param && *hdr->param ? VnItemFromHdr(hdr) : nullptr);
    if (row) {
        switch (hdr->msgId) {
        // The same contract as the buy row: a null answer pointer is logged and returns 0, and a
        // row without an item answers 0.
        case VN_MERCHANT_ROW_MSG_QUANTITY:
            if (!out) {
                LogMsgA(2, "Sell row: quantity asked without an answer record");
                return 0;
            }
            *static_cast<uint32_t *>(out) = row->itemId ? row->Quantity() : 0;
            return 1;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            if (n && n->childCode == VN_SELL_ROW_CHILD_QUANTITY && n->notifyCode == VN_QUANTITY_NOTIFY_CHANGED) {
                // No affordability to report on this side, so only the total is redrawn.
                row->UpdateGold();
                return 0;
            }
            break;
        }
        default:
            break;
        }
    }
    return VnItemProc(hdr, msg, out);
}

// ----------------------------------------------------------------- buy page

class CVnBuyPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_BUY);
        // Read before any row exists, since rows ask for it as soon as they show a price.
        m_priceFactor = VnTabDescPriceFactor(desc);
        // The negated comparison also catches NaN, for which >= is false. The page still opens;
        // VnBuyUnitPrice turns such a factor into the invalid price.
        if (!(m_priceFactor >= 0.0f) || std::isinf(m_priceFactor))
            LogMsgA(2, "Buy page: price factor out of range; nothing can be bought");
        VnTransactionRegister(id);
        Label(id, VN_BUY_CHILD_HELP, STYLE_HELP, VN_BUY_TEXT_HELP, u"TxtHelp");
        FrameCreate(id, STYLE_GOLD_INV, VN_BUY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        if (const FrameId text = Label(id, VN_BUY_CHILD_TXT_GOLD, STYLE_TXT_GOLD, VN_MERCHANT_TEXT_GOLD, u"TxtGold")) {
            const uint32_t argb = VN_MERCHANT_TEXT_COLOR;
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
        }
        const CtlViewChild page{STYLE_LIST_PAGE, CtlFrameListSelectProc, 0};
        const FrameId list =
            FrameCreate(id, STYLE_LIST, VN_BUY_CHILD_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                        u"ListItems");
        if (list)
            FramePushClass(list, UiCtlPanelProc, 0);
        // Item id 0 creates the detail row empty.
        const uint32_t none = 0;
        FrameCreate(id, STYLE_DETAIL, VN_BUY_CHILD_DETAIL, VnBuyItemProc, reinterpret_cast<uintptr_t>(&none),
                    u"Detail");
        Button(id, VN_BUY_CHILD_BTN_BUY, STYLE_ACTION, VN_BUY_TEXT_BUY, u"BtnBuy");
        Button(id, VN_BUY_CHILD_BTN_EXIT, STYLE_EXIT, VN_TEXT_EXIT, u"BtnExit");
        // Rows are added after the detail row and the buttons, so those can be found if the list
        // notifies while it fills.
        AddRows(list, desc);
        FrameSetForm(id, VN_BUY_FORM);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_BUY_CHILD_BTN_BUY:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Buy();
            return;
        case VN_BUY_CHILD_BTN_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_BUY_CHILD_LIST:
            ListNotify(n);
            return;
        case VN_BUY_CHILD_DETAIL:
            if (n->notifyCode == VN_NOTIFY_USABLE) {
                // The row sends 1 for affordable and 0 otherwise. The button also depends on a
                // pending purchase, so it is recomputed, not set directly.
                m_affordable = n->param1 == 1;
                RefreshButton();
            } else if (n->notifyCode == VN_NOTIFY_PRICE_FACTOR) {
                AnswerFactor(n->param1);
            }
            return;
        default:
            return;
        }
    }

    // The flags go in by address, so that the shared helper can release the pending purchase, and
    // the callback then brings the button up to date.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        VnTransactionFinish(ThisFrame(), VN_BUY_CHILD_ERROR, CHAR_TRANSACTION_BUY, VN_SOUND_PURCHASE, msgId, msg,
                            &m_flags, VN_MERCHANT_FLAG_ISSUED, [this] { RefreshButton(); });
    }

    uint32_t Flags() const { return m_flags; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void AddRows(FrameId list, const VnTabDesc &desc) {
        if (!list)
            return;
        const uint32_t count = VnTabDescItemCount(desc);
        const uint32_t *items = VnTabDescItems(desc);
        if (count && !items) {
            LogMsgA(2, "Buy page: %u items without their list", count);
            return;
        }
        // Inserting is the last test, so only usable ids are remembered. A stock of {5, 5, 9}
        // makes rows 5 and 9 and logs the second 5. The INT32_MAX bound is there because child
        // codes are signed.
        std::unordered_set<uint32_t> listed;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = items[i];
            // A row's child code is its item id: an id the item client does
            // not know or a repeated one has no row of its own.
            if (!item || !ItemCliValidate(item) || item > INT32_MAX || !listed.insert(item).second) {
                LogMsgA(2, "Buy page: stock item %u skipped", item);
                continue;
            }
            const uint32_t record = item;
            CtlFrameListAddItem(list, 0, int32_t(item), VnBuyItemProc, reinterpret_cast<uintptr_t>(&record));
        }
    }

    // The parameter is the address of the asking row's local float; null is ignored.
    void AnswerFactor(intptr_t param) const {
        if (auto *factor = reinterpret_cast<float *>(param))
            *factor = m_priceFactor;
    }

    void ListNotify(const FrameMsgNotify *n) {
        const FrameId detail = Child(VN_BUY_CHILD_DETAIL);
        switch (n->notifyCode) {
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // param1 holds the address of the notification the row itself sent, so its code has to
            // be unwrapped before it can be compared.
            const auto *row = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (!row)
                return;
            // Buy takes the item and quantity from the detail row, not from the row that was
            // clicked.
            if (row->notifyCode == VN_ROW_NOTIFY_DOUBLE_CLICK)
                Buy();
            else if (row->notifyCode == VN_NOTIFY_PRICE_FACTOR)
                AnswerFactor(row->param1);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            // The item is dropped as well as hidden, because RefreshButton and Buy read it from
            // the detail row.
            if (detail) {
                FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
                Show(detail, false);
            }
            m_affordable = false;
            RefreshButton();
            return;
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            const FrameId page = CtlViewGetPage(Child(VN_BUY_CHILD_LIST));
            // param1 is the row's child code, which AddRows set to the item id; the item is still
            // read back from the row, giving 0 if the row is missing.
            const uint32_t item = RowItem(page ? CtlFrameListGetItemFrameId(page, int32_t(n->param1)) : 0);
            if (!detail || !item)
                return;
            // The button is not refreshed here: it follows the VN_NOTIFY_USABLE that the detail
            // row's UpdatePrice sends.
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            Show(detail, true);
            return;
        }
        default:
            return;
        }
    }

    // "BtnBuy" is enabled while the detail row holds an affordable item and
    // no purchase waits for its answer.
    void RefreshButton() {
        const bool can = m_affordable && RowItem(Child(VN_BUY_CHILD_DETAIL)) && !(m_flags & VN_MERCHANT_FLAG_ISSUED);
        Enable(Child(VN_BUY_CHILD_BTN_BUY), can);
    }

    void Buy() {
        const FrameId button = Child(VN_BUY_CHILD_BTN_BUY);
        // A double click reaches here without the button: it stands for a
        // press only while the button could be pressed.
        if (!button || !FrameIsEnabled(button) || (m_flags & VN_MERCHANT_FLAG_ISSUED))
            return;
        const FrameId detail = Child(VN_BUY_CHILD_DETAIL);
        const uint32_t item = RowItem(detail);
        const uint32_t quantity = RowQuantity(detail);
        // The quantity is sent as one byte, so 255 is the most one purchase can hold.
        if (!item || !quantity || quantity > UINT8_MAX) {
            LogMsgA(2, "Buy page: nothing to buy (item %u, quantity %u)", item, quantity);
            return;
        }
        // Computed anew from the page's factor with the formula the row uses, so the gold offered
        // matches the total on display.
        const uint64_t total = uint64_t(VnBuyUnitPrice(m_priceFactor, ItemValue(item))) * quantity;
        if (total > UINT32_MAX) {
            LogMsgA(2, "Buy page: price of %u of item %u out of range", quantity, item);
            return;
        }
        const uint8_t quantities[1] = {uint8_t(quantity)};
        // The first half is what the character gives, here gold and no items; the second half is
        // what it gets, no gold and one item with its quantity.
        const CharCmdVendor vendor{CHAR_TRANSACTION_BUY, uint32_t(total), 0, nullptr, nullptr, 0, 1, &item,
                                   1,                    quantities};
        if (const CharCmdResult r = CharCliVendorTransact(vendor); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Buy page: purchase not sent (%u)", uint32_t(r));
            return;
        }
        // Reached only when the command was sent; a failed send leaves the page ready for another
        // press.
        VnTransactionIssue(&m_flags, VN_MERCHANT_FLAG_ISSUED, button);
    }

    // Holds VN_MERCHANT_FLAG_ISSUED from a sent purchase until its answer.
    uint32_t m_flags = 0;
    float m_priceFactor = 1.0f;
    // The detail row's last report, cleared when the list loses its selection.
    bool m_affordable = false;
};

// ---------------------------------------------------------------- sell page

bool NeedsConfirmation(uint32_t item) {
    const ItemCliData *data = ItemData(item);
    if (!data)
        return false;
    // One of four reasons is enough: high detail together with an extra line, being equipped now,
    // belonging to an equipment set, or the risky flag. High detail alone does not ask.
    return (ItemCliItemIsDetailHigh(item) && ItemCliItemHasExtraLine(item)) ||
           ItemCliItemGetEquippedSlot(item) != ITEM_EQUIP_SLOT_NONE || ItemCliItemGetEquipSetMask(item) != 0 ||
           (data->flags & VN_MERCHANT_ITEM_RISKY) != 0;
}

// Unlike the buy page it keeps the selected item id itself, because the choice comes from the
// inventory child and has to last while a confirmation box is open.
class CVnSellPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // The result is not used: what can be sold comes from the inventory child and not from a
        // list in the message.
        VnTabDescFromCreate(msg, CHAR_TRANSACTION_SELL);
        VnTransactionRegister(id);
        Label(id, VN_SELL_CHILD_HELP, STYLE_HELP, VN_SELL_TEXT_HELP, u"TxtHelp");
        const uint32_t none = 0;
        FrameCreate(id, STYLE_DETAIL, VN_SELL_CHILD_DETAIL, VnSellItemProc, reinterpret_cast<uintptr_t>(&none),
                    u"ItemDetail");
        Button(id, VN_SELL_CHILD_BTN_SELL, STYLE_ACTION, VN_SELL_TEXT_SELL, u"BtnSell");
        Button(id, VN_SELL_CHILD_BTN_EXIT, STYLE_EXIT, VN_TEXT_EXIT, u"BtnExit");
        // Made last: it selects its first item at once.
        const VnPlayerInventoryCreate inventory{0, nullptr, 0, VnSellItemProc};
        FrameCreate(id, 0, VN_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&inventory),
                    u"PlayerInventory");
        FrameSetForm(id, VN_SELL_FORM);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_SELL_CHILD_BTN_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        case VN_SELL_CHILD_BTN_SELL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Press();
            return;
        case VN_SELL_CHILD_INVENTORY:
            // The two notifications differ in param1: a selection passes the address of the item
            // id, or null for none, while an activation passes the id itself. Activating an item
            // other than the selected one does nothing.
            if (n->notifyCode == VN_INV_NOTIFY_SELECTED)
                Select(n->param1 ? *reinterpret_cast<const uint32_t *>(n->param1) : 0);
            else if (n->notifyCode == VN_INV_NOTIFY_ACTIVATE && m_selectedItemId &&
                     uint32_t(n->param1) == m_selectedItemId)
                Press();
            return;
        case VN_SELL_CHILD_CONFIRM:
            // Button 6 is the one Confirm labels with the yes text; other answers sell nothing.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
                Sell();
            return;
        default:
            return;
        }
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        VnTransactionFinish(ThisFrame(), VN_SELL_CHILD_ERROR, CHAR_TRANSACTION_SELL, VN_SOUND_SELL, msgId, msg,
                            &m_flags, VN_MERCHANT_FLAG_ISSUED, [this] { RefreshButton(); });
    }

    uint32_t Flags() const { return m_flags; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void CloseConfirmation() {
        if (const FrameId box = Child(VN_SELL_CHILD_CONFIRM))
            FrameDestroy(box);
    }

    void Select(uint32_t item) {
        // An open question belongs to the item selected before; left open, its yes would sell the
        // new one.
        CloseConfirmation();
        const FrameId detail = Child(VN_SELL_CHILD_DETAIL);
        // An id the client does not know is handled like an empty selection.
        if (item && ItemCliValidate(item)) {
            m_selectedItemId = item;
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            Show(detail, true);
        } else {
            m_selectedItemId = 0;
            if (detail)
                FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            Show(detail, false);
        }
        RefreshButton();
    }

    // "BtnSell" is enabled while an item of some value is selected and no
    // sale waits for its answer.
    void RefreshButton() {
        // An item worth 0 cannot be sold, so it leaves the button off.
        const bool can = m_selectedItemId && ItemCliValidate(m_selectedItemId) && ItemValue(m_selectedItemId) &&
                         !(m_flags & VN_MERCHANT_FLAG_ISSUED);
        Enable(Child(VN_SELL_CHILD_BTN_SELL), can);
    }

    // Shared by the button and by activating a row, so the button's state is tested here for both.
    void Press() {
        const FrameId button = Child(VN_SELL_CHILD_BTN_SELL);
        if (!button || !FrameIsEnabled(button) || !m_selectedItemId)
            return;
        if (NeedsConfirmation(m_selectedItemId))
            Confirm();
        else
            Sell();
    }

    void Confirm() {
        // The box has a fixed child code, so an earlier one is removed before another is made.
        CloseConfirmation();
        // The name is fetched only for items with high detail; for others, or when it comes back
        // empty, the VN_TEXT_INVALID_AGENT text takes its place.
        const std::u16string name = ItemCliItemIsDetailHigh(m_selectedItemId)
                                        ? ItemCliItemGetName(m_selectedItemId, NAME_ALL, 0)
                                        : std::u16string();
        const char16_t *text =
            TextEncode(VN_SELL_TEXT_CONFIRM, TEXT_PARAM_CODED1,
                       name.empty() ? TextEncodeId(VN_TEXT_INVALID_AGENT) : name.c_str(), TEXT_PARAM_NONE);
        const DlgMsgCreate create{text};
        const FrameId box = FrameCreate(ThisFrame(), STYLE_CONFIRM, VN_SELL_CHILD_CONFIRM, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(VN_SELL_TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(VN_SELL_TEXT_NO), nullptr);
    }

    void Sell() {
        CloseConfirmation();
        const FrameId button = Child(VN_SELL_CHILD_BTN_SELL);
        const uint32_t item = m_selectedItemId;
        // Checked again because time can pass between the question and the yes: the item may be
        // gone by then.
        if (!item || !ItemCliValidate(item) || (m_flags & VN_MERCHANT_FLAG_ISSUED))
            return;
        // Read at the moment of the sale, so a quantity changed while the box was open counts.
        const uint32_t quantity = RowQuantity(Child(VN_SELL_CHILD_DETAIL));
        const uint64_t total = uint64_t(quantity) * ItemValue(item);
        // A sale carries at most 255 units, since the quantity is one byte, and its gold has to
        // fit 32 bits. 200 items worth 30,000,000 each come to 6,000,000,000 and are refused.
        if (!quantity || quantity > UINT8_MAX || total > UINT32_MAX) {
            LogMsgA(2, "Sell page: %u of item %u cannot be sold", quantity, item);
            return;
        }
        const uint8_t quantities[1] = {uint8_t(quantity)};
        // The mirror image of the purchase: one item and its quantity are given, and the gold
        // total is what the character gets.
        const CharCmdVendor vendor{CHAR_TRANSACTION_SELL, 0, 1, &item, quantities, uint32_t(total), 0, nullptr,
                                   0,                     nullptr};
        if (const CharCmdResult r = CharCliVendorTransact(vendor); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Sell page: sale not sent (%u)", uint32_t(r));
            return;
        }
        VnTransactionIssue(&m_flags, VN_MERCHANT_FLAG_ISSUED, button);
    }

    uint32_t m_flags = 0;
    // 0 while nothing is selected.
    uint32_t m_selectedItemId = 0;
};

}  // namespace

// Twice the item's value times the merchant's factor: a value of 50 costs 100 at factor 1 and 125
// at 1.25.
uint32_t VnBuyUnitPrice(float priceFactor, uint32_t value) {
    // The factor comes from the server: a price that is no number or
    // negative makes the item unaffordable; one past the rounding helper's
    // range is rounded here.
    const float price = 2.0f * priceFactor * float(value);
    // Written as a negation so that NaN, for example from an infinite factor times a value of 0,
    // is caught along with negative prices.
    if (!(price >= 0.0f))
        return VN_BUY_PRICE_INVALID;
    if (price <= VN_BUY_PRICE_ROUND_MAX)
        return MathRoundUnsigned(price);
    // As a float the constant is 4294967296, and the next float below it is 4294967040, so
    // whatever passes this test fits 32 bits.
    return price >= 4294967295.0f ? VN_BUY_PRICE_INVALID : uint32_t(std::llround(double(price)));
}

uint32_t VnBuyMaxQuantity(uint32_t unitPrice, uint32_t gold, bool stackable) {
    // A price of 30 with 100 gold gives 3. With 10 gold the quotient 0 is raised to 1, so the
    // picker keeps a valid value and the row reports the item as unaffordable instead. A price of
    // 0 sets no limit by gold and avoids the division.
    const uint32_t byGold = unitPrice ? std::max(gold / unitPrice, 1u) : UINT32_MAX;
    return std::min(byGold, stackable ? VN_BUY_MAX_STACKABLE : VN_BUY_MAX_SINGLE);
}

int32_t VnBuyItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnBuyItemProcImpl(hdr, msg, out);
}

int32_t VnSellItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnSellItemProcImpl(hdr, msg, out);
}

int32_t VnBuyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnBuyPage>(hdr, msg, out);
}

int32_t VnSellProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnSellPage>(hdr, msg, out);
}
