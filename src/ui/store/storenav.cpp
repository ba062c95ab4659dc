/*
 * Runs the store's navigation bar and the cart list that drops down from it, with one row for each
 * cart line. The shared state is the store's cart, which the rows and the list ask for by
 * broadcast each time they need it and do not keep. A row's controls change the cart; broadcasts
 * about added, removed or changed lines then bring the list up to date. The list tells the bar
 * whether the cart holds lines, and the bar sets a target for the drop that its render handler
 * moves towards frame by frame.
 */
#include "ui/store/storenav.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storemsg.h"
#include "ui/store/storeprice.h"
#include "ui/uiservices.h"

namespace {

constexpr int LOG_WARNING = 2;

constexpr uint32_t TEXT_CART = 32947;
constexpr uint32_t TEXT_CHECKOUT = 38536;
constexpr uint32_t TEXT_EXIT = 38551;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_REMOVE = 40824;
constexpr uint32_t TEXT_QUANTITY = 34888;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t ART_DIVIDER = 200559;
constexpr float ART_DIVIDER_SIDE = 16;

constexpr uint32_t STYLE_CART_BTN = 0x4300;
constexpr uint32_t STYLE_CHECKOUT_BTN = 0x8300;
constexpr uint32_t STYLE_EXIT_BTN = 0x2300;
constexpr uint32_t STYLE_LIST = 0x300;
constexpr uint32_t STYLE_VIEW_FULL = 0xa0300;
constexpr uint32_t STYLE_VIEW_COMPACT = 0x20300;
constexpr uint32_t STYLE_LIST_PAGE = 0x300;
constexpr uint32_t STYLE_LIST_BTN = 0x20300;
constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t STYLE_PRICE = 0x8300;
constexpr int32_t LIST_LAYER = 2;

constexpr float DROP_SMOOTH_SECONDS = 0.25f;
constexpr float DROP_HEIGHT = 370;
constexpr float DROP_WIDTH = 375;
constexpr float DROP_RIGHT = 10;
constexpr float DROP_TOP = 61;
// A fraction of the full drop, not a time: 0.15 of 370 is a height of 55.5.
constexpr float DROP_FADE_AT = 0.15f;
constexpr float DROP_FADE_SECONDS = 0.125f;
constexpr float ROW_FADE_SECONDS = 0.25f;
constexpr float BAR_HEIGHT = 32;
constexpr float LIST_MARGIN = 10;
constexpr float QUANTITY_EDIT_EXTRA = 40;
constexpr uint32_t QUANTITY_BUFFER = 3;  // two digits and the terminator

constexpr uint32_t COLOUR_TITLE = 0xFFF0F0F0;
constexpr uint32_t COLOUR_TITLE_ZERO = 0xFFFF0000;

// Products whose sale shows half of the full price beside it.
constexpr uint32_t s_halfPriceIds[] = {7, 8, 9, 10, 11, 12, 14, 17, 31, 32, 33, 34, 35, 36, 63};

// Packs the number into the pointer argument itself. The receiver must unpack it with ValueOf and
// not follow it as an address.
const void *Value(uint32_t v) {
    return reinterpret_cast<const void *>(uintptr_t(v));
}

uint32_t ValueOf(const void *msg) {
    return uint32_t(reinterpret_cast<uintptr_t>(msg));
}

// The store window lends its cart to every page; none outside it.
StoreShopCart *GetCart() {
    // Stays null when no frame answers the broadcast, so callers test the result before using it.
    StoreShopCart *cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

// A zero bound means no bound to the frame system; callers give the room.
FrameSize Preferred(FrameId f, float maxW, float maxH) {
    // A layout that has run out of width passes 0 or less, which is asked as 4096. A missing frame
    // measures 0 by 0, so callers need no check of their own.
    constexpr float ROOM = 4096;
    return f ? FrameGetPreferredSize(f, maxW > 0 ? maxW : ROOM, maxH > 0 ? maxH : ROOM) : FrameSize{0, 0};
}

// ------------------------------------------------------------ cart row

class CStoreCartRow : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;
    void OnTextDecoded(const FrameMsgText *msg) override;

    void SetQuantityText(uint32_t quantity);
    void UpdatePrice();
    void SetTitle();
    void ColourTitle(uint32_t quantity);
    bool Compact() const { return FrameTestStyles(m_frameId, STORE_CART_LIST_STYLE_COMPACT) != 0; }

    // The product this row stands for. It is set at creation and changes when the player switches
    // variants, so it is not a fixed key for the row.
    uint32_t storeId = 0;
};

FrameId RowChild(FrameId row, int32_t code) {
    return FrameGetChild(row, code);
}

void CStoreCartRow::OnCreate(const void *msg) {
    const FrameId id = ThisFrame();
    // The create message points at the creation parameter, where AddRow put the store id as a
    // plain number.
    storeId = uint32_t(*static_cast<const uintptr_t *>(msg));
    FrameCreate(id, STYLE_LIST_BTN, STORE_CART_ROW_CHILD_REMOVE, UiCtlBtnProc, TextEncodeIdParam(TEXT_REMOVE), nullptr);
    // A local whose address is handed to the control, so it is good only while OnCreate runs.
    const UiCtlLabelledEditCreate edit{CTL_EDIT_STYLE_NUMERIC, TextEncodeId(TEXT_QUANTITY)};
    const FrameId quantity = FrameCreate(id, STYLE_CHILD, STORE_CART_ROW_CHILD_QUANTITY, UiCtlLabelledEditProc,
                                         reinterpret_cast<uintptr_t>(&edit), nullptr);
    // The filter goes on the inner edit, since that is the frame that receives the typed
    // characters.
    FramePushClass(FrameGetChild(quantity, UI_CTL_LABELLED_EDIT_CHILD_EDIT), StoreCharFilterProc, 0);
    // The count includes the terminator, so 3 lets the player type two digits, at most 99.
    FrameSendMsg(quantity, CTL_EDIT_MSG_SET_MAX_COUNT, Value(QUANTITY_BUFFER), nullptr);
    FrameCreate(id, STYLE_CHILD, STORE_CART_ROW_CHILD_TITLE, CtlTextProc, 0, nullptr);
    FrameCreate(id, STYLE_PRICE, STORE_CART_ROW_CHILD_PRICE, StorePriceLabelProc, 0, nullptr);
    const FrameId divider = FrameCreate(id, STYLE_CHILD, STORE_CART_ROW_CHILD_DIVIDER, CtlImgProc, 0, nullptr);
    char16_t path[3];
    // The handle opened here is closed here once the image has been set. Without the art the
    // divider frame still exists and keeps its place in the layout.
    if (HGrMaterial material = StoreCreateArtMaterial(UiArtPath(ART_DIVIDER, path))) {
        CtlImgSetImage(divider, material, {ART_DIVIDER_SIDE, ART_DIVIDER_SIDE}, {1, 1}, {0, 0});
        GrMaterialClose(material);
    }
    // The three fills below send to the children by code, so they have to come after the children
    // are created.
    SetTitle();
    const StoreShopCart *cart = GetCart();
    SetQuantityText(cart ? cart->GetQuantity(storeId) : 0);
    UpdatePrice();
    // The row listens for itself: added and removed lines can alter its price, and a variant
    // switch alters its product.
    for (uint32_t m : {STORE_MSG_ITEM_ADDED, STORE_MSG_ITEM_REMOVED, STORE_MSG_VARIANT_SWITCHED})
        FrameRegisterMsg(id, m);
}

void CStoreCartRow::SetTitle() {
    // The id indexes the constant product table, so one out of range leaves the title as it is.
    if (storeId >= STORE_IDS)
        return;
    CtlTextSetCodedText(RowChild(ThisFrame(), STORE_CART_ROW_CHILD_TITLE),
                        TextEncodeId(ConstStoreGet(storeId).nameId));
}

void CStoreCartRow::ColourTitle(uint32_t quantity) {
    const uint32_t argb = quantity ? COLOUR_TITLE : COLOUR_TITLE_ZERO;
    FrameSendMsg(RowChild(ThisFrame(), STORE_CART_ROW_CHILD_TITLE), CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
}

// Works in two steps: the number is handed over for decoding here, and OnTextDecoded puts the
// result into the edit. The title's colour does not wait for the text, and a quantity of 0 turns
// it red.
void CStoreCartRow::SetQuantityText(uint32_t quantity) {
    FrameDecodeText(ThisFrame(), TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, quantity, 0u), 0);
    ColourTitle(quantity);
}

// The quantity is the only text the row itself asks to have decoded, so whatever arrives goes to
// the edit. A null text leaves the edit as it was.
void CStoreCartRow::OnTextDecoded(const FrameMsgText *msg) {
    if (msg->text)
        CtlEditSetText(RowChild(ThisFrame(), STORE_CART_ROW_CHILD_QUANTITY), msg->text);
}

// Builds a complete price record and sends it to the label. Without a cart, or with an id out of
// range, the label keeps its last price.
void CStoreCartRow::UpdatePrice() {
    const StoreShopCart *cart = GetCart();
    if (!cart || storeId >= STORE_IDS)
        return;
    StorePriceRecord record{};
    StoreGetPrices(storeId, &record);
    record.currency = cart->currency;
    // Zero means no earlier price; only a product on sale gets one below.
    record.wasPrice = 0;
    // The currency check also bounds the index into the price array used in both branches.
    if (cart->IsOnSale(storeId, false) && cart->currency < NET_SHOP_CURS) {
        if (std::find(std::begin(s_halfPriceIds), std::end(s_halfPriceIds), storeId) != std::end(s_halfPriceIds)) {
            // The half prices go into the same record, so the full price has to be saved first. A
            // full price of 1000 becomes the earlier price and the half price takes its place.
            record.wasPrice = record.price[cart->currency];
            StoreGetHalfPrices(storeId, &record);
        } else {
            // Here the record's price stays as it is, and the cart works out the earlier price
            // from it.
            record.wasPrice = cart->GetWasPrice(record.price[cart->currency]);
        }
    }
    FrameSendMsg(RowChild(ThisFrame(), STORE_CART_ROW_CHILD_PRICE), STORE_PRICE_MSG_SET, &record, nullptr);
}

// Handles the remove button and the quantity edit, which both report with code 6. Each passes its
// change to the cart, and the list removes a row only when the broadcast about the removed line
// arrives.
void CStoreCartRow::OnNotify(const FrameMsgNotify *n) {
    const FrameId id = ThisFrame();
    if (n->notifyCode != 6)
        return;
    if (n->childCode == STORE_CART_ROW_CHILD_REMOVE) {
        // Both controls go dead before the cart changes, so a second click or a late edit cannot
        // act on a line that is already going.
        FrameEnable(RowChild(id, STORE_CART_ROW_CHILD_REMOVE), 0);
        FrameEnable(RowChild(id, STORE_CART_ROW_CHILD_QUANTITY), 0);
        StoreShopCart *cart = GetCart();
        // A row outlives its cart line while it fades out, so the line has to be looked up before
        // it is touched.
        if (cart && cart->IndexOf(storeId) >= 0)
            cart->Remove(storeId);
        StorePlayClickSound();
    } else if (n->childCode == STORE_CART_ROW_CHILD_QUANTITY) {
        char16_t text[QUANTITY_BUFFER] = {};
        CtlEditGetText(RowChild(id, STORE_CART_ROW_CHILD_QUANTITY), text, QUANTITY_BUFFER);
        // Reads digits up to the first other character: "12" gives 1, then 12. An empty field
        // gives 0, which is passed to the cart as a quantity and does not itself remove the line.
        uint32_t n10 = 0;
        for (const char16_t *c = text; *c >= u'0' && *c <= u'9'; ++c)
            n10 = n10 * 10 + uint32_t(*c - u'0');
        StoreShopCart *cart = GetCart();
        if (cart && cart->IndexOf(storeId) >= 0)
            cart->SetQuantity(storeId, n10);
        ColourTitle(n10);
    }
}

// Places the children with y growing upwards, so the divider at y 0 is the row's lower edge. The
// compact style puts everything on one line; the full style stacks two. OnMeasure has to add up
// the same parts.
void CStoreCartRow::OnLayout(const FrameMsgSize *s) {
    const FrameId id = ThisFrame();
    const float a = FrameGetFontHeight(id) / 2;
    const float w = s->width, h = s->height;
    const FrameId remove = RowChild(id, STORE_CART_ROW_CHILD_REMOVE);
    const FrameId quantity = RowChild(id, STORE_CART_ROW_CHILD_QUANTITY);
    const FrameId title = RowChild(id, STORE_CART_ROW_CHILD_TITLE);
    const FrameId price = RowChild(id, STORE_CART_ROW_CHILD_PRICE);
    const FrameId divider = RowChild(id, STORE_CART_ROW_CHILD_DIVIDER);
    const FrameSize removeSize = Preferred(remove, w, h), priceSize = Preferred(price, w, h),
                    titleSize = Preferred(title, w, h);
    float label[2] = {};
    FrameSendMsg(quantity, UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, label);
    // Room for the label, a gap and a fixed 40 for the edit, so the edit's width does not depend
    // on its text.
    const float quantityW = label[0] + a + QUANTITY_EDIT_EXTRA;
    const FrameSize quantitySize{quantityW, Preferred(quantity, quantityW, h).h};
    const float dividerH = a;
    FrameSetRect(divider, {a, 0}, {std::max(0.0f, w - 2 * a), dividerH});
    const float bottom = dividerH + a;
    if (Compact()) {
        const float mid = bottom + (h - bottom) / 2;
        // Works from the right edge inwards, and the title gets what is left. With w 400, a gap of
        // 8 and widths of 60, 70 and 90, price starts at 332, remove at 254 and quantity at 156;
        // the title then gets 156 - 16 = 140.
        float x = w - a - priceSize.w;
        FrameSetRect(price, {x, mid - priceSize.h / 2}, priceSize);
        x -= a + removeSize.w;
        FrameSetRect(remove, {x, mid - removeSize.h / 2}, removeSize);
        x -= a + quantitySize.w;
        FrameSetRect(quantity, {x, mid - quantitySize.h / 2}, quantitySize);
        FrameSetRect(title, {a, mid - titleSize.h / 2}, {std::max(0.0f, x - 2 * a), titleSize.h});
        return;
    }
    const float second = std::max(quantitySize.h, removeSize.h);
    const float firstH = std::max(titleSize.h, priceSize.h);
    // Keeps the two lines apart in a row that is too low. With bottom 16, a lower line of 24 and
    // an upper line of 20, they need 60; a row 50 high still places the upper line against 60,
    // past its own top.
    const float top = std::max(h, bottom + second + firstH);
    FrameSetRect(price, {w - a - priceSize.w, top - priceSize.h}, priceSize);
    // Three gaps come off the width: left of the title, between title and price, and right of the
    // price.
    FrameSetRect(title, {a, top - titleSize.h}, {std::max(0.0f, w - 3 * a - priceSize.w), titleSize.h});
    const float qx = w - a - quantitySize.w;
    FrameSetRect(quantity, {qx, bottom}, quantitySize);
    FrameSetRect(remove, {qx - a - removeSize.w, bottom}, removeSize);
}

// Takes all the width offered and asks for the height OnLayout uses. With a gap of 8, an upper
// line of 20 and a lower line of 24, the full row is 44 + 8 + 16 = 68; a compact row whose tallest
// child is 24 is 48.
void CStoreCartRow::OnMeasure(const FrameMsgMeasure *m) {
    const FrameId id = ThisFrame();
    const float a = FrameGetFontHeight(id) / 2;
    const float w = m->maxWidth, h = m->maxHeight;
    const float title = Preferred(RowChild(id, STORE_CART_ROW_CHILD_TITLE), w, h).h;
    const float price = Preferred(RowChild(id, STORE_CART_ROW_CHILD_PRICE), w, h).h;
    const float quantity = Preferred(RowChild(id, STORE_CART_ROW_CHILD_QUANTITY), w, h).h;
    const float remove = Preferred(RowChild(id, STORE_CART_ROW_CHILD_REMOVE), w, h).h;
    const float divider = a;
    const float body = Compact() ? std::max({title, price, quantity, remove})
                                 : std::max(title, price) + std::max(quantity, remove);
    m->size[0] = m->maxWidth;
    m->size[1] = body + divider + 2 * a;
}

// ------------------------------------------------------------ cart list

class CStoreCartList : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;

