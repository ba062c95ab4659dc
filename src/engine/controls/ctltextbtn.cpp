/*
 * Runs a text button as a frame procedure over a CtlTextBtn record, whose pointer sits in
 * *hdr->param between create and destroy. Mouse and click keys share one pressed flag, and a click
 * leaves as a notification to the parent, on press or on release by style. Setters store a value
 * and invalidate the frame, and Paint later reads the record together with the current mouse
 * state. The parent may destroy the button inside a notification, so code after one either returns
 * at once or asks FrameIsValid before it goes on.
 */
#include "engine/controls/ctltextbtn.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"

namespace {

// Set while a press by mouse or key is under way. A release clicks only if it finds the flag set,
// and CTLTEXTBTN_MSG_CLICK is ignored during that time.
constexpr uint32_t FLAG_PRESSED = 0x1;

struct CtlTextBtn {
    uint32_t flags;
    CtlText text;
    uint32_t colour;
    uint32_t hoverColour;
    uint32_t fontFlags;
    // Filled by Paint under CTLTEXTBTN_STYLE_KEEP_MODELS and empty otherwise. The button owns
    // these handles and closes them with CloseModels.
    TArray<HGrModel> models{64};
    // Zero means no override: Paint then leaves new models in the colour they were drawn with.
    uint32_t modelColour;
};

bool IsClickKey(uint32_t code) {
    return code == CTL_KEY_ENTER || code == CTL_KEY_SPACE || code == CTL_KEY_NUMPAD_ENTER;
}

// The array holds bare handles, so they are closed one by one before Clear forgets them. The array
// can be filled again afterwards.
void CloseModels(CtlTextBtn *btn) {
    for (uint32_t i = 0; i < btn->models.Count(); ++i)
        HandleClose(HandleToRec(btn->models[i]));
    btn->models.Clear();
}

// Pass size as true when the measured extent may change, as with new text, font flags or text
// style. Colour, focus and hover changes need just the repaint.
void InvalidateAll(FrameId frameId, bool size) {
    FrameInvalidate(frameId);
    if (size)
        FrameInvalidateSize(frameId);
}

// Returns early when the text layer is not being repainted, before the kept models are closed, so
// they stay usable for recolouring.
void Paint(FrameId frameId, uint32_t styles, const FrameMsgPaint *paint, CtlTextBtn *btn) {
    const char16_t *shown = CtlTextDisplayed(&btn->text);
    if (!shown || !(paint->layers & (1u << CTL_LAYER_TEXT)))
        return;
    const bool keep = styles & CTLTEXTBTN_STYLE_KEEP_MODELS;
    // The last paint's models go before new ones are added. Otherwise three repaints of a
    // one-model text would leave three handles in the array.
    if (keep)
        CloseModels(btn);
    // The hover colour is chosen at paint time from the live mouse state, which is why
    // FRAME_MSG_MOUSE_OVER has only to invalidate.
    const uint32_t argb = FrameIsMouseOver(frameId) ? btn->hoverColour : btn->colour;
    FrameContentAddText(frameId, shown, UINT32_MAX, &paint->client, FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT,
                        btn->fontFlags, argb, nullptr, keep ? &btn->models : nullptr, CTL_LAYER_TEXT);
    // Fresh models carry argb, so the model colour must be put on again after a repaint or an
    // earlier recolouring would be lost.
    if (keep && btn->modelColour) {
        for (uint32_t i = 0; i < btn->models.Count(); ++i)
            GrModelSetColor(btn->models[i], &btn->modelColour);
    }
}

}  // namespace

