/*
 * Layers a countdown over the message dialog. Creation copies and shows the caller's text;
 * UiTimeoutBoxStart then sets the first timer, and each timer message works out the seconds left,
 * rewrites the text and sets the next timer. At zero the parent is notified and the frame
 * destroyed. The count travels in the timer's code, so the record holds just the text.
 */
#include "ui/loading/uitimeoutbox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldlg.h"

namespace {

// The box's own record, made at the first message the frame receives.
struct TimeoutBox {
    std::vector<char16_t> text;  // coded, terminated
};

// The timer's code carries the seconds that were left when it was set.
void OnTimer(FrameId frameId, TimeoutBox *box, const FrameMsgTimer *timer) {
    const int32_t left = std::max(0, timer->code);
    // Rounded to whole seconds and held to 0..left: with 10 left, 3 seconds elapsed leave 7, and
    // 60 leave 0 instead of a negative count that would turn huge as uint32_t.
    const int32_t elapsed = std::min(left, int32_t(std::lround(std::max(0.0f, timer->elapsed))));
    const int32_t remaining = left - elapsed;
    const char16_t *text = TextEncode(UI_TIMEOUT_BOX_TEXT, TEXT_PARAM_CODED1, box->text.data(), TEXT_PARAM_NUM1,
                                      uint32_t(remaining), TEXT_PARAM_NONE);
    FrameSendMsg(frameId, DLG_MSG_MSG_SET_TEXT, text, nullptr);
    if (remaining) {
        FrameSetTimer(frameId, remaining, 1);
        return;
    }
    FrameNotifyParent(frameId, UI_TIMEOUT_BOX_NOTIFY_DONE, 0, 0);
    // The parent may already have closed the box.
    if (FrameIsValid(frameId))
        FrameDestroy(frameId);
}

}  // namespace

int32_t UiTimeoutBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlMsgDlgProc;
        *base->styles |= UI_TIMEOUT_BOX_STYLES;
        // The text goes in once the dialog exists.
        *base->baseParam = 0;
        return 0;
    }
    // With no slot to keep a record in, the message goes straight to the base dialog.
    if (!hdr->param)
        return FrameDefProc(hdr, msg, out);
    const FrameId id = hdr->frameId;
    auto *box = reinterpret_cast<TimeoutBox *>(*hdr->param);
    // Handled ahead of the allocation below, so a destroy does not make a record just to free it.
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete box;
        *hdr->param = 0;
        return FrameDefProc(hdr, msg, out);
    }
    if (!box) {
        box = new TimeoutBox;
        *hdr->param = reinterpret_cast<uintptr_t>(box);
    }
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *coded = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(coded, "text");
        const char16_t *end = coded;
        while (*end)
            ++end;
        // end stands on the terminator, so end + 1 copies it as well. Later ticks encode from this
        // copy and do not need the caller's buffer.
        box->text.assign(coded, end + 1);
        FrameSendMsg(id, DLG_MSG_MSG_SET_TEXT, box->text.data(), nullptr);
        break;
    }
    case FRAME_MSG_TIMER:
        // The frame may be destroyed and the record freed when this returns, so neither is touched
        // again.
        OnTimer(id, box, static_cast<const FrameMsgTimer *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void UiTimeoutBoxStart(FrameId frameId, uint32_t seconds) {
    // With no delay, the first tick's short elapsed time rounds to 0 and the box starts by showing
    // the full count.
    FrameSetTimer(frameId, int32_t(seconds), 0);
}