    void AddRow(uint32_t id);
    void OnItemRemoved(uint32_t id);
    void OnQuantityChanged(const StoreQuantityMsg &q);
    void EnableCheckout();
    void ReportFilled();
    FrameId Page() const;
    FrameId FindRow(uint32_t id) const;
    bool Compact() const { return FrameTestStyles(m_frameId, STORE_CART_LIST_STYLE_COMPACT) != 0; }

    // Counts up and is not reused, so a new row cannot share a code with one still fading out.
    // FindRow steps through the rows by these codes.
    int32_t nextRowCode = 0;
};

// Rows are children of the view's page, not of the list itself. Returns 0 while there is no view,
// and callers then do nothing.
FrameId CStoreCartList::Page() const {
    const FrameId view = FrameGetChild(m_frameId, STORE_CART_LIST_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

void CStoreCartList::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    const bool compact = Compact();
    const CtlViewChild page{STYLE_LIST_PAGE, CtlFrameListProc, 0};
    FrameCreate(id, compact ? STYLE_VIEW_COMPACT : STYLE_VIEW_FULL, STORE_CART_LIST_CHILD_VIEW, UiCtlViewProc,
                reinterpret_cast<uintptr_t>(&page), nullptr);
    // The cart may hold lines before this list exists. They get their rows here; later ones arrive
    // by broadcast.
    const StoreShopCart *cart = GetCart();
    if (cart)
        for (uint32_t i = 0; i < cart->items.Count(); ++i)
            AddRow(cart->items[i].record->index);
    if (!compact) {
        const bool empty = !cart || !cart->items.Count();
        FrameCreate(id, STYLE_LIST_BTN | (empty ? FRAME_STYLE_DISABLED : 0), STORE_CART_LIST_CHILD_CHECKOUT,
                    UiCtlBtnProc, TextEncodeIdParam(TEXT_CHECKOUT), nullptr);
        FrameCreate(id, STYLE_LIST_BTN, STORE_CART_LIST_CHILD_CLOSE, UiCtlBtnProc, TextEncodeIdParam(TEXT_CLOSE),
                    nullptr);
        // The rows above were added before the button existed, so their own calls could not reach
        // it. Asking again here sets its state from the cart.
        EnableCheckout();
    }
    for (uint32_t m : {STORE_MSG_ITEM_ADDED, STORE_MSG_ITEM_REMOVED, STORE_MSG_QUANTITY_CHANGED})
        FrameRegisterMsg(id, m);
    if (!compact)
        FramePushClass(id, StorePanelFrameProc, 0);
}

// Follows the cart's IsReady. The bar's own checkout button follows the FILLED report instead, so
// the two can differ.
void CStoreCartList::EnableCheckout() {
    if (Compact())
        return;
    if (const FrameId b = FrameGetChild(m_frameId, STORE_CART_LIST_CHILD_CHECKOUT)) {
        const StoreShopCart *cart = GetCart();
        FrameEnable(b, cart && cart->IsReady() ? 1 : 0);
    }
}

// Counts lines, not quantities: a line in the cart with quantity 0 still makes it filled.
void CStoreCartList::ReportFilled() {
    const StoreShopCart *cart = GetCart();
    FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_FILLED, cart && cart->items.Count() ? 1 : 0, 0);
}

