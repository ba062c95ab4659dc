/*
 * Handles what a control class leaves over: size and measure go through the instance's layout, and
 * every message also reaches FrameDefProc.
 */
#include "engine/controls/ctlinstance.h"

void UiCtlInstanceDefault(const void *) {}

int32_t UiCtlInstanceDefProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // These can arrive before an object exists, so they must not reach the default case's check.
    case FRAME_MSG_GET_BASE_CLASS:
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_SHUTDOWN:
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_SIZE:
        Ptr(hdr)->m_layout.OnSize(msg);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_MEASURE:
        return Ptr(hdr)->m_layout.OnMeasure(hdr, msg, out);
    default:
        ASSERTMSG(hdr->param == nullptr || *hdr->param != 0, "hdr.param == NULL || *hdr.param != NULL");
        return FrameDefProc(hdr, msg, out);
    }
}
