/*
 * Four window procedures, each a switch on the message id that answers some messages itself and
 * leaves the rest to FrameDefProc or its instance counterpart. The bar paints itself and has no
 * children. The framed button and the labelled edit create their children on CREATE, relay class
 * messages down to the inner control and its notifications up to the parent, so a caller can talk
 * to the outer frame as if it were the inner one. The labelled edit and the fade panel also own an
 * instance object, made on CREATE and released on DESTROY. The fade panel keeps its hover state
 * there.
 */
#include "ui/controls/uictlsmall.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"
#include "ui/uiservices.h"

namespace {

inline constexpr uint32_t ART_BAR_WIDE = 294789;
inline constexpr uint32_t ART_BAR_ALT = 329728;
inline constexpr uint32_t ART_BAR = 143760;
inline constexpr float BAR_WIDE_LEFT = 7;
inline constexpr float BAR_WIDE_RIGHT = 8;
inline constexpr float BAR_PIXELS = 2;  // thickness in screen pixels

// Both orientations share horizontal art. A tall rectangle is first turned to a horizontal one,
// the art is added to it, and the finished models are rotated at the end.
void PaintBar(FrameId id, uint32_t styles, const FrameMsgPaint *paint) {
    FrameRect rect = paint->frame;
    const bool vertical = styles & UI_CTL_BAR_STYLE_VERTICAL;
    if (vertical && CtlProgressRectIsVertical(&rect))
        CtlProgressRectToHorizontal(&rect);
    char16_t path[3];
    if (styles & UI_CTL_BAR_STYLE_WIDE) {
        // Only x is widened, and only after the turn above, so the overhang follows the turned
        // rectangle. A frame from x 100 to 200 gives art from 93 to 208.
        const FrameRect wide{rect.x0 - BAR_WIDE_LEFT, rect.y0, rect.x1 + BAR_WIDE_RIGHT, rect.y1};
        const FrameBorders borders{2, 0, 2, 0};
        FrameContentAddNineGrid(id, &wide, &borders, UiArtPath(ART_BAR_WIDE, path), {32, 8}, 0, 0, 0, nullptr);
    } else {
        // ALT is looked at only when WIDE is not set, so a bar with both styles draws the wide
        // art.
        const uint32_t art = (styles & UI_CTL_BAR_STYLE_ALT) ? ART_BAR_ALT : ART_BAR;
        FrameContentAddArt(id, &rect, UiArtPath(art, path), {32, 8}, {0, 0}, {32, 8}, 0, 0, 0, nullptr);
    }
    // This has to follow the drawing calls, because it fetches the models they have just put on
    // layer 0. With no models there is nothing to rotate.
    if (vertical) {
        const HGrModel *models = nullptr;
        if (const uint32_t n = FrameContentGetModels(id, 0, &models))
            CtlProgressDrawRotated(n, models);
    }
}

}  // namespace

