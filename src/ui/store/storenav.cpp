#include "ui/store/storenav.h"

#include "engine/frame/frapi.h"

int32_t CStoreCartListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t CStoreCartRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
