/*
 * Runs a text item that can be selected, with an optional number column before its text. One
 * procedure answers the frame's messages; painting and measuring share the stored text, layout
 * flags and number. Mouse input doesn't change the selected state: it notifies the parent, and the
 * state changes when a select or deselect message comes in. Where the procedure goes on after a
 * notification, it first checks that the frame still exists, since the parent may have destroyed
 * it. The functions at the end wrap some of the messages and order two items by their text,
 * reading digit runs as numbers.
 */
#include "engine/controls/ctltextselectable.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"

namespace {

// State of one item, created on the create message and freed on the destroy message. A number of
// -1 means there is no number column, and numberWidth then has no effect on painting or measuring.
struct CtlTextSel {
    FrameId frameId;
    int32_t selected;
    int32_t selectable;
    CtlText text;
    uint32_t layoutFlags;
    int32_t number;
    float numberWidth;
};

// Matches ASCII digits only; other digit characters are compared as plain characters when items
// are ordered.
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

void ClearText(FrameId id, CtlTextSel *t) {
    // Clearing an item that is already empty must not cause another repaint and layout.
    if (!t->text.chars.Count())
        return;
    t->text.chars.Clear();
    t->text.decodedStart = 0;
    FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
    FrameInvalidateSize(id);
}

// The stored coded string, or null when the text is plain or missing.
const char16_t *Coded(const CtlTextSel *t) {
    // A nonzero decodedStart marks coded text, and the array then begins with the coded string, so
    // its start can be compared with a newly set one.
    return t->text.decodedStart != 0 && t->text.chars.Count() ? t->text.chars.Ptr() : nullptr;
}

void Paint(FrameId id, const FrameMsgPaint *paint, CtlTextSel *t) {
    if (paint->layers & (1u << CTL_LAYER_TEXT)) {
        FrameRect textRect = paint->client;
        if (t->number != -1) {
            // The longest int32_t, -2147483648, takes 11 characters and a terminator, so 16 are
            // enough.
            char16_t digits[16];
            char ascii[16];
            std::snprintf(ascii, sizeof(ascii), "%i", t->number);
            uint32_t n = 0;
            for (; ascii[n]; ++n)
                digits[n] = char16_t(ascii[n]);
            digits[n] = 0;
            // The column is cut at the right edge and the text gets what is left. With a client
            // from 0 to 100, a width of 30 puts the number in 0 to 30 and the text in 30 to 100; a
            // width of 150 leaves the text no room.
            const FrameRect column{paint->client.x0, paint->client.y0,
                                   std::min(paint->client.x0 + t->numberWidth, paint->client.x1), paint->client.y1};
            FrameSendTextMsg(id, CTL_TEXTSEL_MSG_DRAW_NUMBER, digits, UINT32_MAX, &column, 0, 0, 0, nullptr, nullptr);
            textRect.x0 = column.x1;
        }
        const char16_t *shown = CtlTextDisplayed(&t->text);
        if (shown && FrameIsValid(id))
            FrameSendTextMsg(id, CTL_TEXTSEL_MSG_DRAW_TEXT, shown, UINT32_MAX, &textRect, t->layoutFlags, 0, 0,
                             nullptr, nullptr);
    }
    // The draw messages above run handlers that may destroy the frame, so the background message
    // goes out only if it still exists.
    if (FrameIsValid(id))
        FrameSendMsg(id, CTL_TEXTSEL_MSG_DRAW_BACKGROUND, paint, nullptr);
}

void DrawText(FrameId id, const FrameTextMsg *record) {
    ASSERTMSG(record, "record");
    // Disabled items are drawn in opaque grey, which is why the enable message repaints the text
    // layer.
    const uint32_t argb = FrameIsEnabled(id) ? 0 : 0xFF808080;
    FrameContentAddText(id, record->text, record->length, &record->rect, record->layoutFlags,
                        FRAME_TEXT_STYLE_DEFAULT, record->fontFlags, argb, nullptr, nullptr, CTL_LAYER_TEXT);
}

// Fills nothing unless layer 0 is being painted and the item is selectable. A selected item is
// grey and lighter under the mouse, an unselected one is dark grey under the mouse and otherwise
// has no fill.
void DrawBackground(FrameId id, const FrameMsgPaint *paint, const CtlTextSel *t) {
    if (!(paint->layers & 1) || !t->selectable)
        return;
    const bool over = FrameIsMouseOver(id);
    uint32_t argb = 0;
    if (t->selected)
        argb = over ? 0xFF969696 : 0xFF808080;
    else if (over)
        argb = 0xFF404040;
    if (!argb)
        return;
    CtlDrawSolid(id, paint->frame, argb, 0, nullptr);
}

}  // namespace

