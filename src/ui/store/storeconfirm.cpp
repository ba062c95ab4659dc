/*
 * Builds the page shown after a purchase: a result text, the order totals and two buttons.
 * StoreConfirmProc takes the result message itself and hands its record to Show, which fills the
 * text and passes the same record on to the totals child; other messages go through the instance
 * proc to the page class. OnCreate makes the children, and the later steps find them again by
 * their codes, so a result has to come after creation. Button clicks leave the page as its own
 * notifications to the parent.
 */
#include "ui/store/storeconfirm.h"

#include <algorithm>
#include <cstdio>

#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"
#include "ui/store/storeprice.h"
#include "ui/store/storereq.h"

namespace {

constexpr uint32_t TEXT_SHOP = 38394;
constexpr uint32_t TEXT_CLOSE = 38393;
constexpr uint32_t TEXT_RESULT = 34894;
constexpr uint32_t BUTTON_STYLES = 0x20300;
constexpr uint32_t TEXT_STYLES = 0x300;
// The same number means two things: 6 coming in is a click on a button, 6 going out tells the
// parent to close. A click on the shop button thus comes in as 6 and leaves as 7.
constexpr int32_t NOTIFY_CLICK = 6;
constexpr int32_t NOTIFY_SHOP = 7;
constexpr int32_t NOTIFY_CLOSE = 6;

class CStoreConfirmPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        FrameCreate(m_frameId, TEXT_STYLES, STORE_CONFIRM_CHILD_TEXT, UiCtlTextProc, 0, nullptr);
        FrameCreate(m_frameId, TEXT_STYLES, STORE_CONFIRM_CHILD_TOTALS, StoreOrderTotalsProc, 0, nullptr);
        FrameCreate(m_frameId, BUTTON_STYLES, STORE_CONFIRM_CHILD_SHOP, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_SHOP)), nullptr);
        FrameCreate(m_frameId, BUTTON_STYLES, STORE_CONFIRM_CHILD_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CLOSE)), nullptr);
    }
    // Other codes, and clicks from the text or the totals, return early, so they neither reach the
    // parent nor make a sound.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != NOTIFY_CLICK)
            return;
        if (n->childCode == STORE_CONFIRM_CHILD_SHOP)
            FrameNotifyParent(m_frameId, NOTIFY_SHOP, 0, 0);
        else if (n->childCode == STORE_CONFIRM_CHILD_CLOSE)
            FrameNotifyParent(m_frameId, NOTIFY_CLOSE, 0, 0);
        else
            return;
        StorePlayClickSound();
    }
    void OnLayout(const FrameMsgSize *msg) override {
        // Half the font height is the unit for the gaps here and in OnMeasure; the two must change
        // together.
        const float b = FrameGetFontHeight(m_frameId) / 2;
        const float w = msg->width;
        // y grows upwards: the page is laid from its top edge down.
        float top = msg->height - b;
        if (const FrameId text = Child(STORE_CONFIRM_CHILD_TEXT)) {
            const FrameSize s = FrameGetPreferredSize(text, w, msg->height);
            FrameSetRect(text, {(w - s.w) / 2, top - s.h}, s);
            top -= s.h;
        }
        // The gap is taken even when a child is missing. With a font height of 16, b is 8 and the
        // gap is 40.
        top -= b + 4 * b;
        if (const FrameId totals = Child(STORE_CONFIRM_CHILD_TOTALS)) {
            const FrameSize s = FrameGetPreferredSize(totals, w, msg->height);
            FrameSetRect(totals, {(w - s.w) / 2, top - s.h}, s);
            top -= s.h;
        }
        top -= 4 * b;
        const float centre = w / 2;
        if (const FrameId shop = Child(STORE_CONFIRM_CHILD_SHOP)) {
            // A button may take up to half the page's width. Both hang from the same top edge and
            // keep b from the centre line, so 2 * b lies between them.
            const FrameSize s = FrameGetPreferredSize(shop, centre, msg->height);
            FrameSetRect(shop, {centre - b - s.w, top - s.h}, s);
        }
        if (const FrameId close = Child(STORE_CONFIRM_CHILD_CLOSE)) {
            const FrameSize s = FrameGetPreferredSize(close, centre, msg->height);
            FrameSetRect(close, {centre + b, top - s.h}, s);
        }
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const float b = FrameGetFontHeight(m_frameId) / 2;
        // OnLayout uses b above the text, 5 * b below it and 4 * b above the buttons; the last b
        // of the 11 stays free below them. With b = 8 that is 88 plus the children. The shop
        // button stands for the whole row, since both buttons share it.
        float h = b + 4 * b + 4 * b + 2 * b;
        for (int32_t code : {STORE_CONFIRM_CHILD_TEXT, STORE_CONFIRM_CHILD_TOTALS, STORE_CONFIRM_CHILD_SHOP})
            if (const FrameId c = Child(code))
                h += FrameGetPreferredSize(c, m->maxWidth, m->maxHeight).h;
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    // The number is printed as signed decimal and widened unit by unit, which is exact because
    // digits and the minus sign are ASCII. The longest 32-bit value, -2147483648, needs 12 places
    // with its terminator, so 20 are enough.
    void Show(const StoreOrderTotals &r) {
        char narrow[20];
        snprintf(narrow, sizeof(narrow), "%d", r.number);
        char16_t number[20];
        uint32_t i = 0;
        for (; narrow[i]; ++i)
            number[i] = char16_t(narrow[i]);
        number[i] = 0;
        if (const FrameId text = Child(STORE_CONFIRM_CHILD_TEXT))
            CtlTextSetCodedText(text, TextEncode(TEXT_RESULT, TEXT_PARAM_STR1, number, TEXT_PARAM_NONE));
        if (const FrameId totals = Child(STORE_CONFIRM_CHILD_TOTALS))
            FrameSendMsg(totals, STORE_TOTALS_MSG_SET, &r, nullptr);
        // The new text and totals can change the children's preferred sizes, so the page has to be
        // laid out again.
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
};

}  // namespace

int32_t StoreConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_CONFIRM_MSG_RESULT) {
        // A result without a record, or one that comes while the page has no instance, is dropped.
        if (msg && hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreConfirmPage>(hdr)->Show(*static_cast<const StoreOrderTotals *>(msg));
        return 0;
    }
    return UiCtlInstanceProc<CStoreConfirmPage>(hdr, msg, out);
}