// Used both for the lines found at creation and for each added item. A bad id is logged and
// skipped, so it gets no row.
void CStoreCartList::AddRow(uint32_t id) {
    if (id >= STORE_IDS) {
        LogMsgA(LOG_WARNING, "Store: no cart row for store id %u", id);
        return;
    }
    const FrameId page = Page();
    if (!page)
        return;
    // The row takes over the list's compact style, which decides its layout and height.
    const FrameId row = CtlFrameListAddItem(page, Compact() ? STORE_CART_LIST_STYLE_COMPACT : 0, nextRowCode++,
                                            CStoreCartRowProc, uintptr_t(id));
    if (row)
        FrameFade(row, 0, 1, ROW_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // This report is what makes the nav bar open its drop-down when an item is added.
    if (!Compact()) {
        ReportFilled();
        EnableCheckout();
    }
}

// Rows already leaving (disabled as they fade) no longer stand for a line.
FrameId CStoreCartList::FindRow(uint32_t id) const {
    const FrameId page = Page();
    if (!page)
        return 0;
    FrameId row = 0;
    int32_t code = 0;
    CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &row, &code);
    while (row) {
        // Starts as an id no product has, so a row that gives no answer cannot match a valid one.
        uint32_t rowId = STORE_IDS;
        FrameSendMsg(row, STORE_CART_ROW_MSG_GET_ID, nullptr, &rowId);
        // A product removed and added again within the quarter-second fade has two rows with the
        // same id; the disabled one must be passed over.
        if (rowId == id && FrameIsEnabled(row))
            return row;
        FrameId next = 0;
        CtlFrameListGetItem(page, CTL_FRAMELIST_AFTER, code, &next, &code);
        // next was set to 0 before the call, so the walk ends when no further row is found.
        row = next;
    }
    return 0;
}

