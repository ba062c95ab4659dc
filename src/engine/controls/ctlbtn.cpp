/*
 * Implements one frame procedure that acts as push button, check box or radio button, depending on
 * the frame's style bits. Messages from the frame system and from callers reach CtlBtnProc, which
 * holds a CtlBtn record from creation to destruction and passes what it does not finish to
 * FrameDefProc. Mouse, key and message clicks meet in Click, which changes the checked state first
 * and notifies the parent afterwards. Notifications, and messages sent to this or a sibling frame,
 * can run code that destroys the button, so a record pointer is good only while FrameIsValid holds
 * for its frame.
 */
#include "engine/controls/ctlbtn.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/services/charclass.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"

namespace {

constexpr uint32_t FLAG_CHECKED = 0x1;
// Set in the phase in which the caption is hidden; Paint passes it on as the value that makes
// DrawText return early.
constexpr uint32_t FLAG_FLASH = 0x2;
// Set while mouse button 0 holds the frame down with the mouse over it; CTLBTN_MSG_CLICK is
// ignored meanwhile.
constexpr uint32_t FLAG_PUSHED = 0x4;


// One record per button, reached through the pointer that hdr->param points at. Styles are not
// copied here: they arrive with each message in hdr->styles.
struct CtlBtn {
    uint32_t flags;
    CtlText text;
    // The button's own reference, duplicated when set and closed when replaced or on destruction;
    // null means no image.
    HFrameImageList imageList;
    uint32_t imageIndex;
    // 0 = not flashing. Otherwise timer 0 is armed again with this value at each tick.
    float flashPeriod;
    uint32_t hotKey;  // 0 = none registered
};

// Needs a stored record: CtlBtnProc calls this only after messages without one have gone to
// FrameDefProc.
CtlBtn *Get(const FrameMsgHdr *hdr) {
    auto *btn = reinterpret_cast<CtlBtn *>(*hdr->param);
    ASSERTMSG(btn, "btn");
    return btn;
}

// NO_BOX changes only the look: such a check box still toggles in Click but is drawn and measured
// like a push button.
bool HasBoxLook(uint32_t styles) {
    return (styles & (CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_RADIO)) && !(styles & CTLBTN_STYLE_NO_BOX);
}

void InvalidateLook(FrameId frameId) {
    FrameInvalidate(frameId);
    FrameInvalidateLayout(frameId);
}

// Takes back both registrations of RegisterHotKey, which must match in key and flags. Zeroing
// hotKey makes a second call do nothing.
void UnregisterHotKey(FrameId frameId, CtlBtn *btn) {
    if (!btn->hotKey)
        return;
    FrameUnregisterKey(frameId, btn->hotKey, 0);
    FrameUnregisterKey(frameId, btn->hotKey, FRAME_KEY_BEATS_FOCUS | FRAME_KEY_ALT);
    btn->hotKey = 0;
}

// Takes the character after the first underscore of the displayed caption as the hot key: "_save"
// gives 'S' and "Lo_ad" gives 'A', while "end_" and "a_ b" give none. An earlier key is not
// removed here, so code that changes the caption calls UnregisterHotKey first. Without a displayed
// caption there is no key.
void RegisterHotKey(FrameId frameId, CtlBtn *btn) {
    const char16_t *shown = CtlTextDisplayed(&btn->text);
    if (!shown)
        return;
    const char16_t *mark = shown;
    while (*mark && *mark != u'_')
        ++mark;
    if (!*mark || !mark[1])
        return;
    char16_t key = mark[1];
    // Only a to z are folded to upper case; other letters are registered as they stand.
    if (key >= u'a' && key <= u'z')
        key = char16_t(key - u'a' + u'A');
    if (!((key >= u'0' && key <= u'9') || CharIsLetter(key)))
        return;
    btn->hotKey = key;
    // The key works plainly and, through the second registration, with Alt ahead of the focused
    // frame.
    FrameRegisterKey(frameId, key, 0);
    FrameRegisterKey(frameId, key, FRAME_KEY_BEATS_FOCUS | FRAME_KEY_ALT);
}

// Goes through CTLBTN_MSG_SET_CHECKED, which changes the state without notifying the parent.
// Buttons that are not radios are passed over.
void UncheckRadio(FrameId frameId) {
    if (FrameHasClass(frameId, CtlBtnProc) && FrameTestStyles(frameId, CTLBTN_STYLE_RADIO))
        FrameSendMsg(frameId, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(0), nullptr);
}

// Unchecks the other radios of the clicked button's group. A group begins at a button with
// CTLBTN_STYLE_GROUP and ends before the next such button or the first sibling of another class.
// With r1 (group), r2, a push button, r3 and n1 (group), a click on r2 unchecks r1 and r3, skips
// the push button and stops at n1.
void UncheckGroup(FrameId frameId) {
    // Back to the group's first button, then forward to the next group.
    for (FrameId at = frameId; !FrameTestStyles(at, CTLBTN_STYLE_GROUP);) {
        const FrameId prev = CtlGetSibling(at, FRAME_RELATION_PREV_CHILD);
        if (!prev || !FrameHasClass(prev, CtlBtnProc))
            break;
        UncheckRadio(prev);
        // The message can destroy either frame, and the walk cannot go on from a dead one.
        if (!FrameIsValid(prev) || !FrameIsValid(frameId))
            return;
        at = prev;
    }
    for (FrameId at = CtlGetSibling(frameId, FRAME_RELATION_NEXT_CHILD); at;) {
        if (!FrameHasClass(at, CtlBtnProc) || FrameTestStyles(at, CTLBTN_STYLE_GROUP))
            break;
        // Fetched before the message is sent, since "at" may be gone afterwards.
        const FrameId next = CtlGetSibling(at, FRAME_RELATION_NEXT_CHILD);
        UncheckRadio(at);
        if (!FrameIsValid(frameId) || (next && !FrameIsValid(next)))
            return;
        at = next;
    }
}

// The checked state changes before the parent hears of it, so a parent that asks during the
// notification sees the new value. The check notification precedes the click one. Either can
// destroy the frame and btn with it, hence the validity tests between the steps.
void Click(FrameId frameId, uint32_t styles, CtlBtn *btn) {
    if (!FrameIsEnabled(frameId))
        return;
    if (styles & CTLBTN_STYLE_CHECKBOX) {
        const bool was = btn->flags & FLAG_CHECKED;
        btn->flags ^= FLAG_CHECKED;
        InvalidateLook(frameId);
        FrameNotifyParent(frameId, was ? CTLBTN_NOTIFY_UNCHECKED : CTLBTN_NOTIFY_CHECKED, 0, 0);
    } else if (styles & CTLBTN_STYLE_RADIO) {
        // A radio that is already checked sends no second check notification, but its group is
        // still cleared and the click still reported.
        if (!(btn->flags & FLAG_CHECKED)) {
            btn->flags |= FLAG_CHECKED;
            InvalidateLook(frameId);
            FrameNotifyParent(frameId, CTLBTN_NOTIFY_CHECKED, 0, 0);
        }
        if (FrameIsValid(frameId))
            UncheckGroup(frameId);
    }
    if (FrameIsValid(frameId))
        FrameNotifyParent(frameId, CTLBTN_NOTIFY_CLICK, 0, 0);
}

CtlBtnBoxMetrics AskBoxMetrics(FrameId frameId) {
    // The zeros stand if no class built on this one answers, so the box then has no size and its
    // caption starts at 0.
    CtlBtnBoxMetrics metrics{0, 0, 0};
    FrameSendMsg(frameId, CTLBTN_MSG_BOX_METRICS, nullptr, &metrics);
    return metrics;
}

// Does nothing if the state already matches, so the toggle below goes the right way and repeated
// mouse moves cause no redraw.
void SetPushed(FrameId frameId, CtlBtn *btn, bool pushed) {
    if (((btn->flags & FLAG_PUSHED) != 0) == pushed)
        return;
    btn->flags ^= FLAG_PUSHED;
    InvalidateLook(frameId);
}

// Checked or pushed wins over mouse-over. The rectangle is pulled in by 1 on each side, so a frame
// 80 wide gets a background 78 wide.
void DrawBackground(FrameId frameId, const FrameMsgDrawRect *req, const CtlBtn *btn) {
    uint32_t argb = 0xff404040;
    if (btn->flags & (FLAG_CHECKED | FLAG_PUSHED))
        argb = 0xff8080ff;
    else if (FrameIsMouseOver(frameId))
        argb = 0xff808080;
    const FrameRect rect{req->rect.x0 + 1, req->rect.y0 + 1, req->rect.x1 - 1, req->rect.y1 - 1};
    CtlDrawSolidFor(frameId, req, rect, argb);
}

void Paint(FrameId frameId, uint32_t styles, const FrameMsgPaint *paint, const CtlBtn *btn) {
    const CtlBtnBoxMetrics metrics = AskBoxMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const float w = paint->width;
    const float h = paint->height;
    const bool box = HasBoxLook(styles);
    FrameRect left{0, 0, 0, 0};
    if (btn->imageList) {
        const FrameTexPoint dims = FrameImageListGetImageDims(btn->imageList);
        // Centred vertically at the left edge: an image 16 high in a height of 32 runs from 8 to
        // 24. An image takes the place of the check box.
        left = {0, h / 2 - dims.v / 2, dims.u, h / 2 + dims.v / 2};
    } else if (box) {
        left = {0, h / 2 - metrics.boxHeight / 2, metrics.boxWidth, h / 2 + metrics.boxHeight / 2};
    }
    if (paint->layers & (1u << CTL_LAYER_BOX)) {
        if (btn->imageList)
            FrameContentAddImage(frameId, &left, btn->imageList, btn->imageIndex, CTL_LAYER_BOX, nullptr);
        else if (box)
            FrameDrawRect(frameId, 1, 0, &left, CTL_LAYER_BOX, nullptr);
    }
    const char16_t *shown = CtlTextDisplayed(&btn->text);
    if ((paint->layers & (1u << CTL_LAYER_TEXT)) && shown && FrameIsValid(frameId)) {
        // With neither image nor box, left stays empty and the caption gets the full width. The
        // gap is added for box styles only, even if an image stands where the box would be.
        const FrameRect rect{left.x1 + (box ? metrics.gap : 0), 0, w, h};
        // Sent as a message to the frame itself, so a class built on this one can draw the
        // caption; otherwise it comes back to DrawText.
        FrameSendTextMsg(frameId, CTLBTN_MSG_DRAW_TEXT, shown, UINT32_MAX, &rect,
                         box ? FRAME_TEXT_VCENTER : FRAME_TEXT_VCENTER | FRAME_TEXT_CENTER, 2,
                         (btn->flags & FLAG_FLASH) ? 1 : 0, nullptr, nullptr);
    }
}

void DrawText(FrameId frameId, const FrameTextMsg *record) {
    ASSERTMSG(record, "record");
    if (record->value & 1)
        return;  // the flash phase hides the caption
    uint32_t argb = 0xffdcdcdc;
    if (!FrameIsEnabled(frameId))
        argb = 0xff808080;
    else if (FrameIsMouseOver(frameId))
        argb = 0xffffffff;
    FrameContentAddText(frameId, record->text, record->length, &record->rect, record->layoutFlags,
                        FRAME_TEXT_STYLE_DEFAULT, record->fontFlags, argb, record->params,
                        static_cast<TArray<HGrModel> *>(record->modelArray), CTL_LAYER_TEXT);
}

void Measure(FrameId frameId, uint32_t styles, const FrameMsgMeasure *m, const CtlBtn *btn) {
    const CtlBtnBoxMetrics metrics = AskBoxMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const bool box = HasBoxLook(styles);
    const float boxOffset = box ? metrics.boxWidth + metrics.gap : 0;
    FrameSize size{0, 0};
    if (const char16_t *shown = CtlTextDisplayed(&btn->text)) {
        // The max keeps the right edge from falling left of the left edge when maxWidth is smaller
        // than box plus gap.
        const FrameRect rect{boxOffset, 0, std::max(boxOffset, m->maxWidth), m->maxHeight};
        size = FrameMeasureText(frameId, shown, UINT32_MAX, &rect, box ? 0 : FRAME_TEXT_SINGLE_LINE,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (btn->imageList) {
        const FrameTexPoint dims = FrameImageListGetImageDims(btn->imageList);
        size = {dims.u, dims.v};
    } else {
        const float font = FrameGetFontHeight(frameId);
        size = {font, font};
    }
    static const float s_factor[4] = {1.0f, 3.0f, 4.5f, 6.0f};
    // Style bits 20 and 21 choose the least width as a multiple of the height: 0x200000 picks 4.5,
    // so a caption 16 high is at least 72 wide. Box and gap are added after this and do not count
    // towards it.
    size.w = std::max(size.w, size.h * s_factor[(styles & CTLBTN_STYLE_WIDTH_MASK) >> 20]);
    if (box) {
        size.w += metrics.boxWidth + metrics.gap;
        size.h = std::max(size.h, metrics.boxHeight);
    }
    m->size[0] = size.w;
    m->size[1] = size.h;
}

// Starting hides the caption at once and arms the timer. A new period given while flashing leaves
// the phase and the running timer alone; it takes effect when the next tick arms the timer again.
// Null counts as 0, which stops the flashing.
void Flash(FrameId frameId, CtlBtn *btn, const float *period) {
    const float value = period ? *period : 0.0f;
    if (value != 0 && btn->flashPeriod == 0) {
        btn->flags ^= FLAG_FLASH;
        FrameSetTimer(frameId, 0, value);
    } else if (value == 0 && btn->flashPeriod != 0) {
        btn->flags ^= FLAG_FLASH;
        FrameKillTimer(frameId, 0);
    }
    btn->flashPeriod = value;
    FrameInvalidateLayers(frameId, 1u << CTL_LAYER_TEXT);
}

void RegisterStyleKeys(FrameId frameId, uint32_t styles) {
    if (styles & CTLBTN_STYLE_ENTER_SPACE) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_NUMPAD_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    // The default button claims both Enter keys ahead of the focused frame, but Space only in the
    // ordinary way.
    if (styles & CTLBTN_STYLE_DEFAULT) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, FRAME_KEY_BEATS_FOCUS);
        FrameRegisterKey(frameId, CTL_KEY_NUMPAD_ENTER, FRAME_KEY_BEATS_FOCUS);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    if (styles & CTLBTN_STYLE_ESCAPE)
        FrameRegisterKey(frameId, CTL_KEY_ESCAPE, FRAME_KEY_BEATS_FOCUS);
}

}  // namespace

// The first switch serves messages that must work without a record, the second those that need
// one. In the second, a case that breaks lets FrameDefProc see the message too, while one that
// returns ends it there.
int32_t CtlBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        auto *btn = CtlInstanceCreate<CtlBtn>(hdr);
        btn->text.decodedStart = -1;
        CtlTextCreate(&btn->text, id, msg);
        RegisterStyleKeys(id, hdr->styles);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        CtlBtn *btn = reinterpret_cast<CtlBtn *>(*hdr->param);
        // Without a record there is nothing to release. CtlInstanceFree comes last because the
        // steps before it read btn.
        if (btn) {
            UnregisterHotKey(id, btn);
            if (btn->imageList)
                FrameImageListClose(btn->imageList);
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
    CtlBtn *btn = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        // Only kind 0, the background, is drawn here; other kinds go on to FrameDefProc.
        if (static_cast<const FrameMsgDrawRect *>(msg)->kind == 0) {
            DrawBackground(id, static_cast<const FrameMsgDrawRect *>(msg), btn);
            return 0;
        }
        break;
    case FRAME_MSG_PAINT:
        Paint(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg), btn);
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_SHOW:
        FrameInvalidate(id);
        break;
    case FRAME_MSG_GET_INSETS: {
        auto *insets = static_cast<FrameRect *>(out);
        *insets = {4, 4, 4, 4};
        return 0;
    }
    case FRAME_MSG_KEY_DOWN:
        // The key code is not looked at: any key message that reaches the button clicks it.
        Click(id, hdr->styles, btn);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0 && FrameIsEnabled(id) && !(btn->flags & FLAG_PUSHED)) {
            // Pushed before clicking, so a CTLBTN_MSG_CLICK sent back from a notification handler
            // is ignored.
            SetPushed(id, btn, true);
            if (hdr->styles & CTLBTN_STYLE_CLICK_ON_PRESS)
                Click(id, hdr->styles, btn);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // While the mouse button is held, leaving the frame releases it and coming back presses it
        // again. A frame disabled in mid-press lets go at the next move.
        if (mouse->buttonState & 1)
            SetPushed(id, btn, mouse->over != 0 && FrameIsEnabled(id));
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button == 0 && (btn->flags & FLAG_PUSHED)) {
            // Released before the click, because Click can destroy the frame and btn with it. If
            // the mouse had moved off, the flag is already clear and no click follows.
            SetPushed(id, btn, false);
            if (mouse->over != 0 && !(hdr->styles & CTLBTN_STYLE_CLICK_ON_PRESS))
                Click(id, hdr->styles, btn);
            if (!FrameIsValid(id))
                return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE:
        Measure(id, hdr->styles, static_cast<const FrameMsgMeasure *>(msg), btn);
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(id, (1u << CTL_LAYER_BOX) | (1u << CTL_LAYER_TEXT));
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT:
        CtlTextAppendDecoded(&btn->text, static_cast<const FrameMsgText *>(msg)->text);
        FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        FrameInvalidateSize(id);
        // A coded caption's hot key can be read only now that its text has arrived.
        RegisterHotKey(id, btn);
        break;
    case FRAME_MSG_TIMER:
        // A tick that comes in after flashing has stopped is dropped and arms no new timer.
        if (static_cast<const FrameMsgTimer *>(msg)->code == 0 && btn->flashPeriod != 0) {
            btn->flags ^= FLAG_FLASH;
            FrameSetTimer(id, 0, btn->flashPeriod);
            FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        }
        break;
    case FRAME_MSG_LANGUAGE:
        UnregisterHotKey(id, btn);
        CtlTextRedecode(&btn->text, id, 0);
        break;
    case CTLBTN_MSG_CLICK:
        if (!(btn->flags & FLAG_PUSHED))
            Click(id, hdr->styles, btn);
        return 0;
    case CTLBTN_MSG_SET_CHECKED: {
        const bool checked = CtlMsgArg(msg) != 0;
        if (((btn->flags & FLAG_CHECKED) != 0) != checked) {
            btn->flags ^= FLAG_CHECKED;
            InvalidateLook(id);
        }
        return 0;
    }
    case CTLBTN_MSG_IS_CHECKED:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = (btn->flags & FLAG_CHECKED) ? 1 : 0;
        return 0;
    case CTLBTN_MSG_IS_PUSHED:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = (btn->flags & FLAG_PUSHED) ? 1 : 0;
        return 0;
    case CTLBTN_MSG_SET_IMAGE_INDEX:
        btn->imageIndex = uint32_t(CtlMsgArg(msg));
        FrameInvalidateLayers(id, 1u << CTL_LAYER_BOX);
        return 0;
    case CTLBTN_MSG_SET_IMAGE_LIST: {
        const auto list = static_cast<HFrameImageList>(const_cast<void *>(msg));
        // Duplicated before the old list is closed, so that setting the list already held cannot
        // drop its last reference. msg is the handle itself, not a pointer to one.
        HFrameImageList kept = list ? HandleFromRec<HFrameImageList>(HandleDuplicate(HandleToRec(list))) : nullptr;
        if (btn->imageList)
            FrameImageListClose(btn->imageList);
        btn->imageList = kept;
        FrameInvalidateLayers(id, 1u << CTL_LAYER_BOX);
        FrameInvalidateSize(id);
        return 0;
    }
    case CTLBTN_MSG_SET_CODED_TEXT:
        ASSERTMSG(msg, "text");
        // The old key goes now; the new one is registered when FRAME_MSG_TEXT brings the decoded
        // caption.
        UnregisterHotKey(id, btn);
        CtlTextSetCoded(&btn->text, id, static_cast<const char16_t *>(msg), 0);
        return 0;
    case CTLBTN_MSG_FLASH:
        Flash(id, btn, static_cast<const float *>(msg));
        return 0;
    case CTLBTN_MSG_SET_TEXT:
        ASSERTMSG(msg, "text");
        // The old key must go while hotKey still names it, and the new one can be read only after
        // the caption is stored.
        UnregisterHotKey(id, btn);
        CtlTextSetPlain(&btn->text, static_cast<const char16_t *>(msg));
        FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        FrameInvalidateSize(id);
        RegisterHotKey(id, btn);
        return 0;
    case CTLBTN_MSG_DRAW_TEXT:
        DrawText(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    case CTLBTN_MSG_BOX_METRICS:
        return 0;  // skins answer
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The caption shows once its decoded text has arrived; CtlBtnSetText is for text that needs no
// decoding.
void CtlBtnSetCodedText(FrameId frameId, const char16_t *coded) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(coded, "text");
    FrameSendMsg(frameId, CTLBTN_MSG_SET_CODED_TEXT, coded, nullptr);
}

void CtlBtnSetText(FrameId frameId, const char16_t *text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTLBTN_MSG_SET_TEXT, text, nullptr);
}
