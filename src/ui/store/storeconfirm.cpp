#include "ui/store/storeconfirm.h"

#include "engine/frame/frapi.h"

int32_t StoreConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