void CStoreCartList::OnItemRemoved(uint32_t id) {
    if (const FrameId row = FindRow(id)) {
        // Disabling comes first because that is the mark by which FindRow skips a leaving row. The
        // frame is destroyed when the fade ends.
        FrameEnable(row, 0);
        // Fades from the present opacity, so a row removed while still fading in does not jump to
        // full first.
        FrameFade(row, FrameGetOpacity(row), 0, ROW_FADE_SECONDS, FRAME_FADE_DESTROY);
    }
    ReportFilled();
    EnableCheckout();
}

// The row only shows the new number. Checkout is asked again because the quantity may affect
// whether the cart is ready.
void CStoreCartList::OnQuantityChanged(const StoreQuantityMsg &q) {
    if (const FrameId row = FindRow(q.storeId))
        FrameSendMsg(row, STORE_CART_ROW_MSG_SET_QUANTITY, Value(q.quantity), nullptr);
    EnableCheckout();
}

// Passes on only its two buttons, as notices of the list's own. The compact list has neither
// button, so it sends nothing from here.
void CStoreCartList::OnNotify(const FrameMsgNotify *n) {
    if (n->notifyCode != 6)
        return;
    if (n->childCode != STORE_CART_LIST_CHILD_CHECKOUT && n->childCode != STORE_CART_LIST_CHILD_CLOSE)
        return;
    StorePlayClickSound();
    FrameNotifyParent(m_frameId,
                      n->childCode == STORE_CART_LIST_CHILD_CHECKOUT ? STORE_CART_LIST_NOTIFY_CHECKOUT
                                                                     : STORE_CART_LIST_NOTIFY_CLOSE,
                      0, 0);
}

