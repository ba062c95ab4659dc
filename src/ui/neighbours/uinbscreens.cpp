/*
 * Records the creation message, then passes every message, that one included, to FrameDefProc.
 */
#include "ui/neighbours/uinbscreens.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("DlgOptions create");
    return FrameDefProc(hdr, msg, out);
}
