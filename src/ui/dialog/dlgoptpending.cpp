/*
 * Passes each message of the graphics page to FrameDefProc unchanged.
 */
#include "ui/dialog/dlgoptpending.h"

#include "engine/frame/frapi.h"

int32_t DlgOptGraphicsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