void CStoreCartList::OnLayout(const FrameMsgSize *s) {
    const float w = s->width, h = s->height;
    // The drop starts at height 0, where there is nothing to lay out.
    if (w <= 0 || h <= 0)
        return;
    const FrameId id = ThisFrame();
    const FrameId view = FrameGetChild(id, STORE_CART_LIST_CHILD_VIEW);
    if (Compact()) {
        // The compact list keeps its margin on the left and at the top; the view reaches the right
        // and lower edges.
        FrameSetRect(view, {LIST_MARGIN, 0}, {w - LIST_MARGIN, h - LIST_MARGIN});
        return;
    }
    const FrameId checkout = FrameGetChild(id, STORE_CART_LIST_CHILD_CHECKOUT);
    const FrameId close = FrameGetChild(id, STORE_CART_LIST_CHILD_CLOSE);
    const FrameSize c = Preferred(checkout, w, h), x = Preferred(close, w, h);
    const float cx = w - c.w - LIST_MARGIN;
    FrameSetRect(checkout, {cx, h - LIST_MARGIN - c.h}, c);
    FrameSetRect(close, {cx - x.w - LIST_MARGIN, h - LIST_MARGIN - x.h}, x);
    // The buttons stand at the top and the view takes the rest. With h 370 and a button 24 high,
    // the view is 370 - 20 - 24 - 10 = 316 high and starts at y 10. While the drop is still low
    // the sum goes negative, and the view is held at 1.
    const float viewH = std::max(1.0f, h - 2 * LIST_MARGIN - c.h - LIST_MARGIN);
    FrameSetRect(view, {LIST_MARGIN, h - c.h - 2 * LIST_MARGIN - viewH}, {w - 2 * LIST_MARGIN, viewH});
}

