#include "ui/neighbours/uinbctl.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/uiicon.h"

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71) {
        FrameSetUserData(hdr->frameId, CtlMsgArg(msg) ? 1 : 0);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