int32_t CtlTextSelectableProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        auto *t = CtlInstanceCreate<CtlTextSel>(hdr);
        t->frameId = id;
        t->selectable = 1;
        t->number = -1;
        // Set once here and used for both measuring and drawing the text, so that the measured
        // size fits what is drawn.
        t->layoutFlags = (hdr->styles & CTL_TEXTSEL_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
        CtlTextCreate(&t->text, id, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto *t = reinterpret_cast<CtlTextSel *>(*hdr->param);
        if (t) {
            CtlTextFree(&t->text);
            CtlInstanceFree(hdr, t);
        }
        return 0;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    auto *t = reinterpret_cast<CtlTextSel *>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(id, static_cast<const FrameMsgPaint *>(msg), t);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_ENABLE:
        FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        // Disabling a selected item only asks the parent to unselect it; selected stays set until
        // the deselect message comes.
        if (!FrameMsgValue(msg) && t->selected) {
            FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_UNSELECT, 0, 0);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {1, 0, 1, 2};
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0 && t->selectable) {
            // The selection request goes out before the click, so a parent that answers at once
            // has the item selected when the click arrives. An item already selected sends just
            // the click.
            if (!t->selected) {
                FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_SELECT_ME, 0, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            if (!(hdr->styles & CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE)) {
                FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_CLICK, reinterpret_cast<intptr_t>(mouse), 0);
                if (!FrameIsValid(id))
                    return 0;
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        // The background colour depends on the mouse being over the item, so entering or leaving
        // needs a repaint.
        if (t->selectable)
            FrameInvalidate(id);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        // The request is repeated on further moves until the parent selects the item.
        if (t->selectable && !t->selected && (hdr->styles & CTL_TEXTSEL_STYLE_SELECT_ON_HOVER)) {
            FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_SELECT_ME, 0, 0);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (t->selectable && (hdr->styles & CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE) && mouse->button == 0 &&
            mouse->over != 0) {
            FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_CLICK, reinterpret_cast<intptr_t>(mouse), 0);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        FrameSize size{0, 0};
        const float font = FrameGetFontHeight(id);
        if (const char16_t *shown = CtlTextDisplayed(&t->text)) {
            const FrameRect rect{0, 0, m->maxWidth, m->maxHeight};
            size = FrameMeasureText(id, shown, UINT32_MAX, &rect, t->layoutFlags, FRAME_TEXT_STYLE_DEFAULT, 0,
                                    nullptr);
        } else if (hdr->styles & CTL_TEXTSEL_STYLE_SINGLE_LINE) {
            size.h = std::min(font, m->maxHeight);
        }
        // The number widens the item and gives it at least one line of height. Text of 80 by 12
        // with a number width of 30 and a font height of 14 gives 110 by 14, if the limits allow
        // it.
        if (t->number != -1) {
            size.w = std::min(size.w + t->numberWidth, m->maxWidth);
            size.h = std::min(std::max(font, size.h), m->maxHeight);
        }
        m->size[0] = size.w;
        m->size[1] = size.h;
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT: {
        // Plain text has nothing to decode, so decoded text arriving after a switch to plain text
        // is left to the default handling.
        if (t->text.decodedStart == 0)
            break;
        const auto *text = static_cast<const FrameMsgText *>(msg);
        CtlTextAppendDecoded(&t->text, text->text);
        FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        FrameInvalidateSize(id);
        // Sent after the text is appended, so a parent that reads the item from its handler gets
        // the new text.
        FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_DECODED, text->param, 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_LANGUAGE:
        CtlTextRedecode(&t->text, id, 0);
        break;
    case CTL_TEXTSEL_MSG_DESELECT:
        // Selecting and deselecting must be real changes: the parent may not repeat either one.
        // Neither sends a notification, so a parent can answer a request with them without
        // starting a loop.
        ASSERTMSG(t->selected, "m_selected");
        t->selected = 0;
        FrameInvalidate(id);
        return 0;
    case CTL_TEXTSEL_MSG_SELECT:
        ASSERTMSG(!t->selected, "!m_selected");
        ASSERTMSG(t->selectable, "m_selectable");
        t->selected = 1;
        FrameInvalidate(id);
        return 0;
    case CTL_TEXTSEL_MSG_GET_NUMBER:
        ASSERTMSG(out, "out");
        *static_cast<CtlTextSelectableNumber *>(out) = {t->number, t->numberWidth};
        return 0;
    case CTL_TEXTSEL_MSG_IS_SELECTABLE:
        ASSERTMSG(out, "out");
        *static_cast<int32_t *>(out) = t->selectable;
        return 0;
    case CTL_TEXTSEL_MSG_IS_SELECTED:
        ASSERTMSG(out, "out");
        *static_cast<int32_t *>(out) = t->selected;
        return 0;
    case CTL_TEXTSEL_MSG_GET_TEXT:
        CtlTextCopy(&t->text, false, static_cast<TArray<char16_t> *>(out));
        return 0;
    case CTL_TEXTSEL_MSG_SET_NUMBER: {
        const auto *n = static_cast<const CtlTextSelectableNumber *>(msg);
        ASSERTMSG(n, "number");
        if (n->number != t->number || n->width != t->numberWidth) {
            t->number = n->number;
            t->numberWidth = n->width;
            FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
            FrameInvalidateSize(id);
        }
        return 0;
    }
    case CTL_TEXTSEL_MSG_SET_SELECTABLE: {
        // Reduced to 0 or 1 so that the comparison works: an argument of 5 on a selectable item
        // counts as no change.
        const int32_t selectable = int32_t(CtlMsgArg(msg)) ? 1 : 0;
        if (selectable != t->selectable) {
            t->selectable = selectable;
            FrameInvalidate(id);
            // The parent is asked to unselect, as on disabling. The instance isn't used after this
            // call, so no check of the frame is needed.
            if (!selectable && t->selected)
                FrameNotifyParent(id, CTL_TEXTSEL_NOTIFY_UNSELECT, 0, 0);
        }
        return 0;
    }
    case CTL_TEXTSEL_MSG_SET_CODED_TEXT: {
        const auto *coded = static_cast<const char16_t *>(msg);
        if (!coded) {
            ClearText(id, t);
        } else if (!Coded(t) || StrCmp(Coded(t), coded) != 0) {
            CtlTextSetCoded(&t->text, id, coded, 0);
        }
        return 0;
    }
    case CTL_TEXTSEL_MSG_SET_TEXT: {
        const auto *plain = static_cast<const char16_t *>(msg);
        if (!plain) {
            ClearText(id, t);
        } else if (Coded(t) || !t->text.chars.Count() || StrCmp(t->text.chars.Ptr(), plain) != 0) {
            CtlTextSetPlain(&t->text, plain);
            FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
            FrameInvalidateSize(id);
        }
        return 0;
    }
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
        DrawText(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    case CTL_TEXTSEL_MSG_DRAW_BACKGROUND:
        DrawBackground(id, static_cast<const FrameMsgPaint *>(msg), t);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t> *out) {
    ASSERTMSG(out, "out");
    // Cleared first so that old content can't remain if the frame gives no text.
    out->Clear();
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_GET_TEXT, nullptr, out);
}

// Passing -1 as the number removes the column.
void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width) {
    const CtlTextSelectableNumber n{number, width};
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, &n, nullptr);
}

// Returns 1, 0 or -1. Digit runs are read as numbers, so "item2" comes before "item10" although
// '2' is greater than '1'. A difference between two numbers is held back and decides at the next
// pair of digits or at the end of both strings; a differing character met before that decides
// instead, so "a2b" comes after "a10a".
int32_t CtlTextSelectableCompareStrings(const char16_t *a, const char16_t *b) {
    ASSERTMSG(a, "str1");
    ASSERTMSG(b, "str2");
    uint32_t numA = 0, numB = 0;
    for (;;) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // The previous pair of numbers must be settled here, before the new pair overwrites
            // it.
            if (numA != numB)
                return numB < numA ? 1 : -1;
            const char16_t *endA = a, *endB = b;
            numA = StrToUnsigned(a, &endA, 0);
            numB = StrToUnsigned(b, &endB, 0);
            // A run the reader did not take (never expected) still moves on.
            a = endA > a ? endA : a + 1;
            b = endB > b ? endB : b + 1;
            continue;
        }
        if (*a == *b) {
            if (!*a)
                return numA == numB ? 0 : (numB < numA ? 1 : -1);
            ++a;
            ++b;
            continue;
        }
        // Compares code units, so case matters. The terminator is the lowest value, which puts
        // "item" before "item2".
        return *b < *a ? 1 : -1;
    }
}

// Gives 1 when the first item's text comes after the second's and 0 otherwise, so equal and
// smaller are not told apart.
int32_t CtlTextSelectableCompare(FrameId a, FrameId b) {
    TArray<char16_t> ta, tb;
    CtlTextSelectableGetText(a, &ta);
    CtlTextSelectableGetText(b, &tb);
    const int32_t result = CtlTextSelectableCompareStrings(ta.Ptr(), tb.Ptr()) > 0;
    ta.Free();
    tb.Free();
    return result;
}
