/*
 * Turns prices into coded texts and shows them in two kinds of frame. A number is printed to two
 * decimals, wrapped in the amount text of its currency and, for a price record, combined with a
 * regular price or a second currency. The price label is a mark-up text control that gets such a
 * text at creation or by message. The totals box creates five of these labels with captions, fills
 * them when a totals message arrives, hides optional rows, and then has its layout redone from the
 * rows still shown.
 */
#include "ui/store/storeprice.h"

#include <algorithm>
#include <cstdio>

#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t TEXT_AMOUNT = 33142;
constexpr uint32_t TEXT_AMOUNT_2 = 34889;
constexpr uint32_t TEXT_AMOUNT_3 = 34891;
constexpr uint32_t TEXT_SALE = 78936;
constexpr uint32_t TEXT_JOIN = 2;
constexpr uint32_t CAPTION_STYLES = 0x8300;

// Rows top to bottom: {caption child, price child}; the caption texts by
// caption child.
struct TotalsRow {
    int32_t caption;
    int32_t price;
};
// Price children are not in screen order: the top row is price child 2, which shows amount[0],
// with caption child 7, whose text is s_captionText[7 - 5]. The tables below are indexed by child,
// not by row, so a reordering here leaves them alone.
constexpr TotalsRow s_rows[STORE_TOTALS_ROWS] = {{7, 2}, {6, 1}, {5, 0}, {8, 3}, {9, 4}};
constexpr uint32_t s_captionText[STORE_TOTALS_ROWS] = {34893, 34885, 34880, 34883, 34881};
// The amount each price child shows, and whether it hides at 0 or below.
constexpr uint32_t s_priceAmount[STORE_TOTALS_ROWS] = {2, 1, 0, 3, 4};
constexpr bool s_priceOptional[STORE_TOTALS_ROWS] = {true, true, false, true, false};

// Outlives the message handler, because the create text is handed to the base class as a bare
// pointer. The next label created with a record on the same thread overwrites it.
thread_local TArray<char16_t> s_createText;

// Prints in narrow characters first, then widens one by one, swapping the point for a comma on
// request: 8.99 becomes "8,99". Stopping at 127 leaves room for the terminator.
void PrintAmount(float value, bool comma, char16_t out[128]) {
    char narrow[128];
    snprintf(narrow, sizeof(narrow), "%.2f", double(value));
    uint32_t i = 0;
    for (; narrow[i] && i < 127; ++i)
        out[i] = char16_t(narrow[i] == '.' && comma ? ',' : narrow[i]);
    out[i] = 0;
}

// Copies the text with its terminator. The buffer is cleared first, so coded must not point into
// that same buffer.
void Assign(TArray<char16_t> *buffer, const CodedString *coded) {
    buffer->Clear();
    for (const char16_t *p = coded; *p; ++p)
        buffer->Add(*p);
    buffer->Add(0);
}

}  // namespace

const CodedString *StoreAmountText(TArray<char16_t> *buffer, float value, uint32_t currency) {
    char16_t amount[128];
    PrintAmount(value, currency == 2, amount);
    const uint32_t text = currency == 2 ? TEXT_AMOUNT_2 : currency == 3 ? TEXT_AMOUNT_3 : TEXT_AMOUNT;
    return TextEncodeTo(buffer, text, TEXT_PARAM_STR1, amount, TEXT_PARAM_NONE);
}

const CodedString *StorePriceFormat(TArray<char16_t> *buffer, const StorePriceRecord &r) {
    // The range check has to come before r.price[c], which is indexed by the currency.
    const uint32_t c = r.currency;
    if (c >= NET_SHOP_CURS) {
        // Not a currency of the catalogue: shown as the plain amount of 0.
        return StoreAmountText(buffer, 0, 0);
    }
    if (c != 0) {
        TArray<char16_t> now;
        StoreAmountText(&now, r.price[c], c);
        // Without a regular price above 0 the current amount stands alone. Otherwise a record with
        // price 4.99 and wasPrice 9.99 puts 9.99 in the first parameter of the sale text and 4.99
        // in the second.
        if (!(r.wasPrice > 0)) {
            Assign(buffer, now.Ptr());
            return buffer->Ptr();
        }
        TArray<char16_t> was;
        StoreAmountText(&was, r.wasPrice, c);
        return TextEncodeTo(buffer, TEXT_SALE, TEXT_PARAM_CODED1, was.Ptr(), TEXT_PARAM_CODED1 + 1, now.Ptr(),
                            TEXT_PARAM_NONE);
    }
    // Both the currency-2 and currency-3 prices; the second keeps its point.
    TArray<char16_t> first;
    StoreAmountText(&first, r.price[2], 2);
    TArray<char16_t> joined;
    // Copied into a local array before the next text calls, so the result does not depend on how
    // long the returned pointer stays good.
    Assign(&joined, TextConcatId(first.Ptr(), TEXT_JOIN));
    char16_t amount[128];
    // Gives the same text as StoreAmountText with currency 3; a change to that format has to be
    // made here as well.
    PrintAmount(r.price[3], false, amount);
    TArray<char16_t> second;
    TextEncodeTo(&second, TEXT_AMOUNT_3, TEXT_PARAM_STR1, amount, TEXT_PARAM_NONE);
    Assign(buffer, TextConcatCoded(joined.Ptr(), second.Ptr()));
    return buffer->Ptr();
}

