/*
 * Passes each message on to FrameDefProc, adding no behaviour.
 */
#include "ui/neighbours/uinbctl.h"

#include "engine/frame/frapi.h"

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
