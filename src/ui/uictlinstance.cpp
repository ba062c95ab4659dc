/*
 * Supplies the controls' fallback message handling: size and measure messages go to the instance's
 * layout, all others to the frame system's default procedure.
 */
#include "ui/uictlinstance.h"

void UiCtlInstanceDefault(const void *) {}

int32_t UiCtlInstanceDefProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_SIZE:
        return Ptr(hdr)->m_layout.OnSize(msg);
    case FRAME_MSG_MEASURE:
        return Ptr(hdr)->m_layout.OnMeasure(hdr, msg, out);
    default:
        ASSERTMSG(hdr->param == nullptr || *hdr->param != 0, "hdr.param == NULL || *hdr.param != NULL");
        return FrameDefProc(hdr, msg, out);
    }
}