int32_t StorePriceLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlTextMlProc;
        *base->baseParam = 0;
        if (const auto *record = reinterpret_cast<const StorePriceRecord *>(base->createParam)) {
            // The base copies its create text at once.
            *base->baseParam = reinterpret_cast<uintptr_t>(StorePriceFormat(&s_createText, *record));
        }
        return 0;
    }
    case STORE_PRICE_MSG_SET:
        // A null record leaves the label's text as it is.
        if (const auto *record = static_cast<const StorePriceRecord *>(msg)) {
            TArray<char16_t> text;
            CtlTextMlSetCodedText(hdr->frameId, StorePriceFormat(&text, *record));
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

namespace {

class CStoreOrderTotals : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        // The labels start without a record, so they have no amounts until the first
        // STORE_TOTALS_MSG_SET.
        for (int32_t i = 0; i < STORE_TOTALS_ROWS; ++i)
            FrameCreate(m_frameId, 0, i, StorePriceLabelProc, 0, nullptr);
        for (int32_t i = 0; i < STORE_TOTALS_ROWS; ++i)
            FrameCreate(m_frameId, CAPTION_STYLES, STORE_TOTALS_CHILD_CAPTION + i, UiCtlTextProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(s_captionText[i])), nullptr);
    }
    void OnLayout(const FrameMsgSize *msg) override {
        const float h = FrameGetFontHeight(m_frameId) / 2;
        float widest = 0;
        // The price column is as wide as the widest label, hidden ones included, so all prices
        // start at the same x.
        for (int32_t i = 0; i < STORE_TOTALS_ROWS; ++i)
            widest = std::max(widest, Preferred(i, msg->width, msg->height).w);
        // y grows upwards: rows go down from the top edge.
        float top = msg->height;
        for (const TotalsRow &row : s_rows) {
            const FrameId caption = FrameGetChild(m_frameId, row.caption);
            const FrameId price = FrameGetChild(m_frameId, row.price);
            if (!caption || !price || !FrameIsShown(price))
                continue;
            // With width 300, widest price 60 and h 8, captions get 232 and prices start at 240.
            // In a box too narrow for that, the caption width stops at 0 and the price takes what
            // is left.
            const float captionW = std::max(0.0f, msg->width - widest - h);
            const FrameSize cs = Preferred(row.caption, captionW, msg->height);
            const FrameSize ps = Preferred(row.price, msg->width, msg->height);
            const float tall = std::max(cs.h, ps.h);
            FrameSetRect(caption, {0, top - cs.h}, {captionW, cs.h});
            const float priceX = std::min(msg->width, captionW + h);
            FrameSetRect(price, {priceX, top - ps.h}, {std::max(0.0f, msg->width - priceX), ps.h});
            top -= h + tall;
        }
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const float h = FrameGetFontHeight(m_frameId) / 2;
        float width = 0, height = 0;
        for (const TotalsRow &row : s_rows) {
            const FrameId price = FrameGetChild(m_frameId, row.price);
            // Hidden rows add no height, matching OnLayout, which skips them too.
            if (!price || !FrameIsShown(price))
                continue;
            const FrameSize cs = Preferred(row.caption, m->maxWidth, m->maxHeight);
            const FrameSize ps = Preferred(row.price, m->maxWidth, m->maxHeight);
            width = std::max(width, cs.w + ps.w);
            height += h + std::max(cs.h, ps.h);
        }
        m->size[0] = width + 3 * h;
        m->size[1] = height + h;
    }

    void Show(const StoreOrderTotals &r) {
        // An unknown currency falls back to 0, which StoreAmountText prints with the plain amount
        // text.
        const uint32_t c = r.currency < NET_SHOP_CURS ? r.currency : 0;
        for (int32_t i = 0; i < STORE_TOTALS_ROWS; ++i) {
            const float amount = r.amount[s_priceAmount[i]];
            // Each amount in its currency's amount text: a price record of
            // currency 0 would print the currency-2 and -3 prices instead.
            if (const FrameId label = FrameGetChild(m_frameId, i)) {
                TArray<char16_t> text;
                CtlTextMlSetCodedText(label, StoreAmountText(&text, amount, c));
            }
            // An amount of exactly 0 hides an optional row; rows 2 and 4 stay visible whatever
            // their amount. Caption and price are switched together.
            const bool shown = !s_priceOptional[i] || amount > 0;
            for (int32_t code : {i, STORE_TOTALS_CHILD_CAPTION + i})
                if (const FrameId child = FrameGetChild(m_frameId, code))
                    FrameShow(child, shown ? 1 : 0);
        }
        // Row positions depend on which rows are shown and how wide the prices are, and both may
        // just have changed.
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameSize Preferred(int32_t code, float w, float h) const {
        const FrameId child = FrameGetChild(m_frameId, code);
        return child ? FrameGetPreferredSize(child, w, h) : FrameSize{0, 0};
    }
};

}  // namespace

int32_t StoreOrderTotalsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_TOTALS_MSG_SET) {
        // The slot is checked first because this message is handled ahead of UiCtlInstanceProc and
        // may find no instance to call.
        if (msg && hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreOrderTotals>(hdr)->Show(*static_cast<const StoreOrderTotals *>(msg));
        return 0;
    }
    return UiCtlInstanceProc<CStoreOrderTotals>(hdr, msg, out);
}
