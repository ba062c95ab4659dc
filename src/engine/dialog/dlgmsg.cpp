/*
 * Runs a modal message dialog with a text view, one to three buttons and, by style, an icon and a
 * check box. On creation the style bits choose the children, and after that the dialog asks
 * through a message for skins to push onto them. Arrange serves both measuring and placing, so the
 * size asked for and the final layout follow the same steps. A button or link click is passed to
 * the parent and then closes the dialog unless its style keeps it open. Icons come from one image
 * list shared by the dialogs, set beforehand with DlgMsgSetImageList.
 */
#include "engine/dialog/dlgmsg.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"

namespace {

constexpr uint32_t VIEW_STYLES = 0x20300;  // vertical bar on the right
constexpr uint32_t CHECK_STYLES = 0x8300;
constexpr uint32_t BTN_ENTER_SPACE_ESCAPE = 0x226300;
constexpr uint32_t BTN_ENTER_SPACE = 0x224300;
constexpr uint32_t BTN_ESCAPE = 0x222300;
constexpr uint32_t BTN_NO_KEYS = 0x220300;
constexpr float ICON_SIZE = 56;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr uint32_t SYSTEM_EVENT_CONTEXT_END = 6;

using Margins = FrameMarginsParams;
constexpr uint32_t PLACE_BUTTON = Margins::BOTTOM | Margins::RIGHT | Margins::CONSUME_H;
constexpr uint32_t PLACE_ICON = Margins::TOP | Margins::LEFT | Margins::CONSUME_H;
constexpr uint32_t PLACE_CHECK = Margins::BOTTOM | Margins::LEFT | Margins::CONSUME_V;
constexpr uint32_t PLACE_TEXT = Margins::TOP | Margins::LEFT | Margins::CONSUME_V;

// The messages that set a child's caption, and the child each names.
struct CaptionMsg {
    uint32_t msgId;
    int32_t code;
};
constexpr CaptionMsg s_captionMsgs[] = {{DLG_MSG_MSG_SET_BTN_2, DLG_MSG_CODE_BTN_2},
                                        {DLG_MSG_MSG_SET_CHECK_TEXT, DLG_MSG_CODE_CHECK},
                                        {DLG_MSG_MSG_SET_BTN_4, DLG_MSG_CODE_BTN_4},
                                        {DLG_MSG_MSG_SET_BTN_5, DLG_MSG_CODE_BTN_5},
                                        {DLG_MSG_MSG_SET_BTN_6, DLG_MSG_CODE_BTN_6}};

// Buttons are placed from the right edge leftwards in this order.
constexpr int32_t s_buttonOrder[4] = {DLG_MSG_CODE_BTN_2, DLG_MSG_CODE_BTN_5, DLG_MSG_CODE_BTN_4,
                                      DLG_MSG_CODE_BTN_6};

HFrameImageList s_imageList;

void OnContextEnd(const EventInfo *, const void *) {
    if (s_imageList)
        FrameImageListClose(s_imageList);
    // Cleared so that a later dialog skips its image and a later set doesn't close the handle
    // twice.
    s_imageList = nullptr;
}

struct ButtonSpec {
    int32_t code;
    uint32_t styles;
};

// The buttons the dialog's styles ask for; returns how many.
uint32_t Buttons(uint32_t styles, ButtonSpec out[3]) {
    const bool f = styles & DLG_MSG_STYLE_DEFAULT_CANCEL;
    const bool a = styles & DLG_MSG_STYLE_BTN_5;
    const bool bc = (styles & DLG_MSG_STYLE_BTN_6) && (styles & DLG_MSG_STYLE_BTN_6_4);
    // The order of the tests sets precedence: BTN_5 with cancel wins over the BTN_6 pair, but
    // without cancel the pair wins over BTN_5. Escape goes to the cancel button where it stands
    // beside others, to BTN_4 in the pair without cancel, and a lone button answers Enter, Space
    // and Escape.
    if (a && f) {
        out[0] = {DLG_MSG_CODE_BTN_5, BTN_ENTER_SPACE};
        out[1] = {DLG_MSG_CODE_BTN_2, BTN_ESCAPE};
        return 2;
    }
    if (bc && f) {
        out[0] = {DLG_MSG_CODE_BTN_6, BTN_ENTER_SPACE};
        out[1] = {DLG_MSG_CODE_BTN_4, BTN_NO_KEYS};
        out[2] = {DLG_MSG_CODE_BTN_2, BTN_ESCAPE};
        return 3;
    }
    if (bc) {
        out[0] = {DLG_MSG_CODE_BTN_6, BTN_ENTER_SPACE};
        out[1] = {DLG_MSG_CODE_BTN_4, BTN_ESCAPE};
        return 2;
    }
    out[0] = {a ? DLG_MSG_CODE_BTN_5 : DLG_MSG_CODE_BTN_2, BTN_ENTER_SPACE_ESCAPE};
    return 1;
}

// The result is also the image's index in the shared list. With several bits set, ICON_2 wins over
// ICON_0 and ICON_0 over ICON_1; -1 means no icon.
int32_t IconIndex(uint32_t styles) {
    if (styles & DLG_MSG_STYLE_ICON_2)
        return 2;
    if (styles & DLG_MSG_STYLE_ICON_0)
        return 0;
    if (styles & DLG_MSG_STYLE_ICON_1)
        return 1;
    return -1;
}

void SetText(FrameId frameId, const char16_t *coded) {
    ASSERTMSG(coded, "text");
    if (const FrameId view = FrameGetChild(frameId, DLG_MSG_CODE_TEXT))
        FrameSendMsg(view, CTLTEXTML_MSG_SET_CODED_TEXT, coded, nullptr);
    FrameInvalidate(frameId);
}

void Create(FrameId frameId, uint32_t styles, const DlgMsgCreate *create) {
    const int32_t icon = IconIndex(styles);
    FrameId iconFrame = 0;
    if (icon >= 0) {
        iconFrame = FrameCreate(frameId, 0, DLG_MSG_CODE_ICON, CtlImgProc, 0, nullptr);
        FrameSetRect(iconFrame, {0, 0}, {ICON_SIZE, ICON_SIZE});
    }
    // Lives on the stack, so its address is good only while Create runs, and the view must take
    // what it needs during its own creation.
    const CtlViewChild page{0, CtlTextMlProc, 0};
    FrameCreate(frameId, VIEW_STYLES, DLG_MSG_CODE_TEXT, CtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    ButtonSpec buttons[3];
    const uint32_t count = Buttons(styles, buttons);
    // Creating a child can run code that destroys the dialog, so validity is tested again before
    // each button, the check box and the text.
    for (uint32_t i = 0; i < count && FrameIsValid(frameId); ++i)
        FrameCreate(frameId, buttons[i].styles, buttons[i].code, CtlBtnProc, 0, nullptr);
    if ((styles & DLG_MSG_STYLE_BTN_CHECK) && FrameIsValid(frameId))
        FrameCreate(frameId, CHECK_STYLES, DLG_MSG_CODE_CHECK, CtlBtnProc, 0, nullptr);
    if (create && create->text && FrameIsValid(frameId))
        SetText(frameId, create->text);
    // iconFrame is 0 when no icon style was given, so an index of -1 never reaches the cast below.
    if (s_imageList && iconFrame && FrameIsValid(iconFrame)) {
        FrameTexPoint texDims{0, 0}, texPos{0, 0};
        HGrMaterial material = FrameImageListGetMaterial(s_imageList, uint32_t(icon), &texDims, &texPos);
        const FrameTexPoint size = FrameImageListGetImageDims(s_imageList);
        const CtlImgRecord record{material, texDims, texPos, {size.u, size.v}};
        FrameSendMsg(iconFrame, CTLIMG_MSG_SET_IMAGE, &record, nullptr);
        if (material)
            GrMaterialClose(material);
    }
}

void PushSkins(FrameId frameId) {
    // Both start as null, so a dialog nobody skins keeps its standard look: the answer in
    // DlgMsgProc leaves them untouched, and another handler of the message can fill them in.
    DlgMsgSkins skins{nullptr, nullptr};
    FrameSendMsg(frameId, DLG_MSG_MSG_SKINS, nullptr, &skins);
    if (!FrameIsValid(frameId))
        return;
    if (skins.buttonProc) {
        for (int32_t code = DLG_MSG_CODE_BTN_2; code <= DLG_MSG_CODE_BTN_6; ++code) {
            if (const FrameId btn = FrameGetChild(frameId, code))
                FramePushClass(btn, skins.buttonProc, 0);
        }
    }
    if (skins.textProc) {
        if (const FrameId text = FrameGetChild(frameId, DLG_MSG_CODE_TEXT))
            FramePushClass(text, skins.textProc, 0);
    }
}

// One run of the layout, placing the children (measure null) or measuring
// what they need. Returns the size occupied when measuring.
FrameSize Arrange(FrameId frameId, FrameRect full, bool measure) {
    FrameRect r = full;
    FrameSize row{0, 0};
    float tallest = 0;
    for (int32_t code : s_buttonOrder) {
        const FrameId btn = FrameGetChild(frameId, code);
        if (!btn)
            continue;
        Margins params{Margins::INPUT_MIN_WIDTH, BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
        if (measure)
            FrameMarginsMeasure(btn, PLACE_BUTTON, &r, &row, &params);
        else
            FrameMarginsPlace(btn, PLACE_BUTTON, &r, &params);
        // The margins call reports the button's height in params. Buttons use up only width, so
        // the row is taken off the bottom once, by its tallest: heights 24 and 30 cost 30.
        tallest = std::max(tallest, params.h);
    }
    r = full;
    FrameMarginsShrink(tallest, Margins::BOTTOM, &r);

    FrameSize side{0, 0};  // icon and the gaps beside it
    float iconHeight = 0;
    const FrameId icon = FrameGetChild(frameId, DLG_MSG_CODE_ICON);
    if (icon) {
        Margins params{Margins::INPUT_WIDTH | Margins::INPUT_HEIGHT, ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
        if (measure)
            FrameMarginsMeasure(icon, PLACE_ICON, &r, &side, &params);
        else
            FrameMarginsPlace(icon, PLACE_ICON, &r, &params);
        iconHeight = params.h;
        FrameMarginsReserve(10, Margins::LEFT, &r, &side);
    }
    FrameSize check{0, 0};
    float gapAbove = 14;
    if (const FrameId box = FrameGetChild(frameId, DLG_MSG_CODE_CHECK)) {
        FrameMarginsReserve(10, Margins::BOTTOM, &r, &check);
        if (measure)
            FrameMarginsMeasure(box, PLACE_CHECK, &r, &check, nullptr);
        else
            FrameMarginsPlace(box, PLACE_CHECK, &r, nullptr);
        gapAbove = 16;
    }
    // Kept apart from check because these gaps belong to the text column: in the result they are
    // added to the text's height and not to the icon's.
    FrameSize gaps{0, 0};
    FrameMarginsReserve(gapAbove, Margins::BOTTOM, &r, &gaps);
    FrameMarginsReserve(10, Margins::TOP, &r, &gaps);
    if (icon)
        FrameMarginsReserve(20, Margins::RIGHT, &r, &side);
    FrameSize text{0, 0};
    if (const FrameId view = FrameGetChild(frameId, DLG_MSG_CODE_TEXT)) {
        if (measure) {
            FrameMarginsMeasure(view, PLACE_TEXT, &r, &text, nullptr);
        } else {
            // The text takes all that is left and scrolls inside it.
            Margins params{Margins::INPUT_WIDTH | Margins::INPUT_HEIGHT, r.x1 - r.x0, r.y1 - r.y0, 0, 0, 0, 0};
            FrameMarginsPlace(view, PLACE_TEXT, &r, &params);
        }
    }
    // Icon and text stand side by side, so their widths add; the button row and check box are
    // stacked, so the widest decides. Text of 200 by 60, side 86, gaps 24, an icon 56 high and a
    // row of 270 by 30 without a check box give 286 wide and 30 + max(84, 56) = 114 high.
    return {std::max(text.w + side.w, std::max(row.w, check.w)),
            check.h + row.h + std::max(text.h + gaps.h, iconHeight)};
}

// Returns 1 when the notification was dealt with; 0 lets DlgMsgProc pass it to the base class. The
// check box reports 1 or 0 and leaves the dialog open, while buttons and links share the closing
// code at the end.
int32_t Notify(FrameId frameId, uint32_t styles, const FrameMsgNotify *n) {
    int32_t code = 0;
    intptr_t param = 0;
    switch (n->childCode) {
    case DLG_MSG_CODE_TEXT:
        if (n->notifyCode != CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            return 0;
        code = DLG_MSG_NOTIFY_ANCHOR;
        param = n->param1;
        break;
    case DLG_MSG_CODE_CHECK:
        if (n->notifyCode != CTLBTN_NOTIFY_CHECKED && n->notifyCode != CTLBTN_NOTIFY_UNCHECKED)
            return 0;
        FrameNotifyParent(frameId, DLG_MSG_NOTIFY_CHECK, n->notifyCode == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
        return 1;
    case DLG_MSG_CODE_BTN_2:
    case DLG_MSG_CODE_BTN_4:
    case DLG_MSG_CODE_BTN_5:
    case DLG_MSG_CODE_BTN_6: {
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return 0;
        // Indexed by child code, so the button codes must stay below 7 and in step with the
        // positions here.
        static const int32_t s_codes[7] = {0, 0, DLG_MSG_NOTIFY_BTN_2, 0, DLG_MSG_NOTIFY_BTN_4,
                                           DLG_MSG_NOTIFY_BTN_5, DLG_MSG_NOTIFY_BTN_6};
        code = s_codes[n->childCode];
        break;
    }
    default:
        return 0;
    }
    FrameNotifyParent(frameId, code, param, 0);
    // The parent hears of the click while the dialog still exists and may destroy it itself, so
    // validity is tested again before the destroy.
    if (FrameIsValid(frameId) && !(styles & DLG_MSG_STYLE_STAY_OPEN))
        FrameDestroy(frameId);
    return 1;
}

void SetCaption(FrameId frameId, int32_t code, const void *msg) {
    ASSERTMSG(msg, "text");
    // A caption for a button that the styles didn't create is dropped quietly.
    if (const FrameId btn = FrameGetChild(frameId, code)) {
        CtlBtnSetCodedText(btn, static_cast<const char16_t *>(msg));
        FrameInvalidate(frameId);
    }
}

}  // namespace

int32_t DlgMsgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlDefDlgProc;
        *base->styles |= FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
        return 0;
    }
    case FRAME_MSG_CREATE:
        Create(id, hdr->styles, reinterpret_cast<const DlgMsgCreate *>(*static_cast<const uintptr_t *>(msg)));
        // Ends here for a destroyed dialog, as the default handling would work on a dead frame.
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_CREATED:
        PushSkins(id);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The child codes mean something only for direct children, so a notification from deeper
        // down must not be read as one of them.
        if (FrameGetParent(n->childId) == id && n->notifyCode >= FRAME_NOTIFY_EX && Notify(id, hdr->styles, n))
            return 0;
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Arrange(id, {0, 0, size->width, size->height}, false);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // This is the width to lay out within, not the answer: with the wide style and an icon it
        // is 600. The answer is what Arrange used, raised to at least 330 by 130, so a need of 286
        // by 114 becomes 330 by 130.
        float width = (hdr->styles & DLG_MSG_STYLE_WIDE) ? 560.0f : 360.0f;
        if (FrameGetChild(id, DLG_MSG_CODE_ICON))
            width += 40;
        const FrameSize size = Arrange(id, {0, 0, width, m->maxHeight}, true);
        m->size[0] = std::max(size.w, 330.0f);
        m->size[1] = std::max(size.h, 130.0f);
        return 0;
    }
    case DLG_MSG_MSG_SKINS:
        return 0;  // skins answer
    case DLG_MSG_MSG_IS_CHECKED:
        ASSERTMSG(hdr->styles & DLG_MSG_STYLE_BTN_CHECK, "DLG_MSG_STYLE_BTN_CHECK");
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = CtlSendMsg72Get(FrameGetChild(id, DLG_MSG_CODE_CHECK));
        return 0;
    case DLG_MSG_MSG_SET_TEXT:
        SetText(id, static_cast<const char16_t *>(msg));
        return 0;
    case DLG_MSG_MSG_SET_CHECKED:
        ASSERTMSG(hdr->styles & DLG_MSG_STYLE_BTN_CHECK, "DLG_MSG_STYLE_BTN_CHECK");
        CtlSendMsg71Arg(FrameGetChild(id, DLG_MSG_CODE_CHECK), CtlMsgArg(msg));
        return 0;
    case DLG_MSG_MSG_SET_IMAGE:
        ASSERTMSG(msg, "image");
        if (const FrameId icon = FrameGetChild(id, DLG_MSG_CODE_ICON)) {
            FrameSendMsg(icon, CTLIMG_MSG_SET_IMAGE, msg, nullptr);
            FrameInvalidate(id);
        }
        return 0;
    default:
        // Caption messages are found by table; whatever matches no row falls through to
        // FrameDefProc.
        for (const CaptionMsg &c : s_captionMsgs) {
            if (c.msgId == hdr->msgId) {
                SetCaption(id, c.code, msg);
                return 0;
            }
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void DlgMsgSetImageList(HFrameImageList list) {
    ASSERTMSG(list, "imageList");
    // Duplicated before the old handle is closed, so setting the same list again can't drop its
    // last reference in between. The caller keeps its own handle.
    HFrameImageList kept = HandleFromRec<HFrameImageList>(HandleDuplicate(HandleToRec(list)));
    if (s_imageList)
        FrameImageListClose(s_imageList);
    s_imageList = kept;
    // Unregistering first keeps one registration however often a list is set.
    EventUnregister(SYSTEM_EVENT_CONTEXT_END, OnContextEnd);
    EventRegister(SYSTEM_EVENT_CONTEXT_END, OnContextEnd, 0);
}