// ------------------------------------------------------------ nav bar

// The shaped button reads its flag through a pointer.
void PulseCart(FrameId bar, uint32_t on) {
    FrameSendMsg(FrameGetChild(bar, STORE_NAV_CHILD_CART), STORE_BTN_MSG_HIGHLIGHT, &on, nullptr);
}

class CStoreNavBar : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;

    void SetCartOpen(bool open);
    void Pulse(uint32_t on);

    // Runs between 0 (closed) and 1 (open). Clicks and list notices set only the target; OnRender
    // moves the current value.
    SmoothDamp drop{DROP_SMOOTH_SECONDS, 0, 0, 0};
    int32_t listFade = 0;  // the opacity the list last faded towards
};

void CStoreNavBar::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    FrameCreate(id, STYLE_CART_BTN, STORE_NAV_CHILD_CART, StoreShapedButtonProc, TextEncodeIdParam(TEXT_CART), nullptr);
    FrameCreate(id, STYLE_CHECKOUT_BTN | FRAME_STYLE_DISABLED, STORE_NAV_CHILD_CHECKOUT, StoreShapedButtonProc,
                TextEncodeIdParam(TEXT_CHECKOUT), nullptr);
    FrameCreate(id, STYLE_EXIT_BTN, STORE_NAV_CHILD_EXIT, StoreShapedButtonProc, TextEncodeIdParam(TEXT_EXIT), nullptr);
    // Created after the checkout button, because a list that finds lines in the cart reports
    // FILLED while it is being made, and the handler enables that button.
    const FrameId list = FrameCreate(id, STYLE_LIST, STORE_NAV_CHILD_LIST, CStoreCartListProc, 0, nullptr);
    // Must agree with listFade, which starts at 0: the first opening then counts as a change and
    // fades the list in.
    FrameSetOpacity(list, 0);
    FrameSetLayer(list, LIST_LAYER);
    FrameSetMouseFlags(id, 0, ~0u);
    // The drop moves only in OnRender, so without this registration the list would stay closed.
    FrameRegisterMsg(id, FRAME_MSG_RENDER_BEGIN);
    FrameRegisterMsg(id, STORE_MSG_STORE_RESET);
}

void CStoreNavBar::Pulse(uint32_t on) {
    PulseCart(m_frameId, on);
}

