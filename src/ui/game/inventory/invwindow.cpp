#include "ui/game/inventory/invwindow.h"

#include "engine/frame/frapi.h"

int32_t InventoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
uint32_t InventoryGetOpenBag(FrameId) {
    return INVENTORY_BAG_NONE;
}
int32_t InvBagsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
int32_t InvTrashProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
