/*
 * Dresses the input method's candidate and reading windows, and the controls inside the candidate
 * window, in the game's look. Each procedure names a base class and changes a few messages,
 * leaving the rest to FrameDefProc. The candidate window's style answer brings in the page button,
 * item and index procedures. The page buttons build on the flat button, which in turn builds on
 * UiCtlBtnProc.
 */
#include "ui/controls/uictlimecand.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t PANEL_FLAGS = UI_CTL_PANEL_FLAG_DARK;

// True means the message was the base class question and is now answered; the caller then returns
// 0 without going on to its own cases.
bool AnswerBase(const FrameMsgHdr *hdr, const void *msg, FrameProc base) {
    if (hdr->msgId != FRAME_MSG_GET_BASE_CLASS)
        return false;
    *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = base;
    return true;
}

bool IsPushed(FrameId id) {
    // Starts at zero so that a button which leaves the answer unwritten reads as not pushed.
    uint32_t pushed = 0;
    FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    return pushed != 0;
}

// While the button is pushed its content moves two units right and two down and keeps its size. A
// side of 4 gives left 6, bottom 2, right 2 and top 6, so both pairs still add up to 8.
FrameRect PressedInsets(FrameId id, float side) {
    FrameRect insets{side, side, side, side};
    if (IsPushed(id))
        insets = {side + 2, side - 2, side - 2, side + 2};
    return insets;
}

// Shared by the two page buttons, which differ only in their label. The insets of 4 answered here
// take the place of the flat button's 10.
int32_t PageButton(const FrameMsgHdr *hdr, const void *msg, void *out, const char16_t *label) {
    if (AnswerBase(hdr, msg, UiCtlFlatBtnProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSendMsg(hdr->frameId, CTLBTN_MSG_SET_TEXT, label, nullptr);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = PressedInsets(hdr->frameId, 4);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t UiCtlImeCandProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlImeCandProc))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The panel is pushed onto the window at create, which is why the paint case below can
        // leave the drawing to it.
        FramePushClass(hdr->frameId, UiCtlPanelProc, PANEL_FLAGS);
        break;
    case FRAME_MSG_PAINT:
        return 0;  // the panel draws the window
    case CTL_IME_CAND_MSG_GET_STYLE:
        ASSERTMSG(out, "param");
        *static_cast<CtlImeCandStyle *>(out) = {UiCtlImeNextProc, UiCtlImePrevProc, UiCtlImeItemProc,
                                                UiCtlScrollProc,  UiCtlImeIndexProc, 2, 3, 6, 16, 60, 24};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Gets the same dark panel as the candidate window but has no paint case, so its paint message
// still goes on to the base.
int32_t UiCtlImeReadingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlImeReadingProc))
        return 0;
    if (hdr->msgId == FRAME_MSG_CREATE)
        FramePushClass(hdr->frameId, UiCtlPanelProc, PANEL_FLAGS);
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlImeNextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageButton(hdr, msg, out, u">");
}

int32_t UiCtlImePrevProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageButton(hdr, msg, out, u"<");
}

int32_t UiCtlImeItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, UiCtlTextSelectableProc))
        return 0;
    if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER) {
        // The message is const and belongs to the sender, so the extra layout flag is set on a
        // copy and only the base sees it.
        FrameTextMsg record = *static_cast<const FrameTextMsg *>(msg);
        record.layoutFlags |= 1;
        return FrameDefProc(hdr, &record, out);
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlImeIndexProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, CtlTextProc))
        return 0;
    if (hdr->msgId == FRAME_MSG_CREATE)
        CtlSendMsgValue(hdr->frameId, CTLTEXT_MSG_SET_FONT_FLAGS, 17);
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlFlatBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AnswerBase(hdr, msg, UiCtlBtnProc))
        return 0;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        // Kind 0 is the button's face. Pushed is tested before hover because a button held down
        // usually has the mouse over it as well. At rest nothing is drawn, and returning 0 keeps
        // the base from drawing a face of its own.
        if (req->kind == 0) {
            if (IsPushed(id))
                UiCtlDrawNineGrid(id, req->rect, UI_CTL_FLAT_BTN_ART_PUSHED, 32, 32, 0, req->model);
            else if (FrameIsMouseOver(id))
                UiCtlDrawNineGrid(id, req->rect, UI_CTL_FLAT_BTN_ART_HOVER, 32, 32, 0, req->model);
            return 0;
        }
        // Kind 1 is the check mark. An unchecked button draws nothing here, not even an empty box;
        // kinds other than 0 and 1 go to the base.
        if (req->kind == 1) {
            uint32_t checked = 0;
            FrameSendMsg(id, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
            if (checked) {
                char16_t path[3];
                FrameContentAddArt(id, &req->rect, UiArtPath(UI_CTL_FLAT_BTN_ART_CHECK, path), {64, 64}, {32, 0},
                                   {32, 32}, 7, 0, 4, reinterpret_cast<HGrModel *>(req->model));
            }
            return 0;
        }
        break;
    }
    // At rest this is 10 on all sides; pushed it becomes left 12, bottom 8, right 8 and top 12.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = PressedInsets(id, 10);
        return 0;
    case CTLBTN_MSG_BOX_METRICS:
        *static_cast<CtlBtnBoxMetrics *>(out) = {32, 32, 8};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