// Sets the goal only, so calling it again with the same value does not restart the movement.
void CStoreNavBar::SetCartOpen(bool open) {
    if (FrameGetChild(m_frameId, STORE_NAV_CHILD_LIST))
        drop.target = open ? 1.0f : 0.0f;
}

void CStoreNavBar::OnNotify(const FrameMsgNotify *n) {
    const FrameId id = ThisFrame();
    switch (n->childCode) {
    case STORE_NAV_CHILD_CART:
        // Toggles on the target rather than the current position, so a click halfway through the
        // slide turns it round.
        if (n->notifyCode == 6 && FrameGetChild(id, STORE_NAV_CHILD_LIST))
            drop.target = drop.target != 0 ? 0.0f : 1.0f;
        break;
    case STORE_NAV_CHILD_CHECKOUT:
        if (n->notifyCode == 6)
            FrameNotifyParent(id, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        break;
    case STORE_NAV_CHILD_EXIT:
        if (n->notifyCode == 6)
            FrameNotifyParent(id, STORE_NAV_NOTIFY_EXIT, 0, 0);
        break;
    case STORE_NAV_CHILD_LIST:
        // Checkout in the list and checkout on the bar leave as the same notice, so the store
        // window needs no second case.
        if (n->notifyCode == STORE_CART_LIST_NOTIFY_CHECKOUT) {
            FrameNotifyParent(id, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        } else if (n->notifyCode == STORE_CART_LIST_NOTIFY_CLOSE) {
            SetCartOpen(false);
            FrameInvalidate(FrameGetChild(id, STORE_NAV_CHILD_CART));
        } else if (n->notifyCode == STORE_CART_LIST_NOTIFY_FILLED) {
            // One report drives three things: the cart button's highlight, the checkout button and
            // the drop. The first line opens the list, and removing the last one closes it.
            const bool filled = n->param1 != 0;
            Pulse(filled ? 1 : 0);
            const FrameId checkout = FrameGetChild(id, STORE_NAV_CHILD_CHECKOUT);
            FrameEnable(checkout, filled ? 1 : 0);
            FrameInvalidate(checkout);
            SetCartOpen(filled);
        }
        break;
    default:
        break;
    }
}

// Advances the drop by the frame's elapsed time, then places the list to match. The fades start
// here too, so that they follow the actual position and not the click.
void CStoreNavBar::OnRender(const FrameMsgRenderBegin *msg) {
    MathSmoothDamp(&drop, msg->seconds);
    const FrameId list = FrameGetChild(m_frameId, STORE_NAV_CHILD_LIST);
    if (!list)
        return;
    FrameSize size{};
    FrameGetPlacement(m_frameId, nullptr, &size, nullptr, nullptr);
    // Keeps a current value that dips below 0 from giving the list a negative height.
    const float h = std::max(0.0f, drop.current) * DROP_HEIGHT;
    // The list hangs below the bar, hence the negative y. Its top stays at -61 while it grows
    // down: at 0.5 it is 185 high and starts at -246.
    FrameSetRect(list, {size.w - DROP_WIDTH - DROP_RIGHT, -DROP_TOP - h}, {DROP_WIDTH, h});
    // listFade lets each fade start once per change of direction, not on every frame. Closing
    // waits until the list is below the threshold, and opening until it is above it.
    if (drop.target == 0 && drop.current < DROP_FADE_AT && listFade != 0) {
        listFade = 0;
        FrameFade(list, FrameGetOpacity(list), 0, DROP_FADE_SECONDS, 0);
    } else if (drop.target == 1 && drop.current > DROP_FADE_AT && listFade != 1) {
        listFade = 1;
        FrameFade(list, FrameGetOpacity(list), 1, DROP_FADE_SECONDS, 0);
    }
}

// Places the buttons from the right edge leftwards. With a width of 300, a gap of 8 and an exit
// button 60 wide, exit starts at 240 and the cart button ends at 232.
void CStoreNavBar::OnLayout(const FrameMsgSize *s) {
    const FrameId id = ThisFrame();
    const float gap = FrameGetFontHeight(id) / 2;
    float x = s->width;
    const float y = s->height - BAR_HEIGHT;
    for (int32_t code : {STORE_NAV_CHILD_EXIT, STORE_NAV_CHILD_CART, STORE_NAV_CHILD_CHECKOUT}) {
        const FrameId b = FrameGetChild(id, code);
        const float w = Preferred(b, x, BAR_HEIGHT).w;
        x -= w;
        FrameSetRect(b, {x, y}, {w, BAR_HEIGHT});
        x -= gap;
    }
}

// Adds up the same three buttons and two gaps that OnLayout places, so a button added to one must
// be added to the other.
void CStoreNavBar::OnMeasure(const FrameMsgMeasure *m) {
    const FrameId id = ThisFrame();
    float w = FrameGetFontHeight(id);  // two gaps of half the font height
    for (int32_t code : {STORE_NAV_CHILD_EXIT, STORE_NAV_CHILD_CART, STORE_NAV_CHILD_CHECKOUT})
        w += Preferred(FrameGetChild(id, code), m->maxWidth, BAR_HEIGHT).w;
    m->size[0] = w;
    m->size[1] = BAR_HEIGHT;
}

}  // namespace

// Answers the bar's own messages and leaves the rest to the instance procedure. Three of them need
// only the frame id; the reset touches the instance, so it first checks that there is one.
int32_t CStoreNavBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case STORE_NAV_MSG_CART_RECT: {
        auto *rect = static_cast<float *>(out);
        if (!rect)
            return 0;
        FramePoint pos{};
        FrameSize size{};
        if (const FrameId cart = FrameGetChild(id, STORE_NAV_CHILD_CART))
            FrameGetPlacement(cart, &pos, &size, nullptr, nullptr);
        // Position first, then size. Without a cart button all four values are 0.
        rect[0] = pos.x;
        rect[1] = pos.y;
        rect[2] = size.w;
        rect[3] = size.h;
        return 0;
    }
    case STORE_NAV_MSG_CLICK_EXIT:
        // Goes through the exit button itself instead of notifying the parent from here.
        FrameSendMsg(FrameGetChild(id, STORE_NAV_CHILD_EXIT), STORE_BTN_MSG_CLICK, nullptr, nullptr);
        return 0;
    case STORE_NAV_MSG_PULSE:
        PulseCart(id, ValueOf(msg));
        return 0;
    case STORE_MSG_STORE_RESET:
        if (hdr->param && *hdr->param) {
            // Closes the drop and ends the highlight. The rows are left alone.
            auto *bar = UiCtlInstancePtr<CStoreNavBar>(hdr);
            bar->SetCartOpen(false);
            bar->Pulse(0);
        }
        return 0;
    default:
        return UiCtlInstanceProc<CStoreNavBar>(hdr, msg, out);
    }
}

