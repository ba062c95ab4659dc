/*
 * Two frame procedures live here. The selection control keeps a small record in its frame's param
 * slot: created with the frame, changed by the hover and selected messages, read back by a private
 * query and freed on destroy. A bit that really changes invalidates the frame, and the next paint
 * turns the two bits into a highlight. The edit control has no record; it sits on top of
 * UiCtlEditProc and watches the frame's own notifications for the keys that drop the focus.
 */
#include "ui/game/controls/gmctlselection.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uiservices.h"

namespace {

// A query no other message of the class uses.
constexpr uint32_t MSG_GET_STATE = 0x7ffffff0;

struct SelectionRecord {
    FrameId frameId;
    uint32_t state;
};

SelectionRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<SelectionRecord *>(*hdr->param) : nullptr;
}

void SetBit(const FrameMsgHdr *hdr, uint32_t bit, bool on) {
    SelectionRecord *record = Record(hdr);
    if (!record)
        return;
    // Setting a bit that is already set gives the same state, so repeated hover messages cost no
    // repaint.
    const uint32_t state = on ? record->state | bit : record->state & ~bit;
    if (state == record->state)
        return;
    record->state = state;
    FrameInvalidate(hdr->frameId);
}

}  // namespace

uint32_t GmCtlSelectionGetState(FrameId frameId) {
    // Starts at 0 so that a frame which leaves the query unanswered reads as neither hovered nor
    // selected.
    uint32_t state = 0;
    FrameSendMsg(frameId, MSG_GET_STATE, nullptr, &state);
    return state;
}

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ASSERTMSG(hdr->param && !*hdr->param, "!obj");
        *hdr->param = reinterpret_cast<uintptr_t>(new SelectionRecord{hdr->frameId, 0});
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        break;
    case FRAME_MSG_DESTROY:
        if (SelectionRecord *record = Record(hdr)) {
            delete record;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const SelectionRecord *record = Record(hdr);
        if (record && (paint->layers & (1u << GM_CTL_SELECTION_LAYER)))
            UiArtSetHighlight(hdr->frameId, &paint->frame, GM_CTL_SELECTION_LAYER,
                              (record->state & GM_CTL_SELECTION_SELECTED) != 0,
                              (record->state & GM_CTL_SELECTION_HOVER) != 0, nullptr);
        break;
    }
    case GM_CTL_SELECTION_MSG_HOVER:
        SetBit(hdr, GM_CTL_SELECTION_HOVER, FrameMsgValue(msg) != 0);
        break;
    case GM_CTL_SELECTION_MSG_SELECTED:
        SetBit(hdr, GM_CTL_SELECTION_SELECTED, FrameMsgValue(msg) != 0);
        break;
    case MSG_GET_STATE:
        if (const SelectionRecord *record = Record(hdr); record && out)
            *static_cast<uint32_t *>(out) = record->state;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlEditProc;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (notify->childId != hdr->frameId)
            break;
        const int32_t code = notify->notifyCode;
        // The range test comes first because the distance from ENTER is a shift count: ENTER tests
        // bit 0x1, the next code 0x2, TAB 0x4. Afterwards the notification still goes on to
        // FrameDefProc.
        if (code >= CTL_EDIT_NOTIFY_ENTER && code <= CTL_EDIT_NOTIFY_TAB &&
            !(hdr->classFlags & (1u << (code - CTL_EDIT_NOTIFY_ENTER))))
            FrameSetFocus(0);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
