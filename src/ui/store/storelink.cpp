#include "ui/store/storelink.h"

#include "engine/frame/frapi.h"

int32_t CStoreLinkPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