// Unpacks the cart broadcasts for the list. A broadcast that finds no instance is dropped.
int32_t CStoreCartListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case STORE_MSG_ITEM_ADDED:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreCartList>(hdr)->AddRow(ValueOf(msg));
        return 0;
    case STORE_MSG_ITEM_REMOVED:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreCartList>(hdr)->OnItemRemoved(ValueOf(msg));
        return 0;
    case STORE_MSG_QUANTITY_CHANGED:
        // Only this message carries a pointer, so only here is msg tested. In the two above it is
        // the store id itself, and a null there is simply id 0.
        if (hdr->param && *hdr->param && msg)
            UiCtlInstancePtr<CStoreCartList>(hdr)->OnQuantityChanged(*static_cast<const StoreQuantityMsg *>(msg));
        return 0;
    default:
        return UiCtlInstanceProc<CStoreCartList>(hdr, msg, out);
    }
}

int32_t CStoreCartRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Creation and any message without an instance go straight to the instance procedure, so the
    // cases below can use the row unchecked.
    if (!hdr->param || !*hdr->param || hdr->msgId == FRAME_MSG_CREATE)
        return UiCtlInstanceProc<CStoreCartRow>(hdr, msg, out);
    auto *row = UiCtlInstancePtr<CStoreCartRow>(hdr);
    switch (hdr->msgId) {
    case STORE_CART_ROW_MSG_GET_ID:
        if (out)
            *static_cast<uint32_t *>(out) = row->storeId;
        return 0;
    case STORE_CART_ROW_MSG_SET_QUANTITY:
        row->SetQuantityText(ValueOf(msg));
        return 0;
    case STORE_MSG_VARIANT_SWITCHED:
        // Every row hears the switch, and only the one showing the old product takes the new id.
        // Price and title are both looked up by that id, so it has to change first; the quantity
        // text stays.
        if (const auto *v = static_cast<const StoreVariantMsg *>(msg); v && v->oldId == row->storeId) {
            row->storeId = v->newId;
            row->UpdatePrice();
            row->SetTitle();
        }
        return 0;
    case STORE_MSG_ITEM_ADDED:
    case STORE_MSG_ITEM_REMOVED:
        // Rows reprice on any added or removed line, not just their own, because whether a product
        // is on sale is asked of the cart as a whole.
        row->UpdatePrice();
        return 0;
    default:
        return UiCtlInstanceProc<CStoreCartRow>(hdr, msg, out);
    }
}
