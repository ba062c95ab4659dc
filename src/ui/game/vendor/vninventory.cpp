/*
 * Three frame procedures that add no behaviour of their own: each hands its message to
 * FrameDefProc and returns that result.
 */
#include "ui/game/vendor/vninventory.h"

#include "engine/frame/frapi.h"

int32_t VnPlayerInventoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t VnBagSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t VnBagButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