int32_t UiCtlBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The second argument sets flags and the third clears them. Clearing every bit keeps the
        // bar from taking the mouse.
        FrameSetMouseFlags(id, 0, ~0u);
        break;
    case FRAME_MSG_PAINT:
        // The layers field is a bit mask with bit 0 for layer 0, the one layer the bar draws on. A
        // paint for other layers adds no art here.
        if (static_cast<const FrameMsgPaint *>(msg)->layers & 1u)
            PaintBar(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_GET_INSETS: {
        // One screen pixel on each long side, left and right for a vertical bar, bottom and top
        // for a horizontal one. The two together make up the bar's thickness.
        const float pixel = FrameGetPixelSize();
        *static_cast<FrameRect *>(out) = (hdr->styles & UI_CTL_BAR_STYLE_VERTICAL) ? FrameRect{pixel, 0, pixel, 0}
                                                                                    : FrameRect{0, pixel, 0, pixel};
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The insets already hold two pixels of the thickness.
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // With BAR_PIXELS at 2 this is 0, so the measured thickness is nothing beyond the insets.
        // A value of 3 would leave one pixel here. Changing the insets means changing the 2 in
        // this sum as well.
        const float rest = (BAR_PIXELS - 2) * FrameGetPixelSize();
        if (hdr->styles & UI_CTL_BAR_STYLE_VERTICAL) {
            m->size[0] = rest;
            m->size[1] = m->maxHeight;
        } else {
            // Along its length the bar takes all the room it is offered.
            m->size[0] = m->maxWidth;
            m->size[1] = rest;
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ framed button

namespace {

inline constexpr uint32_t FRAMED_BTN_STYLES = 0x280;
inline constexpr uint32_t FRAMED_BTN_COMPACT = 0x1;  // the button's class flag
inline constexpr uint32_t FRAMED_MOUSE_FLAGS = 0x11;
inline constexpr float FRAMED_INSET_LESS = 2;

}  // namespace

int32_t UiCtlFramedBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // The button is 0 until CREATE has made it, so each use below tests it first. A frame id of 0
    // skips the lookup.
    const FrameId button = id ? FrameGetChild(id, UI_CTL_FRAMED_BTN_CHILD_BUTTON) : 0;
    // These messages never reach the tooltip base. The button's result and output go straight back
    // to the caller; without a button the answer is 0 and out is left untouched.
    if (hdr->msgId >= FRAME_MSG_EX)
        return button ? FrameSendMsg(button, hdr->msgId, msg, out) : 0;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The tooltip base handles CREATE before the button is added, and its result is the one
        // returned, even if the button could not be made.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const uintptr_t param = *static_cast<const uintptr_t *>(msg);
        // The low twelve style bits are replaced and the higher ones are handed on to the button:
        // 0x12345 becomes 0x12280. The create parameter goes through unchanged.
        const FrameId made = FrameCreate(id, (hdr->styles & ~0xFFFu) | FRAMED_BTN_STYLES,
                                         UI_CTL_FRAMED_BTN_CHILD_BUTTON, UiCtlBtnProc, param, nullptr);
        if (made)
            FrameSetClassFlags(made, UiCtlBtnProc, FRAMED_BTN_COMPACT, 0);
        return result;
    }
    case FRAME_MSG_ENABLE: {
        const int32_t enabled = FrameMsgValue(msg);
        if (button)
            FrameEnable(button, enabled);
        // The outer frame's own mouse flags follow the enabled state along with the button's, then
        // the base gets the message too.
        if (enabled)
            FrameSetMouseFlags(id, FRAMED_MOUSE_FLAGS, 0);
        else
            FrameSetMouseFlags(id, 0, FRAMED_MOUSE_FLAGS);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        // The base must fill in the insets first, since they are trimmed in place. Each side loses
        // 2 but stops at 0, so 5 becomes 3 and 1 becomes 0.
        const int32_t result = FrameDefProc(hdr, msg, out);
        auto *insets = static_cast<FrameRect *>(out);
        *insets = {std::max(0.0f, insets->x0 - FRAMED_INSET_LESS), std::max(0.0f, insets->y0 - FRAMED_INSET_LESS),
                   std::max(0.0f, insets->x1 - FRAMED_INSET_LESS), std::max(0.0f, insets->y1 - FRAMED_INSET_LESS)};
        return result;
    }
    case FRAME_MSG_MEASURE:
        if (button) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            // The content size is the button's own preferred size. The base measures only when
            // there is no button.
            const FrameSize size = FrameGetPreferredSize(button, m->maxWidth, m->maxHeight);
            m->size[0] = size.w;
            m->size[1] = size.h;
            return 0;
        }
        break;
    case FRAME_MSG_SIZE:
        if (button) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            // The button fills the whole area given in the size message, starting at its origin.
            FrameSetRect(button, {0, 0}, {size->width, size->height});
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Lower notification codes are not relayed. Relayed ones keep their code and parameters,
        // and the base sees them as well.
        if (n->childCode == UI_CTL_FRAMED_BTN_CHILD_BUTTON && n->notifyCode >= FRAME_NOTIFY_EX)
            FrameNotifyParent(id, n->notifyCode, n->param1, n->param2);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ labelled edit

namespace {

inline constexpr uint32_t EDIT_STYLES = 0x300;
inline constexpr uint32_t LABEL_LAYOUT_SETTING = 16;
inline constexpr uint32_t LABEL_MSG_LAYOUT = 80;
inline constexpr int32_t EDIT_NOTIFY_FIRST = 6;
inline constexpr int32_t EDIT_NOTIFY_LAST = 11;

// Puts the label at the left and gives the edit the rest of the width, centred in height. With 300
// by 40 to fill, a 60 by 16 label, a font height of 20 and an edit 24 high, the gap is 10, the
// edit starts at x 70 and is 230 wide at y 8, and the label sits at y 12.
void LabelledLayout(FrameId id, float width, float height) {
    const FrameId edit = FrameGetChild(id, UI_CTL_LABELLED_EDIT_CHILD_EDIT);
    const FrameId label = FrameGetChild(id, UI_CTL_LABELLED_EDIT_CHILD_LABEL);
    if (!edit || !label)
        return;
    const FrameSize labelSize = FrameGetPreferredSize(label, width, height);
    const float gap = FrameGetFontHeight(id) / 2;
    // The cap keeps the edit's width from going negative. In a width of 50 the same label puts the
    // edit at 50 with no width left.
    const float editX = std::min(width, labelSize.w + gap);
    // The edit is measured against the width left beside the label, so the label has to be
    // measured first.
    const FrameSize editSize = FrameGetPreferredSize(edit, width - editX, height);
    const float editH = std::min(height, editSize.h);
    const float editY = (height - editH) / 2;
    // The label's middle on the edit's.
    FrameSetRect(label, {0, editY + (editH - labelSize.h) / 2}, labelSize);
    FrameSetRect(edit, {editX, editY}, {width - editX, editH});
}

}  // namespace

int32_t UiCtlLabelledEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create parameter is a pointer carried as an integer. It must not be null, and the
        // structure is read only while this case runs.
        const auto *create = reinterpret_cast<const UiCtlLabelledEditCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(create, "msg.createParam");
        CUiEngineCtl *obj = UiCtlInstanceCreate<CUiEngineCtl>(hdr);
        FrameCreate(id, create->editStyles | EDIT_STYLES, UI_CTL_LABELLED_EDIT_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        const FrameId label = FrameCreate(id, 0, UI_CTL_LABELLED_EDIT_CHILD_LABEL, CtlTextMlProc, 0, nullptr);
        if (label) {
            // A null label text is allowed and leaves the label without text.
            if (create->label)
                CtlTextMlSetCodedText(label, create->label);
            FrameSendMsg(label, LABEL_MSG_LAYOUT, FrameMsgFromValue(int32_t(LABEL_LAYOUT_SETTING)), nullptr);
            // With all its mouse flags cleared, the label does not take the mouse.
            FrameSetMouseFlags(label, 0, ~0u);
        }
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CUiEngineCtl>(hdr, msg, out);
    case FRAME_MSG_ENABLE:
        // Only the edit follows the enabled state; the label is not told.
        if (const FrameId edit = FrameGetChild(id, UI_CTL_LABELLED_EDIT_CHILD_EDIT))
            FrameEnable(edit, FrameMsgValue(msg));
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        LabelledLayout(id, size->width, size->height);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        float tallest = 0;
        for (int32_t code : {UI_CTL_LABELLED_EDIT_CHILD_EDIT, UI_CTL_LABELLED_EDIT_CHILD_LABEL})
            if (const FrameId child = FrameGetChild(id, code))
                tallest = std::max(tallest, FrameGetPreferredSize(child, m->maxWidth, m->maxHeight).h);
        // The base's measurements are overwritten: all the width on offer, and the height of the
        // taller child. An edit of 24 and a label of 16 give 24, and a missing child counts as 0.
        m->size[0] = m->maxWidth;
        m->size[1] = tallest;
        return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // A label whose text decodes late changes where the edit starts, and
        // the parent's label column with it.
        if (n->childCode == UI_CTL_LABELLED_EDIT_CHILD_LABEL && n->notifyCode == FRAME_NOTIFY_RESIZED) {
            FrameInvalidateLayout(id);
            // The id is tested again after the layout call, so the second call is not made on a
            // frame that has gone by then.
            if (FrameIsValid(id))
                FrameInvalidateSize(id);
            return 0;
        }
        // Both ends of the range count: 6 and 11 go up to the parent, 5 and 12 do not.
        if (n->childCode == UI_CTL_LABELLED_EDIT_CHILD_EDIT && n->notifyCode >= EDIT_NOTIFY_FIRST &&
            n->notifyCode <= EDIT_NOTIFY_LAST)
            FrameNotifyParent(id, n->notifyCode, n->param1, n->param2);
        break;
    }
    case UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE: {
        ASSERTMSG(out, "out");
        // Measured with 0 for both limits instead of the frame's own size, so the answer does not
        // depend on how wide the control is now.
        const FrameSize size = FrameGetPreferredSize(FrameGetChild(id, UI_CTL_LABELLED_EDIT_CHILD_LABEL), 0, 0);
        static_cast<float *>(out)[0] = size.w;
        static_cast<float *>(out)[1] = size.h;
        return 0;
    }
    case UI_CTL_LABELLED_EDIT_MSG_LABEL_COLOR:
        return FrameSendMsg(FrameGetChild(id, UI_CTL_LABELLED_EDIT_CHILD_LABEL), CTLTEXTML_MSG_SET_COLOR, msg, out);
    default:
        // The two label messages have cases of their own above, so this range stops just before
        // them. Higher ids go to the default procedure, not to the edit.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE)
            return FrameSendMsg(FrameGetChild(id, UI_CTL_LABELLED_EDIT_CHILD_EDIT), hdr->msgId, msg, out);
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ fade panel

namespace {

inline constexpr float FADE_PANEL_SECONDS = 0.2f;

class CFadePanel : public CUiEngineCtl {
public:
    explicit CFadePanel(FrameId frameId) : CUiEngineCtl(frameId) {}
    // The last known hover state. It starts false to agree with the resting opacity set on CREATE,
    // and a fade starts only when it changes.
    bool inside = false;
};

}  // namespace

int32_t UiCtlFadePanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CFadePanel *obj = UiCtlInstanceCreate<CFadePanel>(hdr);
        FrameSetOpacity(id, UI_CTL_FADE_PANEL_REST);
        // The mouse-over change is broadcast system-wide, and the panel registers for it so that
        // it also hears of moves outside itself.
        FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CFadePanel>(hdr, msg, out);
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        // Both the instance slot and the pointer in it can be null, so both are tested before the
        // object is used.
        if (hdr->param && *hdr->param) {
            CFadePanel *obj = Ptr<CFadePanel>(hdr);
            const FrameId under = static_cast<const FrameMsgMouseOverChanged *>(msg)->newId;
            // An id of 0 means no frame is under the mouse and counts as outside. Being over a
            // child of the panel counts as inside.
            const bool inside = under && FrameIsAncestor(id, under);
            // Moving from one child to another leaves the state as it was, so a running fade is
            // not restarted.
            if (inside != obj->inside) {
                obj->inside = inside;
                if (inside)
                    FrameFade(id, UI_CTL_FADE_PANEL_REST, 1, FADE_PANEL_SECONDS, FRAME_FADE_FROM_SOURCE);
                else
                    FrameFade(id, 1, UI_CTL_FADE_PANEL_REST, FADE_PANEL_SECONDS, FRAME_FADE_FROM_SOURCE);
            }
        }
        break;
    default:
        break;
    }
    // The instance version of the default procedure is used only once there is an instance;
    // otherwise the plain one answers.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    return UiCtlInstanceDefProc(hdr, msg, out);
}
