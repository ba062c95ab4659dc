/*
 * Turns the stock message box into a delayed cancel box: the base-class query adds the styles and
 * names UiCtlMsgDlgProc as the base, creation fills in the texts and starts the timer, and the
 * timer message alone shows the box and gives it the focus.
 */
#include "ui/dialog/dlgnetcancel.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldlg.h"

namespace {
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_WAITING = 342;
constexpr int32_t TIMER_SHOW = 0;
// Created hidden, stays open when its button is pressed, Escape cancels.
constexpr uint32_t STYLES = DLG_MSG_STYLE_STAY_OPEN | DLG_MSG_STYLE_DEFAULT_CANCEL | FRAME_STYLE_HIDDEN;
}  // namespace

int32_t DlgNetCancelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The styles are or-ed in, so bits already set in the caller's word survive.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= STYLES;
        *base->baseProc = UiCtlMsgDlgProc;
        break;
    }
    case FRAME_MSG_CREATE:
        FrameSendMsg(id, DLG_MSG_MSG_SET_BTN_2, TextEncodeId(TEXT_CANCEL), nullptr);
        FrameSendMsg(id, DLG_MSG_MSG_SET_TEXT, TextEncodeId(TEXT_WAITING), nullptr);
        FrameSetTimer(id, TIMER_SHOW, DLG_NET_CANCEL_DELAY_SECONDS);
        FramePushClass(id, UiCtlDlgProc, 0);
        break;
    case FRAME_MSG_TIMER:
        ASSERTMSG(static_cast<const FrameMsgTimer *>(msg)->code == TIMER_SHOW,
                  "((FrameMsgTimer const *)msg)->code == 0");
        FrameShow(id, 1);
        FrameSetFocus(id);
        break;
    default:
        break;
    }
    // Each case breaks to this call, so FrameDefProc also sees the messages handled above.
    return FrameDefProc(hdr, msg, out);
}