// Works in two stages. The first switch takes messages that must run without a ready record, such
// as create; the second may use btn freely. In the second, a break passes the message on to
// FrameDefProc, while a return ends it here.
int32_t CtlTextBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        auto *btn = CtlInstanceCreate<CtlTextBtn>(hdr);
        btn->colour = CTLTEXTBTN_COLOR;
        btn->hoverColour = CTLTEXTBTN_HOVER_COLOR;
        btn->fontFlags = 0x100;
        CtlTextCreate(&btn->text, id, msg);
        FrameSetSysCursor(id, FRAME_CURSOR_HAND);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto *btn = reinterpret_cast<CtlTextBtn *>(*hdr->param);
        if (btn) {
            // The order runs from the inside out: model handles, array storage, text, and last the
            // record that holds them.
            CloseModels(btn);
            btn->models.Free();
            CtlTextFree(&btn->text);
            CtlInstanceFree(hdr, btn);
        }
        return 0;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    auto *btn = reinterpret_cast<CtlTextBtn *>(*hdr->param);
    const bool onPress = hdr->styles & CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg), btn);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (IsClickKey(static_cast<const FrameMsgKey *>(msg)->code)) {
            btn->flags |= FLAG_PRESSED;
            if (onPress)
                FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
            // Returning 1 here keeps click keys from FrameDefProc; other keys break and reach it.
            return 1;
        }
        break;
    case FRAME_MSG_FOCUS:
        InvalidateAll(id, false);
        break;
    case FRAME_MSG_KEY_UP:
        if (IsClickKey(static_cast<const FrameMsgKey *>(msg)->code)) {
            // A key-up counts only after a key-down seen by this button. A key pressed elsewhere
            // and let go here gives no click.
            if (btn->flags & FLAG_PRESSED) {
                btn->flags &= ~FLAG_PRESSED;
                if (!onPress)
                    FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
            }
            return 1;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0) {
            btn->flags |= FLAG_PRESSED;
            // The flag of the mouse message travels as param2. Key presses and releases send 0
            // there.
            if (onPress)
                FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_CLICK, 0, mouse->flag);
            // If the parent destroyed the button in the notification, btn is gone and FrameDefProc
            // must not run for this frame.
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        InvalidateAll(id, false);
        // param1 is 1 when the mouse enters and 0 when it leaves.
        FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_HOVER, FrameMsgValue(msg) ? 1 : 0, 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // With the first button held, moving off the text disarms the press and moving back arms
        // it again. A press, a move off and a release therefore click nothing.
        if (mouse->buttonState & 1) {
            if (mouse->over != 0)
                btn->flags |= FLAG_PRESSED;
            else
                btn->flags &= ~FLAG_PRESSED;
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0 && (btn->flags & FLAG_PRESSED)) {
            btn->flags &= ~FLAG_PRESSED;
            // With notify-on-press the click was already sent at mouse-down, so the release just
            // clears the flag.
            if (mouse->over != 0 && !onPress)
                FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Without text to show, m->size is left as it came in.
        if (const char16_t *shown = CtlTextDisplayed(&btn->text)) {
            const FrameRect rect{0, 0, m->maxWidth, m->maxHeight};
            const FrameSize size =
                FrameMeasureText(id, shown, UINT32_MAX, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, btn->fontFlags, nullptr);
            m->size[0] = size.w;
            m->size[1] = size.h;
        }
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        InvalidateAll(id, true);
        break;
    case FRAME_MSG_TEXT: {
        const auto *text = static_cast<const FrameMsgText *>(msg);
        // The decoded text must be in the record before the frame is invalidated and the parent
        // told, since the parent may read or measure it inside the notification.
        CtlTextAppendDecoded(&btn->text, text->text);
        InvalidateAll(id, true);
        FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_TEXT, text->param, 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_LANGUAGE: {
        const auto *lang = static_cast<const FrameMsgLanguage *>(msg);
        CtlTextRedecode(&btn->text, id, lang ? lang->flag : 0);
        break;
    }
    case CTLTEXTBTN_MSG_CLICK:
        // Sends the click whatever the notify style is. It is dropped while a real press is held,
        // so that press does not end in two clicks.
        if (!(btn->flags & FLAG_PRESSED))
            FrameNotifyParent(id, CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
        return 0;
    case CTLTEXTBTN_MSG_GET_COLOR:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = btn->colour;
        return 0;
    case CTLTEXTBTN_MSG_GET_HOVER_COLOR:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = btn->hoverColour;
        return 0;
    case CTLTEXTBTN_MSG_GET_TEXT: {
        const auto *buffer = static_cast<const CtlTextBtnBuffer *>(msg);
        // maxChars must be at least 1, because the terminator is written even when there is no
        // text.
        ASSERTMSG(buffer && buffer->text && buffer->maxChars, "buffer");
        const char16_t *shown = CtlTextDisplayed(&btn->text);
        uint32_t n = 0;
        // The n + 1 keeps one place for the terminator. With "Guild" and maxChars 4, n stops at 3:
        // "Gui" is copied and the 0 goes into buffer->text[3].
        for (; shown && shown[n] && n + 1 < buffer->maxChars; ++n)
            buffer->text[n] = shown[n];
        buffer->text[n] = 0;
        return 0;
    }
    case CTLTEXTBTN_MSG_GET_TEXT_LENGTH: {
        ASSERTMSG(out, "textLen");
        // Counts the full displayed text without its terminator, so a buffer for
        // CTLTEXTBTN_MSG_GET_TEXT needs one more. No text gives 0.
        uint32_t n = 0;
        if (const char16_t *shown = CtlTextDisplayed(&btn->text))
            while (shown[n])
                ++n;
        *static_cast<uint32_t *>(out) = n;
        return 0;
    }
    case CTLTEXTBTN_MSG_SET_COLOR:
        ASSERTMSG(msg, "argb");
        btn->colour = *static_cast<const uint32_t *>(msg);
        InvalidateAll(id, false);
        return 0;
    case CTLTEXTBTN_MSG_SET_FONT_FLAGS:
        ASSERTMSG(msg, "flags");
        // Font flags can change the extent of the text, so size is invalidated too, unlike for the
        // two colours.
        btn->fontFlags = *static_cast<const uint32_t *>(msg);
        InvalidateAll(id, true);
        return 0;
    case CTLTEXTBTN_MSG_SET_HOVER_COLOR:
        ASSERTMSG(msg, "argb");
        btn->hoverColour = *static_cast<const uint32_t *>(msg);
        InvalidateAll(id, false);
        return 0;
    case CTLTEXTBTN_MSG_SET_MODEL_COLOR:
        ASSERTMSG(msg, "argb");
        btn->modelColour = *static_cast<const uint32_t *>(msg);
        // Kept models change colour in place, with no repaint. When none are kept yet, the stored
        // value waits for the next Paint that keeps some.
        for (uint32_t i = 0; i < btn->models.Count(); ++i)
            GrModelSetColor(btn->models[i], &btn->modelColour);
        return 0;
    case CTLTEXTBTN_MSG_SET_CODED_TEXT:
        CtlTextSetCoded(&btn->text, id, static_cast<const char16_t *>(msg), 0);
        return 0;
    case CTLTEXTBTN_MSG_SET_TEXT: {
        const auto *text = static_cast<const CtlTextBtnBuffer *>(msg);
        ASSERTMSG(text && text->text, "text");
        CtlTextSetPlain(&btn->text, text->text, text->maxChars);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void CtlTextBtnGetText(FrameId frameId, char16_t *buffer, uint32_t maxChars) {
    // The buffer travels inside the record as msg, not through out. The record lives on this
    // stack, which is enough because the message is answered before FrameSendMsg returns.
    const CtlTextBtnBuffer record{buffer, maxChars};
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_GET_TEXT, &record, nullptr);
}

void CtlTextBtnSetFontFlags(FrameId frameId, uint32_t fontFlags) {
    // The message reads a uint32_t through msg, so the value goes by address.
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_SET_FONT_FLAGS, &fontFlags, nullptr);
}

void CtlTextBtnSetCodedText(FrameId frameId, const char16_t *coded) {
    ASSERTMSG(coded, "text");
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_SET_CODED_TEXT, coded, nullptr);
}

void CtlTextBtnSetText(FrameId frameId, const char16_t *text, uint32_t maxChars) {
    // The record's pointer is not const because CTLTEXTBTN_MSG_GET_TEXT writes through it, hence
    // the cast here.
    const CtlTextBtnBuffer record{const_cast<char16_t *>(text), maxChars};
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_SET_TEXT, &record, nullptr);
}
