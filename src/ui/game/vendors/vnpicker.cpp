/*
 * Keeps a quantity in step with an edit box and a spinner, all changes of the value going through
 * two clamp functions. The edit and spinner report to OnNotify, which hands a candidate to Apply
 * and tells the parent only if the value moved. The owner's messages enter through VnQuantityProc
 * and change the same fields without telling the parent. The number lives in m_value; the edit
 * text is only a view of it and may differ while the player types, until WriteEdit brings the two
 * together.
 */
#include "ui/game/vendors/vnpicker.h"

#include <cstdio>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t LABEL_STYLES = 0x28000;
constexpr uint32_t EDIT_STYLES = 0x800000;
constexpr uint32_t SPINNER_STYLES = 0x8000;
constexpr int32_t SPINNER_DOWN = 6;
constexpr int32_t SPINNER_UP = 7;

// Decimal digits from the start, saturating at the largest u32; no digits
// read as 0.
uint32_t ParseUnsigned(const char16_t *text) {
    // The 64-bit sum cannot overflow: before each digit it is at most 0xFFFFFFFF, and ten times
    // that plus 9 still fits. "4294967296" therefore returns 0xFFFFFFFF.
    uint64_t v = 0;
    // Stops at the first character that is no digit, the terminator included, so "12a" reads as
    // 12.
    for (const char16_t *c = text; *c >= u'0' && *c <= u'9'; ++c) {
        v = v * 10 + uint64_t(*c - u'0');
        if (v > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return uint32_t(v);
}

class CVnQuantity : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId label = FrameCreate(id, LABEL_STYLES, VN_QUANTITY_CHILD_LABEL, CtlTextProc, 0, u"TxtLabel");
        CtlTextSetCodedText(label, TextEncodeId(VN_QUANTITY_TEXT_LABEL));
        const FrameId edit = FrameCreate(id, EDIT_STYLES, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, 0, u"Edit");
        CtlEditSetMaxCount(edit, VN_QUANTITY_EDIT_CHARS + 1);  // the count holds the terminator
        const FrameId spinner = FrameCreate(id, SPINNER_STYLES, VN_QUANTITY_CHILD_SPINNER, UiCtlScrollProc, 0,
                                            u"Spinner");
        // The spinner's own position is never read here; only its up and down notifications count.
        const CtlScrollRange range{0, 1};
        FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
        FrameSetForm(id, u"VnQuantity");
        // Comes after the children are made, as it looks the edit up by its code; it shows the
        // starting 1.
        WriteEdit();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == VN_QUANTITY_CHILD_EDIT) {
            switch (n->notifyCode) {
            // Rewriting the box here would disturb the typing: with a step of 5 the "2" of "22"
            // already gives the value 5, and showing that would spoil the next digit.
            case CTL_EDIT_NOTIFY_TEXT: {
                char16_t text[VN_QUANTITY_EDIT_CHARS + 1] = {};
                CtlEditGetText(n->childId, text, VN_QUANTITY_EDIT_CHARS + 1);
                // The typed text stays as it is until the box loses the focus.
                if (Apply(ParseUnsigned(text)))
                    NotifyParent();
                break;
            }
            // Now the text catches up with the value: a typed "22" with step 5 becomes "20".
            case CTL_EDIT_NOTIFY_BLUR:
                WriteEdit();
                break;
            case CTL_EDIT_NOTIFY_ENTER:
            case CTL_EDIT_NOTIFY_ESCAPE:
            case CTL_EDIT_NOTIFY_TAB:
                FrameSetFocus(0);
                break;
            default:
                break;
            }
        } else if (n->childCode == VN_QUANTITY_CHILD_SPINNER) {
            uint32_t candidate;
            // Both directions guard against unsigned wrap. Down from 23 by 5 offers 18, which
            // Apply rounds to 15; a value below the step offers the step. Up from 0x80000000 by
            // the same step would wrap to 0, so the maximum is offered instead.
            if (n->notifyCode == SPINNER_DOWN)
                candidate = m_value >= m_step ? m_value - m_step : m_step;
            else if (n->notifyCode == SPINNER_UP)
                candidate = m_value + m_step >= m_value ? m_value + m_step : m_max;
            else
                return;
            // At a limit Apply reports no change, so neither the text nor the parent is touched.
            // Otherwise the text is rewritten before the parent hears.
            if (Apply(candidate)) {
                WriteEdit();
                NotifyParent();
            }
        }
    }

    // Rule A; answers whether the value changed.
    bool Apply(uint32_t candidate) {
        const uint32_t v = VnQuantityClamp(m_step, m_max, candidate);
        if (v == m_value)
            return false;
        m_value = v;
        return true;
    }
    // Ten digits and a terminator fit the buffers, and digits widen to char16_t by a plain cast.
    void WriteEdit() const {
        char text[16];
        std::snprintf(text, sizeof(text), "%u", m_value);
        char16_t wide[16] = {};
        for (int i = 0; text[i]; ++i)
            wide[i] = char16_t(text[i]);
        if (const FrameId edit = FrameGetChild(ThisFrame(), VN_QUANTITY_CHILD_EDIT))
            CtlEditSetText(edit, wide);
    }
    void NotifyParent() const { FrameNotifyParent(ThisFrame(), VN_QUANTITY_NOTIFY_CHANGED, m_value, 0); }

    // A new step is stored without touching m_value, so the value may break the step rule until
    // the next clamp.
    uint32_t m_step = 1;
    uint32_t m_max = 1;
    uint32_t m_value = 1;
};

}  // namespace

// The maximum is returned unrounded: step 5, maximum 23 and candidate 30 give 23, while 22 gives
// 20. A step of 0 skips the rounding and so the division by zero.
uint32_t VnQuantityClamp(uint32_t step, uint32_t maximum, uint32_t candidate) {
    if (candidate > maximum)
        return maximum;
    if (candidate < step)
        return step;
    return step ? candidate - candidate % step : candidate;
}

uint32_t VnQuantityClampToMax(uint32_t step, uint32_t maximum, uint32_t value) {
    if (maximum < value)
        return maximum;
    if (value < step)
        return step;
    return step ? value - value % step : value;
}

int32_t VnQuantityProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The four message ids are contiguous, 70 to 73. Before the instance exists they answer 0 and
    // leave the output untouched.
    if (hdr->msgId >= VN_QUANTITY_MSG_GET && hdr->msgId <= VN_QUANTITY_MSG_SET_VALUE) {
        if (!hdr->param || !*hdr->param)
            return 0;
        CVnQuantity *picker = UiCtlInstancePtr<CVnQuantity>(hdr);
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(msg));
        switch (hdr->msgId) {
        case VN_QUANTITY_MSG_GET:
            if (out)
                *static_cast<uint32_t *>(out) = picker->m_value;
            break;
        case VN_QUANTITY_MSG_SET_STEP:
            picker->m_step = value;
            break;
        // The text is rewritten only if the value moved, so a harmless new maximum does not
        // overwrite what the player is typing.
        case VN_QUANTITY_MSG_SET_MAX: {
            picker->m_max = value;
            const uint32_t v = VnQuantityClampToMax(picker->m_step, value, picker->m_value);
            if (v != picker->m_value) {
                picker->m_value = v;
                picker->WriteEdit();
            }
            break;
        }
        case VN_QUANTITY_MSG_SET_VALUE:
            if (picker->Apply(value))
                picker->WriteEdit();
            break;
        default:
            break;
        }
        return 0;
    }
    return UiCtlInstanceProc<CVnQuantity>(hdr, msg, out);
}
