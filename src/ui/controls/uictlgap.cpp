/*
 * Answers a measure request with zero width and the fixed gap height, and leaves everything else
 * to the default procedure.
 */
#include "ui/controls/uictlgap.h"

#include "engine/frame/frapi.h"

int32_t UiCtlGapProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_MEASURE && msg) {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = 0;  // its parent stretches it across
        measure->size[1] = UI_CTL_GAP_HEIGHT;
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}
