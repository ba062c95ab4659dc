/*
 * Leaves messages below FRAME_MSG_EX to the default procedure, noting creation, and records the
 * others, answering message 70 with -1.
 */
#include "ui/uitemp_pregame.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

int32_t UiCharSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("UiCharSelect create");
    if (hdr->msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, msg, out);
    NbRecord("UiCharSelect msg %u", hdr->msgId);
    if (hdr->msgId == 70 && out)
        *static_cast<int32_t *>(out) = -1;
    return 0;
}
